// The decoder's exact output, held fixed: a spread of pictures encoded here
// with libjpeg-turbo (every layout, many qualities, odd sizes, restarts,
// optimised and 16-bit tables, flat and busy content) and a set of cut and
// damaged files, each reduced to a hash of what the decoder gave. The
// recorded hashes come from the plain row-by-row decoder that the fast paths
// replaced; any change to a sample, a pixel or an error code shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "gfx2d/graphics2d.h"
#include "gfx2d/jpeg/load_jpg.h"
#include "gfx2d/jpeg/row_decoder.h"
#include "libjpeg_helpers.h"
#include "row_decoder_helpers.h"
#include "support/temp_folder.h"

namespace {

struct Fnv {
    uint64_t h = 14695981039346656037ull;
    void Add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void AddInt(int64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
        Add(b, 8);
    }
};

uint64_t HashBytes(const std::vector<uint8_t>& v) {
    Fnv f;
    f.Add(v.data(), v.size());
    return f.h;
}

// The row decoder's whole outcome: the error code, the rows it delivered
// (R, G, B of colour rows; grey samples) and how the pulling ended.
uint64_t HashRows(const std::string& path, int* error = nullptr) {
    Fnv f;
    BegunRowDecoder run(path);
    JpegDecoder* d = run.d;
    if (d == nullptr) return 0;
    f.AddInt(run.begin);
    if (run.begin == 0) {
        f.AddInt(d->width);
        f.AddInt(d->height);
        f.AddInt(d->componentCount);
        const uint8_t* row;
        int bytes;
        int rc;
        while ((rc = JpegNextRow(d, &row, &bytes)) == 0) {
            f.AddInt(bytes);
            for (int x = 0; x < d->width; ++x) {
                if (d->componentCount == 3) f.Add(row + 4 * x, 3);
                else f.Add(row + x, 1);
            }
        }
        f.AddInt(rc);
    }
    f.AddInt(d->error);
    if (error != nullptr) *error = d->error;
    return f.h;
}

enum Content { Photo, Flat, Busy };

// Photo: the helpers' gradients, edge and noise. Flat: large plain areas,
// so most blocks carry a DC term only. Busy: strong noise and stripes, so
// many coefficients, long codes and clamped samples.
std::vector<uint8_t> Picture(Content kind, int w, int h, int components, uint32_t seed) {
    if (kind == Photo) return MakePicture(w, h, components, seed);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * components);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < components; ++c) {
                int v;
                if (kind == Flat) {
                    v = ((x / 24 + y / 16 + c) % 3) * 100 + 20;
                } else {
                    s = s * 1664525u + 1013904223u;
                    v = ((x + c) & 1) ? 250 : 5;
                    if ((y & 3) == c) v = 255 - v;
                    v += static_cast<int>((s >> 24) & 63) - 32;
                }
                px[(static_cast<size_t>(y) * w + x) * components + c] =
                    static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return px;
}

struct ExactCase {
    const char* name;
    Content kind;
    int w, h;
    int components, hs, vs, quality;
    int restart;
    bool optimize, baseline;
    // Recorded: the encoded file, the row decoder's outcome, LoadJpg's sprite.
    uint64_t file, rows, sprite;
};

