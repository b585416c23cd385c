// A menu on the headless backend: a temporary program folder with tiny
// sprites, two fonts, two sounds and a resource file, a zero-filled Game with
// its 2D context and audio engine, and helpers that run menu steps the way
// the frame loop does (poll, step, end of step).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/form_resource.h"
#include "gui/menu_screens.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

// Width and height of a glyph in the fonts WriteFont makes. Tests work out label positions from
// them: ten characters are 60 pixels wide.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 8;
// The greys below keep red equal to blue and the lowest green bit clear, so FilePixel gives back
// the same value and a drawn pixel can be compared with the constant. None is 0, which is the key
// colour.
constexpr uint16_t kUpColour = 0x1082;     // button, normal
constexpr uint16_t kOverColour = 0x2104;   // button, focused
constexpr uint16_t kOffColour = 0x3186;    // check box, unchecked
constexpr uint16_t kOnColour = 0x4208;     // check box, checked
constexpr uint16_t kFocusColour = 0x528A;  // check box focus ring
constexpr uint16_t kFrameColour = 0x630C;  // progress bar frame

// The whole menu, laid out on the 240 × 320 screen. Buttons are 40 × 20,
// check boxes 16 × 16 with a 16 × 16 focus image whose centre is transparent.
inline const char* kMenuResource =
    "# the menu\n"
    "FORM FORMMAIN\n"
    "BITMAP BACKDROP back.spr 0 300 0 0\n"
    "BUTTON BTNSTART_FORMMAIN up.spr over.spr 100 60 1 0\n"
    "BUTTON BTNOPTIONS_FORMMAIN up.spr over.spr 100 100 1 0\n"
    "BUTTON BTNCREDITS_FORMMAIN up.spr over.spr 100 140 1 0\n"
    "BUTTON BTNEXITAPP up.spr over.spr 100 180 1 0\n"
    "ENDFORM\n"
    "\n"
    "FORM FORMOPTIONS\r\n"
    "CHECKBOX CHKOPTIONS_SHOWBACKGROUND off.spr focus.spr on.spr 20 40 0 1 0\r\n"
    "CHECKBOX CHKOPTIONS_PLAYMUSIC off.spr focus.spr on.spr 20 80 0 1 0\r\n"
    "PROGRESSBAR PROGRBAR_VOLUME frame.spr 60 120 100 10 0 256 2 2 0 0\r\n"
    "BUTTON BTNVOLUMEMINUS_FORMOPTIONS up.spr over.spr 20 150 1 0\r\n"
    "BUTTON BTNVOLUMEPLUS_FORMOPTIONS up.spr over.spr 180 150 1 0\r\n"
    "BUTTON BTNOPTIONS_KEYSETUP up.spr over.spr 100 200 1 0\r\n"
    "BUTTON BTNBACK_FORMOPTIONS up.spr over.spr 100 260 1 0\r\n"
    "ENDFORM\r\n"
    "FORM FORMCREDITS\n"
    "LABEL CREDITS \"Plimbo 3D\" 2 20 20\n"
    "BUTTON BTNBACK_FORMCREDITS up.spr over.spr 100 260 1 0\n"
    "ENDFORM\n"
    "FORM FORMKEYSETUP\n"
    "BUTTON BTNKEYSETUP_TURNLEFT up.spr over.spr 10 10 1 0\n"
    "LABEL LBLTURNLEFTCODE ? 2 100 15\n"
    "BUTTON BTNKEYSETUP_TURNRIGHT up.spr over.spr 10 35 1 0\n"
    "LABEL LBLTURNRIGHTCODE ? 2 100 40\n"
    "BUTTON BTNKEYSETUP_TURNAROUND up.spr over.spr 10 60 1 0\n"
    "LABEL LBLTURNAROUNDCODE ? 2 100 65\n"
    "BUTTON BTNKEYSETUP_CAMROTLEFT up.spr over.spr 10 85 1 0\n"
    "LABEL LBLCAMROTLEFTCODE ? 2 100 90\n"
    "BUTTON BTNKEYSETUP_CAMROTRIGHT up.spr over.spr 10 110 1 0\n"
    "LABEL LBLCAMROTRIGHTCODE ? 2 100 115\n"
    "BUTTON BTNKEYSETUP_MENUUP up.spr over.spr 10 135 1 0\n"
    "LABEL LBLMENUUPCODE ? 2 100 140\n"
    "BUTTON BTNKEYSETUP_MENUDOWN up.spr over.spr 10 160 1 0\n"
    "LABEL LBLMENUDOWNCODE ? 2 100 165\n"
    "BUTTON BTNKEYSETUP_MENULEFT up.spr over.spr 10 185 1 0\n"
    "LABEL LBLMENULEFTCODE ? 2 100 190\n"
    "BUTTON BTNKEYSETUP_MENURIGHT up.spr over.spr 10 210 1 0\n"
    "LABEL LBLMENURIGHTCODE ? 2 100 215\n"
    "BUTTON BTNKEYSETUP_MENUSELECT up.spr over.spr 10 235 1 0\n"
    "LABEL LBLMENUSELECTCODE ? 2 100 240\n"
    "BUTTON BTNBACK_FORMKEYSETUP up.spr over.spr 100 280 1 0\n"
    "ENDFORM\n";

