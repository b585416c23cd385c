/*
 * Drives the form host as a player would: key and stylus state is set first and acted on by the
 * next Step, after which the tests look at the focus, the current form, the mode, the sounds and
 * the screen. Some tests build small forms of buttons to check the geometry of focus moves, others
 * use the shipped 240 × 320 forms. The last ones start the menus with an asset removed. LoadForm
 * reuses a form that is already loaded, so a form must be closed before its name is read from a
 * file again.
 */
#include <gtest/gtest.h>

#include "gui_fixture.h"

namespace {

struct Place {
    const char* name;
    int x, y;
};

enum Move { Up, Down, Left, Right };

// One move on a form of its own; `to` equals `from` where the focus must stay put.
struct FocusCase {
    const char* what;
    std::vector<Place> buttons;
    const char* from;
    Move move;
    const char* to;
};

}  // namespace

// Starts each test with the menus set up and FORMMAIN open.
class FormHostTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Init();
    }
    void LoadButtons(const std::vector<Place>& buttons) {
        // The label takes index 0, so the buttons start at index 1 and the focus has to pass over
        // a control that cannot hold it.
        std::string text = "FORM F\nLABEL TITLE t 1 0 0\n";
        for (const Place& p : buttons)
            text += std::string("BUTTON ") + p.name + " up.spr over.spr " + std::to_string(p.x) + " " +
                    std::to_string(p.y) + " 1 0\n";
        folder.WriteText("f.rsx", text);
        // Without this, the second call would get the F already loaded, with the previous buttons.
        CloseForm(host, host->currentForm->name);
        ASSERT_TRUE(LoadForm(host, "f.rsx", "F"));
    }
    void FocusOn(const char* name) {
        Form* f = host->currentForm;
        // LastIndex is inclusive. A name that is not on the form leaves the focus as it was.
        for (int i = 0; i <= f->controls.LastIndex(); ++i)
            if (std::string(ControlName(f->controls.GetTag(i), f->controls.Get(i))) == name) f->focus = i;
        // Writing the focus field alone leaves the buttons' states behind; this brings them in
        // line for the state checks that follow a move.
        RefreshFocusLook(host);
    }
};

TEST_F(FormHostTest, FocusMovesByCentresThresholdsAndTies) {
    // All buttons share one image size, so distances between centres equal distances between the
    // corners given here.
    const std::vector<Place> pair = {{"A", 20, 100}, {"B", 120, 100}};
    const std::vector<Place> lower = {{"A", 20, 100}, {"C", 120, 130}};
    const std::vector<Place> column = {{"A", 100, 20}, {"B", 100, 60}, {"C", 100, 100}};
    // In the tie cases P and Q lie equally far from F, for example 40 columns to either side (60
    // and 140 around 100). Up and down then settle on the later control, left and right on the
    // earlier one.
    const FocusCase cases[] = {
        {"right to the neighbour", pair, "A", Right, "B"},
        {"left back again", pair, "B", Left, "A"},
        {"30 lower is within left's 40", lower, "C", Left, "A"},
        {"30 lower is outside right's 20", lower, "A", Right, "A"},
        {"down the column", column, "A", Down, "B"},
        {"down again", column, "B", Down, "C"},
        {"down at the bottom stays", column, "C", Down, "C"},
        {"up the column", column, "C", Up, "B"},
        {"up at the top stays", column, "A", Up, "A"},
        {"up: equal rows, later wins when as close", {{"F", 100, 200}, {"P", 60, 100}, {"Q", 140, 100}}, "F", Up, "Q"},
        {"up: equal rows, the closer column wins", {{"F", 100, 200}, {"P", 100, 100}, {"Q", 140, 100}}, "F", Up, "P"},
        {"down: equal rows, later wins", {{"F", 100, 20}, {"P", 60, 100}, {"Q", 140, 100}}, "F", Down, "Q"},
        {"left: a tie goes to the earlier", {{"F", 200, 100}, {"P", 100, 90}, {"Q", 100, 110}}, "F", Left, "P"},
        {"right: a tie goes to the earlier", {{"F", 20, 100}, {"P", 100, 110}, {"Q", 100, 90}}, "F", Right, "P"},
        {"left: the nearest wins", {{"F", 200, 100}, {"P", 20, 100}, {"Q", 120, 100}}, "F", Left, "Q"},
    };
    for (const FocusCase& c : cases) {
        LoadButtons(c.buttons);
        FocusOn(c.from);
        switch (c.move) {
            case Up: MoveFocusUp(host); break;
            case Down: MoveFocusDown(host); break;
            case Left: MoveFocusLeft(host); break;
            case Right: MoveFocusRight(host); break;
        }
        EXPECT_EQ(FocusName(), c.to) << c.what;
        // Exactly the focused button may show state 2; this catches a move that forgets to reset
        // the button it left.
        for (const Place& p : c.buttons)
            EXPECT_EQ(Control<ButtonControl>(p.name)->state, std::string(p.name) == c.to ? 2 : 1) << c.what;
    }
    // Without a focused control a move does nothing.
    host->currentForm->focus = -1;
    MoveFocusDown(host);
    EXPECT_EQ(host->currentForm->focus, -1);
}

