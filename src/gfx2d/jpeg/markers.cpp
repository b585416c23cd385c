// Reading the marker segments up to the frame header (JpegInitialise), the
// scan header, and the end of the image.
#include "gfx2d/jpeg/markers.h"

#include <cstring>

#include "gfx2d/jpeg/bit_reader.h"

namespace jpeg {

namespace {

// Reads marker segments in stream order into the decoder. JpegInitialise finds the start of the
// image, lets ProcessMarkers take in tables up to the frame marker, then calls ReadSof; JpegBegin
// later calls ProcessMarkers again to reach the scan header for ReadSos, which needs the component
// ids ReadSof stored. Errors travel in d->error, so callers test it after each step; a returned
// M_EOI may also mean an error. NextMarker seeks an FF, passes over repeated FF fill bytes and
// resumes the search after FF 00, which is a data byte.
int NextMarker(JpegDecoder* d) {
    for (;;) {
        int c;
        do {
            c = GetByte(d);
        } while (c != 0xFF && d->error == 0);
        do {
            c = GetByte(d);
        } while (c == 0xFF && d->error == 0);
        if (d->error != 0) return M_EOI;
        if (c != 0) return c;
    }
}

void SkipBytes(JpegDecoder* d, int n) {
    while (n-- > 0 && d->error == 0) GetByte(d);
}

// A segment may hold several tables one after the other; left counts the bytes still owed after
// the length word.
void ReadDht(JpegDecoder* d) {
    int left = GetWord(d);
    if (left < 2) {
        SetError(d, -202);
        return;
    }
    left -= 2;
    while (left > 0 && d->error == 0) {
        int index = GetByte(d);
        // 0x11 gives 1 + 4 = 5: the same offset of 4 that ReadSos adds to AC table numbers.
        int slot = (index & 15) + ((index & 0x10) ? 4 : 0);
        if (slot > 7) {
            SetError(d, -201);
            return;
        }
        uint8_t counts[17];
        counts[0] = 0;
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(GetByte(d));
            total += counts[i];
        }
        if (total >= 256) {
            SetError(d, -200);
            return;
        }
        // 17 is the index byte plus the 16 counts, so 12 symbols need 29 bytes. Testing before the
        // slot is touched leaves an earlier table there intact on failure.
        if (left < 17 + total) {
            SetError(d, -202);
            return;
        }
        JpegHuffTable& h = d->huff[slot];
        std::memset(h.symbols, 0, sizeof h.symbols);
        for (int i = 0; i < total; ++i) h.symbols[i] = static_cast<uint8_t>(GetByte(d));
        std::memcpy(h.counts, counts, sizeof counts);
        h.defined = true;
        left -= 17 + total;
    }
}

void ReadDqt(JpegDecoder* d) {
    int left = GetWord(d);
    if (left < 2) {
        SetError(d, -203);
        return;
    }
    left -= 2;
    while (left > 0 && d->error == 0) {
        int n = GetByte(d);
        int slot = n & 15;
        bool wide = (n >> 4) != 0;
        if (slot > 3) {
            SetError(d, -204);
            return;
        }
        // One byte for slot and precision, then 64 entries of one or two bytes.
        int need = wide ? 129 : 65;
        if (left < need) {
            SetError(d, -219);
            return;
        }
        // A slot defined again reuses its memory, so repeated tables do not use up the limited
        // list of allocations.
        if (d->quant[slot] == nullptr) {
            d->quant[slot] = static_cast<int16_t*>(DecAlloc(d, 64 * sizeof(int16_t)));
            if (d->quant[slot] == nullptr) return;
        }
        for (int i = 0; i < 64; ++i) {
            int v = wide ? GetWord(d) : GetByte(d);
            // Values stay in zig-zag order. One above 32767 turns negative (40000 becomes -25536),
            // but DecodeBlock keeps only the low 16 bits of each product, which come out the same.
            d->quant[slot][i] = static_cast<int16_t>(static_cast<uint16_t>(v));
        }
        left -= need;
    }
}

void ReadDri(JpegDecoder* d) {
    if (GetWord(d) != 4) {
        SetError(d, -211);
        return;
    }
    // An interval of 0 means no restart markers: DecodeMcuRow then never looks for one.
    d->restartInterval = GetWord(d);
}

void ReadSof(JpegDecoder* d) {
    int length = GetWord(d);
    if (GetByte(d) != 8) {
        SetError(d, -205);
        return;
    }
    d->height = GetWord(d);
    if (d->height < 1 || d->height > kJpegMaxSize) {
        SetError(d, -206);
        return;
    }
    d->width = GetWord(d);
    if (d->width < 1 || d->width > kJpegMaxSize) {
        SetError(d, -207);
        return;
    }
    d->componentCount = GetByte(d);
    // The per-component arrays hold four entries; JpegBegin narrows the count further, to 1 or 3.
    if (d->componentCount > 4) {
        SetError(d, -208);
        return;
    }
    // The length includes its own two bytes: 8 fixed bytes plus 3 per component, so 17 for three
    // components.
    if (length != 8 + 3 * d->componentCount) {
        SetError(d, -209);
        return;
    }
    for (int i = 0; i < d->componentCount; ++i) {
        d->compId[i] = static_cast<uint8_t>(GetByte(d));
        int s = GetByte(d);
        // The sampling factors share a byte: 0x21 means 2 across and 1 down.
        d->compH[i] = static_cast<uint8_t>(s >> 4);
        d->compV[i] = static_cast<uint8_t>(s & 15);
        d->compQuant[i] = static_cast<uint8_t>(GetByte(d));
    }
}

// Accepts the marker at once in the first two bytes, else slides a two-byte window over up to 511
// more. A match found that late must be followed by FF, the start of the next marker, which is
// pushed back for NextMarker to find.
void FindSoi(JpegDecoder* d) {
    int last = GetByte(d);
    int cur = GetByte(d);
    if (last == 0xFF && cur == M_SOI) return;
    for (int i = 0; i < 511; ++i) {
        last = cur;
        cur = GetByte(d);
        if (last == 0xFF && cur == M_SOI) {
            int next = GetByte(d);
            if (next != 0xFF) SetError(d, -217);
            PushBack(d, next);
            return;
        }
    }
    SetError(d, -217);
}

}  // namespace

