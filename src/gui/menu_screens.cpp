/*
 * Gives the menu its behaviour: OnMenuEvent receives each event, sets the resource file name, and
 * passes button, form-opened and captured-key events to a helper. Buttons move between forms by
 * closing one and opening the next by name, and form-opened events fill the new form's controls
 * from the game's settings, scores and key table. Changes made on the forms go straight into the
 * game's settings or the global key bindings. Rebinding a key spans two events: the button stores
 * an action name in the host and switches its mode, and the later capture event looks that name up
 * again.
 */
#include "gui/menu_screens.h"

#include <cstring>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "game/score_row.h"
#include "game/settings_files.h"
#include "gfx2d/font.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/form_resource.h"
#include "gui/key_names.h"

namespace {

// Ties one key set-up button to the binding it changes and the label that shows it. The button
// name starts a capture, the action name carries the choice through the host until a key arrives,
// and the label is refilled when the form opens.
struct KeySetupEntry {
    const char* button;
    const char* action;
    int entry;  // index in the key-binding table
    const char* label;
};

const KeySetupEntry kKeySetup[] = {
    {"BTNKEYSETUP_TURNLEFT", "LEFT", BindLeft, "LBLTURNLEFTCODE"},
    {"BTNKEYSETUP_TURNRIGHT", "RIGHT", BindRight, "LBLTURNRIGHTCODE"},
    {"BTNKEYSETUP_TURNAROUND", "TURNAROUND", BindTurnAround, "LBLTURNAROUNDCODE"},
    {"BTNKEYSETUP_CAMROTLEFT", "CAMROTLEFT", BindCamRotLeft, "LBLCAMROTLEFTCODE"},
    {"BTNKEYSETUP_CAMROTRIGHT", "CAMROTRIGHT", BindCamRotRight, "LBLCAMROTRIGHTCODE"},
    {"BTNKEYSETUP_MENUUP", "MENUUP", BindMenuUp, "LBLMENUUPCODE"},
    {"BTNKEYSETUP_MENUDOWN", "MENUDOWN", BindMenuDown, "LBLMENUDOWNCODE"},
    {"BTNKEYSETUP_MENULEFT", "MENULEFT", BindMenuLeft, "LBLMENULEFTCODE"},
    {"BTNKEYSETUP_MENURIGHT", "MENURIGHT", BindMenuRight, "LBLMENURIGHTCODE"},
    {"BTNKEYSETUP_MENUSELECT", "MENUSELECT", BindMenuSelect, "LBLMENUSELECTCODE"},
};

// Duplicates are cleared within the game group (entries 0-8) or within the
// menu group (entries 9-13), never across them.
constexpr int kGameGroupFirst = 0, kGameGroupLast = 8;
constexpr int kMenuGroupFirst = BindMenuLeft, kMenuGroupLast = BindMenuSelect;

// The kind is checked because the result is an untyped pointer that callers cast at once. A
// control with the right name but another kind gives null, just like a missing one.
void* FindKind(Form* form, const char* name, uint8_t wanted) {
    uint8_t kind = 0;
    void* control = FindControl(form, name, &kind);
    return control != nullptr && kind == wanted ? control : nullptr;
}

void Open(FormHost* host, const char* form) { LoadForm(host, host->resourceFile, form); }

void AddLabel(FormHost* host, Form* form, const char* name, const char* text, int x, int y) {
    LabelControl* label = CreateLabel(host->context, host->graphics, host->whiteFont, name);
    if (label == nullptr) return;
    SetLabelText(label, text);
    label->x = x;
    label->y = y;
    AppendControl(form, KindLabel, label);
}

void MainOpened(FormHost* host, Form* form) {
    // Holds any 32-bit value: the longest, -2147483648, takes 11 characters plus the terminator.
    char number[12];
    char text[64];
    std::strcpy(text, "Score: ");
    std::strcat(text, MathLib::IntToString(host->game->score, number));
    AddLabel(host, form, "Score", text, 5, 5);
    // Measured now, because the same buffer is reused for the high score text below.
    const int scoreWidth = host->whiteFont != nullptr ? TextWidth(host->whiteFont, text) : 0;
    std::strcpy(text, "high: ");
    std::strcat(text, MathLib::IntToString(host->game->highScore, number));
    // Ends at the right edge of the screen, a line lower when the score's
    // digits would reach it.
    int width = host->whiteFont != nullptr ? TextWidth(host->whiteFont, text) : 0;
    int lineStep = host->whiteFont != nullptr ? LineHeight(host->whiteFont) + 2 : 0;
    // The wanted x puts the text flush right: on a screen 240 wide, a text of 70 pixels starts at
    // 170.
    const TextPlace high = PlaceHighScore(5, scoreWidth, screenWidth - width, width, 5, lineStep, screenWidth);
    AddLabel(host, form, "HighScore", text, high.x, high.y);
}

// Copies the saved options into the controls of the newly opened form. A control that is missing
// from the resource file is skipped, so a layout may leave one out.
void OptionsOpened(FormHost* host, Form* form) {
    const Settings& s = host->game->settings;
    if (auto* box = static_cast<CheckBoxControl*>(FindKind(form, "CHKOPTIONS_SHOWBACKGROUND", KindCheckBox)))
        box->checked = s.showBackground != 0 ? 1 : 0;
    if (auto* box = static_cast<CheckBoxControl*>(FindKind(form, "CHKOPTIONS_PLAYMUSIC", KindCheckBox)))
        box->checked = s.playMusic != 0 ? 1 : 0;
    // Set directly: the saved volume is shown even outside the bar's range.
    if (auto* bar = static_cast<ProgressBarControl*>(FindKind(form, "PROGRBAR_VOLUME", KindProgressBar)))
        bar->value = static_cast<int>(s.musicVolume);
}

void KeySetupOpened(Form* form) {
    for (const KeySetupEntry& e : kKeySetup) {
        auto* label = static_cast<LabelControl*>(FindKind(form, e.label, KindLabel));
        if (label == nullptr) continue;
        // The label has no width of its own: its room runs to the screen's
        // right edge, where a glyph that would cross it is not drawn.
        char text[kLabelTextMax + 1];
        KeyLabelText(gKeyBindings.keys[e.entry], label->font, screenWidth - label->x, text, sizeof text);
        SetLabelText(label, text);
    }
}

// Moves the volume one step of 16; only the sign of delta counts. Going up stops once the value is
// 256 or more, and going down needs more than 16, so 32 becomes 16 and 16 stays. A value of 17 can
// still drop to 1.
void StepVolume(FormHost* host, int delta) {
    auto* bar = static_cast<ProgressBarControl*>(FindKind(host->currentForm, "PROGRBAR_VOLUME", KindProgressBar));
    if (bar == nullptr) return;
    int v = bar->value;
    if (delta > 0) SetProgressValue(bar, v < 256 ? v + 16 : v);
    else SetProgressValue(bar, v > 16 ? v - 16 : v);
    // Reads the value back from the bar rather than using v, so the sound, the setting and the
    // display agree on what SetProgressValue kept.
    if (host->game->audio != nullptr) SetMasterVolume(host->game->audio, bar->value);
    host->game->settings.musicVolume = static_cast<uint32_t>(bar->value);
}

// Acts on a button by its name. Leaving a form closes it before the next one is opened.
void ButtonChosen(FormHost* host, const char* name) {
    Game* game = host->game;
    if (std::strcmp(name, "BTNSTART_FORMMAIN") == 0) {
        CloseForm(host, "FORMMAIN");
        host->startRequested = true;
    } else if (std::strcmp(name, "BTNOPTIONS_FORMMAIN") == 0) {
        CloseForm(host, "FORMMAIN");
        Open(host, "FORMOPTIONS");
    } else if (std::strcmp(name, "BTNCREDITS_FORMMAIN") == 0) {
        CloseForm(host, "FORMMAIN");
        Open(host, "FORMCREDITS");
    } else if (std::strcmp(name, "BTNEXITAPP") == 0) {
        CloseForm(host, "FORMMAIN");
        gInput.exitApp = 1;
    } else if (std::strcmp(name, "BTNBACK_FORMCREDITS") == 0) {
        CloseForm(host, "FORMCREDITS");
        Open(host, "FORMMAIN");
    } else if (std::strcmp(name, "BTNVOLUMEPLUS_FORMOPTIONS") == 0) {
        StepVolume(host, +16);
    } else if (std::strcmp(name, "BTNVOLUMEMINUS_FORMOPTIONS") == 0) {
        StepVolume(host, -16);
    } else if (std::strcmp(name, "BTNOPTIONS_KEYSETUP") == 0) {
        CloseForm(host, "FORMOPTIONS");
        Open(host, "FORMKEYSETUP");
    } else if (std::strcmp(name, "BTNBACK_FORMOPTIONS") == 0) {
        // The volume and check box handlers change the settings in memory only; SaveSettings is
        // called here and on leaving the key set-up, not at each change.
        SaveSettings(game);
        CloseForm(host, "FORMOPTIONS");
        Open(host, "FORMMAIN");
    } else if (std::strcmp(name, "BTNBACK_FORMKEYSETUP") == 0) {
        SaveSettings(game);
        CloseForm(host, "FORMKEYSETUP");
        Open(host, "FORMOPTIONS");
    } else {
        for (const KeySetupEntry& e : kKeySetup) {
            if (std::strcmp(name, e.button) != 0) continue;
            CloseForm(host, "FORMKEYSETUP");
            // The action name comes from the static table, so it does not depend on the form just
            // closed. KeyCaptured compares it with the same table, so a name cut short by this
            // buffer would no longer match.
            CopyCut(host->bindingName, e.action, sizeof host->bindingName);
            host->mode = ModeWaitKey;
            host->keyPauseMs = kKeyCapturePauseMs;
            return;
        }
        // Any other name (a control added to a resource file) does nothing.
    }
}

// Stores the captured key for the action named in the host. An unknown action changes no binding,
// but the key set-up form is opened again either way, since it was closed when the capture began.
void KeyCaptured(FormHost* host, int key) {
    for (const KeySetupEntry& e : kKeySetup) {
        if (std::strcmp(host->bindingName, e.action) != 0) continue;
        bool gameAction = e.entry <= kGameGroupLast;
        int first = gameAction ? kGameGroupFirst : kMenuGroupFirst;
        int last = gameAction ? kGameGroupLast : kMenuGroupLast;
        // Clears before storing, as the other order would wipe the new binding too. If RIGHT holds
        // 37 and 37 is captured for LEFT, RIGHT becomes 0, shown as "Not set", and LEFT becomes
        // 37; a menu action holding 37 keeps it.
        for (int i = first; i <= last; ++i)
            if (gKeyBindings.keys[i] == static_cast<uint32_t>(key)) gKeyBindings.keys[i] = 0;
        gKeyBindings.keys[e.entry] = static_cast<uint32_t>(key);
        break;
    }
    Open(host, "FORMKEYSETUP");
}

}  // namespace

