// The generated menu forms, read by the game's own parser into a real menu
// host: every form and named control is there, nothing is reported, the
// focus keys reach every button and check box, and the pictures fit.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "content.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/form_resource.h"
#include "gui/menu_screens.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

void Put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The menu needs its two fonts; the real ones come from another generator,
// so a plain block font stands in (the layout does not depend on it).
void WriteBlockFont(const TempFolder& folder, const std::string& name) {
    std::vector<unsigned char> b;
    // The glyph count must match the loop below: codes 32 to 126 make 95 glyphs.
    Put32(b, 95);
    for (int code = 32; code < 127; ++code) {
        b.push_back(static_cast<unsigned char>(code));
        // Each glyph's pixel byte count comes first, 7 * 12 = 84, and has to agree with the width,
        // the height and the 84 bytes of 255 appended after this header.
        Put32(b, 7 * 12), Put32(b, 7), Put32(b, 12), Put32(b, 0);
        b.insert(b.end(), 7 * 12, 255);
    }
    folder.Write(name, b);
}

}  // namespace

class FormContentTest : public ::testing::Test {
protected:
    TempFolder folder;
    MathLib math{};
    Game* game = nullptr;
    FormHost* host = nullptr;
    int liveBefore = 0;

    void SetUp() override {
        ResetInput();
        screenWidth = kScreenW;
        screenHeight = kScreenH;
        // The content has to be on disk before InitMenus runs below, since that call already opens
        // a form.
        ASSERT_TRUE(WriteFormContent(folder.path()));
        ASSERT_TRUE(WriteAudioContent(folder.path()));  // the menu's two sounds
        WriteBlockFont(folder, "myfont.fnt");
        WriteBlockFont(folder, "clearfont.fnt");
        // Taken before the first tracked allocation of the fixture, so that TearDown can expect
        // exactly this count again.
        liveBefore = TrackedLiveCount();
        // The block is zeroed and cast, with no constructor run, so whatever must not be zero is
        // set by hand below.
        game = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
        game->math = &math;
        game->gfx.InitGraphics2D(7, &math, kScreenW, kScreenH, ScreenBuffer);
        game->audio = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        CreateAudioEngine(game->audio, nullptr, nullptr);
        // Zeroed settings would otherwise leave the music volume at 0.
        game->settings.musicVolume = 256;
        host = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
        InitMenus(host, 7, game, &game->gfx, &math);  // opens FORMMAIN
    }
    void TearDown() override {
        // The host was given pointers to the game and its graphics, so the menus shut down while
        // both still exist. The audio engine goes next, because its pointer is stored in the game,
        // and the game goes last.
        ShutdownMenus(host);
        TrackedFree(host);
        StopAudio(game->audio);
        TrackedFree(game->audio);
        TrackedFree(game);
        EXPECT_EQ(TrackedLiveCount(), liveBefore);
    }
    Form* Open(const char* name) {
        // Closing first keeps one form open at a time. The name is read from the form itself, so
        // this works whichever form the previous step left open.
        if (host->currentForm != nullptr) CloseForm(host, host->currentForm->name);
        // A failed load is recorded without stopping, so callers check the returned pointer before
        // using it.
        EXPECT_TRUE(LoadForm(host, "gvt240x320.rsx", name)) << name;
        return host->currentForm;
    }
    static bool Focusable(const Form* f, int i) {
        uint8_t k = f->controls.GetTag(i);
        return k == KindButton || k == KindCheckBox;
    }
};

