/*
 * Checks the JPEG loader against libjpeg-turbo, then on refused, cut and damaged files. Pictures
 * are made and encoded in memory, written to a temporary folder and read back two ways: through
 * the row decoder, which shows raw 8-bit samples and error codes, and through LoadJpg, which gives
 * a 16-bit sprite or a message box. The fixture sets up graphics before each test and counts live
 * tracked allocations around it, so a test must free each sprite it loads. Message boxes pile up
 * within a test, so checks look at the last one or at the growth in number.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

// If the decoder refuses the file at the start, only error is set: the sizes stay 0 and samples
// stays empty.
struct RowDecode {
    int error = 0;
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> samples;  // RGB or grey, 8 bits each
};

// Runs the row decoder directly, so grey rows and 8-bit colour can be seen.
RowDecode DecodeRows(const std::string& path) {
    RowDecode out;
    BegunRowDecoder run(path);
    JpegDecoder* d = run.d;
    // A null decoder leaves error at 0, so error alone doesn't prove a decode; callers that expect
    // a picture compare the sizes too.
    if (d == nullptr) return out;
    if (run.begin == 0) {
        out.width = d->width;
        out.height = d->height;
        out.components = d->componentCount;
        const uint8_t* row;
        int bytes;
        int rc;
        while ((rc = JpegNextRow(d, &row, &bytes)) == 0) {
            for (int x = 0; x < d->width; ++x) {
                // Colour rows hold four bytes a pixel, of which the first three are kept; grey
                // rows hold one.
                if (d->componentCount == 3) out.samples.insert(out.samples.end(), row + 4 * x, row + 4 * x + 3);
                else out.samples.push_back(row[x]);
            }
        }
        // The loop stops on any nonzero result, and 1 is the normal end of the picture. A file
        // that begins well but breaks in a later row therefore fails the test here, so files meant
        // to be refused must be refused at the start.
        EXPECT_EQ(rc, 1);
    }
    out.error = d->error;
    return out;
}

struct Case {
    const char* name;
    int w, h;
    EncodeOptions o;
};

// h and v are the sampling factors of the first component: 2, 2 gives 4:2:0 and 2, 1 gives 4:2:2.
// Options not set here keep the defaults of EncodeOptions.
EncodeOptions Opt(int components, int h, int v, int quality = 85) {
    EncodeOptions o;
    o.components = components;
    o.h = h;
    o.v = v;
    o.quality = quality;
    return o;
}

std::vector<Case> Cases() {
    // 17 x 9 is one past a multiple of 8 both ways, so the last blocks are mostly padding: 4:2:0
    // needs two 16-pixel units across, the second holding a single picture column.
    std::vector<Case> cases = {
        {"grey", 37, 23, Opt(1, 1, 1)},
        {"444", 17, 9, Opt(3, 1, 1)},
        {"422", 17, 9, Opt(3, 2, 1)},
        {"440", 17, 9, Opt(3, 1, 2)},
        {"420", 17, 9, Opt(3, 2, 2)},
        {"420-1x1", 1, 1, Opt(3, 2, 2)},
        {"444-1x1", 1, 1, Opt(3, 1, 1)},
        {"420-q5", 64, 40, Opt(3, 2, 2, 5)},
        {"420-q50", 64, 40, Opt(3, 2, 2, 50)},
        {"444-q100", 64, 40, Opt(3, 1, 1, 100)},
        {"420-wide-8192", 8192, 2, Opt(3, 2, 2, 75)},
        {"grey-tall-8192", 3, 8192, Opt(1, 1, 1, 75)},
    };
    Case restart1{"420-restart-1", 61, 45, Opt(3, 2, 2)};
    restart1.o.restartInterval = 1;
    // 61 x 45 in 4:2:2 is four units of 16 x 8 across, so an interval of 3 puts restarts in the
    // middle of unit rows as well as at their ends.
    Case restart3{"422-restart-3", 61, 45, Opt(3, 2, 1)};
    restart3.o.restartInterval = 3;
    Case optimised{"440-optimised", 64, 48, Opt(3, 1, 2, 90)};
    optimised.o.optimize = true;
    // Without the baseline limit, low quality pushes quantisation values past 255, which takes
    // 16-bit tables: at quality 2 the scale is 25, so a standard entry of 16 becomes 400.
    Case wide{"420-16bit-quant", 48, 32, Opt(3, 2, 2, 2)};
    wide.o.baseline = false;
    Case wideGrey{"grey-16bit-quant", 48, 32, Opt(1, 1, 1, 1)};
    wideGrey.o.baseline = false;
    cases.insert(cases.end(), {restart1, restart3, optimised, wide, wideGrey});
    return cases;
}

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx.InitGraphics2D(7, nullptr, kScreenW, kScreenH, ScreenBuffer);
        // Counted after InitGraphics2D, so whatever that allocates isn't taken for a leak in
        // TearDown.
        liveBefore = TrackedLiveCount();
    }
    void TearDown() override { EXPECT_EQ(TrackedLiveCount(), liveBefore); }

    // Returns the name so that a call can sit inside LoadJpg's argument; the temporary string
    // lives until that whole statement ends, which keeps its c_str() valid for the call.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder.Write(name, bytes);
        return name;
    }
    std::vector<std::string> Messages() const { return Headless_MessageBoxes(); }

    TempFolder folder;
    cGraphics2D gfx{};
    int liveBefore = 0;
};

// Every layout against libjpeg-turbo's own decoding (integer DCT, plain
// upsampling). Our 8x8 transform runs rows first and libjpeg's columns
// first, so a sample may round one step apart, and libjpeg's Cr->R factor
// is 91881 where ours is 91882; either can move an 8-bit channel by a few
// units, which after the cut to 5 bits is at most one step.
TEST_F(JpegTest, MatchesLibjpegInEveryLayout) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto px = MakePicture(c.w, c.h, c.o.components, static_cast<uint32_t>(c.w * 31 + c.h));
        auto file = EncodeJpeg(px, c.w, c.h, c.o);
        std::string name = Put(std::string(c.name) + ".jpg", file);
        int rw, rh, rc;
        auto ref = DecodeJpeg(file, &rw, &rh, &rc);

        RowDecode rows = DecodeRows(folder.File(name));
        ASSERT_EQ(rows.error, 0);
        ASSERT_EQ(rows.width, c.w);
        ASSERT_EQ(rows.height, c.h);
        ASSERT_EQ(rows.samples.size(), ref.size());
        int maxDiff = 0;
        size_t exact = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            int diff = std::abs(rows.samples[i] - ref[i]);
            maxDiff = std::max(maxDiff, diff);
            exact += diff == 0;
        }
        // Grey has no colour conversion, so only the transform's rounding can differ, by one step;
        // colour is allowed three.
        EXPECT_LE(maxDiff, c.o.components == 1 ? 1 : 3);
        // Whole-number form of "at least 90 percent exact". A 17 x 9 colour picture has 459
        // samples and needs 414 equal; a 1 x 1 one has three and needs them all.
        EXPECT_GE(exact * 100, ref.size() * 90) << "too many samples off by rounding";

        Sprite* img = nullptr;
        ASSERT_TRUE(LoadJpg(&gfx, name.c_str(), &img));
        ASSERT_EQ(img->width, c.w);
        ASSERT_EQ(img->height, c.h);
        const uint16_t* p = img->Pixels();
        for (int i = 0; i < c.w * c.h; ++i) {
            if (c.o.components == 1) {
                // The row decoder returns the real grey samples, but the sprite must be white
                // whatever they are.
                ASSERT_EQ(p[i], 0xFFDF) << "grey pictures are kept white";
                continue;
            }
            uint16_t want = Pack565(&ref[3 * static_cast<size_t>(i)]);
            // The shifts pick the top five bits of red, green and blue. Bit 5, the low bit of the
            // six-bit green field, is left out here and must be 0, as checked below.
            for (int shift : {11, 6, 0}) {
                int a = (p[i] >> shift) & 31, b = (want >> shift) & 31;
                ASSERT_LE(std::abs(a - b), 1) << "pixel " << i;
            }
            ASSERT_EQ(p[i] & 0x20, 0);
        }
        TrackedFree(img);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(JpegTest, PureColoursAndTruncatedFile) {
    std::vector<uint8_t> red(16 * 16 * 3), white(16 * 16 * 3, 255);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    Sprite* img = nullptr;
    ASSERT_TRUE(LoadJpg(&gfx, Put("red.jpg", EncodeJpeg(red, 16, 16, Opt(3, 1, 1, 100))).c_str(), &img));
    EXPECT_EQ(img->Pixels()[0], 0xF800);
    TrackedFree(img);
    ASSERT_TRUE(LoadJpg(&gfx, Put("white.jpg", EncodeJpeg(white, 16, 16, Opt(3, 2, 2, 90))).c_str(), &img));
    // Index 255 is the last pixel of 16 x 16. White is 31 in each channel, 0xF800 + 0x07C0 +
    // 0x001F = 0xFFDF, with bit 5 clear.
    EXPECT_EQ(img->Pixels()[255], 0xFFDF);
    TrackedFree(img);

    // Cut in the middle of the entropy-coded data: the top rows come out as
    // libjpeg gives them, the rest decodes from the filler, no error.
    const int w = 64, h = 64;
    auto file = EncodeJpeg(MakePicture(w, h, 3), w, h, Opt(3, 2, 2));
    int rw, rh, rc;
    auto ref = DecodeJpeg(file, &rw, &rh, &rc);
    // The reference was decoded before this cut, so it shows the whole picture.
    file.resize(file.size() * 6 / 10);
    ASSERT_TRUE(LoadJpg(&gfx, Put("cut.jpg", file).c_str(), &img));
    ASSERT_EQ(img->width, w);
    // Sixteen rows are one row of 4:2:0 units. The cut must fall after their data, so a smaller
    // share or another picture could break this check.
    for (int i = 0; i < w * 16; ++i) {
        uint16_t want = Pack565(&ref[3 * static_cast<size_t>(i)]);
        for (int shift : {11, 6, 0}) {
            ASSERT_LE(std::abs(((img->Pixels()[i] >> shift) & 31) - ((want >> shift) & 31)), 1);
        }
    }
    TrackedFree(img);
    EXPECT_TRUE(Messages().empty());
}

// Files the decoder refuses, each with the message of the step that fails.
TEST_F(JpegTest, RefusedFilesReportTheirStep) {
    auto px = MakePicture(32, 16, 3);
    auto base = EncodeJpeg(px, 32, 16, Opt(3, 2, 2));
    auto find = [&](const std::vector<uint8_t>& f, uint8_t marker) {
        for (size_t i = 0; i + 1 < f.size(); ++i) {
            if (f[i] == 0xFF && f[i + 1] == marker) return i;
        }
        return f.size();
    };
    size_t sof = find(base, 0xC0), sos = find(base, 0xDA), dht = find(base, 0xC4);
    ASSERT_LT(sos, base.size());

    // Overwrites bytes in a copy and never inserts, so segment lengths and the offsets found above
    // stay right.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        auto f = base;
        size_t i = at;
        for (uint8_t b : bytes) f[i++] = b;
        return f;
    };
    EncodeOptions prog = Opt(3, 2, 2);
    prog.progressive = true;
    EncodeOptions arith = Opt(3, 2, 2);
    arith.arithmetic = true;
    // Holds no 0xFF byte, so there is no marker to find.
    std::vector<uint8_t> notJpeg(600, 0x41);

    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
        int code;
        const char* message;
    };
    // The two texts differ in the space before the colon as well as in the ending, and they are
    // compared exactly.
    const char* failed = "LoadJpg(): Decoder failed.";
    const char* failed2 = "LoadJpg() : Decoder failed (2).";
    // Offsets count from the marker's 0xFF: two bytes of marker and two of length come first. In
    // the frame header +4 is the sample precision, +5 the height, +7 the width and +12 the first
    // component's table; in the scan header +5 and +7 are the first two component ids. 0x20, 0x01
    // is 8193, one past the widest picture in Cases().
    std::vector<Bad> bad = {
        {"not a jpeg", notJpeg, -217, failed},
        {"width 8193", patched(sof + 7, {0x20, 0x01}), -207, failed},
        {"height 0", patched(sof + 5, {0x00, 0x00}), -206, failed},
        {"12-bit samples", patched(sof + 4, {12}), -205, failed},
        {"huffman slot 9", patched(dht + 4, {0x09}), -201, failed2},
        {"arithmetic", EncodeJpeg(px, 32, 16, arith), -215, failed},
        {"4:1:1", EncodeJpeg(px, 32, 16, Opt(3, 4, 1)), -226, failed2},
        {"progressive", EncodeJpeg(px, 32, 16, prog), -218, failed2},
        {"scan names Y twice", patched(sos + 7, {1}), -212, failed2},
        {"scan names unknown id", patched(sos + 5, {9}), -213, failed2},
        {"quant table 5", patched(sof + 12, {5}), -222, failed2},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::string name = Put("bad.jpg", b.file);
        EXPECT_EQ(DecodeRows(folder.File(name)).error, b.code);
        // Each refusal must add exactly one message, so the count is taken just before the load.
        size_t before = Messages().size();
        Sprite* img = nullptr;
        EXPECT_FALSE(LoadJpg(&gfx, name.c_str(), &img));
        EXPECT_EQ(img, nullptr);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back(), b.message);
    }
    Sprite* img = nullptr;
    EXPECT_FALSE(LoadJpg(&gfx, "missing.jpg", &img));
    EXPECT_EQ(Messages().back(), "LoadJpg(): Unable to open file for reading.");
}

// Corrupt and cut files: whatever the outcome, nothing is read or written
// out of bounds (the sanitizer build watches) and nothing stays allocated.
TEST_F(JpegTest, CorruptAndCutFilesFailCleanly) {
    EncodeOptions o = Opt(3, 2, 2, 60);
    // 33 x 17 in 4:2:0 is 3 x 2 units, so restarts fall after the second and the fourth.
    o.restartInterval = 2;
    std::vector<std::vector<uint8_t>> bases = {EncodeJpeg(MakePicture(33, 17, 3), 33, 17, o),
                                               EncodeJpeg(MakePicture(19, 21, 1), 19, 21, Opt(1, 1, 1))};
    const std::vector<std::string> allowed = {"LoadJpg(): Decoder failed.", "LoadJpg() : Decoder failed (2).",
                                              "LoadJpg(): Decoder failed (3)."};
    uint32_t s = 12345;
    int runs = 0, loaded = 0;
    for (const auto& base : bases) {
        // The first cut is 0, an empty file.
        for (size_t cut = 0; cut < base.size(); cut += 7) {
            std::vector<uint8_t> f(base.begin(), base.begin() + static_cast<long>(cut));
            Sprite* img = nullptr;
            if (LoadJpg(&gfx, Put("cut.jpg", f).c_str(), &img)) {
                TrackedFree(img);
                ++loaded;
            }
            ++runs;
        }
        for (int n = 0; n < 400; ++n) {
            auto f = base;
            // Count and flag move together: n = 0, 1, 2, 3 gives 1 false, 2 true, 3 false, 4 true.
            // The fixed starting seed keeps runs repeatable.
            DamageBytes(f, 1 + n % 4, (n & 1) != 0, s);
            Sprite* img = nullptr;
            if (LoadJpg(&gfx, Put("mut.jpg", f).c_str(), &img)) {
                ASSERT_NE(img, nullptr);
                TrackedFree(img);
                ++loaded;
            }
            ++runs;
        }
    }
    for (const std::string& m : Messages()) {
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), m), allowed.end()) << m;
    }
    // Some files must load and some must fail; otherwise the loops would have exercised only one
    // of the two paths.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, runs);
}

}  // namespace
