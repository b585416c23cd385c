/*
 * Drives the menu's forms from start to exit and checks what the player sees, what the settings
 * and key bindings become, and what lands in gvt.ini. Input enters at three depths: events handed
 * straight to OnMenuEvent, keys and stylus touches that take effect as Step runs, and Escape
 * together with its exit request. Settings and bindings are mostly put in place before Init,
 * because the forms take their first values from them. Key capture moves host->mode from ModeMenu
 * to ModeWaitKey, then ModeWaitRelease, and back to ModeMenu, and the tests assert those stages in
 * that order.
 */
#include <gtest/gtest.h>

#include "gui_fixture.h"

class MenuScreensTest : public MenuTest {
protected:
    void SetUp() override { MenuTest::SetUp(); }
    // Swaps forms without using any button, so no back button's save takes place. It reads the
    // current form's name, so a form must be open: call it after Init. A failed ASSERT here leaves
    // only this helper, and the calling test runs on.
    void Open(const char* form) {
        CloseForm(host, host->currentForm->name);
        ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", form));
    }
    // Hands the event to the handler with a null control, so the handler has only the name to go
    // by. Focus, position and drawing play no part, and the form need not even hold such a button.
    void Button(const char* name) { OnMenuEvent(host, EventButton, 0, nullptr, name); }
    // Plays the whole capture by hand, with no Step and no key state. The button must first bring
    // the host to ModeWaitKey; the mode is then set as it would stand once a key is down, the key
    // code goes in as the event's third argument, and ModeMenu is restored so that the next button
    // starts from a normal menu.
    void Capture(const char* button, int key) {
        Button(button);
        ASSERT_EQ(host->mode, ModeWaitKey);
        host->mode = ModeWaitRelease;
        OnMenuEvent(host, EventKeyCaptured, key, nullptr, nullptr);
        host->mode = ModeMenu;
    }
    // The centre of a control of the current form.
    std::pair<int, int> CentreOf(const char* name) {
        Form* f = host->currentForm;
        // LastIndex is the index of the last control, not a count, hence the <=.
        for (int i = 0; i <= f->controls.LastIndex(); ++i) {
            const char* n = ControlName(f->controls.GetTag(i), f->controls.Get(i));
            int x, y, w, h;
            // The null test has to come first, since building a std::string from a null name is
            // undefined. A control whose rectangle cannot be had is passed over as if it were
            // absent.
            if (n != nullptr && std::string(n) == name && GetControlRect(f, i, &x, &y, &w, &h))
                return {x + w / 2, y + h / 2};
        }
        // ADD_FAILURE marks the test failed but does not stop it, so a caller such as TapOn still
        // goes on and taps at 0, 0.
        ADD_FAILURE() << "no control " << name << " on " << Current();
        return {0, 0};
    }
    void TapOn(const char* name) {
        auto c = CentreOf(name);
        Tap(c.first, c.second);
    }
    // Looks at the focus before each press, so a control that already has it costs no key press.
    // The limit of 20 presses keeps a control that cannot be reached from hanging the test.
    void PressUntilFocused(int vk, const char* name) {
        for (int i = 0; i < 20 && FocusName() != name; ++i) PressKey(vk);
        ASSERT_EQ(FocusName(), name);
    }
    // Captures a key for the button that has the focus, through real steps. The key is held down
    // until the mode leaves ModeWaitKey, because the menu may let some steps pass before it
    // accepts one; ten steps is the limit. Only letting the key go brings ModeMenu back, so the
    // release needs its own Step.
    void CaptureByKeys(int key) {
        PressKey(VK_RETURN);
        ASSERT_EQ(host->mode, ModeWaitKey);
        Headless_SetKey(key, true);
        for (int i = 0; i < 10 && host->mode == ModeWaitKey; ++i) Step();
        ASSERT_EQ(host->mode, ModeWaitRelease);
        Headless_SetKey(key, false);
        Step();
        ASSERT_EQ(host->mode, ModeMenu);
        ASSERT_EQ(Current(), "FORMKEYSETUP");
    }
};

