// The 2D drawing context: sprites and their ".spr" file, lines and
// rectangles, whole-frame colour effects and virtual-to-pixel scaling, all
// drawn into the 16-bit frame.
#pragma once
#include <cstdint>

struct MathLib;

// One contiguous block: width, height, then width × height pixels.
struct Sprite {
    int16_t width;
    int16_t height;
    uint16_t* Pixels() { return reinterpret_cast<uint16_t*>(this + 1); }
    const uint16_t* Pixels() const { return reinterpret_cast<const uint16_t*>(this + 1); }
};

class cGraphics2D {
public:
    int width;
    int height;
    uint16_t* pixels;
    int context;
    MathLib* math;

    void InitGraphics2D(int context, MathLib* math, int width, int height, uint16_t* pixels);
    Sprite* LoadSprite(const char* fileName, bool untracked);
    Sprite* NewSprite(int width, int height);
    void GetSpriteSize(const Sprite* sprite, int* width, int* height) const;
    bool DrawSprite(const Sprite* sprite, int x, int y, bool useKey, int key);
    bool DrawLine(int x1, int y1, int x2, int y2, uint16_t colour);
    bool DrawRect(int x, int y, int w, int h, uint16_t colour);
    void FillRect(int x, int y, int w, int h, uint16_t colour);
    void MaskFrame(uint16_t mask);
    void ScaleFrameColours(int blueFactor, int greenFactor, int redFactor);
    int ScaleX(int v) const;
    int ScaleY(int v) const;
};
