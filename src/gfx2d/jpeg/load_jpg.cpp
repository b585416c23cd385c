// LoadJpg: a data file decoded into a new sprite, the rows of a colour
// picture written straight into it as 16-bit pixels.
#include "gfx2d/jpeg/load_jpg.h"

#include <cstdio>
#include <cstdlib>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "gfx2d/jpeg/row_decoder.h"

// Runs the decoder in the order it needs: JpegInitialise for the headers, JpegBegin for the scan
// setup, then one call per row or pair of rows until the result is no longer 0. `failure` keeps
// the message of the stage that failed, and each later stage runs only while it is null. Once the
// file is open, success and failure both pass through the same cleanup at the end.
bool LoadJpg(cGraphics2D* graphics, const char* name, Sprite** image) {
    FILE* file = OpenDataFile(name, "rb");
    if (file == nullptr) {
        ReportError("LoadJpg(): Unable to open file for reading.");
        return false;
    }
    // Both start zeroed because the decoder is valid only when zero-filled: error, allocCount and
    // the table pointers are read before anything sets them.
    auto* source = static_cast<JpegFileSource*>(TrackedAllocZeroed(sizeof(JpegFileSource)));
    auto* d = static_cast<JpegDecoder*>(TrackedAllocZeroed(sizeof(JpegDecoder)));
    Sprite* out = nullptr;
    const char* failure = nullptr;
    if (source == nullptr || d == nullptr) {
        failure = "LoadJpg() : Out of memory.";
    } else {
        source->file = file;
        JpegInitialise(d, source, graphics->context);
        if (d->error != 0) failure = "LoadJpg(): Decoder failed.";
        else if (JpegBegin(d) != 0) failure = "LoadJpg() : Decoder failed (2).";
    }
    if (failure == nullptr) {
        out = graphics->NewSprite(d->width, d->height);
        bool colour = d->componentCount == 3;
        if (out != nullptr && colour) {
            void* probe = std::malloc(static_cast<size_t>(d->width) * 3);
            if (probe == nullptr) {
                TrackedFree(out);
                out = nullptr;
            }
            std::free(probe);
        }
        if (out == nullptr) failure = "LoadJpg() : Out of memory.";
    }
    if (failure == nullptr) {
        // dst counts pixels, not bytes: at width 100, a call that yields two rows moves it on by
        // 200.
        uint16_t* dst = out->Pixels();
        const uint8_t* row;
        int rowBytes;
        bool colour = d->componentCount == 3;
        if (colour) {
            // One row, or two sharing their chroma, at a time.
            int rows = 0;
            while (JpegNextPixels(d, dst, &rows) == 0) dst += static_cast<size_t>(rows) * d->width;
        } else {
            // Grey rows are decoded but not kept: such an image stays white.
            while (JpegNextRow(d, &row, &rowBytes) == 0) {
            }
        }
        // The loops end both after the last row (1) and on an error (-1), so the error code
        // decides which it was.
        if (d->error != 0) {
            failure = "LoadJpg(): Decoder failed (3).";
            TrackedFree(out);
            out = nullptr;
        }
    }
    // JpegRelease must come before TrackedFree, since the list of the decoder's own allocations is
    // kept inside d.
    if (d != nullptr) JpegRelease(d);
    TrackedFree(d);
    TrackedFree(source);
    std::fclose(file);
    if (failure != nullptr) {
        ReportError(failure);
        return false;
    }
    *image = out;
    return true;
}