TEST_F(MenuScreensTest, MainScreenShowsTheScores) {
    game->score = 0;
    game->highScore = 1234;
    Init();
    ASSERT_EQ(Current(), "FORMMAIN");
    auto* score = Control<LabelControl>("Score");
    auto* high = Control<LabelControl>("HighScore");
    ASSERT_NE(score, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_STREQ(score->text, "Score: 0");
    EXPECT_EQ(score->x, 5);
    EXPECT_EQ(score->y, 5);
    EXPECT_STREQ(high->text, "high: 1234");
    // "high: 1234" is ten glyphs, so the label starts ten glyph widths left of the edge: with 6
    // pixel glyphs on a 240 pixel screen, at 240 - 60 = 180.
    EXPECT_EQ(high->x, kScreenW - 10 * kGlyphWidth);
    EXPECT_EQ(high->y, 5);
    EXPECT_EQ(high->font, host->whiteFont);
    // The labels come after the form's own controls, and the high score ends
    // at the right edge.
    Form* f = host->currentForm;
    EXPECT_EQ(f->controls.Get(f->controls.LastIndex()), high);
    // Nothing can be read from the screen before a step has drawn it. The pixels then bracket the
    // high score: its last glyph reaches the last column, and the column just before its first
    // glyph is still background.
    Step();
    EXPECT_EQ(Pixel(kScreenW - 1, 5), 0xFFDF);
    EXPECT_EQ(Pixel(kScreenW - 10 * kGlyphWidth - 1, 5), 0);
    EXPECT_EQ(Pixel(5, 5), 0xFFDF);
    EXPECT_EQ(Pixel(101, 61), kOverColour);  // START has the focus
    EXPECT_EQ(Pixel(101, 101), kUpColour);
}

TEST_F(MenuScreensTest, VolumeStepsStayInTheBarsRange) {
    Init();
    Open("FORMOPTIONS");
    auto* bar = Control<ProgressBarControl>("PROGRBAR_VOLUME");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value, 256);
    Button("BTNVOLUMEPLUS_FORMOPTIONS");
    EXPECT_EQ(bar->value, 256);
    EXPECT_EQ(game->settings.musicVolume, 256u);
    // Each press takes 16 off, so 15 presses lead from 256 down to 16. The bar, the setting and
    // the audio's master volume have to agree after every one of them.
    for (int want = 240; want >= 16; want -= 16) {
        Button("BTNVOLUMEMINUS_FORMOPTIONS");
        EXPECT_EQ(bar->value, want);
        EXPECT_EQ(game->settings.musicVolume, static_cast<uint32_t>(want));
        EXPECT_EQ(game->audio->masterVolume, want);
    }
    // At 16 another step would give 0, which is below the range, so the value stays. The press up
    // that follows gives 32, which shows that the refused step was not remembered.
    Button("BTNVOLUMEMINUS_FORMOPTIONS");
    EXPECT_EQ(bar->value, 16);
    Button("BTNVOLUMEPLUS_FORMOPTIONS");
    EXPECT_EQ(game->settings.musicVolume, 32u);

    // A volume from the settings file outside the range is shown as it is,
    // and a step that would leave the range keeps it.
    game->settings.musicVolume = 300;
    // The bar takes the new setting when its form is loaded, so the form is left and opened again.
    // The bar is then looked up afresh, as the earlier pointer came from the form that was closed.
    Open("FORMMAIN");
    Open("FORMOPTIONS");
    bar = Control<ProgressBarControl>("PROGRBAR_VOLUME");
    EXPECT_EQ(bar->value, 300);
    // 300 + 16 = 316 is outside the range, so the step is refused and 300 stays; it is not pulled
    // back to 256.
    Button("BTNVOLUMEPLUS_FORMOPTIONS");
    EXPECT_EQ(game->settings.musicVolume, 300u);
    EXPECT_EQ(game->audio->masterVolume, 300);
}

