// The whole game as a player meets it, run through plimbo-sim on the
// generated content: menus, play, dying, the exit dialog and the saved game,
// options and key set-up, the built-in player, determinism, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/input.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"
#include "sim_runner.h"

namespace {

// ---- text on a frame --------------------------------------------------------------

// How the game draws its texts: the HUD and play messages with the level's
// font colours, "Entering game..." with the font as loaded.
enum class Look { Message, Play };
enum class Where { Centred, At, Around };  // Around: the text's centre at (x, y)

// Pixels that drawing `text` as the game draws it would change on `frame`
// (0 when the frame already shows it there), or -1 when the font is missing.
// Fonts come from the program folder the temp folder points the data paths at.
int TextDifference(const Frame& frame, const std::string& text, Look look, Where where, int x = 0, int y = 0) {
    auto font = std::make_unique<Font>();
    InitFont(font.get(), 0);
    if (!LoadFont(font.get(), "myfont.fnt")) return -1;
    if (look == Look::Play) SetFontColours(font.get(), MathLib::Rgb565(31, 31, 25), MathLib::Rgb565(0, 0, 0));
    std::vector<uint16_t> copy = frame.pixels;
    if (where == Where::Centred) {
        cGraphics2D gfx;
        std::memset(&gfx, 0, sizeof gfx);
        gfx.InitGraphics2D(0, nullptr, 240, 320, copy.data());
        gfx.DrawCentredText(text.c_str(), font.get());
    } else {
        if (where == Where::Around) {
            x -= TextWidth(font.get(), text.c_str()) / 2;
            y -= LineHeight(font.get()) / 2;
        }
        DrawText(font.get(), x, y, text.c_str(), copy.data(), 240, 320, true);
    }
    FreeFont(font.get());
    int changed = 0;
    for (size_t i = 0; i < copy.size(); ++i) changed += copy[i] != frame.pixels[i];
    return changed;
}

// The frame shows the text, and the check can see it: the same text drawn
// over a black frame changes many pixels.
::testing::AssertionResult Shows(const Frame& frame, const std::string& text, Look look, Where where, int x = 0,
                                 int y = 0) {
    if (!frame.ok()) return ::testing::AssertionFailure() << "no frame";
    Frame black;
    black.pixels.assign(240 * 320, 0);
    int visible = TextDifference(black, text, look, where, x, y);
    if (visible < 30) return ::testing::AssertionFailure() << "the text draws only " << visible << " pixels";
    int diff = TextDifference(frame, text, look, where, x, y);
    if (diff != 0) return ::testing::AssertionFailure() << "\"" << text << "\" differs in " << diff << " pixels";
    return ::testing::AssertionSuccess();
}

int Distinct(const Frame& f) {
    std::vector<bool> seen(65536);
    int n = 0;
    for (uint16_t p : f.pixels) {
        if (!seen[p]) n++;
        seen[p] = true;
    }
    return n;
}

constexpr uint16_t kPlainBlue = 32223;  // the plain background bands

double ShareOf(const Frame& f, uint16_t colour) {
    int n = 0;
    for (uint16_t p : f.pixels) n += p == colour;
    return n / static_cast<double>(f.pixels.size());
}

// The key codes "gvt.ini" binds, read with the game's own decoder.
KeyBindings BindingsIn(const std::string& path) {
    std::string bytes = ReadFile(path);
    KeyBindings saved = gKeyBindings;
    std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
    auto scratch = std::make_unique<Game>();
    DecodeSettings(scratch.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    KeyBindings read = gKeyBindings;
    gKeyBindings = saved;
    return read;
}

Settings SettingsIn(const std::string& path) {
    std::string bytes = ReadFile(path);
    KeyBindings saved = gKeyBindings;
    auto scratch = std::make_unique<Game>();
    DecodeSettings(scratch.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    gKeyBindings = saved;
    return scratch->settings;
}

int64_t SumOfScoreChanges(const Json& report) {
    int64_t sum = 0;
    for (const auto& kv : report["scoreChanges"].fields) sum += std::stoll(kv.first) * kv.second.Int();
    return sum;
}

#define ASSERT_RAN(r)                                                 \
    do {                                                              \
        ASSERT_EQ((r).status, 0) << (r).errorText;                    \
        ASSERT_TRUE((r).reportOk) << "no readable report";            \
        EXPECT_EQ((r).report["errors"].size(), 0u) << (r).errorText; \
    } while (0)

}  // namespace

// ---- first start ------------------------------------------------------------------

TEST(FirstStartTest, MenuThenEnteringGameThenPlayWithScoreZero) {
    SimFolder sim;
    ScriptBuilder s;
    s.Press(kVkEnter);
    SimResult r = sim.Run("--ticks 60 --frames '" + sim.folder.path() + "' --every 1", s.text);
    ASSERT_RAN(r);
    const Json& rep = r.report;
    EXPECT_EQ(rep["timeline"][0]["state"].text, "enterMenu");
    int64_t menu = FirstTick(rep, "menu");
    int64_t start = FirstTick(rep, "startGame");
    int64_t play = FirstTick(rep, "playing", "running");
    ASSERT_GT(menu, 0);
    ASSERT_GT(start, s.t - 10) << "the game started before the select key";
    ASSERT_GT(play, start);
    EXPECT_EQ(rep["games"].Int(), 1);
    EXPECT_EQ(rep["lives"].Int(), 3);

    auto frameAt = [&](int64_t tick) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(tick));
        return ReadFrame(sim.File(name));
    };
    Frame menuFrame = frameAt(start - 1);
    ASSERT_TRUE(menuFrame.ok());
    EXPECT_GT(Distinct(menuFrame), 20) << "the menu frame is (nearly) blank";
    EXPECT_TRUE(Shows(frameAt(start), "Entering game...", Look::Message, Where::Centred));
    EXPECT_FALSE(Shows(menuFrame, "Entering game...", Look::Message, Where::Centred));
    // The level is built in the step after "Entering game..."; the cell in
    // front of the start holds no ball, so the first HUD drawn reads 0.
    EXPECT_EQ(rep["timeline"][3]["score"].Int(), 0);
    Frame firstPlay;
    for (int64_t t = play; t < play + 6 && !firstPlay.ok(); ++t) {
        Frame f = frameAt(t);
        if (Distinct(f) > 100) firstPlay = f;
    }
    ASSERT_TRUE(firstPlay.ok()) << "the maze is not drawn";
    EXPECT_TRUE(Shows(firstPlay, "Score:0", Look::Play, Where::At, 0, 1));
    EXPECT_TRUE(Shows(firstPlay, "high:0", Look::Play, Where::At, 133, 1));
    EXPECT_FALSE(Shows(firstPlay, "Score:10", Look::Play, Where::At, 0, 1));
    EXPECT_FALSE(Shows(firstPlay, "Entering game...", Look::Message, Where::Centred));
}

