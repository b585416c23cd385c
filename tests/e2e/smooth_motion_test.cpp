// Smooth motion in whole runs of the simulator: the game plays, scores,
// saves and sounds the same with frames drawn between its steps, and the
// picture changes at every tick of play instead of at every step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "sim_runner.h"

namespace {

// New pictures among the frames of one run (every tick's, named by tick),
// counted from tick `from` on: frames unlike the one before.
int NewPictures(const std::string& folder, int64_t from) {
    std::map<std::string, std::string> frames;  // by name, so by tick
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        frames[entry.path().filename().string()] = ReadFile(entry.path().string());
    int n = 0;
    const std::string* last = nullptr;
    for (const auto& kv : frames) {
        const int64_t tick = std::stoll(kv.first.substr(6, 6));
        if (tick >= from && last != nullptr && *last != kv.second) n++;
        last = &kv.second;
    }
    return n;
}

}  // namespace

TEST(SmoothMotionTest, SelfPlayReportAndSoundAreTheSameWithAndWithoutIt) {
    // Long enough for a ghost eaten, a life lost and the restart at the start.
    std::string report[2], sound[2];
    for (int smooth = 0; smooth < 2; ++smooth) {
        SimFolder sim;
        SimResult r = sim.Run(std::string("--autoplay --ticks 7000 --audio '") + sim.File("a.wav") + "'" +
                              (smooth ? " --smooth" : ""));
        ASSERT_EQ(r.status, 0) << r.errorText;
        ASSERT_TRUE(r.reportOk);
        EXPECT_TRUE(r.report["phasesSeen"].Contains("dying"));
        EXPECT_GT(r.report["scoreChanges"]["300"].Int(), 0) << "no ghost eaten";
        report[smooth] = r.reportText;
        sound[smooth] = ReadFile(sim.File("a.wav"));
    }
    EXPECT_TRUE(report[0] == report[1]) << report[0] << "\n---\n" << report[1];
    EXPECT_TRUE(sound[0] == sound[1]) << "the sound differs";
}

TEST(SmoothMotionTest, TheSavedGameAndItsResumptionAreTheSame) {
    ScriptBuilder s;
    s.Press(kVkEnter).Wait(120).Hold(kVkLeft, 20).Wait(150).Hold(kVkRight, 20).Wait(150);
    s.Press(kVkEscape).Wait(10).Press(kVkDown).Press(kVkEnter);  // "Quit'n'Save"
    std::string saved[2], report[2], resumed[2];
    for (int smooth = 0; smooth < 2; ++smooth) {
        SimFolder sim;
        const std::string option = smooth ? " --smooth" : "";
        SimResult r = sim.Run("--ticks 2000" + option, s.text);
        ASSERT_EQ(r.status, 0) << r.errorText;
        ASSERT_TRUE(r.report["ended"].boolean);
        ASSERT_TRUE(sim.folder.Exists("GVT_SavedGame.dat"));
        saved[smooth] = ReadFile(sim.File("GVT_SavedGame.dat"));
        report[smooth] = r.reportText;
        // The resumed game goes on as it would have.
        SimResult again = sim.Run("--ticks 400" + option);
        ASSERT_EQ(again.status, 0) << again.errorText;
        EXPECT_EQ(again.report["timeline"][0]["state"].text, "playing");
        resumed[smooth] = again.reportText;
    }
    EXPECT_EQ(saved[0].size(), 19536u);
    EXPECT_TRUE(saved[0] == saved[1]) << "the saved games differ";
    EXPECT_TRUE(report[0] == report[1]) << report[0] << "\n---\n" << report[1];
    EXPECT_TRUE(resumed[0] == resumed[1]) << resumed[0] << "\n---\n" << resumed[1];
}

TEST(SmoothMotionTest, ThePictureChangesEveryTickOfPlayOnlyWhenAsked) {
    int pictures[2] = {};
    std::string first[2];
    for (int smooth = 0; smooth < 2; ++smooth) {
        SimFolder sim;
        std::string frames = sim.folder.path() + "frames";
        std::filesystem::create_directory(frames);
        SimResult r = sim.Run("--autoplay --ticks 320 --frames '" + frames + "' --every 1" +
                              std::string(smooth ? " --smooth" : ""));
        ASSERT_EQ(r.status, 0) << r.errorText;
        const int64_t play = FirstTick(r.report, "playing", "running");
        ASSERT_GT(play, 0);
        pictures[smooth] = NewPictures(frames, play + 20);
        first[smooth] = ReadFile(frames + "/frame_000005.png");  // the menu, drawn as ever
    }
    // 300 ticks of play: 6 s, 90 steps.
    EXPECT_GE(pictures[0], 85);
    EXPECT_LE(pictures[0], 91);
    EXPECT_GE(pictures[1], 290) << "smooth motion leaves ticks without a new picture";
    EXPECT_FALSE(first[0].empty());
    EXPECT_TRUE(first[0] == first[1]);
}
