// The 2D drawing context: sprites and their ".spr" file, lines and
// rectangles, whole-frame colour effects, virtual-to-pixel scaling and the
// centred text of the bitmap fonts, all drawn into the 16-bit frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct MathLib;
struct Font;

// One contiguous block: width, height, then width × height pixels.
struct Sprite {
    int16_t width;
    int16_t height;
    uint16_t* Pixels() { return reinterpret_cast<uint16_t*>(this + 1); }
    const uint16_t* Pixels() const { return reinterpret_cast<const uint16_t*>(this + 1); }
};

// n pixels of one colour: 64 bytes (32 pixels) a step in 16-byte stores,
// then the few left over.
inline void FillPixels(uint16_t* p, size_t n, uint16_t colour) {
    const uint64_t four = 0x0001000100010001u * colour;
    const uint64_t pattern[8] = {four, four, four, four, four, four, four, four};
    auto* bytes = reinterpret_cast<unsigned char*>(p);
    const size_t total = n * sizeof *p;
    const size_t whole = total & ~static_cast<size_t>(63);
    for (size_t i = 0; i < whole; i += 64) {
        std::memcpy(bytes + i, pattern, 16);
        std::memcpy(bytes + i + 16, pattern, 16);
        std::memcpy(bytes + i + 32, pattern, 16);
        std::memcpy(bytes + i + 48, pattern, 16);
    }
    std::memcpy(bytes + whole, pattern, total - whole);
}

class cGraphics2D {
public:
    int width;
    int height;
    uint16_t* pixels;
    int context;
    MathLib* math;

    void InitGraphics2D(int context, MathLib* math, int width, int height, uint16_t* pixels);
    // untracked: the block comes from std::malloc (release with FreeSprite
    // (s, true) or std::free), else from TrackedAlloc. This holds for JPEG
    // files too, so the caller always knows the matching release.
    Sprite* LoadSprite(const char* fileName, bool untracked);
    // Tracked sprite filled with white (0xFFDF), or null.
    Sprite* NewSprite(int width, int height);
    // Releases a sprite through the release matching how it was loaded.
    static void FreeSprite(Sprite* sprite, bool untracked);
    void GetSpriteSize(const Sprite* sprite, int* width, int* height) const;
    bool DrawSprite(const Sprite* sprite, int x, int y, bool useKey, int key);
    bool DrawLine(int x1, int y1, int x2, int y2, uint16_t colour);
    bool DrawRect(int x, int y, int w, int h, uint16_t colour);
    void FillRect(int x, int y, int w, int h, uint16_t colour);
    void MaskFrame(uint16_t mask);
    void ScaleFrameColours(int blueFactor, int greenFactor, int redFactor);
    int ScaleX(int v) const;
    int ScaleY(int v) const;

    // Text (font.cpp).
    void DrawCentredLine(int y, const char* text, Font* font, bool transparentPaper);
    void DrawCentredText(const char* text, Font* font);
    void ShowMyMessage(const char* message, const char* fontFile);
};