// ---- a scripted game ---------------------------------------------------------------

// The built-in player's keys, recorded once as a script.
class ScriptedGameTest : public ::testing::Test {
protected:
    static constexpr int kTicks = 4000;
    static void SetUpTestSuite() {
        SimFolder sim;
        std::string record = sim.File("keys.txt");
        recorded_ = new SimResult(sim.Run("--ticks " + std::to_string(kTicks) + " --autoplay --record '" + record + "'"));
        script_ = new std::string(ReadFile(record));
    }
    static void TearDownTestSuite() {
        delete recorded_;
        delete script_;
    }
    static SimResult* recorded_;
    static std::string* script_;
};
SimResult* ScriptedGameTest::recorded_ = nullptr;
std::string* ScriptedGameTest::script_ = nullptr;

TEST_F(ScriptedGameTest, TurnsBallsPowerGhostAndFruitAsScored) {
    ASSERT_RAN(*recorded_);
    ASSERT_NE(script_->find(" key "), std::string::npos) << "nothing recorded";
    SimFolder sim;
    SimResult r = sim.Run("--ticks " + std::to_string(kTicks), *script_);
    ASSERT_RAN(r);
    const Json& rep = r.report;
    // The script alone plays the same game the built-in player played.
    EXPECT_TRUE(r.reportText == recorded_->reportText) << r.reportText << "\n" << recorded_->reportText;

    ASSERT_EQ(rep["games"].Int(), 1);
    ASSERT_EQ(rep["state"].text, "playing");
    EXPECT_GT(rep["turns"].Int(), 10) << "no turns taken at the junctions";
    // Every score rise is a sum of one small ball (10), big ball (400),
    // ghost (300) or fruit (500) at most; each small ball is worth 10.
    int64_t ballSteps = 0, bigBall = 0, ghost = 0, fruit = 0;
    for (const auto& kv : rep["scoreChanges"].fields) {
        int64_t rise = std::stoll(kv.first), n = kv.second.Int();
        int64_t rest = rise % 100;
        ASSERT_TRUE(rest == 0 || rest == 10) << "a score rise of " << rise;
        if (rest == 10) ballSteps += n;
        rise -= rest;
        bigBall += (rise == 400 || rise == 700 || rise == 900 || rise == 1200) ? n : 0;
        ghost += (rise == 300 || rise == 700 || rise == 800 || rise == 1200) ? n : 0;
        fruit += (rise == 500 || rise == 800 || rise == 900 || rise == 1200) ? n : 0;
    }
    EXPECT_EQ(SumOfScoreChanges(rep), rep["score"].Int());
    EXPECT_EQ(ballSteps, 379 - rep["smallBalls"].Int()) << "each small ball eaten scores 10 once";
    EXPECT_GE(ballSteps, 50);
    EXPECT_GE(bigBall, 1) << "no big ball eaten";
    EXPECT_GE(ghost, 1) << "no ghost eaten";
    EXPECT_GE(fruit, 1) << "no fruit met";
    // Power mode tints whole frames green: 8 s of power is about 400 frames,
    // the last 2 s blinking.
    EXPECT_GE(rep["tintedFrames"].Int(), 250 * bigBall);
}