// The names returned must match those ButtonChosen compares against, or choosing them does
// nothing. They are string literals, so the caller never frees them.
const char* BackButtonOf(const char* form) {
    if (form == nullptr) return nullptr;
    static const struct {
        const char *form, *back;
    } kBack[] = {
        {"FORMOPTIONS", "BTNBACK_FORMOPTIONS"},
        {"FORMCREDITS", "BTNBACK_FORMCREDITS"},
        {"FORMKEYSETUP", "BTNBACK_FORMKEYSETUP"},
    };
    for (const auto& b : kBack)
        if (std::strcmp(form, b.form) == 0) return b.back;
    return nullptr;
}

void OnMenuEvent(FormHost* host, int event, int keyCode, void* control, const char* name) {
    if (host == nullptr) return;
    // Done before the switch because Open reads the file name from the host. A screen size without
    // a layout leaves the earlier name in place.
    if (const char* file = ResourceFileForScreen(screenWidth, screenHeight))
        CopyCut(host->resourceFile, file, sizeof host->resourceFile);
    // The helpers below use the game without checking it again.
    if (host->game == nullptr) return;

    switch (event) {
        case EventStart: Open(host, "FORMMAIN"); break;
        case EventButton:
            if (name != nullptr) ButtonChosen(host, name);
            break;
        case EventCheckBox: {
            // The event number alone decides what the untyped control pointer is: a check box
            // here, a form for the form-opened event.
            auto* box = static_cast<CheckBoxControl*>(control);
            if (box == nullptr || name == nullptr) break;
            if (std::strcmp(name, "CHKOPTIONS_SHOWBACKGROUND") == 0)
                host->game->settings.showBackground = box->checked == 1 ? 1 : 0;
            else if (std::strcmp(name, "CHKOPTIONS_PLAYMUSIC") == 0)
                host->game->settings.playMusic = box->checked == 1 ? 1 : 0;
            break;
        }
        case EventFormOpened: {
            auto* form = static_cast<Form*>(control);
            if (form == nullptr || name == nullptr) break;
            if (std::strcmp(name, "FORMMAIN") == 0) MainOpened(host, form);
            else if (std::strcmp(name, "FORMOPTIONS") == 0) OptionsOpened(host, form);
            else if (std::strcmp(name, "FORMKEYSETUP") == 0) KeySetupOpened(form);
            break;
        }
        case EventKeyCaptured: KeyCaptured(host, keyCode); break;
        case EventKeyCancelled: Open(host, "FORMKEYSETUP"); break;  // every binding as it was
        default: break;
    }
}