TEST_F(MenuScreensTest, OptionsShowTheSettings) {
    game->settings.showBackground = 0;
    // Any value but zero counts as on: the 5 must show as a checked state of exactly 1.
    game->settings.playMusic = 5;
    game->settings.musicVolume = 64;
    Init();
    Open("FORMOPTIONS");
    EXPECT_EQ(Control<CheckBoxControl>("CHKOPTIONS_SHOWBACKGROUND")->checked, 0);
    EXPECT_EQ(Control<CheckBoxControl>("CHKOPTIONS_PLAYMUSIC")->checked, 1);
    EXPECT_EQ(Control<ProgressBarControl>("PROGRBAR_VOLUME")->value, 64);
}

TEST_F(MenuScreensTest, KeysAreUniqueWithinTheirGroupOnly) {
    gKeyBindings.keys[BindLeft] = 'A';
    gKeyBindings.keys[BindMenuUp] = VK_UP;
    Init();
    Open("FORMKEYSETUP");
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "A");
    EXPECT_EQ(LabelText("LBLTURNRIGHTCODE"), "Not set");
    EXPECT_EQ(LabelText("LBLMENUUPCODE"), "Up");

    // Menu select and turn left are in different groups, so both may hold A.
    Capture("BTNKEYSETUP_MENUSELECT", 'A');
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "A");
    EXPECT_EQ(LabelText("LBLMENUSELECTCODE"), "A");
    EXPECT_EQ(gKeyBindings.keys[BindMenuSelect], static_cast<uint32_t>('A'));

    // Turn right shares its group with turn left, so taking A clears turn left to 0, shown as "Not
    // set". Menu select, in the other group, keeps its A.
    Capture("BTNKEYSETUP_TURNRIGHT", 'A');
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "Not set");
    EXPECT_EQ(LabelText("LBLTURNRIGHTCODE"), "A");
    EXPECT_EQ(LabelText("LBLMENUSELECTCODE"), "A");
    EXPECT_EQ(gKeyBindings.keys[BindLeft], 0u);

    // The reserved game entries count as the game group too.
    gKeyBindings.keys[BindReserved5] = 'Q';
    // Entry 8 lies in the game group and entry 14 outside it. Capturing Q for a game action must
    // therefore clear entry 8 and leave entry 14 alone, although neither has a label on the form.
    gKeyBindings.keys[8] = 'Q';
    gKeyBindings.keys[14] = 'Q';
    Capture("BTNKEYSETUP_CAMROTLEFT", 'Q');
    EXPECT_EQ(gKeyBindings.keys[BindReserved5], 0u);
    EXPECT_EQ(gKeyBindings.keys[8], 0u);
    EXPECT_EQ(gKeyBindings.keys[14], static_cast<uint32_t>('Q'));
    EXPECT_EQ(gKeyBindings.keys[BindCamRotLeft], static_cast<uint32_t>('Q'));

    Capture("BTNKEYSETUP_MENUUP", VK_RETURN);
    EXPECT_EQ(LabelText("LBLMENUUPCODE"), "Enter");
}