TEST_F(ScriptedGameTest, TwoRunsOfOneScriptGiveTheSameReportFramesAndSound) {
    ASSERT_RAN(*recorded_);
    std::string outputs[2][3];
    for (int i = 0; i < 2; ++i) {
        SimFolder sim;
        std::string frames = sim.folder.path() + "frames";
        std::filesystem::create_directory(frames);
        std::string args = "--ticks 1500 --frames '" + frames + "' --every 150 --audio '" + sim.File("a.wav") +
                           "' --shot 777:" + sim.File("shot.png");
        SimResult r = sim.Run(args, *script_);
        ASSERT_RAN(r);
        outputs[i][0] = r.reportText;
        outputs[i][1] = ReadFile(sim.File("a.wav"));
        for (const auto& entry : std::filesystem::directory_iterator(frames))
            outputs[i][2] += entry.path().filename().string() + ReadFile(entry.path().string());
        outputs[i][2] += ReadFile(sim.File("shot.png"));
    }
    EXPECT_GT(outputs[0][1].size(), 1500u * 320 * 2 * 9 / 10) << "the sound capture is short";
    EXPECT_GT(outputs[0][2].size(), 10u * 1000) << "frames missing";
    EXPECT_TRUE(outputs[0][0] == outputs[1][0]) << "reports differ";
    EXPECT_TRUE(outputs[0][1] == outputs[1][1]) << "sound differs";
    EXPECT_TRUE(outputs[0][2] == outputs[1][2]) << "frames differ";
}

// ---- dying --------------------------------------------------------------------------