// SetUp builds the folder, the globals and the zeroed structures but starts no menu. A test calls
// Init itself, after changing settings, scores, key bindings or the resource file that the first
// form is to show.
class MenuTest : public ::testing::Test {
protected:
    TempFolder folder;
    MathLib math{};
    Game* game = nullptr;
    FormHost* host = nullptr;
    // Tracked blocks alive before SetUp made its own; TearDown expects the same number again.
    int liveBefore = 0;
    // How many message boxes had been shown when Init finished; NewMessages starts from this
    // index.
    size_t boxesBefore = 0;

    void SetUp() override {
        // Input state and key bindings are globals, so what an earlier test left in them has to be
        // wiped before this one starts.
        ResetInput();
        std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
        screenWidth = kScreenW;  // as the screen set-up leaves them
        screenHeight = kScreenH;
        ClearScreenBuffer();
        // The pictures, fonts and sounds must lie in the folder before Init, because kMenuResource
        // refers to these sprites by file name.
        WriteSprite("up.spr", 40, 20, kUpColour);
        WriteSprite("over.spr", 40, 20, kOverColour);
        WriteSprite("off.spr", 16, 16, kOffColour);
        WriteSprite("on.spr", 16, 16, kOnColour);
        WriteFocusRing("focus.spr", 16, kFocusColour);
        WriteSprite("frame.spr", 4, 4, kFrameColour);
        WriteSprite("back.spr", 8, 8, 0x7BCF);
        WriteFont("myfont.fnt");
        WriteFont("clearfont.fnt");
        WriteWav("menumove.wav");
        WriteWav("menusel.wav");
        folder.WriteText("gvt240x320.rsx", kMenuResource);

        // Counted before the first tracked allocation, so that Game, the audio engine, the host
        // and whatever the menu allocates all fall under the check in TearDown.
        liveBefore = TrackedLiveCount();
        // These blocks are cast from zeroed memory and no constructor runs; fields not set below
        // start as zero or null.
        game = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
        game->math = &math;
        // The 2D context draws into ScreenBuffer, the same memory that Pixel reads back.
        game->gfx.InitGraphics2D(7, &math, kScreenW, kScreenH, ScreenBuffer);
        game->audio = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        CreateAudioEngine(game->audio, nullptr, nullptr);
        // 256 is the top of the volume bar's range in kMenuResource, so tests start at full volume
        // unless they set another value before Init.
        game->audio->masterVolume = 256;
        game->settings.showBackground = 1;
        game->settings.playMusic = 1;
        game->settings.musicVolume = 256;
        host = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
    }