const ExactCase kCases[] = {
    {"grey-q85-37x23", Photo, 37, 23, 1, 1, 1, 85, 0, false, true,
     0x2ced82e365edbfc0ull, 0x100a3f211cf2a7b9ull, 0xb2fc62ccda21aab8ull},
    {"grey-busy-q95-61x45", Busy, 61, 45, 1, 1, 1, 95, 0, false, true,
     0x96ef00178b92d464ull, 0x81025d6ff77525b5ull, 0x999ca0720195261aull},
    {"grey-restart2-q50-40x33", Photo, 40, 33, 1, 1, 1, 50, 2, false, true,
     0x76223ce8b03b0803ull, 0x1dec64854550ff7dull, 0x0abc1510bf7a36bdull},
    {"444-q85-17x9", Photo, 17, 9, 3, 1, 1, 85, 0, false, true,
     0x5c807b0e171d885cull, 0x280888530c0a88a1ull, 0x9df4cdcd7390142cull},
    {"444-q100-64x40", Photo, 64, 40, 3, 1, 1, 100, 0, false, true,
     0x1dced496eda8ed88ull, 0xce0bd35da6d4da1full, 0xc079c947b4b2437full},
    {"444-busy-q97-53x29", Busy, 53, 29, 3, 1, 1, 97, 0, false, true,
     0xe63465722084eaa5ull, 0xba3a20b95a049de8ull, 0x86d045a17de8e154ull},
    {"444-flat-q75-100x75", Flat, 100, 75, 3, 1, 1, 75, 0, false, true,
     0x2dd2623d603fcf7eull, 0x57f96a9951afd30bull, 0x265ec1616227b75bull},
    {"444-1x1", Photo, 1, 1, 3, 1, 1, 85, 0, false, true,
     0x0ac67559e941db8bull, 0x47335d63344b37b7ull, 0xae7663dffd4ac387ull},
    {"422-q85-17x9", Photo, 17, 9, 3, 2, 1, 85, 0, false, true,
     0x3e0f9bf1331b31a4ull, 0x90c3b153f85ffc5cull, 0x139eefedb43526cfull},
    {"422-q30-99x50", Photo, 99, 50, 3, 2, 1, 30, 0, false, true,
     0xad0f4689080b7a4eull, 0x8599d8d32071fc36ull, 0x17e6c0cf0a16742full},
    {"422-restart3-q85-61x45", Photo, 61, 45, 3, 2, 1, 85, 3, false, true,
     0x7fe14f3d4010fd1bull, 0x21230f030500f35bull, 0x5571cbf655306163ull},
    {"422-busy-q90-47x31", Busy, 47, 31, 3, 2, 1, 90, 0, false, true,
     0x67a0419afda7f36bull, 0x8b899f287f23873aull, 0x4138b6714c3333f1ull},
    {"440-q85-17x9", Photo, 17, 9, 3, 1, 2, 85, 0, false, true,
     0x88313e50386c9f29ull, 0x7570babf9d60d8ecull, 0x842e20afe779c827ull},
    {"440-optimised-q90-64x48", Photo, 64, 48, 3, 1, 2, 90, 0, true, true,
     0xdfc8936222edb84aull, 0x1fc8d131fac27de9ull, 0xa8b482a3a21e710dull},
    {"440-flat-q60-33x70", Flat, 33, 70, 3, 1, 2, 60, 0, false, true,
     0x3badb3af40c00c57ull, 0x131247aa1d90dddeull, 0x4df8171d3324fa63ull},
    {"420-q5-64x40", Photo, 64, 40, 3, 2, 2, 5, 0, false, true,
     0xe2279175e3030843ull, 0xd862401dc7ca4908ull, 0x2fe6503c6d8eb7f2ull},
    {"420-q50-64x40", Photo, 64, 40, 3, 2, 2, 50, 0, false, true,
     0x1e8d94b51944cac9ull, 0xd27f10e9f484614cull, 0xea0df46dfeca17c3ull},
    {"420-q85-257x129", Photo, 257, 129, 3, 2, 2, 85, 0, false, true,
     0xc957d358927b6b88ull, 0x031247ccb70fd27eull, 0x7bfeee9d1cbb4d11ull},
    {"420-q95-31x17", Photo, 31, 17, 3, 2, 2, 95, 0, false, true,
     0x513bebff62d71487ull, 0x75ba366917de9874ull, 0xe24faadbafaf27a2ull},
    {"420-1x1", Photo, 1, 1, 3, 2, 2, 85, 0, false, true,
     0xf1f1f241aea65586ull, 0x47335d63344b37b7ull, 0xae7663dffd4ac387ull},
    {"420-restart1-q85-61x45", Photo, 61, 45, 3, 2, 2, 85, 1, false, true,
     0x2b10824b0b1dab0aull, 0x1921e1d3b33b6184ull, 0xe7a272642bf60ee1ull},
    {"420-restart7-q70-130x66", Photo, 130, 66, 3, 2, 2, 70, 7, false, true,
     0x9b28f085b71f733dull, 0x8d80069301c5968aull, 0x5c23a3aedd071894ull},
    {"420-busy-q100-70x38", Busy, 70, 38, 3, 2, 2, 100, 0, false, true,
     0xaaf043cfba8cbe79ull, 0x2ada5bd45f1451e8ull, 0x7759dab6724e5ccfull},
    {"420-busy-optimised-q80-45x45", Busy, 45, 45, 3, 2, 2, 80, 0, true, true,
     0xae24268a888655edull, 0x92b0ed3bc7751054ull, 0x81dc55f97c80f5e7ull},
    {"420-flat-q85-200x40", Flat, 200, 40, 3, 2, 2, 85, 0, false, true,
     0xb82c9a95547b7e7bull, 0xe6aa70ffd24bb2e7ull, 0xe3c96d8793aaa684ull},
    {"420-16bit-quant-48x32", Photo, 48, 32, 3, 2, 2, 2, 0, false, false,
     0xeb614ff41424db53ull, 0x220835999833c28bull, 0x5309db5c835fcd66ull},
    {"grey-16bit-quant-48x32", Photo, 48, 32, 1, 1, 1, 1, 0, false, false,
     0xa100f02b2b585192ull, 0x07c466e3d4fa7e39ull, 0xf439afefc1eb6cb4ull},
    {"420-wide-1030x18", Photo, 1030, 18, 3, 2, 2, 75, 0, false, true,
     0x3ffda595d45c337cull, 0xd1443ddef85cabf6ull, 0x9874e59815d4b91bull},
};

