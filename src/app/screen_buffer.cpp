/*
 * Holds the frame as 16-bit pixels and copies it out in one block, without row padding.
 */
#include "app/screen_buffer.h"

#include <cstring>

uint16_t ScreenBuffer[kScreenW * kScreenH];
int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t screenOrientation = 0;
uint8_t onScreenKeys = 0;

void ClearScreenBuffer() { std::memset(ScreenBuffer, 0, sizeof ScreenBuffer); }

void PresentFrame(uint16_t* display) {
    if (display == nullptr) return;
    int count = screenWidth * screenHeight;
    // Sizes still unset (0) or beyond the buffer fall back to all 76800 pixels.
    if (count <= 0 || count > kScreenW * kScreenH) count = kScreenW * kScreenH;
    std::memcpy(display, ScreenBuffer, static_cast<size_t>(count) * sizeof ScreenBuffer[0]);
}