// Left alone, the player runs into a wall and waits there for the ghosts.
TEST(DyingTest, GetReadyWithLivesLeftThenGameOverAndTheMenu) {
    SimFolder sim;
    ScriptBuilder s;
    s.Press(kVkEnter);
    SimResult first = sim.Run("--ticks 6000", s.text);
    ASSERT_RAN(first);
    const Json& rep = first.report;
    // Three lives, three deaths: dying, then GET READY! twice and GAME OVER.
    std::vector<int64_t> ready;
    std::vector<int64_t> livesAtReady;
    for (const Json& c : rep["timeline"].items) {
        if (c["phase"].text == "getReady") {
            ready.push_back(c["tick"].Int());
            livesAtReady.push_back(c["lives"].Int());
        }
    }
    ASSERT_EQ(ready.size(), 3u);
    EXPECT_EQ(livesAtReady, (std::vector<int64_t>{2, 1, 0}));
    int64_t dying = FirstTick(rep, "playing", "dying");
    ASSERT_GT(dying, 0);
    EXPECT_LT(dying, ready[0]);
    int64_t rerun = FirstTick(rep, "playing", "running", ready[0]);
    // 2 s of GET READY! is 30 steps, 100 ticks.
    EXPECT_NEAR(static_cast<double>(rerun - ready[0]), 100, 4);
    int64_t ended = FirstTick(rep, "gameEnded", "", ready[2]);
    int64_t menu = FirstTick(rep, "menu", "", ready[2]);
    EXPECT_NEAR(static_cast<double>(ended - ready[2]), 100, 4);
    ASSERT_GT(menu, ended);
    EXPECT_EQ(rep["state"].text, "menu");
    EXPECT_EQ(rep["menuAllocations"][0].Int(), rep["menuAllocations"][1].Int());
    EXPECT_FALSE(sim.folder.Exists("GVT_SavedGame.dat"));

    SimFolder again;
    std::string shots = " --shot " + std::to_string(ready[0] + 10) + ":" + again.File("ready.png") + " --shot " +
                        std::to_string(ready[2] + 10) + ":" + again.File("over.png") + " --shot " +
                        std::to_string(menu + 5) + ":" + again.File("menu.png");
    SimResult second = again.Run("--ticks " + std::to_string(menu + 6) + shots, s.text);
    ASSERT_RAN(second);
    Frame readyFrame = ReadFrame(again.File("ready.png"));
    Frame overFrame = ReadFrame(again.File("over.png"));
    EXPECT_TRUE(Shows(readyFrame, "GET READY!", Look::Play, Where::Centred));
    EXPECT_FALSE(Shows(readyFrame, "GAME OVER", Look::Play, Where::Centred));
    EXPECT_TRUE(Shows(overFrame, "GAME OVER", Look::Play, Where::Centred));
    // No HUD during the messages.
    EXPECT_FALSE(Shows(overFrame, "Score:" + std::to_string(rep["score"].Int()), Look::Play, Where::At, 0, 1));
    Frame menuFrame = ReadFrame(again.File("menu.png"));
    EXPECT_GT(Distinct(menuFrame), 20);
    EXPECT_FALSE(Shows(menuFrame, "GAME OVER", Look::Play, Where::Centred));
}

// ---- the exit dialog and the saved game -------------------------------------------------

TEST(ExitDialogTest, NoGoesBackQuitAndSaveResumesYesEndsAndDeletes) {
    SimFolder sim;
    ScriptBuilder s;
    s.Press(kVkEnter).Wait(150);
    int64_t firstDialog = s.t;
    s.Press(kVkEscape).Wait(10);
    int64_t dialogShot = s.t;
    s.Press(kVkRight).Press(kVkEnter).Wait(100);  // "No"
    int64_t backInPlay = s.t;
    s.Press(kVkEscape).Wait(10).Press(kVkDown).Press(kVkEnter);  // "Quit'n'Save"
    SimResult r = sim.Run("--ticks 3000 --shot " + std::to_string(dialogShot) + ":" + sim.File("dialog.png") +
                              " --shot " + std::to_string(backInPlay) + ":" + sim.File("back.png"),
                          s.text);
    ASSERT_RAN(r);
    const Json& rep = r.report;
    EXPECT_TRUE(rep["ended"].boolean) << "Quit'n'Save did not end the run";
    EXPECT_LT(rep["ticks"].Int(), s.t + 10);
    int64_t dialog = FirstTick(rep, "dialog", "", firstDialog);
    ASSERT_GT(dialog, 0);
    EXPECT_LT(dialog, firstDialog + 6);
    EXPECT_GT(FirstTick(rep, "playing", "running", dialog), dialog) << "\"No\" did not go back to play";
    EXPECT_GT(FirstTick(rep, "dialog", "", backInPlay), backInPlay);
    EXPECT_EQ(FirstTick(rep, "gameEnded"), -1);
    int32_t savedScore = static_cast<int32_t>(rep["score"].Int());
    EXPECT_GT(savedScore, 0);

    Frame dialogFrame = ReadFrame(sim.File("dialog.png"));
    EXPECT_TRUE(Shows(dialogFrame, "Exit game?", Look::Play, Where::Centred));
    EXPECT_TRUE(Shows(dialogFrame, "Yes", Look::Play, Where::Around, 46, 212));
    EXPECT_TRUE(Shows(dialogFrame, "No", Look::Play, Where::Around, 198, 212));
    EXPECT_TRUE(Shows(dialogFrame, "Quit'n'Save", Look::Play, Where::Around, 120, 281));
    EXPECT_FALSE(Shows(ReadFrame(sim.File("back.png")), "Exit game?", Look::Play, Where::Centred));

    ASSERT_TRUE(sim.folder.Exists("GVT_SavedGame.dat"));
    EXPECT_EQ(sim.folder.Read("GVT_SavedGame.dat").size(), 19536u);

    // The next start resumes the game at once, then "Yes" abandons it.
    ScriptBuilder yes;
    yes.t = 30;
    yes.Press(kVkEscape).Wait(10).Press(kVkEnter);
    SimResult resumed = sim.Run("--ticks 200", yes.text);
    ASSERT_RAN(resumed);
    const Json& rep2 = resumed.report;
    EXPECT_EQ(rep2["timeline"][0]["state"].text, "playing");
    EXPECT_EQ(rep2["timeline"][0]["score"].Int(), savedScore);
    EXPECT_EQ(rep2["games"].Int(), 0);
    int64_t ended = FirstTick(rep2, "gameEnded", "ended");
    ASSERT_GT(ended, FirstTick(rep2, "dialog"));
    EXPECT_EQ(rep2["state"].text, "menu");
    EXPECT_FALSE(rep2["ended"].boolean);
    EXPECT_FALSE(sim.folder.Exists("GVT_SavedGame.dat"));
}

