// The default "gvt.ini": the 40-byte settings record, then the 16 key
// codes. Written only when the player has no settings file yet.
#include "bytes.h"
#include "content.h"

bool WriteDefaultSettings(const std::string& dir) {
    const std::string path = dir + "gvt.ini";
    if (FileExists(path)) return true;
    ByteWriter w;
    w.U8(1);  // show the background
    w.U8(1);  // play music
    w.FixedText("Unnamed", 34);
    w.Le32(256);  // music volume
    // Key table order: CAMROTLEFT, CAMROTRIGHT, -, LEFT, RIGHT, -, TURNAROUND,
    // -, -, MENULEFT, MENURIGHT, MENUUP, MENUDOWN, MENUSELECT, -, -.
    const uint32_t keys[16] = {'Q', 'E', 0, 37, 39, 0, 40, 0, 0, 37, 39, 38, 40, 13, 0, 0};
    for (uint32_t k : keys) w.Le32(k);
    return WriteFileBytes(path, w.bytes);
}
