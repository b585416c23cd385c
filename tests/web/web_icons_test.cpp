// The web app's icons as the data generator writes them for the site: each
// at its size, the plain ones Plimbo on a clear background, the maskable one
// opaque with everything but the sky inside the circle a mask keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/temp_folder.h"
#include "support/window_checks.h"

namespace {

struct Icon {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> px;  // RGBA
    const uint8_t* At(unsigned x, unsigned y) const { return &px[(y * width + x) * 4]; }
};

Icon Read(const std::string& path) {
    Icon i;
    i.px = ReadPngPixels(path, PNG_FORMAT_RGBA, &i.width, &i.height);
    return i;
}

bool IsYellow(const uint8_t* p) { return p[3] == 255 && p[0] > 200 && p[1] > 150 && p[2] < 80; }

class WebIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string cmd = std::string("'") + PLIMBO_DATAGEN + "' --web-icons '" + dir.path() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    TempFolder dir;
};

}  // namespace

TEST_F(WebIconsTest, PlainIconsArePlimboOnClearAtTheirSizes) {
    for (const auto& [name, size] : {std::pair<const char*, unsigned>{"icon-192.png", 192}, {"icon-512.png", 512},
                                     {"favicon.png", 32}}) {
        Icon icon = Read(dir.File(name));
        ASSERT_EQ(icon.width, size) << name;
        ASSERT_EQ(icon.height, size) << name;
        EXPECT_EQ(icon.At(0, 0)[3], 0) << name;
        EXPECT_EQ(icon.At(size - 1, size - 1)[3], 0) << name;
        EXPECT_TRUE(IsYellow(icon.At(size * 3 / 10, size * 7 / 10))) << name;
    }
}

TEST_F(WebIconsTest, MaskableIconKeepsPlimboInsideTheSafeCircle) {
    Icon icon = Read(dir.File("icon-maskable-512.png"));
    ASSERT_EQ(icon.width, 512u);
    ASSERT_EQ(icon.height, 512u);
    const uint8_t* sky = icon.At(0, 0);
    size_t yellow = 0;
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            const uint8_t* p = icon.At(x, y);
            ASSERT_EQ(p[3], 255) << x << "," << y;
            yellow += IsYellow(p) ? 1 : 0;
            // Outside the circle of 40 % of the side a mask may cut: sky only.
            const double dx = x + 0.5 - 256, dy = y + 0.5 - 256;
            if (std::sqrt(dx * dx + dy * dy) > 0.4 * 512) {
                ASSERT_TRUE(p[0] == sky[0] && p[1] == sky[1] && p[2] == sky[2]) << x << "," << y;
            }
        }
    EXPECT_GT(yellow, 512u * 512u / 8);  // Plimbo is there, and large
    EXPECT_LT(sky[0] + sky[1] + sky[2], 150);  // the night sky, dark
}