std::vector<uint8_t> Encode(const ExactCase& c) {
    EncodeOptions o;
    o.components = c.components;
    o.h = c.hs;
    o.v = c.vs;
    o.quality = c.quality;
    o.restartInterval = c.restart;
    o.optimize = c.optimize;
    o.baseline = c.baseline;
    return EncodeJpeg(Picture(c.kind, c.w, c.h, c.components, static_cast<uint32_t>(c.w * 131 + c.h)), c.w,
                      c.h, o);
}

class JpegExactTest : public ::testing::Test {
protected:
    void SetUp() override { gfx.InitGraphics2D(7, nullptr, kScreenW, kScreenH, ScreenBuffer); }

    // LoadJpg's outcome: success and the sprite's size and pixels.
    uint64_t HashLoad(const std::string& name) {
        Fnv f;
        Sprite* img = nullptr;
        bool ok = LoadJpg(&gfx, name.c_str(), &img);
        f.AddInt(ok);
        if (ok) {
            f.AddInt(img->width);
            f.AddInt(img->height);
            f.Add(reinterpret_cast<const uint8_t*>(img->Pixels()),
                  static_cast<size_t>(img->width) * img->height * sizeof(uint16_t));
            TrackedFree(img);
        }
        return f.h;
    }

    TempFolder folder;
    cGraphics2D gfx{};
};

TEST_F(JpegExactTest, EveryPictureDecodesAsRecorded) {
    for (const ExactCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto file = Encode(c);
        // A different file means the encoder changed, not the decoder.
        ASSERT_EQ(HashBytes(file), c.file) << "the encoder made a different file; the hashes need recording anew";
        folder.Write("exact.jpg", file);
        EXPECT_EQ(HashRows(folder.File("exact.jpg")), c.rows) << "row decoder output changed";
        EXPECT_EQ(HashLoad("exact.jpg"), c.sprite) << "LoadJpg output changed";
    }
}