TEST_F(MenuScreensTest, BackButtonsSaveTheSettings) {
    Init();
    Open("FORMOPTIONS");
    auto* box = Control<CheckBoxControl>("CHKOPTIONS_PLAYMUSIC");
    // The release changes the box's own state, and the event after it carries that state into the
    // settings. In the other order the handler would see the box before it changed.
    ReleaseControl(KindCheckBox, box, 28, 88);
    OnMenuEvent(host, EventCheckBox, 0, box, box->name);
    EXPECT_EQ(game->settings.playMusic, 0);
    EXPECT_FALSE(folder.Exists("gvt.ini")) << "a check box alone does not save";
    Button("BTNBACK_FORMOPTIONS");
    EXPECT_EQ(Current(), "FORMMAIN");
    std::vector<unsigned char> ini = folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    EXPECT_EQ(ini[1], 0);

    // The file from the first save is removed, so the one read below can only come from the key
    // set-up's back button.
    std::remove(folder.File("gvt.ini").c_str());
    Open("FORMKEYSETUP");
    Capture("BTNKEYSETUP_MENUSELECT", 13);
    Button("BTNBACK_FORMKEYSETUP");
    EXPECT_EQ(Current(), "FORMOPTIONS");
    ini = folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    // Byte 92 is 40 + 4 * 13, the first byte of key entry 13. The value expected there is also 13,
    // the code of Enter; that the two numbers are equal is chance.
    EXPECT_EQ(ini[92], 13);
}

TEST_F(MenuScreensTest, UnknownButtonsDoNothingAndExitEndsTheProgram) {
    Init();
    Form* main = host->currentForm;
    Button("BTNSOMETHING_NEW");
    OnMenuEvent(host, EventCheckBox, 0, Control<ButtonControl>("BTNSTART_FORMMAIN"), "CHKSOMETHING");
    OnMenuEvent(host, 999, 0, nullptr, nullptr);
    EXPECT_EQ(host->currentForm, main);
    EXPECT_EQ(host->mode, ModeMenu);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_STREQ(host->resourceFile, "gvt240x320.rsx");

    // A form without the controls the handler looks for: those steps do nothing.
    folder.WriteText("gvt240x320.rsx", "FORM FORMOPTIONS\nENDFORM\n");
    Open("FORMOPTIONS");
    Button("BTNVOLUMEPLUS_FORMOPTIONS");
    EXPECT_EQ(game->settings.musicVolume, 256u);
    EXPECT_TRUE(NewMessages().empty());
    // The full resource must be back before the main form is loaded, since the stripped one holds
    // no FORMMAIN.
    folder.WriteText("gvt240x320.rsx", kMenuResource);
    Open("FORMMAIN");

    BindMenuKeys();
    PressUntilFocused(VK_DOWN, "BTNEXITAPP");
    PressKey(VK_RETURN);
    EXPECT_EQ(gInput.exitApp, 1);
    EXPECT_EQ(host->currentForm, nullptr);
    EXPECT_TRUE(Step()) << "nothing left to draw; the game flow ends the program";
    EXPECT_FALSE(folder.Exists("gvt.ini"));
}