// ---- options ------------------------------------------------------------------------------

// Menu routes from the main form: the focus starts on the first button.
// Options: show background, play music, volume -, (+), key set-up, back.
ScriptBuilder ToOptions() {
    ScriptBuilder s;
    s.Press(kVkDown).Press(kVkEnter);
    return s;
}

TEST(OptionsTest, BackgroundOffGivesThePlainBandsInTheNextGame) {
    int64_t shotTick = 0;
    Frame frames[2];
    for (int off = 0; off < 2; ++off) {
        SimFolder sim;
        ScriptBuilder s = ToOptions();
        if (off) s.Press(kVkEnter);
        else s.Wait(10);
        s.Press(kVkDown, 4).Press(kVkEnter).Press(kVkEnter).Wait(60);
        shotTick = s.t;
        SimResult r = sim.Run("--ticks " + std::to_string(shotTick + 1) + " --shot " + std::to_string(shotTick) + ":" +
                                  sim.File("play.png"),
                              s.text);
        ASSERT_RAN(r);
        ASSERT_EQ(r.report["state"].text, "playing");
        EXPECT_EQ(SettingsIn(sim.File("gvt.ini")).showBackground, off ? 0 : 1);
        frames[off] = ReadFrame(sim.File("play.png"));
        ASSERT_TRUE(frames[off].ok());
    }
    // Above the maze the plain frame is one light blue; the panorama is not.
    EXPECT_GT(ShareOf(frames[1], kPlainBlue), 0.25);
    EXPECT_LT(ShareOf(frames[0], kPlainBlue), 0.02);
    int blueInRow = 0;
    for (int x = 0; x < 240; ++x) blueInRow += frames[1].at(x, 60) == kPlainBlue;
    EXPECT_EQ(blueInRow, 240);
    EXPECT_GT(Distinct(frames[1]), 50) << "the maze is missing over the plain background";
}

// The song plays from the start of a game; the sound is compared over the
// first seconds of play, where the player eats the three balls ahead of it.
struct SoundRun {
    std::vector<int16_t> samples;
    int64_t playTick = 0;
    Settings settings{};
};

SoundRun RunForSound(const ScriptBuilder& menu) {
    SoundRun out;
    SimFolder sim;
    ScriptBuilder s = menu;
    s.Press(kVkEnter);
    SimResult r = sim.Run("--ticks " + std::to_string(s.t + 400) + " --audio '" + sim.File("a.wav") + "'", s.text);
    EXPECT_EQ(r.status, 0) << r.errorText;
    EXPECT_EQ(r.report["errors"].size(), 0u);
    out.samples = ReadWavSamples(sim.File("a.wav"));
    out.playTick = FirstTick(r.report, "playing", "running");
    out.settings = SettingsIn(sim.File("gvt.ini"));
    return out;
}

