// The two bitmap fonts, rasterised from DejaVu Sans with FreeType: ink
// (code 255) with a one-pixel dark edge (code 2) so text reads over the 3D
// view; every other pixel is transparent (code 1).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bytes.h"
#include "content.h"

namespace {

constexpr uint8_t kInk = 255, kEdge = 2, kClear = 1;

struct FontSpec {
    const char* file;
    const char* ttf;
    int pixelSize;
    int threshold;  // coverage 0..255 that becomes ink
};

// Collects the glyph records in memory and writes the file only at the end, so a glyph that fails
// to load leaves an existing font file untouched.
bool WriteFont(FT_Library lib, const std::string& dir, const FontSpec& spec) {
    FT_Face face;
    if (FT_New_Face(lib, spec.ttf, 0, &face) != 0) {
        std::fprintf(stderr, "plimbo-datagen: cannot open font %s\n", spec.ttf);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixelSize));
    // Font metrics are in 1/64 pixel; adding 63 rounds up, so 909 (about 14.2 pixels) gives 15.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);

    ByteWriter w;
    // The glyph count, 95, comes first and must match the loop's bounds.
    w.Le32(126 - 32 + 1);
    for (int code = 32; code <= 126; ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            FT_Done_Face(face);
            return false;
        }
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        int advance = static_cast<int>((g->advance.x + 32) >> 6);
        int left = g->bitmap_left + 1;  // one column for the edge
        // The cell must hold both the advance and the ink with its right edge column: advance 9,
        // bitmap_left 1 and bitmap width 8 give left 2 and width max(10, 11) = 11.
        int width = std::max(advance + 1, left + static_cast<int>(bm.width) + 1);
        int height = static_cast<int>(bm.rows) + 2;
        int offset = ascent - g->bitmap_top;  // rows below the text's y; -1 for the edge row
        if (bm.rows == 0) {
            // A blank glyph still needs a bitmap, or the font would draw 'X'.
            height = 1;
            offset = ascent;
        }
        std::vector<uint8_t> px(static_cast<size_t>(width * height), kClear);
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                int cov = bm.buffer[r * static_cast<unsigned>(bm.pitch) + c];
                int x = left + static_cast<int>(c), y = 1 + static_cast<int>(r);
                // A glyph reaching far enough left of the pen gives a negative x; those pixels are
                // dropped. y needs no test, since height leaves a spare row above and below.
                if (cov >= spec.threshold && x >= 0 && x < width) px[static_cast<size_t>(y * width + x)] = kInk;
            }
        std::vector<uint8_t> edged = px;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Ink stays as it is; a clear pixel becomes edge when one of its eight neighbours
                // inside the cell is ink.
                if (px[static_cast<size_t>(y * width + x)] == kInk) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        near = nx >= 0 && ny >= 0 && nx < width && ny < height && px[static_cast<size_t>(ny * width + nx)] == kInk;
                    }
                if (near) edged[static_cast<size_t>(y * width + x)] = kEdge;
            }
        // Record order: code byte, pixel byte count, width, height, row offset, then the pixels
        // row by row from the top.
        w.U8(static_cast<uint32_t>(code));
        w.Le32(static_cast<int64_t>(edged.size()));
        w.Le32(width);
        w.Le32(height);
        // The edge row sits above the ink, so the cell starts one row higher: ascent 14 and
        // bitmap_top 11 give offset 3, stored as 2. A blank cell has no edge row.
        w.Le32(bm.rows == 0 ? offset : offset - 1);
        w.Raw(edged.data(), edged.size());
    }
    FT_Done_Face(face);
    return WriteFileBytes(dir + spec.file, w.bytes);
}

}  // namespace

bool WriteFonts(const std::string& dir) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return false;
    const FontSpec specs[2] = {
        {"myfont.fnt", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 15, 100},
        {"clearfont.fnt", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15, 90},
    };
    bool ok = true;
    // WriteFont stands left of && so the second font is still made when the first fails.
    for (const FontSpec& s : specs) ok = WriteFont(lib, dir, s) && ok;
    FT_Done_FreeType(lib);
    return ok;
}
