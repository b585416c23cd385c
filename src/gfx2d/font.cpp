// Bitmap fonts and the centred text of the 2D context.
#include "gfx2d/font.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"

namespace {

constexpr uint8_t kTransparent = 1;  // any code but 0, 2 and 255 leaves the frame

// Seeks to the end and back, so the caller goes on reading where it was. A failed tell or seek
// counts as nothing left.
long BytesLeft(FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end > here ? end - here : 0;
}

// A character without a glyph takes 7 pixels, whatever the width of the X drawn for it. TextWidth
// and DrawText both step by this, which keeps centring in line with drawing.
int Advance(const Font* font, unsigned char ch) { return font->widths[ch] != 0 ? font->widths[ch] : 7; }

void DrawGlyph(Font* font, unsigned char ch, int gx, int gy, uint16_t* target, int tw, int th,
               bool transparentPaper) {
    unsigned code = (ch == '\n' || ch == '\r') ? ' ' : ch;
    // A space without a glyph becomes an X too; if X has none either, the test below draws
    // nothing.
    if (font->widths[code] == 0) code = 'X';
    const uint8_t* bits = font->glyphs[code];
    int w = font->widths[code];
    int h = font->heights[code];
    if (bits == nullptr || h == 0 || w == 0) return;
    // Rows are skipped whole, never clipped.
    if (gx < 0 || gx > tw - w) return;
    // bits moves on even when a row is skipped, so the visible rows keep their own pixels.
    for (int i = 0; i < h; ++i, bits += w) {
        int r = gy + i;
        if (r < 0 || r >= th) continue;
        uint16_t* dst = target + static_cast<size_t>(r) * static_cast<size_t>(tw) + gx;
        for (int k = 0; k < w; ++k) {
            uint8_t b = bits[k];
            if (b == 255) dst[k] = font->inkColour;
            else if (b == 2) dst[k] = font->edgeColour;
            else if (b == 0 && !transparentPaper) dst[k] = font->paperColour;
        }
    }
}

}  // namespace

// Drops glyph pointers without freeing them, so a loaded font must go through FreeFont first.
void InitFont(Font* font, int context) {
    std::memset(font, 0, sizeof *font);
    font->context = context;
    font->inkColour = 0xFFFF;
    font->paperColour = 0;
    font->edgeColour = 0;
}

// Reads a count, then for each glyph a code byte, four 32-bit fields (size, width, height, offset)
// and size bytes of bitmap. On failure the glyphs read so far stay in the font, so the caller
// still has to call FreeFont.
bool LoadFont(Font* font, const char* fileName) {
    FILE* file = OpenDataFile(fileName, "rb");
    if (file == nullptr) return false;
    int32_t count;
    if (!ReadLe32(file, &count) || count > 255) {
        std::fclose(file);
        return false;
    }
    font->glyphCount = count;
    for (int32_t n = 0; n < count; ++n) {
        uint8_t code;
        int32_t size, width, height, offset;
        if (std::fread(&code, 1, 1, file) != 1 || !ReadLe32(file, &size) || !ReadLe32(file, &width) ||
            !ReadLe32(file, &height) || !ReadLe32(file, &offset)) {
            std::fclose(file);
            return false;
        }
        if (font->glyphs[code] != nullptr) {  // a later record for the same code wins
            TrackedFree(font->glyphs[code]);
            font->glyphs[code] = nullptr;
        }
        font->sizes[code] = size;
        // Width 0 marks a missing glyph, so a width of zero or less is stored as 7.
        font->widths[code] = static_cast<uint8_t>((width <= 0 ? 7 : width) & 255);
        font->heights[code] = static_cast<uint8_t>(height & 255);
        // The low byte is taken as signed: 254 becomes -2 and DrawText sets the glyph two rows
        // higher.
        font->offsets[code] = static_cast<int8_t>(static_cast<uint8_t>(offset & 255));
        // A record without a bitmap leaves the code without a glyph: DrawGlyph shows an X for it
        // and Advance gives 7.
        if (size <= 0) {
            font->widths[code] = 0;
            font->heights[code] = 0;
            font->offsets[code] = 0;
            continue;
        }
        // The bitmap is kept at no less than width × height bytes; what the
        // file does not provide stays transparent.
        size_t present = static_cast<size_t>(BytesLeft(file));
        size_t wanted = static_cast<size_t>(size);
        size_t toRead = wanted < present ? wanted : present;
        // An 8 × 10 glyph with size 60 gets 80 bytes, the last 20 transparent. With size 100 all
        // 100 are read, so that the next record starts in the right place, and DrawGlyph uses the
        // first 80.
        size_t drawn = static_cast<size_t>(font->widths[code]) * font->heights[code];
        size_t bytes = toRead > drawn ? toRead : drawn;
        auto* bits = static_cast<uint8_t*>(TrackedAlloc(bytes));
        if (bits == nullptr) {
            ReportError("No memory.");
            std::fclose(file);
            return false;
        }
        std::memset(bits, kTransparent, bytes);
        size_t got = std::fread(bits, 1, toRead, file);
        if (got < toRead) std::memset(bits + got, kTransparent, toRead - got);
        font->glyphs[code] = bits;
    }
    std::fclose(file);
    return true;
}

