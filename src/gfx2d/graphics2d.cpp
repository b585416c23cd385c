// The 2D context: sprite files, sprite copies, lines and whole-frame effects.
#include "gfx2d/graphics2d.h"

#include <cstdlib>
#include <cstring>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "gfx2d/jpeg/load_jpg.h"

namespace {

// A request for zero bytes is raised to one on the malloc side, because malloc(0) may return null
// and the caller would take that for lack of memory.
void* SpriteAlloc(size_t size, bool untracked) {
    return untracked ? std::malloc(size == 0 ? 1 : size) : TrackedAlloc(size);
}

void SpriteRelease(void* block, bool untracked) {
    if (untracked) std::free(block);
    else TrackedFree(block);
}

}  // namespace

// Only stores what it is given; the frame stays the caller's and must hold w × h pixels, since the
// drawing methods index it by width and height. Call it before drawing, as the class sets no
// defaults.
void cGraphics2D::InitGraphics2D(int ctx, MathLib* mathLib, int w, int h, uint16_t* frame) {
    context = ctx;
    math = mathLib;
    width = w;
    height = h;
    pixels = frame;
}

// The last three characters choose the decoder: exactly "jpg" or "JPG" goes to LoadJpg, anything
// else, "Jpg" included, is read as a raw sprite file. Each failure returns null with nothing left
// allocated here.
Sprite* cGraphics2D::LoadSprite(const char* fileName, bool untracked) {
    if (fileName == nullptr) return nullptr;
    size_t len = std::strlen(fileName);
    if (len < 5) return nullptr;
    const char* ext = fileName + len - 3;
    if (std::strcmp(ext, "jpg") == 0 || std::strcmp(ext, "JPG") == 0) {
        Sprite* decoded = nullptr;
        if (!LoadJpg(this, fileName, &decoded)) return nullptr;
        if (!untracked) return decoded;
        // The decoder's sprite is tracked; hand an untracked caller a plain
        // block so that its release always matches the choice it made.
        size_t bytes = sizeof(Sprite) + sizeof(uint16_t) * static_cast<size_t>(decoded->width) *
                                            static_cast<size_t>(decoded->height);
        void* plain = std::malloc(bytes);
        if (plain == nullptr) {
            ReportError("Error allocating memory for sprite.");
            TrackedFree(decoded);
            return nullptr;
        }
        std::memcpy(plain, decoded, bytes);
        TrackedFree(decoded);
        return static_cast<Sprite*>(plain);
    }

    FILE* file = OpenDataFile(fileName, "rb");
    if (file == nullptr) {
        ReportError("Error opening sprite file.");
        return nullptr;
    }
    // Stays -1 when the seek fails, so the one test below covers a failed seek and a failed ftell.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        ReportError("Error reading from sprite file.");
        std::fclose(file);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(SpriteAlloc(static_cast<size_t>(size), untracked));
    if (block == nullptr) {
        ReportError("Error allocating memory for sprite.");
        std::fclose(file);
        return nullptr;
    }
    size_t got = std::fread(block, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    // The header must be there and promise no more pixels than were read.
    bool ok = got == static_cast<size_t>(size) && size >= 4;
    int w = 0, h = 0;
    if (ok) {
        // The big-endian sizes are read as signed, so 0x8000 and above turn negative and are
        // refused below along with zero. For 640 × 128 the file needs at least 4 + 2 × 81920 =
        // 163844 bytes; extra bytes at the end are accepted.
        w = static_cast<int16_t>(GetBe16(block));
        h = static_cast<int16_t>(GetBe16(block + 2));
        ok = w >= 1 && h >= 1 &&
             static_cast<size_t>(size) >= 4 + 2 * static_cast<size_t>(w) * static_cast<size_t>(h);
    }
    if (!ok) {
        ReportError("Error reading from sprite file.");
        SpriteRelease(block, untracked);
        return nullptr;
    }
    // The file's four header bytes take the same room as Sprite's two fields, so the block is
    // turned into a sprite in place. Width and height must be taken out before the fields are
    // overwritten in native byte order.
    auto* sprite = reinterpret_cast<Sprite*>(block);
    sprite->width = static_cast<int16_t>(w);
    sprite->height = static_cast<int16_t>(h);
    // File pixels hold blue high, six green bits, red low; ours are red
    // high, five green bits at 10-6, blue low.
    uint16_t* px = sprite->Pixels();
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Each pixel is written over the two bytes it was just read from, so no unread pixel is lost.
    // The lowest of the six green bits is dropped and bit 5 stays clear: 0xFFFF becomes 0xFFDF,
    // and 0xF800 (blue) becomes 0x001F.
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = GetBe16(block + 4 + 2 * i);
        px[i] = static_cast<uint16_t>((v & 31) << 11 | ((v >> 6) & 31) << 6 | ((v >> 11) & 31));
    }
    return sprite;
}