// Cut and damaged files: whatever each one gives (an error code at some
// step, or rows decoded from broken data) stays as it was. One hash over all
// of them per base file.
TEST_F(JpegExactTest, DamagedFilesDecodeAsRecorded) {
    struct Base {
        const char* name;
        int w, h, components, hs, vs, quality, restart;
        uint64_t file, outcome;
    };
    const Base bases[] = {
        {"420-restart2", 33, 17, 3, 2, 2, 60, 2, 0x197394f8875f8ea8ull, 0x3871c63e059a39c1ull},
        {"422", 40, 24, 3, 2, 1, 90, 0, 0xc0887f6af3bb7d28ull, 0x68603c27ce3ea680ull},
        {"444-restart1", 24, 16, 3, 1, 1, 80, 1, 0x05c6891ae82ce6ebull, 0x33b23f361031805dull},
        {"grey", 19, 21, 1, 1, 1, 85, 0, 0xaf655e6ddedb6163ull, 0xdd1c5b44ff58d3ecull},
    };
    for (const Base& b : bases) {
        SCOPED_TRACE(b.name);
        EncodeOptions o;
        o.components = b.components;
        o.h = b.hs;
        o.v = b.vs;
        o.quality = b.quality;
        o.restartInterval = b.restart;
        auto base = EncodeJpeg(MakePicture(b.w, b.h, b.components, 77), b.w, b.h, o);
        ASSERT_EQ(HashBytes(base), b.file) << "the encoder made a different file; the hashes need recording anew";
        Fnv all;
        for (size_t cut = 0; cut < base.size(); cut += 5) {
            folder.Write("d.jpg", std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(cut)));
            all.AddInt(static_cast<int64_t>(HashRows(folder.File("d.jpg"))));
            all.AddInt(static_cast<int64_t>(HashLoad("d.jpg")));
        }
        uint32_t s = 4242;
        for (int n = 0; n < 300; ++n) {
            auto f = base;
            DamageBytes(f, 1 + n % 3, (n & 1) != 0, s);
            folder.Write("d.jpg", f);
            all.AddInt(static_cast<int64_t>(HashRows(folder.File("d.jpg"))));
            all.AddInt(static_cast<int64_t>(HashLoad("d.jpg")));
        }
        EXPECT_EQ(all.h, b.outcome);
    }
}