TEST_F(MenuScreensTest, WholeMenuWithKeysAlone) {
    BindMenuKeys();
    game->settings.musicVolume = 128;
    Init();
    ASSERT_EQ(Current(), "FORMMAIN");
    EXPECT_EQ(FocusName(), "BTNSTART_FORMMAIN");
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMOPTIONS");

    // Both check boxes, then the volume down and up again.
    EXPECT_EQ(FocusName(), "CHKOPTIONS_SHOWBACKGROUND");
    PressKey(VK_RETURN);
    EXPECT_EQ(game->settings.showBackground, 0);
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "CHKOPTIONS_PLAYMUSIC");
    PressKey(VK_RETURN);
    EXPECT_EQ(game->settings.playMusic, 0);
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "BTNVOLUMEMINUS_FORMOPTIONS");
    PressKey(VK_RETURN);
    PressKey(VK_RETURN);
    // Two steps down from 128: 128 - 32 = 96. The single step up below gives 112, the value later
    // looked for in the saved file.
    EXPECT_EQ(game->settings.musicVolume, 96u);
    PressKey(VK_RIGHT);
    EXPECT_EQ(FocusName(), "BTNVOLUMEPLUS_FORMOPTIONS");
    PressKey(VK_RETURN);
    EXPECT_EQ(game->settings.musicVolume, 112u);
    EXPECT_EQ(Control<ProgressBarControl>("PROGRBAR_VOLUME")->value, 112);

    // Key set-up: two keys captured.
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "BTNOPTIONS_KEYSETUP");
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMKEYSETUP");
    EXPECT_EQ(FocusName(), "BTNKEYSETUP_TURNLEFT");
    CaptureByKeys('A');
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "A");
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "BTNKEYSETUP_TURNRIGHT");
    CaptureByKeys('D');
    EXPECT_EQ(LabelText("LBLTURNRIGHTCODE"), "D");
    PressKey(VK_DOWN);
    PressUntilFocused(VK_DOWN, "BTNBACK_FORMKEYSETUP");
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMOPTIONS");
    std::vector<unsigned char> ini = folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    // Bytes 0 and 1 are the two check boxes, both switched off above. The volume starts at byte 36
    // and the keys at byte 40, four bytes to an entry with the low byte first, so values under 256
    // can be checked by one byte.
    EXPECT_EQ(ini[0], 0);
    EXPECT_EQ(ini[1], 0);
    EXPECT_EQ(ini[36], 112);
    EXPECT_EQ(ini[40 + 4 * BindLeft], 'A');
    EXPECT_EQ(ini[40 + 4 * BindRight], 'D');
    EXPECT_EQ(ini[40 + 4 * BindMenuSelect], VK_RETURN);

    // Back to main, then the credits and back.
    PressUntilFocused(VK_DOWN, "BTNBACK_FORMOPTIONS");
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMMAIN");
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(FocusName(), "BTNCREDITS_FORMMAIN");
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMCREDITS");
    PressKey(VK_RETURN);
    ASSERT_EQ(Current(), "FORMMAIN");
    EXPECT_EQ(FocusName(), "BTNSTART_FORMMAIN");
    // The key is set directly so that the result of this very Step can be checked: false means the
    // menu is over and the game starts.
    Headless_SetKey(VK_RETURN, true);
    EXPECT_FALSE(Step()) << "start";
    EXPECT_TRUE(NewMessages().empty());
}

TEST_F(MenuScreensTest, WholeMenuWithTheStylusAlone) {
    game->settings.musicVolume = 128;
    Init();
    TapOn("BTNOPTIONS_FORMMAIN");
    ASSERT_EQ(Current(), "FORMOPTIONS");
    TapOn("CHKOPTIONS_SHOWBACKGROUND");
    EXPECT_EQ(game->settings.showBackground, 0);
    TapOn("CHKOPTIONS_PLAYMUSIC");
    EXPECT_EQ(game->settings.playMusic, 0);
    TapOn("BTNVOLUMEMINUS_FORMOPTIONS");
    TapOn("BTNVOLUMEMINUS_FORMOPTIONS");
    TapOn("BTNVOLUMEPLUS_FORMOPTIONS");
    // Two taps down and one up: 128 - 16 - 16 + 16 = 112.
    EXPECT_EQ(game->settings.musicVolume, 112u);

    TapOn("BTNOPTIONS_KEYSETUP");
    ASSERT_EQ(Current(), "FORMKEYSETUP");
    // The stylus chooses the action; the captured key is, of course, a key.
    const struct {
        const char* button;
        int key;
        const char* label;
        const char* shown;
    } captures[] = {{"BTNKEYSETUP_MENUUP", VK_UP, "LBLMENUUPCODE", "Up"},
                    {"BTNKEYSETUP_CAMROTRIGHT", 'E', "LBLCAMROTRIGHTCODE", "E"}};
    for (const auto& c : captures) {
        TapOn(c.button);
        ASSERT_EQ(host->mode, ModeWaitKey);
        Headless_SetKey(c.key, true);
        for (int i = 0; i < 10 && host->mode == ModeWaitKey; ++i) Step();
        Headless_SetKey(c.key, false);
        Step();
        ASSERT_EQ(host->mode, ModeMenu);
        EXPECT_EQ(LabelText(c.label), c.shown);
    }
    TapOn("BTNBACK_FORMKEYSETUP");
    ASSERT_EQ(Current(), "FORMOPTIONS");
    TapOn("BTNBACK_FORMOPTIONS");
    ASSERT_EQ(Current(), "FORMMAIN");
    std::vector<unsigned char> ini = folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    EXPECT_EQ(ini[40 + 4 * BindMenuUp], VK_UP);
    EXPECT_EQ(ini[40 + 4 * BindCamRotRight], 'E');
    EXPECT_EQ(ini[36], 112);

    TapOn("BTNCREDITS_FORMMAIN");
    ASSERT_EQ(Current(), "FORMCREDITS");
    TapOn("BTNBACK_FORMCREDITS");
    ASSERT_EQ(Current(), "FORMMAIN");
    auto start = CentreOf("BTNSTART_FORMMAIN");
    // Touch and lift are given separately to show which of them chooses. With the stylus down the
    // menu goes on and Step is true; only the lift starts the game.
    OnStylusDown(Plat_MakeStylusParam(start.first, start.second));
    EXPECT_TRUE(Step());
    OnStylusUp();
    EXPECT_FALSE(Step()) << "start";
    EXPECT_TRUE(NewMessages().empty());
}