void ReadSos(JpegDecoder* d) {
    int length = GetWord(d);
    int n = GetByte(d);
    if (n < 1 || n > 4 || length != 6 + 2 * n) {
        SetError(d, -212);
        return;
    }
    d->scanCount = n;
    for (int i = 0; i < n; ++i) {
        int id = GetByte(d);
        int tables = GetByte(d);
        int c = 0;
        while (c < d->componentCount && d->compId[c] != id) ++c;
        if (c >= d->componentCount) {
            SetError(d, -213);
            return;
        }
        // Tables are stored by frame component, not by scan position, because the block decoder
        // looks them up by component.
        d->scanComp[i] = c;
        d->compDc[c] = static_cast<uint8_t>(tables >> 4);
        d->compAc[c] = static_cast<uint8_t>((tables & 15) + 4);
    }
    d->spectralStart = GetByte(d);
    d->spectralEnd = GetByte(d);
    int a = GetByte(d);
    d->approxHigh = a >> 4;
    d->approxLow = a & 15;
    // A sequential scan covers the whole block, whatever range its header gives.
    if (!d->progressive) {
        d->spectralStart = 0;
        d->spectralEnd = 63;
    }
    SkipBytes(d, length - (6 + 2 * n));
}

// Handles the table segments and skips unknown ones; yields the first
// frame, image or scan marker.
int ProcessMarkers(JpegDecoder* d) {
    for (;;) {
        // The segment readers return nothing, so a failure in one is noticed here on the next
        // turn.
        if (d->error != 0) return M_EOI;
        int c = NextMarker(d);
        switch (c) {
            case M_SOF0: case M_SOF1: case M_SOF2: case M_SOF3: case M_SOF5: case M_SOF6:
            case M_SOF7: case M_SOF9: case M_SOF10: case M_SOF11: case M_SOF13: case M_SOF14:
            case M_SOF15: case M_SOI: case M_EOI: case M_SOS:
                return c;
            case M_DHT: ReadDht(d); break;
            case M_DQT: ReadDqt(d); break;
            case M_DRI: ReadDri(d); break;
            case M_DAC: SetError(d, -215); break;
            case M_TEM: case M_JPG:
                SetError(d, -216);
                break;
            default:
                if (c >= M_RST0 && c <= M_RST7) {
                    SetError(d, -216);
                } else {
                    int length = GetWord(d);
                    if (length < 2) {
                        SetError(d, -210);
                    } else {
                        // The length word counts its own two bytes, which are already read.
                        SkipBytes(d, length - 2);
                    }
                }
                break;
        }
    }
}

// Reads on to the end-of-image marker; what trails the image is not ours.
void ReadTrailer(JpegDecoder* d) {
    for (;;) {
        int c = NextMarker(d);
        if (c == M_EOI || d->error != 0) return;
        // These markers stand alone with no length word; reading one would swallow the bytes that
        // follow.
        if ((c >= M_RST0 && c <= M_RST7) || c == M_TEM || c == M_SOI) continue;
        int length = GetWord(d);
        if (length < 2) continue;
        SkipBytes(d, length - 2);
    }
}

}  // namespace jpeg

using namespace jpeg;

void JpegInitialise(JpegDecoder* d, JpegFileSource* source, int context) {
    d->source = source;
    d->context = context;
    // Points into the decoder itself, so d must stay at the same address from here on.
    d->inPtr = d->inBuf;
    FindSoi(d);
    if (d->error != 0) return;
    int c = ProcessMarkers(d);
    if (d->error != 0) return;
    // Only noted here; JpegBegin is what refuses a progressive frame.
    if (c == M_SOF2) {
        d->progressive = true;
    } else if (c == M_SOF9) {
        SetError(d, -215);
        return;
    } else if (c != M_SOF0 && c != M_SOF1) {
        SetError(d, -218);
        return;
    }
    ReadSof(d);
}