struct SoundLevel {
    double rms;
    double silentShare;  // share of 20 ms blocks that are all zero
};

SoundLevel SoundOfPlay(const SoundRun& run) {
    size_t from = static_cast<size_t>(run.playTick + 20) * 320, to = static_cast<size_t>(run.playTick + 380) * 320;
    SoundLevel l{0, 0};
    if (to > run.samples.size() || run.playTick <= 0) return l;
    double sum = 0;
    int blocks = 0, silent = 0;
    for (size_t b = from; b + 320 <= to; b += 320) {
        bool quiet = true;
        for (size_t i = b; i < b + 320; ++i) {
            sum += static_cast<double>(run.samples[i]) * run.samples[i];
            quiet = quiet && run.samples[i] == 0;
        }
        blocks++;
        silent += quiet;
    }
    l.rms = std::sqrt(sum / static_cast<double>(to - from));
    l.silentShare = silent / static_cast<double>(blocks);
    return l;
}

TEST(OptionsTest, MusicOffLeavesOnlyEffectsAndTheVolumeBarScalesTheSong) {
    ScriptBuilder plain = ToOptions();
    plain.Wait(20).Press(kVkDown, 4).Press(kVkEnter);
    ScriptBuilder musicOff = ToOptions();
    musicOff.Press(kVkDown).Press(kVkEnter).Press(kVkDown, 3).Press(kVkEnter);
    ScriptBuilder quieter = ToOptions();
    quieter.Press(kVkDown, 2).Press(kVkEnter, 8).Press(kVkDown, 2).Press(kVkEnter);

    SoundRun on = RunForSound(plain);
    SoundRun off = RunForSound(musicOff);
    SoundRun half = RunForSound(quieter);
    EXPECT_EQ(on.settings.playMusic, 1);
    EXPECT_EQ(off.settings.playMusic, 0);
    EXPECT_EQ(half.settings.musicVolume, 128u);
    SoundLevel lOn = SoundOfPlay(on), lOff = SoundOfPlay(off), lHalf = SoundOfPlay(half);
    // With music the track never rests; without, only the bites sound.
    EXPECT_LT(lOn.silentShare, 0.05);
    EXPECT_GT(lOff.silentShare, 0.6);
    EXPECT_GT(lOff.rms, 0.0) << "the effects are missing";
    // (The effects carry over the song, so the two runs' levels are not
    // compared: the rests and the volume bar's scaling show the song.)
    double ratio = lHalf.rms / lOn.rms;
    EXPECT_GT(ratio, 0.35) << lHalf.rms << " / " << lOn.rms;
    EXPECT_LT(ratio, 0.7) << lHalf.rms << " / " << lOn.rms;
}

// ---- key set-up ---------------------------------------------------------------------------

// From the start cell the player runs three cells down to a T junction;
// holding the left key on the way turns it there.
TEST(KeySetupTest, RebindingLeftChangesTheTurnKeyAndIsSaved) {
    constexpr int kVkA = 'A';
    ScriptBuilder rebind = ToOptions();
    rebind.Press(kVkDown, 3).Press(kVkEnter);  // key set-up
    rebind.Press(kVkEnter).Wait(40);           // "LEFT": "Press a key" and its pause
    rebind.Press(kVkA).Wait(10);
    rebind.Press(kVkDown, 10).Press(kVkEnter);  // back: saved, options
    rebind.Press(kVkDown, 4).Press(kVkEnter);   // back to the main form
    rebind.Press(kVkEnter).Wait(30);            // start

    struct Case {
        bool rebound;
        int key;
        bool turns;
    } cases[] = {{false, kVkLeft, true}, {true, kVkLeft, false}, {true, kVkA, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rebound ? "rebound, " : "default, ") + "key " + std::to_string(c.key));
        SimFolder sim;
        ScriptBuilder s;
        if (c.rebound) {
            s = rebind;
        } else {
            s.Press(kVkEnter).Wait(30);
        }
        s.Hold(c.key, 150);
        SimResult r = sim.Run("--ticks " + std::to_string(s.t), s.text);
        ASSERT_RAN(r);
        ASSERT_EQ(r.report["state"].text, "playing");
        EXPECT_EQ(r.report["turns"].Int(), c.turns ? 1 : 0);
        // After the turn the player eats along the lower corridor.
        EXPECT_EQ(r.report["score"].Int() > 30, c.turns) << r.report["score"].Int();
        KeyBindings keys = BindingsIn(sim.File("gvt.ini"));
        EXPECT_EQ(keys.keys[BindLeft], c.rebound ? static_cast<uint32_t>(kVkA) : static_cast<uint32_t>(kVkLeft));
        EXPECT_EQ(keys.keys[BindMenuLeft], static_cast<uint32_t>(kVkLeft));
        EXPECT_EQ(keys.keys[BindRight], static_cast<uint32_t>(kVkRight));
    }
}