// The 16-bit rows LoadJpg takes are the byte rows cut to 5 bits a channel,
// in every layout (grey as three equal channels), one row at a time or two
// where two rows share their chroma, to the last odd row and column.
TEST_F(JpegExactTest, PixelRowsAreTheByteRowsPacked) {
    for (const ExactCase& c : kCases) {
        SCOPED_TRACE(c.name);
        folder.Write("p.jpg", Encode(c));
        std::vector<uint16_t> want, got;
        int pairs = 0;
        for (int pass = 0; pass < 2; ++pass) {
            BegunRowDecoder run(folder.File("p.jpg"));
            JpegDecoder* d = run.d;
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(run.begin, 0);
            int rc;
            if (pass == 0) {
                const uint8_t* row;
                int bytes;
                while ((rc = JpegNextRow(d, &row, &bytes)) == 0) {
                    for (int x = 0; x < d->width; ++x) {
                        const uint8_t* p = d->componentCount == 3 ? row + 4 * x : row + x;
                        uint8_t rgb[3] = {p[0], p[d->componentCount == 3 ? 1 : 0], p[d->componentCount == 3 ? 2 : 0]};
                        want.push_back(Pack565(rgb));
                    }
                }
            } else {
                got.resize(want.size() + static_cast<size_t>(d->width));  // room for a stray write
                size_t at = 0;
                int rows = 0;
                while ((rc = JpegNextPixels(d, got.data() + at, &rows)) == 0) {
                    ASSERT_TRUE(rows == 1 || rows == 2);
                    pairs += rows == 2;
                    at += static_cast<size_t>(rows) * d->width;
                    ASSERT_LE(at, want.size());
                }
                EXPECT_EQ(at, want.size());
                for (size_t i = at; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "written past the last row";
                got.resize(at);
            }
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(d->error, 0);
        }
        EXPECT_EQ(got, want);
        bool sharedChroma = c.components == 3 && c.vs == 2;
        EXPECT_EQ(pairs, sharedChroma ? c.h / 2 : 0);
    }
}

// A one-component 8 x 8 JPEG written bit by bit, so a block can hold
// coefficients no encoder makes: every quantisation value q, the DC
// difference and AC (zig-zag index, value) pairs as given. Every DC size
// and every AC symbol has a 5- or 8-bit code.
std::vector<uint8_t> OneBlockJpeg(int q, int dc, const std::vector<std::pair<int, int>>& ac) {
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    for (int i = 0; i < 64; ++i) f.push_back(static_cast<uint8_t>(q));
    const uint8_t sof[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
    f.insert(f.end(), sof, sof + sizeof sof);
    // DC: sizes 0..15 as the 16 codes of length 5.
    const uint8_t dht0[] = {0xFF, 0xC4, 0x00, 0x23, 0x00, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    f.insert(f.end(), dht0, dht0 + sizeof dht0);
    for (int i = 0; i < 16; ++i) f.push_back(static_cast<uint8_t>(i));
    // AC: end of block, 16 zeros and (run 0..15, size 1..15) as 242 codes
    // of length 8.
    std::vector<uint8_t> acSyms = {0x00, 0xF0};
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 15; ++size) acSyms.push_back(static_cast<uint8_t>(run << 4 | size));
    }
    size_t length = 19 + acSyms.size();
    const uint8_t dht1[] = {0xFF, 0xC4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x10, 0, 0, 0,
                            0, 0, 0, 0, static_cast<uint8_t>(acSyms.size()), 0, 0, 0, 0, 0, 0, 0, 0};
    f.insert(f.end(), dht1, dht1 + sizeof dht1);
    f.insert(f.end(), acSyms.begin(), acSyms.end());
    const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    f.insert(f.end(), sos, sos + sizeof sos);

    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++bits == 8) {
                f.push_back(static_cast<uint8_t>(acc));
                if (acc == 0xFF) f.push_back(0);
                acc = 0;
                bits = 0;
            }
        }
    };
    auto magnitude = [](int v) {
        int size = 0;
        for (int a = v < 0 ? -v : v; a != 0; a >>= 1) ++size;
        return size;
    };
    auto extra = [](int v, int size) { return static_cast<uint32_t>(v < 0 ? v + (1 << size) - 1 : v); };
    int size = magnitude(dc);
    put(static_cast<uint32_t>(size), 5);
    if (size != 0) put(extra(dc, size), size);
    int k = 0;
    for (const auto& c : ac) {
        int run = c.first - k - 1;
        for (; run >= 16; run -= 16) put(1, 8);  // 16 zeros
        size = magnitude(c.second);
        auto at = std::find(acSyms.begin(), acSyms.end(), static_cast<uint8_t>(run << 4 | size));
        EXPECT_TRUE(run >= 0 && run < 16 && at != acSyms.end()) << "no code for run " << run << " size " << size;
        put(static_cast<uint32_t>(at - acSyms.begin()), 8);
        put(extra(c.second, size), size);
        k = c.first;
    }
    if (k < 63) put(0, 8);
    while (bits != 0) put(1, 1);
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
}