TEST_F(FormHostTest, EveryMoveKeyPlaysTheMoveSound) {
    BindMenuKeys();
    LoadButtons({{"A", 100, 20}, {"B", 100, 60}});
    // The index is -1 when the sound could not be loaded, so it is checked before it is used on
    // the voices.
    ASSERT_GE(host->moveSound, 0);
    EXPECT_EQ(game->audio->voices[host->moveSound].volume, 230);
    EXPECT_EQ(game->audio->voices[host->selectSound].volume, 230);
    // A is the top button and has no neighbour on either side, so none of these keys can move the
    // focus, yet the sound still plays.
    for (int vk : {VK_UP, VK_LEFT, VK_RIGHT}) {
        StopSounds();
        PressKey(vk);
        EXPECT_EQ(FocusName(), "A") << vk;
        EXPECT_TRUE(SoundPlaying(host->moveSound)) << vk;
    }
    StopSounds();
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "B");
    EXPECT_TRUE(SoundPlaying(host->moveSound));
    EXPECT_FALSE(SoundPlaying(host->selectSound));
    // Two moves in one step both act.
    Headless_SetKey(VK_UP, true);
    // The order matters: down first would stay on B at the bottom, and up would then end on A.
    Headless_SetKey(VK_DOWN, true);
    Step();
    EXPECT_EQ(FocusName(), "B");  // up to A, then down to B
}

TEST_F(FormHostTest, TapFocusesWhereItWentDownAndChoosesWhereItCameUp) {
    // FORMMAIN: START at (100, 60), OPTIONS (100, 100), CREDITS (100, 140).
    OnStylusDown(Plat_MakeStylusParam(120, 110));
    // Row 110 lies inside OPTIONS, which covers 100 to 120. The focus moves on the press, before
    // anything is chosen.
    EXPECT_TRUE(Step());
    EXPECT_EQ(FocusName(), "BTNOPTIONS_FORMMAIN");
    EXPECT_EQ(Control<ButtonControl>("BTNSTART_FORMMAIN")->state, 1);
    EXPECT_TRUE(Step());  // held: no second edge
    // Slides the held stylus onto CREDITS (140 to 160) without a new press, so the release chooses
    // a different button from the one that was focused.
    gInput.stylusY = 150;
    OnStylusUp();
    StopSounds();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Current(), "FORMCREDITS");

    // A tap on the border of a button is no tap.
    Tap(100, 265);
    EXPECT_EQ(Current(), "FORMCREDITS");
    // One column further right is already inside, and the tap leads back to the main menu.
    Tap(101, 261);
    EXPECT_EQ(Current(), "FORMMAIN");
    OnStylusDown(Plat_MakeStylusParam(120, 70));
    EXPECT_TRUE(Step());
    OnStylusUp();
    // Step returns false once the menu is to give way to the game.
    EXPECT_FALSE(Step()) << "the start button starts a game";
    EXPECT_TRUE(host->startRequested);
}

TEST_F(FormHostTest, SelectFlipsACheckBoxBeforeItsEvent) {
    BindMenuKeys();
    CloseForm(host, "FORMMAIN");
    ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMOPTIONS"));
    EXPECT_EQ(FocusName(), "CHKOPTIONS_SHOWBACKGROUND");
    auto* box = Control<CheckBoxControl>("CHKOPTIONS_SHOWBACKGROUND");
    EXPECT_EQ(box->checked, 1);
    StopSounds();
    PressKey(VK_RETURN);
    EXPECT_EQ(box->checked, 0);
    // The event handler takes the new value from the box. If the event came before the flip, the
    // setting would still be 1 here.
    EXPECT_EQ(game->settings.showBackground, 0);
    EXPECT_TRUE(SoundPlaying(host->selectSound));
    PressKey(VK_RETURN);
    EXPECT_EQ(game->settings.showBackground, 1);

    // A tap toggles too, and takes the focus.
    Tap(28, 88);
    EXPECT_EQ(FocusName(), "CHKOPTIONS_PLAYMUSIC");
    EXPECT_EQ(Control<CheckBoxControl>("CHKOPTIONS_PLAYMUSIC")->checked, 0);
    EXPECT_EQ(game->settings.playMusic, 0);
    // The first box has lost the focus to the tapped one.
    EXPECT_EQ(box->state, 1);
}

