// The on-screen turn keys as a touch player meets them in the simulator:
// a held touch on a key turns as the held key does, the frames with the keys
// are the frames without them with the three sprites on top, and the keys
// come with a finger and go with a key used in play.
#include <gtest/gtest.h>

#include <cstring>

#include "game/settings_files.h"
#include "gfx2d/graphics2d.h"
#include "sim_runner.h"

namespace {

#define ASSERT_SIM_RAN(r)                                             \
    do {                                                              \
        ASSERT_EQ((r).status, 0) << (r).errorText;                    \
        ASSERT_TRUE((r).reportOk) << "no readable report";            \
        EXPECT_EQ((r).report["errors"].size(), 0u) << (r).errorText; \
    } while (0)

// Where the keys stand on the 240 x 320 screen, as the level lays them out.
struct KeyPlace {
    const char* file;
    int x, y;
};
const KeyPlace kKeys[3] = {{"virkeyleft.spr", 25, 187}, {"virkeyright.spr", 150, 187}, {"virkeydown.spr", 87, 228}};

// The frame with the three key sprites drawn over it as the HUD draws them
// (black shows the frame through), loaded from the folder with the game's
// own sprite loader.
Frame WithKeys(const SimFolder& sim, const Frame& frame) {
    Frame out = frame;
    SetProgramFolder(sim.File("plimbo3d").c_str());
    cGraphics2D gfx;
    std::memset(&gfx, 0, sizeof gfx);
    gfx.InitGraphics2D(0, nullptr, 240, 320, out.pixels.data());
    for (const KeyPlace& k : kKeys) {
        Sprite* s = gfx.LoadSprite(k.file, true);
        EXPECT_NE(s, nullptr) << k.file;
        if (s == nullptr) continue;
        gfx.DrawSprite(s, k.x, k.y, true, 0);
        cGraphics2D::FreeSprite(s, true);
    }
    return out;
}

int Differing(const Frame& a, const Frame& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

}  // namespace

// From the start cell the player runs three cells down to a T junction. A
// touch held on the left key on the way turns it there exactly as the held
// left key does, whether the keys were on from the start or came with that
// touch; the mouse held on the same spot brings up no keys and turns nothing.
TEST(TouchKeysTest, HeldTouchOnTheLeftKeyTurnsAtTheJunctionAsTheHeldKeyDoes) {
    ScriptBuilder start;
    start.Press(kVkEnter).Wait(30);
    const int64_t from = start.t, to = start.t + 150;
    const std::string ticks = "--ticks " + std::to_string(to + 6);
    const std::string held = std::to_string(from) + " touch down 57 207\n" + std::to_string(to) + " touch up\n";

    ScriptBuilder byKey = start;
    byKey.Hold(kVkLeft, 150);
    SimFolder keySim;
    SimResult key = keySim.Run(ticks, byKey.text);
    ASSERT_SIM_RAN(key);
    ASSERT_EQ(key.report["state"].text, "playing");
    ASSERT_EQ(key.report["turns"].Int(), 1);
    ASSERT_GT(key.report["score"].Int(), 30) << "after the turn the player eats along the lower corridor";

    const struct {
        const char* name;
        const char* options;
        std::string script;
        bool turns;
    } cases[] = {
        {"--touch", " --touch", start.text + held, true},
        {"keys with the touch", "", start.text + held, true},
        {"the mouse", "",
         start.text + std::to_string(from) + " stylus down 57 207\n" + std::to_string(to) + " stylus up\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder sim;
        SimResult r = sim.Run(ticks + c.options, c.script);
        ASSERT_SIM_RAN(r);
        if (c.turns) {
            EXPECT_TRUE(r.reportText == key.reportText) << r.reportText << "\n" << key.reportText;
        } else {
            EXPECT_EQ(r.report["turns"].Int(), 0);
            EXPECT_LE(r.report["score"].Int(), 30);
        }
    }
}

// Golden frames of a game with the keys: the same game without them, with
// the three sprites on top, until a key used in play takes them away. A
// touch in play brings them as --touch does; a mouse click does not.
TEST(TouchKeysTest, FramesWithTheKeysAreTheFramesWithoutThemAndAKeyInPlayTakesThemAway) {
    ScriptBuilder s;
    s.Press(kVkEnter);
    const std::string play = s.text + "139 key 39 down\n143 key 39 up\n";  // Right, during play
    const std::string shots[2] = {"120", "200"};

    auto run = [&](SimFolder& sim, const std::string& options, const std::string& tap, Frame* frames) {
        std::string args = "--ticks 210" + options;
        for (int i = 0; i < 2; ++i) args += " --shot " + shots[i] + ":" + sim.File("shot" + shots[i] + ".png");
        SimResult r = sim.Run(args, play + "80 " + tap + " 120 100\n");
        EXPECT_EQ(r.status, 0) << r.errorText;
        EXPECT_EQ(r.report["errors"].size(), 0u) << r.errorText;
        EXPECT_EQ(r.report["state"].text, "playing");
        for (int i = 0; i < 2; ++i) frames[i] = ReadFrame(sim.File("shot" + shots[i] + ".png"));
    };
    SimFolder offSim;
    Frame off[2];
    run(offSim, "", "tap", off);
    ASSERT_TRUE(off[0].ok() && off[1].ok());
    const Frame golden = WithKeys(offSim, off[0]);
    ASSERT_GT(Differing(golden, off[0]), 1500) << "the keys draw little";

    const struct {
        const char* name;
        const char* options;
        const char* tap;
    } cases[] = {{"--touch", " --touch", "tap"}, {"a touch in play", "", "touch tap"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder sim;
        Frame on[2];
        run(sim, c.options, c.tap, on);
        ASSERT_TRUE(on[0].ok() && on[1].ok());
        EXPECT_EQ(Differing(on[0], golden), 0) << "with the keys";
        EXPECT_EQ(Differing(on[1], off[1]), 0) << "after the key";
    }
}

// A touch player backs out of "Press a key" with a tap, and the lift of
// that tap chooses nothing: the key set-up's "Back" saves every binding as
// shipped. (Were the prompt still up, the first Down would be taken as the
// new left key, and "Back" missed.)
TEST(TouchKeysTest, TapOnPressAKeyKeepsEveryBinding) {
    SimFolder sim;
    std::remove(sim.File("gvt.ini").c_str());
    ScriptBuilder s;
    s.Press(kVkDown).Press(kVkEnter);     // the options
    s.Press(kVkDown, 3).Press(kVkEnter);  // key set-up
    s.Press(kVkEnter).Wait(40);           // "LEFT": "Press a key"
    s.text += std::to_string(s.t) + " touch tap 120 160\n";
    s.Wait(10).Press(kVkDown, 10).Press(kVkEnter);  // "Back": saved, the options
    SimResult r = sim.Run("--ticks " + std::to_string(s.t + 10), s.text);
    ASSERT_SIM_RAN(r);
    EXPECT_EQ(r.report["state"].text, "menu");
    uint8_t shipped[kSettingsFileSize];
    DefaultSettingsImage(shipped);
    EXPECT_TRUE(ReadFile(sim.File("gvt.ini")) == std::string(reinterpret_cast<const char*>(shipped), sizeof shipped))
        << "not saved by \"Back\", or a binding changed";
}