// Blocks at the edges of the arithmetic: dequantised values that wrap the
// 16 bits they are kept in, row results so large that the column pass
// overflows 32 bits (with some columns free of AC terms, which take the
// short form), DC sizes past any real difference.
TEST_F(JpegExactTest, ExtremeBlocksDecodeAsRecorded) {
    struct Extreme {
        const char* name;
        int q, dc;
        std::vector<std::pair<int, int>> ac;
        uint64_t rows;
    };
    const Extreme cases[] = {
        // Row 0 large; row 1 as a, 0, 0, 0, -a leaves columns 0, 3, 4, 7 of
        // the workspace without AC terms.
        {"large row 0, paired row 1", 64, 500, {{1, 500}, {2, 3}, {5, 500}, {16, -3}}, 0x84c01297f211fbb5ull},
        {"large row 0, paired row 1, negative", 64, -500, {{1, -500}, {2, 40}, {3, -500}, {5, -500}, {16, -40}},
         0xdeb131c8d2ebead4ull},
        {"wrapping dequantisation", 255, 1000, {{1, 1000}, {2, -1000}, {3, 700}, {9, 1000}, {20, -900}, {63, 800}},
         0x7d45bbaa14c12b4cull},
        {"every position", 200, -300, {}, 0x7a08f82309d2270aull},
        {"DC size 15", 1, 16384, {{4, 1}}, 0x2afcf905c34d49c5ull},
        {"only row 0, large", 100, 300, {{1, 300}, {5, -300}, {6, 300}}, 0x50e12288f1eb19d5ull},
        // Row results near the edge of 16 bits and past it, with a term in
        // row 1.
        {"row results near 32767 with AC", 1, 4000, {{1, 3000}, {2, -1}}, 0x5bc36323b6aa2985ull},
        {"row results past 32767 with AC", 1, 4000, {{1, 4000}, {2, -1}}, 0x11ae399d0b1dfb15ull},
        {"row results past -32768 with AC", 1, -4000, {{1, -4000}, {2, 1}}, 0xc0c8f1acf89c8d45ull},
    };
    for (const Extreme& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> ac = c.ac;
        if (ac.empty()) {
            for (int k = 1; k < 64; ++k) ac.push_back({k, (k & 1) ? 250 + k : -250 - k});
        }
        folder.Write("x.jpg", OneBlockJpeg(c.q, c.dc, ac));
        int error = -1;
        EXPECT_EQ(HashRows(folder.File("x.jpg"), &error), c.rows);
        EXPECT_EQ(error, 0);
    }
}

// Row results at the edge of 16 bits, where the transform must not cut
// them: rows 0 and 4 carry only their first coefficient, so every column
// of the workspace has 4 x DC in row 0 and 4 x c in row 4, and output rows
// 0, 3, 4 and 7 are (8192 (4 DC + 4 c) + 131072) >> 18, + 128 (the others,
// by 4 DC - 4 c, are clamped): they move with the last bit of either, so a
// row result of 32768 or -32772 taken as 32767 or -32768 shows there.
TEST_F(JpegExactTest, RowResultsAtTheEdgeOf16BitsAreKeptWhole) {
    struct Edge {
        int dc, row4;  // coefficients (quantisation 1) at (0, 0) and (4, 0)
        int sample;
    };
    const Edge cases[] = {
        {8192, -8188, 129},   // 32768 and -32752: 16 x 8192 + 131072 is 2^18
        {8191, -8187, 129},   // 32764 and -32748
        {-8192, 8188, 128},   // -32768 and 32752: -16 x 8192 + 131072 is 0
        {-8193, 8188, 127},   // -32772 and 32752: -20 x 8192 + 131072 is -32768
        {-8192, 8187, 127},   // -32768 and 32748
    };
    for (const Edge& c : cases) {
        SCOPED_TRACE(testing::Message() << "DC " << c.dc << ", row 4 " << c.row4);
        folder.Write("e.jpg", OneBlockJpeg(1, c.dc, {{10, c.row4}}));  // zig-zag 10 is (4, 0)
        BegunRowDecoder run(folder.File("e.jpg"));
        JpegDecoder* d = run.d;
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(run.begin, 0);
        const uint8_t* row;
        int bytes, rows = 0, wrong = 0;
        while (JpegNextRow(d, &row, &bytes) == 0) {
            bool sum = rows == 0 || rows == 3 || rows == 4 || rows == 7;
            int want = sum ? c.sample : c.dc > 0 ? 255 : 0;
            for (int x = 0; x < 8; ++x) wrong += row[x] != want;
            ++rows;
        }
        EXPECT_EQ(d->error, 0);
        EXPECT_EQ(rows, 8);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
