// Readable names of the virtual-key codes the key set-up shows: "Left",
// "Enter", "Q", "F5", "Num 7", ... The stored codes stay numbers; only the
// screen shows names.
#pragma once
#include <cstddef>
#include <cstdint>

struct Font;

// The full name of a key code ("Page Down"), or null for a code without one.
const char* KeyName(uint32_t code);
// A shorter form for narrow labels ("PgDn"); the full name when it is short
// already; null for a code without a name.
const char* KeyShortName(uint32_t code);

// What the key set-up shows for a code: "Not set" for 0, the key's name, or
// its decimal number when the code has no name. With a font, the text is
// made to fit `room` pixels: the short name when the full one is too wide,
// and the last characters dropped when even that is.
void KeyLabelText(uint32_t code, const Font* font, int room, char* out, size_t outSize);