// Escape on the desktop is one key press and one exit request at once.
class EscapeTest : public MenuScreensTest {
protected:
    // The key and the request are both raised before the first Step, so the menu meets them
    // together and must act once. The second Step sees the key up, so that the next call counts as
    // a new press.
    void PressEscape() {
        Headless_SetKey(VK_ESCAPE, true);
        Headless_RaiseExitRequest();
        Step();
        Headless_SetKey(VK_ESCAPE, false);
        Step();
    }
};

TEST_F(EscapeTest, EscapeGoesBackAsTheBackButtonsDo) {
    Init();
    const struct {
        const char* open;
        const char* back;
        bool saves;
    } cases[] = {
        {"FORMOPTIONS", "FORMMAIN", true},
        {"FORMCREDITS", "FORMMAIN", false},
        {"FORMKEYSETUP", "FORMOPTIONS", true},
        {"FORMMAIN", "FORMMAIN", false},  // the main screen has no way back
    };
    for (const auto& c : cases) {
        // Removing the file and stopping the sounds before each case keeps the traces of the case
        // before from counting for this one.
        std::remove(folder.File("gvt.ini").c_str());
        Open(c.open);
        StopSounds();
        PressEscape();
        EXPECT_EQ(Current(), c.back) << c.open;
        EXPECT_EQ(folder.Exists("gvt.ini"), c.saves) << c.open;
        // The select sound goes with a step back, so the main screen, which has none, must stay
        // silent. Its exit request is taken all the same.
        EXPECT_EQ(SoundPlaying(host->selectSound), std::string(c.open) != "FORMMAIN") << c.open;
        EXPECT_EQ(gInput.exitRequest.current, 0) << "the request is taken: one press, one step back";
    }
    EXPECT_EQ(gInput.exitApp, 0);
    EXPECT_EQ(host->mode, ModeMenu);
    EXPECT_TRUE(NewMessages().empty());
}