Sprite* cGraphics2D::NewSprite(int w, int h) {
    // The limit is what the int16_t fields can hold. Zero is allowed and gives a sprite with a
    // header and no pixels.
    if (w < 0 || h < 0 || w > 32767 || h > 32767) return nullptr;
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto* sprite = static_cast<Sprite*>(TrackedAlloc((count + 2) * 2));
    if (sprite == nullptr) return nullptr;
    sprite->width = static_cast<int16_t>(w);
    sprite->height = static_cast<int16_t>(h);
    FillPixels(sprite->Pixels(), count, 0xFFDF);
    return sprite;
}

// The flag must be the one used at loading, since it picks the allocator that gets the block back;
// sprites from NewSprite need false.
void cGraphics2D::FreeSprite(Sprite* sprite, bool untracked) {
    if (sprite != nullptr) SpriteRelease(sprite, untracked);
}

void cGraphics2D::GetSpriteSize(const Sprite* sprite, int* w, int* h) const {
    *w = sprite->width;
    *h = sprite->height;
}

// Clips to the frame and copies row by row. False does not mean nothing was drawn: a sprite that
// runs past the bottom returns false after its visible rows are copied.
bool cGraphics2D::DrawSprite(const Sprite* sprite, int x, int y, bool useKey, int key) {
    int w = sprite->width;
    int h = sprite->height;
    if (x < 0 && x + w < 0) return false;
    if (y < 0 && y + h < 0) return false;
    const uint16_t* src = sprite->Pixels();
    // Rows above the frame are skipped in the source: with y = -3, src moves on three rows, h
    // drops by 3 and drawing starts at row 0.
    if (y < 0) {
        src += static_cast<size_t>(-y) * static_cast<size_t>(w);
        h += y;
        y = 0;
    }
    for (int i = 0; i < h; ++i) {
        int r = y + i;
        if (r >= height) return false;
        if (x > width - 1) return false;
        int leftSkip = x < 0 ? -x : 0;
        // In a frame 640 wide, a 20-pixel sprite at x = 630 gives rightCut 10 and count 10; at x =
        // -5, leftSkip is 5 and count 15.
        int rightCut = x + w - 1 > width - 1 ? x + w - width : 0;
        int count = w - leftSkip - rightCut;
        const uint16_t* s = src + static_cast<size_t>(i) * static_cast<size_t>(w) + leftSkip;
        uint16_t* d = pixels + static_cast<size_t>(r) * static_cast<size_t>(width) + (x < 0 ? 0 : x);
        if (count <= 0) continue;
        if (!useKey) {
            std::memcpy(d, s, static_cast<size_t>(count) * sizeof(uint16_t));
        } else {
            for (int k = 0; k < count; ++k) {
                if (s[k] != key) d[k] = s[k];
            }
        }
    }
    return true;
}