void FreeFont(Font* font) {
    // Taken by reference, so the table entries themselves become null and a second call frees
    // nothing twice.
    for (auto& g : font->glyphs) {
        if (g != nullptr) TrackedFree(g);
        g = nullptr;
    }
}

void SetFontColours(Font* font, uint16_t ink, uint16_t paper) {
    font->inkColour = ink;
    font->paperColour = paper;
}

int TextWidth(const Font* font, const char* text) {
    int sum = 0;
    // Unsigned, so that codes from 128 up do not become negative table indexes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        sum += Advance(font, *p);
    }
    return sum;
}

int LineHeight(const Font* font) { return font->heights[static_cast<unsigned char>('A')]; }

// Stays on one line: a newline is drawn as a space. Splitting into lines is left to
// DrawCentredText.
int DrawText(Font* font, int x, int y, const char* text, uint16_t* target, int tw, int th,
             bool transparentPaper) {
    unsigned char buffer[256];
    size_t n = 0;
    while (n < 255 && text[n] != 0) {
        buffer[n] = static_cast<unsigned char>(text[n]);
        ++n;
    }
    int advance = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ch = buffer[i];
        DrawGlyph(font, ch, x + advance, y + font->offsets[ch], target, tw, th, transparentPaper);
        advance += Advance(font, ch);
    }
    return advance;
}

void cGraphics2D::DrawCentredLine(int y, const char* text, Font* font, bool transparentPaper) {
    // Text wider than the frame gives a negative x, and DrawGlyph then leaves out the glyphs that
    // start left of the frame.
    int x = width / 2 - TextWidth(font, text) / 2;
    DrawText(font, x, y, text, pixels, width, height, transparentPaper);
}

void cGraphics2D::DrawCentredText(const char* text, Font* font) {
    int64_t lines = 1;
    for (const char* p = text; *p != 0; ++p) lines += *p == '\n';
    int64_t h = LineHeight(font);
    // The last line lands in the middle and the others stack above it, two heights apart. With
    // height 100, h 10 and three lines, they start at 5, 25 and 45.
    int64_t y = height / 2 - h / 2 - 2 * h * (lines - 1);
    char line[128];
    const char* p = text;
    for (;;) {
        size_t n = 0;
        const char* q = p;
        while (*q != 0 && *q != '\n') {
            // Characters past 127 are dropped, but q still runs to the line's end, so they do not
            // spill into the next line.
            if (n < 127) line[n++] = *q;
            ++q;
        }
        line[n] = 0;
        // Half the int range leaves room for the glyph offset and row number added later.
        if (y >= INT_MIN / 2 && y <= INT_MAX / 2) DrawCentredLine(static_cast<int>(y), line, font, true);
        y += 2 * h;
        if (*q == 0) break;
        p = q + 1;
    }
}

void cGraphics2D::ShowMyMessage(const char* message, const char* fontFile) {
    auto* font = static_cast<Font*>(TrackedAllocZeroed(sizeof(Font)));
    if (font == nullptr) return;
    InitFont(font, context);
    if (!LoadFont(font, fontFile)) {
        ReportError("cGraphics2D::ShowMyMessage() : Error loading font ");
        FreeFont(font);
        TrackedFree(font);
        return;
    }
    DrawCentredText(message, font);
    FreeFont(font);
    TrackedFree(font);
}