TEST_F(EscapeTest, EscapeOnPressAKeyKeepsTheOldBinding) {
    BindMenuKeys();
    gKeyBindings.keys[BindLeft] = 'A';
    Init();
    Open("FORMKEYSETUP");
    ASSERT_EQ(FocusName(), "BTNKEYSETUP_TURNLEFT");

    // During the pause after the button, and after it.
    for (int waitSteps : {1, 10}) {
        PressKey(VK_RETURN);
        ASSERT_EQ(host->mode, ModeWaitKey);
        for (int i = 0; i < waitSteps; ++i) Step();
        ASSERT_EQ(host->mode, ModeWaitKey);
        Headless_SetKey(VK_ESCAPE, true);
        Headless_RaiseExitRequest();
        Step();
        EXPECT_EQ(host->mode, ModeWaitRelease) << waitSteps;
        EXPECT_EQ(Current(), "FORMKEYSETUP");
        Step();
        EXPECT_EQ(host->mode, ModeWaitRelease) << "Escape is still down";
        Headless_SetKey(VK_ESCAPE, false);
        Step();
        EXPECT_EQ(host->mode, ModeMenu);
        EXPECT_EQ(gKeyBindings.keys[BindLeft], static_cast<uint32_t>('A'));
        EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "A");
        EXPECT_EQ(Current(), "FORMKEYSETUP") << "not gone back to the options";
    }

    // Escape found down without its request (taken elsewhere) is not a key
    // to bind either.
    PressKey(VK_RETURN);
    for (int i = 0; i < 10; ++i) Step();
    ASSERT_EQ(host->mode, ModeWaitKey);
    // Only the key is set here and no exit request is raised, so the cancel has to come from the
    // key state alone.
    Headless_SetKey(VK_ESCAPE, true);
    Step();
    EXPECT_EQ(host->mode, ModeWaitRelease);
    Headless_SetKey(VK_ESCAPE, false);
    Step();
    EXPECT_EQ(gKeyBindings.keys[BindLeft], static_cast<uint32_t>('A'));
    EXPECT_FALSE(folder.Exists("gvt.ini")) << "cancelling saves nothing";

    // The key set-up still works after a cancel.
    CaptureByKeys('W');
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "W");
    EXPECT_TRUE(NewMessages().empty());
}

// A touch player has no Escape: a tap anywhere on "Press a key" cancels, and
// the lift of that tap, over the button that reappears under it, chooses
// nothing.
TEST_F(MenuScreensTest, TapOnPressAKeyCancelsAndItsLiftChoosesNothing) {
    gKeyBindings.keys[BindLeft] = 'A';
    Init();
    Open("FORMKEYSETUP");
    // Taken once, while the form shows its buttons. The cancelling touch below lands on this same
    // spot, where a lift that was passed on would choose turn left again.
    const auto left = CentreOf("BTNKEYSETUP_TURNLEFT");
    // During the pause after the button, and after it.
    for (int waitSteps : {1, 10}) {
        TapOn("BTNKEYSETUP_TURNLEFT");
        ASSERT_EQ(host->mode, ModeWaitKey);
        for (int i = 0; i < waitSteps; ++i) Step();
        ASSERT_EQ(host->mode, ModeWaitKey);
        OnStylusDown(Plat_MakeStylusParam(left.first, left.second));
        Step();
        EXPECT_EQ(host->mode, ModeWaitRelease) << waitSteps;
        EXPECT_EQ(Current(), "FORMKEYSETUP");
        Step();
        EXPECT_EQ(host->mode, ModeWaitRelease) << "the finger is still down";
        OnStylusUp();
        // Two steps, not one: the first can end the wait for the release, and the second gives a
        // wrongly passed on lift the chance to show itself as ModeWaitKey.
        Step();
        Step();
        EXPECT_EQ(host->mode, ModeMenu) << "the lift chose the button under it";
        EXPECT_EQ(Current(), "FORMKEYSETUP");
        EXPECT_EQ(gKeyBindings.keys[BindLeft], static_cast<uint32_t>('A'));
        EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "A");
    }
    EXPECT_FALSE(folder.Exists("gvt.ini")) << "cancelling saves nothing";
    // The key set-up still takes a key after a cancel.
    TapOn("BTNKEYSETUP_TURNLEFT");
    ASSERT_EQ(host->mode, ModeWaitKey);
    Headless_SetKey('W', true);
    for (int i = 0; i < 10 && host->mode == ModeWaitKey; ++i) Step();
    Headless_SetKey('W', false);
    Step();
    EXPECT_EQ(host->mode, ModeMenu);
    EXPECT_EQ(LabelText("LBLTURNLEFTCODE"), "W");
}