// Bresenham's line, both ends included. d decides between a step along the longer axis alone and a
// diagonal one: (0,0) to (4,2) starts with d = 0, incA = 4, incB = -4 and plots (0,0), (1,1),
// (2,1), (3,2), (4,2).
bool cGraphics2D::DrawLine(int x1, int y1, int x2, int y2, uint16_t colour) {
    if (x1 < 0 || y1 < 0 || x2 >= width - 1 || y2 >= height - 1) return false;
    int dx = MathLib::Abs(x2 - x1);
    int dy = MathLib::Abs(y2 - y1);
    int sx = x1 > x2 ? -1 : 1;
    int sy = y1 > y2 ? -1 : 1;
    int steps, d, incA, incB, ax, ay;
    if (dx >= dy) {
        steps = dx + 1;
        d = 2 * dy - dx;
        incA = 2 * dy;
        incB = 2 * (dy - dx);
        ax = sx;
        ay = 0;
    } else {
        steps = dy + 1;
        d = 2 * dx - dy;
        incA = 2 * dx;
        incB = 2 * (dx - dy);
        ax = 0;
        ay = sy;
    }
    int x = x1, y = y1;
    for (int i = 0; i < steps; ++i) {
        // Still needed after the test at the top, which does not check the first point against the
        // far edges or the second against zero. Pixels plotted before leaving the frame remain.
        if (x < 0 || x >= width || y < 0 || y >= height) return false;
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = colour;
        if (d < 0) {
            d += incA;
            x += ax;
            y += ay;
        } else {
            d += incB;
            x += sx;
            y += sy;
        }
    }
    return true;
}

// The result is that of the right edge alone; the other three lines may have been refused.
bool cGraphics2D::DrawRect(int x, int y, int w, int h, uint16_t colour) {
    DrawLine(x, y, x + w, y, colour);
    DrawLine(x, y + h, x + w, y + h, colour);
    DrawLine(x, y, x, y + h, colour);
    return DrawLine(x + w, y, x + w, y + h, colour);
}

// DrawLine refuses a row rather than clipping it, so a row with x below 0 or x + w at width - 1 or
// beyond is left out whole.
void cGraphics2D::FillRect(int x, int y, int w, int h, uint16_t colour) {
    for (int r = y; r < y + h; ++r) DrawLine(x, r, x + w, r, colour);
}

void cGraphics2D::MaskFrame(uint16_t mask) {
    // Two pixels are masked at a time; both halves of the word hold the same mask, so byte order
    // does not matter.
    uint32_t both = static_cast<uint32_t>(mask) << 16 | mask;
    size_t pairs = static_cast<size_t>(width) * static_cast<size_t>(height) / 2;
    auto* bytes = reinterpret_cast<unsigned char*>(pixels);
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        v &= both;
        std::memcpy(bytes + 4 * i, &v, 4);
    }
}

void cGraphics2D::ScaleFrameColours(int fb, int fg, int fr) {
    // One table per channel: k -> ((k * 256 / 31) * f) >> 8.
    uint16_t red[32], green[32], blue[32];
    // A factor is the level a full channel ends at, 0 to 31: with 16, level 31 becomes 16 and
    // level 16 becomes (132 × 16) >> 8 = 8. Larger factors wrap through the & 31.
    for (int k = 0; k < 32; ++k) {
        int base = k * 256 / 31;
        red[k] = static_cast<uint16_t>((((base * fr) >> 8) & 31) << 11);
        green[k] = static_cast<uint16_t>((((base * fg) >> 8) & 31) << 6);
        blue[k] = static_cast<uint16_t>(((base * fb) >> 8) & 31);
    }
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        uint16_t p = pixels[i];
        pixels[i] = static_cast<uint16_t>(red[p >> 11] | green[(p >> 6) & 31] | blue[p & 31]);
    }
}

// The factor is in 256ths for a virtual width of 1024: a screenWidth of 640 gives 160, so 512 maps
// to 320. It follows screenWidth, not this context's width.
int cGraphics2D::ScaleX(int v) const { return Mul32(v, (screenWidth * 256) >> 10) >> 8; }

int cGraphics2D::ScaleY(int v) const { return Mul32(v, (screenHeight * 256) >> 10) >> 8; }
