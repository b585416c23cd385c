// The icons' picture and its file forms, shared by the desktop icons
// (icons.cpp), the Windows icon (windows_icon.cpp) and the web app's
// (web_icons.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

// Plimbo on a clear background, size × size: straight (not premultiplied)
// 8-bit RGBA, row-major from the top.
std::vector<uint8_t> PlimboRgba(int size);
// An RGBA picture of size × size as a PNG file; false (with a message) when
// it cannot be written.
bool WritePngRgba(const std::string& path, const std::vector<uint8_t>& rgba, int size);
// The picture's pixels as a Windows bitmap holds them: the bottom row first,
// blue, green, red, alpha.
void AppendBottomUpBgra(ByteWriter* w, const std::vector<uint8_t>& rgba, int size);