    // The menu goes first, while the game and the audio engine it was given still exist. The audio
    // is stopped before its block is freed, and the count is compared once everything has been
    // released.
    void TearDown() override {
        ShutdownMenus(host);
        TrackedFree(host);
        StopAudio(game->audio);
        TrackedFree(game->audio);
        TrackedFree(game);
        EXPECT_EQ(TrackedLiveCount(), liveBefore) << "every block the menu made is released";
    }

    void Init() {
        // The mark is taken after InitMenus returns, so NewMessages covers what later steps raise.
        InitMenus(host, 7, game, &game->gfx, &math);
        boxesBefore = Headless_MessageBoxes().size();
    }

    // ---- files ------------------------------------------------------------
    static void Put16BE(std::vector<unsigned char>& b, int v) {
        // High byte first, as the sprite files want it: 240 becomes 00 F0. Font and sound files
        // use Put32LE instead.
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v));
    }
    static void Put32LE(std::vector<unsigned char>& b, uint32_t v) {
        // Low byte first: 16000, which is 0x3E80, becomes 80 3E 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    // The file stores blue high and red low; colour is the pixel as loaded.
    static int FilePixel(uint16_t colour) { return (colour & 31) << 11 | (colour & 0x07C0) | (colour >> 11 & 31); }
    // Width, height, then the pixels row by row, two bytes each; a 40 × 20 button takes 4 + 1600
    // bytes. The caller must pass exactly w * h pixels, since the count is not checked here.
    void WriteSpritePixels(const std::string& name, int w, int h, const std::vector<uint16_t>& pixels) {
        std::vector<unsigned char> b;
        Put16BE(b, w);
        Put16BE(b, h);
        for (uint16_t p : pixels) Put16BE(b, FilePixel(p));
        folder.Write(name, b);
    }
    void WriteSprite(const std::string& name, int w, int h, uint16_t colour) {
        WriteSpritePixels(name, w, h, std::vector<uint16_t>(static_cast<size_t>(w * h), colour));
    }
    // A square frame one pixel wide; the inside is black, the key colour.
    void WriteFocusRing(const std::string& name, int size, uint16_t colour) {
        // All pixels start as the key colour and the loop paints the border. At size 16 that makes
        // 60 coloured pixels around a 14 × 14 transparent centre.
        std::vector<uint16_t> px(static_cast<size_t>(size * size), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x == 0 || y == 0 || x == size - 1 || y == size - 1) px[static_cast<size_t>(y * size + x)] = colour;
        WriteSpritePixels(name, size, size, px);
    }
    // Every printable character a solid block of ink.
    void WriteFont(const std::string& name) {
        // A count, then one record per character: its code, the bitmap size, width, height, a zero
        // and the bitmap. With 48 bitmap bytes a record is 65 bytes long, and the file 4 + 95 × 65
        // = 6179.
        std::vector<unsigned char> b;
        // Must agree with the loop: codes 32 to 126 are 95 characters.
        Put32LE(b, 95);
        for (int code = 32; code < 127; ++code) {
            b.push_back(static_cast<unsigned char>(code));
            Put32LE(b, kGlyphWidth * kGlyphHeight);
            Put32LE(b, kGlyphWidth);
            Put32LE(b, kGlyphHeight);
            Put32LE(b, 0);
            for (int i = 0; i < kGlyphWidth * kGlyphHeight; ++i) b.push_back(255);
        }
        folder.Write(name, b);
    }
    void WriteWav(const std::string& name) {
        std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
        // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of headers plus 8 of
        // samples.
        Put32LE(b, 36 + 8);
        for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<unsigned char>(c));
        Put32LE(b, 16);
        b.push_back(1), b.push_back(0), b.push_back(1), b.push_back(0);  // PCM, mono
        Put32LE(b, 16000);
        // Bytes per second: 16000 samples of 2 bytes each.
        Put32LE(b, 32000);
        // Two bytes per sample frame, 16 bits per sample.
        b.push_back(2), b.push_back(0), b.push_back(16), b.push_back(0);
        for (char c : std::string("data")) b.push_back(static_cast<unsigned char>(c));
        // Eight bytes are four samples, a quarter of a millisecond of sound.
        Put32LE(b, 8);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(i * 16));
        folder.Write(name, b);
    }

    // ---- stepping ---------------------------------------------------------
    // One game step as the frame loop runs it; false when a game is to start.
    bool Step(int32_t stepMs = 67) {
        // Polling comes first so that MenuStep sees keys set since the last step. Clearing the
        // buffer leaves just this step's drawing for Pixel to find.
        PollInput();
        ClearScreenBuffer();
        // The result is kept in a variable because EndStepInput still has to run before returning.
        bool more = MenuStep(host, stepMs);
        EndStepInput();
        return more;
    }
    void PressKey(int vk) {
        // One step with the key down and one with it up, so the next PressKey counts as a new
        // press. The results of both steps are dropped; a test that waits for the start of a game
        // calls Step itself.
        Headless_SetKey(vk, true);
        Step();
        Headless_SetKey(vk, false);
        Step();
    }
    void Tap(int x, int y) { TapAcross(x, y, x, y); }
    // Stylus down at one point and up at another.
    void TapAcross(int x1, int y1, int x2, int y2) {
        // The stylus needs a step while it is down and another after it is lifted, because a
        // button acts on the release.
        OnStylusDown(Plat_MakeStylusParam(x1, y1));
        Step();
        // OnStylusUp takes no position, so the lifting point is written straight into the input
        // state beforehand.
        gInput.stylusX = x2;
        gInput.stylusY = y2;
        OnStylusUp();
        Step();
    }
    void BindMenuKeys() {
        // SetUp leaves all bindings at 0, so tests that steer the menu by keys need this call. It
        // may come before or after Init.
        gKeyBindings.keys[BindMenuUp] = VK_UP;
        gKeyBindings.keys[BindMenuDown] = VK_DOWN;
        gKeyBindings.keys[BindMenuLeft] = VK_LEFT;
        gKeyBindings.keys[BindMenuRight] = VK_RIGHT;
        gKeyBindings.keys[BindMenuSelect] = VK_RETURN;
    }

    // ---- looking ----------------------------------------------------------
    std::string Current() const { return host->currentForm != nullptr ? host->currentForm->name : ""; }
    std::string FocusName() const {
        Form* f = host->currentForm;
        // A negative focus means that no control has it; the index must not reach the control
        // list.
        if (f == nullptr || f->focus < 0) return "";
        const char* n = ControlName(f->controls.GetTag(f->focus), f->controls.Get(f->focus));
        return n != nullptr ? n : "";
    }
    template <typename T>
    T* Control(const char* name) const {
        // The cast is unchecked: T has to match the kind of the named control. A name that is not
        // found should be tested for null by the caller.
        return static_cast<T*>(FindControl(host->currentForm, name));
    }
    std::string LabelText(const char* name) const {
        LabelControl* l = Control<LabelControl>(name);
        // A missing label gives a text that fails the comparison readably, where reading through
        // the pointer would crash the test.
        return l != nullptr ? l->text : "(missing)";
    }
    // Rows follow each other, kScreenW pixels apart; x and y are not checked against the screen.
    static uint16_t Pixel(int x, int y) { return ScreenBuffer[y * kScreenW + x]; }
    std::vector<std::string> NewMessages() const {
        const auto& all = Headless_MessageBoxes();
        // Copies the boxes from the mark to the end, leaving out those that earlier tests caused.
        return std::vector<std::string>(all.begin() + static_cast<long>(boxesBefore), all.end());
    }
    // A negative slot counts as silent and is never used as an index.
    bool SoundPlaying(int slot) const { return slot >= 0 && game->audio->voices[slot].state == VoicePlaying; }
    void StopSounds() {
        // Lets a test silence earlier sounds, so that SoundPlaying afterwards tells of a newly
        // started one.
        for (auto& v : game->audio->voices)
            if (v.state == VoicePlaying) v.state = VoiceStopped;
    }
};