// Without any "gvt.ini" the shipped keys drive the menu; Escape cancels "Press
// a key", then goes back twice, saving as the back buttons do, and the game
// then started never sees it.
TEST(KeySetupTest, EscapeCancelsAndGoesBackStartingWithoutSettings) {
    SimFolder sim;
    std::remove(sim.File("gvt.ini").c_str());
    ScriptBuilder s = ToOptions();
    s.Press(kVkDown, 3).Press(kVkEnter);  // key set-up
    s.Press(kVkEnter).Wait(40);           // "LEFT": "Press a key"
    s.Press(kVkEscape).Wait(10);          // cancelled: the key set-up again
    s.Press(kVkEscape).Wait(10);          // the options
    s.Press(kVkEscape).Wait(10);          // the main form, "Start" focused
    s.Press(kVkEnter).Wait(30);
    SimResult r = sim.Run("--ticks " + std::to_string(s.t), s.text);
    ASSERT_RAN(r);
    EXPECT_EQ(r.report["state"].text, "playing");
    EXPECT_EQ(r.report["errors"].size(), 0u);
    std::string ini = ReadFile(sim.File("gvt.ini"));
    uint8_t shipped[kSettingsFileSize];
    DefaultSettingsImage(shipped);
    EXPECT_EQ(ini, std::string(reinterpret_cast<const char*>(shipped), sizeof shipped))
        << "saved on the way back, with every key as shipped";
}

// ---- the built-in player --------------------------------------------------------------------

TEST(AutoplayTest, LongRunSeesEveryPhaseLeaksNothingAndClearsTheMaze) {
    SimFolder sim;
    SimResult r = sim.Run("--ticks 30000 --autoplay");
    ASSERT_RAN(r);
    const Json& rep = r.report;
    EXPECT_FALSE(rep["ended"].boolean);
    EXPECT_EQ(rep["ticks"].Int(), 30000);
    for (const char* phase : {"running", "dying", "getReady", "stageWon", "ended"})
        EXPECT_TRUE(rep["phasesSeen"].Contains(phase)) << phase;
    EXPECT_GE(rep["stagesWon"].Int(), 1) << "the maze was never cleared";
    const Json& menu = rep["menuAllocations"];
    ASSERT_GE(menu.size(), 2u);
    for (size_t i = 1; i < menu.size(); ++i) EXPECT_EQ(menu[i].Int(), menu[0].Int()) << "return " << i;
    EXPECT_EQ(rep["liveAllocations"].Int(), 0);
    EXPECT_GE(rep["highScore"].Int(), 3800 + 1600);
}

// ---- bad input --------------------------------------------------------------------------------

TEST(BadInputTest, BadScriptLineOrMissingFolderIsAClearFailure) {
    SimFolder sim;
    SimResult bad = sim.Run("--ticks 10", "# keys\n10 key 13 down\n12 key 13 sideways\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errorText.find("line 3"), std::string::npos) << bad.errorText;
    EXPECT_FALSE(sim.folder.Exists("gvtlog.txt")) << "the game ran despite the bad script";

    std::string cmd = std::string("'") + PLIMBO_SIM + "' --dir '" + sim.File("nowhere") + "' --ticks 5 2>'" +
                      sim.File("err.txt") + "'";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_NE(ReadFile(sim.File("err.txt")).find("nowhere"), std::string::npos);
}