TEST_F(FormContentTest, EveryFormLoadsWithItsControlsAndNoMessage) {
    const std::vector<std::pair<const char*, std::vector<const char*>>> forms = {
        {"FORMMAIN", {"BTNSTART_FORMMAIN", "BTNOPTIONS_FORMMAIN", "BTNCREDITS_FORMMAIN", "BTNEXITAPP", "Score", "HighScore"}},
        {"FORMOPTIONS",
         {"CHKOPTIONS_SHOWBACKGROUND", "CHKOPTIONS_PLAYMUSIC", "PROGRBAR_VOLUME", "BTNVOLUMEPLUS_FORMOPTIONS",
          "BTNVOLUMEMINUS_FORMOPTIONS", "BTNOPTIONS_KEYSETUP", "BTNBACK_FORMOPTIONS"}},
        {"FORMCREDITS", {"BTNBACK_FORMCREDITS"}},
        {"FORMKEYSETUP",
         {"BTNKEYSETUP_TURNLEFT", "BTNKEYSETUP_TURNRIGHT", "BTNKEYSETUP_TURNAROUND", "BTNKEYSETUP_CAMROTLEFT",
          "BTNKEYSETUP_CAMROTRIGHT", "BTNKEYSETUP_MENUUP", "BTNKEYSETUP_MENUDOWN", "BTNKEYSETUP_MENULEFT",
          "BTNKEYSETUP_MENURIGHT", "BTNKEYSETUP_MENUSELECT", "LBLTURNLEFTCODE", "LBLTURNRIGHTCODE",
          "LBLTURNAROUNDCODE", "LBLCAMROTLEFTCODE", "LBLCAMROTRIGHTCODE", "LBLMENUUPCODE", "LBLMENUDOWNCODE",
          "LBLMENULEFTCODE", "LBLMENURIGHTCODE", "LBLMENUSELECTCODE", "BTNBACK_FORMKEYSETUP"}},
    };
    ASSERT_NE(host->currentForm, nullptr);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.first);
        // The main form is tested as InitMenus opened it; the others are loaded here, each
        // replacing the one before.
        Form* f = std::string(host->currentForm->name) == form.first ? host->currentForm : Open(form.first);
        ASSERT_NE(f, nullptr);
        for (const char* name : form.second) EXPECT_NE(FindControl(f, name), nullptr) << name;
        // Everything on screen: no control runs off the 240 × 320 frame.
        for (int i = 0; i <= f->controls.LastIndex(); ++i) {
            int x, y, w, h;
            ASSERT_TRUE(GetControlRect(f, i, &x, &y, &w, &h));
            // Right and bottom edges are exclusive: a control at x = 200 with width 40 ends at 240
            // and still fits.
            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= kScreenW && y + h <= kScreenH) << ControlName(f->controls.GetTag(i), f->controls.Get(i));
        }
        // The focus starts on the first button or check box.
        ASSERT_GE(f->focus, 0);
        EXPECT_TRUE(Focusable(f, f->focus));
    }
    EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{});
}

TEST_F(FormContentTest, FocusKeysReachEveryButtonAndCheckBox) {
    for (const char* name : {"FORMMAIN", "FORMOPTIONS", "FORMCREDITS", "FORMKEYSETUP"}) {
        SCOPED_TRACE(name);
        Form* f = Open(name);
        ASSERT_NE(f, nullptr);
        // The starting focus counts as reached without any key press.
        std::set<int> all, seen = {f->focus};
        for (int i = 0; i <= f->controls.LastIndex(); ++i)
            if (Focusable(f, i)) all.insert(i);
        // A search over focus positions: each newly reached control is queued once and all four
        // moves are tried from it. It ends because an index enters the list only when it is new to
        // the seen set.
        std::vector<int> todo = {f->focus};
        void (*const moves[])(FormHost*) = {MoveFocusUp, MoveFocusDown, MoveFocusLeft, MoveFocusRight};
        while (!todo.empty()) {
            int from = todo.back();
            todo.pop_back();
            for (auto move : moves) {
                // The previous move changed the focus, so it is put back before the next direction
                // is tried.
                f->focus = from;
                move(host);
                if (seen.insert(f->focus).second) todo.push_back(f->focus);
            }
        }
        // Equality works both ways: a button no key reaches is missing from the seen set, and a
        // focus landing on something other than a button or check box is an extra entry.
        EXPECT_EQ(seen, all);
    }
    // The options screen reads as a column: down from the top check box
    // visits the boxes, the volume minus button, key set-up and back in turn;
    // right goes from minus to plus.
    Form* f = Open("FORMOPTIONS");
    const char* down[] = {"CHKOPTIONS_SHOWBACKGROUND", "CHKOPTIONS_PLAYMUSIC", "BTNVOLUMEMINUS_FORMOPTIONS",
                          "BTNOPTIONS_KEYSETUP", "BTNBACK_FORMOPTIONS"};
    for (size_t i = 0; i < 5; ++i) {
        // The name is checked before moving, so the first pass tests the initial focus and the
        // move after the fifth name is not checked.
        EXPECT_STREQ(ControlName(f->controls.GetTag(f->focus), f->controls.Get(f->focus)), down[i]);
        MoveFocusDown(host);
    }
    uint8_t kind = 0;
    void* minus = FindControl(f, "BTNVOLUMEMINUS_FORMOPTIONS", &kind);
    // Focus is held as an index while FindControl gives a pointer, so the list is searched for the
    // matching entry.
    for (int i = 0; i <= f->controls.LastIndex(); ++i)
        if (f->controls.Get(i) == minus) f->focus = i;
    MoveFocusRight(host);
    EXPECT_STREQ(ControlName(f->controls.GetTag(f->focus), f->controls.Get(f->focus)), "BTNVOLUMEPLUS_FORMOPTIONS");
}