TEST_F(FormHostTest, KeyCaptureWaitsOutThePauseThenForTheRelease) {
    BindMenuKeys();
    CloseForm(host, "FORMMAIN");
    ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMKEYSETUP"));
    EXPECT_EQ(FocusName(), "BTNKEYSETUP_TURNLEFT");
    // Held down instead of pressed and released, because the capture has to see the key that
    // started it still down.
    Headless_SetKey(VK_RETURN, true);
    Step();
    EXPECT_EQ(host->mode, ModeWaitKey);
    EXPECT_EQ(host->currentForm, nullptr);
    // The select key stays held: ignored for 500 ms of game time, during
    // which the screen shows the prompt.
    int32_t elapsed = 0;
    // Runs seven steps, to 469 ms; one more would reach 536 and pass the 500 ms pause.
    while (elapsed + 67 < kKeyCapturePauseMs) {
        Step(67);
        elapsed += 67;
        ASSERT_EQ(host->mode, ModeWaitKey) << elapsed;
    }
    bool drawn = false;
    for (uint16_t p : ScreenBuffer) drawn = drawn || p != 0;
    EXPECT_TRUE(drawn) << "\"Press a key\" is on screen";
    EXPECT_EQ(gKeyBindings.keys[BindLeft], 0u);
    // This step crosses the pause, and the Return key still held counts as the captured key.
    Step(67);
    EXPECT_EQ(host->mode, ModeWaitRelease);
    EXPECT_EQ(gKeyBindings.keys[BindLeft], static_cast<uint32_t>(VK_RETURN));
    EXPECT_EQ(Current(), "FORMKEYSETUP");
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "Enter");
    // Still held: the form waits, drawn only once every key is up.
    Step();
    Step();
    // Were the form active now, the held Return would select the focused button and begin another
    // capture.
    EXPECT_EQ(host->mode, ModeWaitRelease);
    for (uint16_t p : ScreenBuffer) ASSERT_EQ(p, 0);
    Headless_SetKey(VK_RETURN, false);
    // This step only notices the release and changes the mode; the form is drawn by the next one.
    Step();
    EXPECT_EQ(host->mode, ModeMenu);
    Step();
    EXPECT_EQ(Pixel(11, 11), kOverColour);
    EXPECT_EQ(FocusName(), "BTNKEYSETUP_TURNLEFT");
}

TEST_F(FormHostTest, ScanSkipsTheWindowsKey) {
    CloseForm(host, "FORMMAIN");
    ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMKEYSETUP"));
    // Raises the button's event directly, so no select key is held when the capture starts.
    OnMenuEvent(host, EventButton, 0, nullptr, "BTNKEYSETUP_CAMROTLEFT");
    EXPECT_EQ(std::string(host->bindingName), "CAMROTLEFT");
    Headless_SetKey(VK_LWIN, true);
    // Enough steps to outlast the pause, as the single step after Z goes down captures it. Until
    // then VK_LWIN is the only key down and must not be taken.
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_EQ(host->mode, ModeWaitKey);
    Headless_SetKey('Z', true);
    Step();
    EXPECT_EQ(gKeyBindings.keys[BindCamRotLeft], static_cast<uint32_t>('Z'));
    Headless_SetKey('Z', false);
    // Both keys have to be up before the menu resumes.
    Headless_SetKey(VK_LWIN, false);
    Step();
    EXPECT_EQ(host->mode, ModeMenu);
}

// Derives from MenuTest directly, since FormHostTest calls Init in SetUp, before a test could
// remove a file.
class HalfMadeMenuTest : public MenuTest {};

TEST_F(HalfMadeMenuTest, AMissingFontStopsTheSetUp) {
    std::remove(folder.File("clearfont.fnt").c_str());
    Init();
    EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{"Error loading clearfont.fnt"});
    // Set-up ends at the font: no form is opened and no sounds are loaded, but Step can still be
    // called and draws nothing.
    EXPECT_EQ(host->mode, 0);
    EXPECT_EQ(host->currentForm, nullptr);
    EXPECT_FALSE(host->soundsLoaded);
    EXPECT_TRUE(Step());
    for (uint16_t p : ScreenBuffer) ASSERT_EQ(p, 0);
    // TearDown's ShutdownMenus releases the one font that loaded.
}

TEST_F(HalfMadeMenuTest, MissingSoundsAndAZeroHostAreHarmless) {
    std::remove(folder.File("menumove.wav").c_str());
    Init();
    EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{"Error loading wave file."});
    // Unlike a missing font, a missing sound is reported and set-up carries on. The key press
    // below then moves the focus with no sound to play.
    EXPECT_EQ(host->moveSound, -1);
    BindMenuKeys();
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "BTNOPTIONS_FORMMAIN");

    // All bytes zero means mode 0 and null pointers, which both calls must accept. ShutdownMenus
    // does not free the host itself, so that is done here with the matching allocator.
    FormHost* blank = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
    EXPECT_TRUE(MenuStep(blank, 67));
    ShutdownMenus(blank);
    TrackedFree(blank);
}