TEST_F(FormContentTest, KeyLabelsStandBesideTheirButtonsAndCreditsNameTheParts) {
    Form* f = Open("FORMKEYSETUP");
    const char* pairs[][2] = {{"BTNKEYSETUP_TURNLEFT", "LBLTURNLEFTCODE"},     {"BTNKEYSETUP_TURNRIGHT", "LBLTURNRIGHTCODE"},
                              {"BTNKEYSETUP_TURNAROUND", "LBLTURNAROUNDCODE"}, {"BTNKEYSETUP_CAMROTLEFT", "LBLCAMROTLEFTCODE"},
                              {"BTNKEYSETUP_CAMROTRIGHT", "LBLCAMROTRIGHTCODE"}, {"BTNKEYSETUP_MENUUP", "LBLMENUUPCODE"},
                              {"BTNKEYSETUP_MENUDOWN", "LBLMENUDOWNCODE"},     {"BTNKEYSETUP_MENULEFT", "LBLMENULEFTCODE"},
                              {"BTNKEYSETUP_MENURIGHT", "LBLMENURIGHTCODE"},   {"BTNKEYSETUP_MENUSELECT", "LBLMENUSELECTCODE"}};
    for (auto& p : pairs) {
        SCOPED_TRACE(p[0]);
        auto* b = static_cast<ButtonControl*>(FindControl(f, p[0]));
        auto* l = static_cast<LabelControl*>(FindControl(f, p[1]));
        ASSERT_TRUE(b != nullptr && l != nullptr);
        EXPECT_GT(l->x, b->x + b->width);            // to the right of its button
        // Seven characters at 7 pixels each need 49, so the label may start at x = 191 at the
        // latest.
        EXPECT_LE(l->x + 7 * 7, kScreenW);            // room for "Not set"
        EXPECT_TRUE(l->y >= b->y && l->y < b->y + b->height);  // on the button's row
        EXPECT_STREQ(l->text, "Not set");            // filled in when the form opened
    }
    f = Open("FORMCREDITS");
    std::string all;
    // The tag is tested before the cast, since the list mixes control types. The line break after
    // each text stops a name from matching across two labels.
    for (int i = 0; i <= f->controls.LastIndex(); ++i)
        if (f->controls.GetTag(i) == KindLabel) all += static_cast<LabelControl*>(f->controls.Get(i))->text + std::string("\n");
    for (const char* part : {"Plimbo 3D", "SDL2", "DejaVu Sans Bold", "FreeType", "libjpeg-turbo", "libpng"})
        EXPECT_NE(all.find(part), std::string::npos) << part;
}

TEST_F(FormContentTest, PicturesHaveTheSizesTheLayoutNeeds) {
    // The backdrops cover the screen; a button's two looks share one size
    // (the hit area is the focused one's); the check box looks match.
    auto size = [&](const std::string& name) {
        std::vector<unsigned char> b = folder.Read(name);
        EXPECT_GE(b.size(), 4u) << name;
        // A file shorter than its header gives (0, 0), after the failure is recorded, instead of
        // reading past the end.
        if (b.size() < 4) return std::pair<int, int>(0, 0);
        // Width and height are stored high byte first: the bytes 1 and 64 give 1 * 256 + 64 = 320.
        int w = b[0] << 8 | b[1], h = b[2] << 8 | b[3];
        // Two bytes per pixel follow the 4-byte header, so a 240 × 320 picture takes 4 + 153600 =
        // 153604 bytes.
        EXPECT_EQ(b.size(), 4u + 2u * w * h) << name;
        return std::pair<int, int>(w, h);
    };
    EXPECT_EQ(size("menu_title.spr"), std::make_pair(240, 320));
    EXPECT_EQ(size("menu_back.spr"), std::make_pair(240, 320));
    EXPECT_EQ(size("chk_off.spr"), size("chk_on.spr"));
    EXPECT_EQ(size("chk_off.spr"), size("chk_focus.spr"));
    for (const char* b : {"btn_start", "btn_options", "btn_credits", "btn_exit", "btn_back", "btn_keysetup",
                          "btn_volplus", "btn_volminus", "key_turnleft", "key_menuselect"})
        EXPECT_EQ(size(std::string(b) + ".spr"), size(std::string(b) + "_f.spr")) << b;
    // The two looks of a button differ, and its corners are the key colour.
    std::vector<unsigned char> up = folder.Read("btn_start.spr"), over = folder.Read("btn_start_f.spr");
    EXPECT_NE(up, over);
    // Bytes 4 and 5 are the first pixel after the header, the top left corner. Full red and blue
    // without green is 63488 + 31 = 63519 in 5-6-5 format.
    EXPECT_EQ(up[4] << 8 | up[5], 31 << 11 | 31);
}

TEST_F(FormContentTest, OutputIsTheSameOnEveryRun) {
    // SetUp has already written one set, so a second folder gives an independent run to compare
    // byte for byte; anything that varies between runs would show here.
    TempFolder again;
    ASSERT_TRUE(WriteFormContent(again.path()));
    for (const char* n : {"gvt240x320.rsx", "menu_title.spr", "btn_start_f.spr", "chk_on.spr", "vol_frame.spr"})
        EXPECT_EQ(again.Read(n), folder.Read(n)) << n;
}
