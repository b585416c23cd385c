/*
 * Runs the menu for a FormHost: loads fonts and sounds, keeps the list of forms, turns stylus and
 * key input into focus moves and OnMenuEvent calls, and draws the current form. InitMenus comes
 * first, MenuStep then advances the menu by one step at a time, and ShutdownMenus gives back what
 * the host holds. The host's mode decides whether a step serves the form, waits for a key to bind,
 * or waits for keys and stylus to be let go. An event handler may close the form that raised the
 * event, so the input code leaves the form alone once a button's event has been sent.
 */
#include "gui/form_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/diagnostics.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"
#include "gui/controls.h"
#include "gui/menu_screens.h"

// Escape asks the running game for its exit dialog; in the menu it goes
// back, and on "Press a key" it cancels (as a tap does), so it is never
// captured as a key.
constexpr int kEscapeKey = 27;

// The one-shot exit request, taken: one press, one back.
static bool TakeExitRequest() {
    if (!gInput.exitRequest.current) return false;
    gInput.exitRequest.current = 0;
    return true;
}

// Null when the host has no game or the game has no audio engine; the callers test for it, so the
// menu then runs without sound.
static AudioEngine* Audio(FormHost* host) { return host->game != nullptr ? host->game->audio : nullptr; }

// A negative slot stands for a sound that is not there, so one missing sample silences only
// itself.
static void PlayMenuSound(FormHost* host, int slot) {
    AudioEngine* audio = Audio(host);
    if (audio != nullptr && host->soundsLoaded && slot >= 0) PlaySample(audio, slot, 0);
}

static int LoadMenuSound(FormHost* host, const char* file) {
    AudioEngine* audio = Audio(host);
    if (audio == nullptr) return -1;
    int slot = LoadSample(audio, file);
    if (slot >= 0) SetSampleVolume(audio, slot, 230);
    return slot;
}

// A menu font, or null after reporting. The block stays in *out either way
// so that ShutdownMenus releases whatever glyphs were read.
static bool LoadMenuFont(FormHost* host, Font** out, const char* file, const char* failure, uint16_t ink) {
    Font* font = static_cast<Font*>(TrackedAllocZeroed(sizeof(Font)));
    *out = font;
    if (font == nullptr) {
        ReportError(failure);
        return false;
    }
    InitFont(font, host->context);
    if (!LoadFont(font, file)) {
        ReportError(failure);
        return false;
    }
    SetFontColours(font, ink, MathLib::Rgb565(0, 0, 0));
    return true;
}

// The host must arrive with its forms pointer either null or a valid list, since that field is
// read before it is written. A font that fails to load ends the set-up early: no list is made here
// and EventStart is not sent.
void InitMenus(FormHost* host, int context, Game* game, cGraphics2D* graphics, MathLib* math) {
    host->game = game;
    host->context = context;
    host->graphics = graphics;
    host->math = math;
    // Set before the fonts are tried, so that an early return still leaves both slots marked as
    // empty.
    host->moveSound = -1;
    host->selectSound = -1;
    if (!LoadMenuFont(host, &host->whiteFont, "myfont.fnt", "Error loading myfont.fnt", MathLib::Rgb565(31, 31, 31)))
        return;
    if (!LoadMenuFont(host, &host->yellowFont, "clearfont.fnt", "Error loading clearfont.fnt",
                      MathLib::Rgb565(31, 31, 20)))
        return;
    host->moveSound = LoadMenuSound(host, "menumove.wav");
    host->selectSound = LoadMenuSound(host, "menusel.wav");
    // True even if a sample failed to load; the sign of each slot tells which ones can be played.
    host->soundsLoaded = true;
    host->startRequested = false;
    if (host->forms == nullptr) {
        host->forms = static_cast<PtrList*>(TrackedAllocZeroed(sizeof(PtrList)));
        if (host->forms != nullptr) host->forms->Create();
    }
    // Form and mode are reset ahead of EventStart; done afterwards, this would wipe out a form the
    // handler had just made current.
    host->currentForm = nullptr;
    host->mode = ModeMenu;
    OnMenuEvent(host, EventStart, 0, nullptr, nullptr);
}

// Draws in list order, so a later control covers an earlier one. The caller makes sure that there
// is a current form.
static void DrawCurrentForm(FormHost* host) {
    Form* form = host->currentForm;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i)
        DrawControl(form->controls.GetTag(i), form->controls.Get(i));
}

// Back to the key set-up with every binding as it was, once no key is down
// and the stylus is lifted.
static void CancelKeyCapture(FormHost* host) {
    host->mode = ModeWaitRelease;
    OnMenuEvent(host, EventKeyCancelled, 0, nullptr, nullptr);
}

// Yields false only when a start was requested while handling the menu's input, and that step
// draws no form. The request flag is not cleared here.
bool MenuStep(FormHost* host, int32_t stepMs) {
    switch (host->mode) {
        case ModeMenu:
            if (host->currentForm != nullptr) {
                HandleMenuInput(host);
                if (host->startRequested) return false;
            }
            // Tested again because a handler run by HandleMenuInput may have closed the form and
            // left none current.
            if (host->currentForm != nullptr) DrawCurrentForm(host);
            return true;
        case ModeWaitKey: {
            // No form is drawn in this mode, so the buffer is cleared each step and the prompt
            // stands alone.
            ClearScreenBuffer();
            // A tap or a click anywhere is the touch player's Escape.
            if (TakeExitRequest() || gInput.stylusDown.Pressed()) {
                CancelKeyCapture(host);
                return true;
            }
            if (host->whiteFont != nullptr && host->graphics != nullptr)
                host->graphics->DrawCentredText("Press a key", host->whiteFont);
            // The pause runs in game time, so the window keeps answering;
            // the key that chose the button counts only if still held after it.
            if (host->keyPauseMs > 0) {
                // With 250 ms left and steps of 100, two steps return early at 150 and 50; the
                // third reaches -50 and scans for a key at once. A step of zero or less does not
                // shorten the pause.
                if (stepMs > 0) host->keyPauseMs -= stepMs;
                if (host->keyPauseMs > 0) return true;
            }
            int key = ScanPressedKey();
            if (key == kEscapeKey) {
                CancelKeyCapture(host);
            } else if (key != 0) {
                // The captured key is still down, so the menu waits for its release; otherwise the
                // same press could also work the form.
                host->mode = ModeWaitRelease;
                OnMenuEvent(host, EventKeyCaptured, key, nullptr, nullptr);
            }
            return true;
        }
        case ModeWaitRelease:
            // The lift of a tap that cancelled is spent here, so it cannot
            // choose whatever button of the key set-up lies under it.
            ClearScreenBuffer();
            // Both must be up in the same step. The form gets its input again from the next step
            // on.
            if (ScanPressedKey() == 0 && !gInput.stylusDown.Held()) host->mode = ModeMenu;
            return true;
        default: return true;
    }
}

// Serves the exit request first, then the stylus, then the keys. A back button or a stylus release
// that hits ends the step, so one step cannot choose twice.
void HandleMenuInput(FormHost* host) {
    Form* form = host->currentForm;
    if (form == nullptr) return;
    // Follows a stylus press below but not the arrow moves, so a select in the same step as an
    // arrow acts on the control focused before the move.
    int f = form->focus;
    bool downEdge = gInput.stylusDown.Pressed();
    bool upEdge = gInput.stylusUp.Pressed();
    int px = gInput.stylusX, py = gInput.stylusY;

    // Escape chooses the form's back button, sound and all (its name is a
    // constant, which outlives the form the handler closes).
    if (TakeExitRequest()) {
        // A form without a back button still uses up the request, and the step goes on to the
        // stylus and keys.
        if (const char* back = BackButtonOf(form->name)) {
            PlayMenuSound(host, host->selectSound);
            OnMenuEvent(host, EventButton, 0, FindControl(form, back), back);
            return;
        }
    }

    if (downEdge || upEdge) {
        for (int32_t i = 0; i <= form->controls.LastIndex(); ++i) {
            uint8_t kind = form->controls.GetTag(i);
            void* control = form->controls.Get(i);
            if (kind != KindButton && kind != KindCheckBox) continue;
            // A press only takes the focus and lets the loop run on, so a down and an up within
            // one step both count. Where controls overlap, the last one pressed keeps the focus,
            // while the first one released is chosen.
            if (downEdge && PressControl(kind, control, px, py)) {
                form->focus = i;
                f = i;
                RefreshFocusLook(host);
            }
            if (upEdge && ReleaseControl(kind, control, px, py)) {
                if (kind == KindButton) {
                    PlayMenuSound(host, host->selectSound);
                    // The handler usually closes the form, which frees the button.
                    char name[kFormNameMax + 1];
                    // The copy holds 127 characters although a button name may have 319, so the
                    // handler sees a longer name cut.
                    CopyCut(name, static_cast<ButtonControl*>(control)->name, sizeof name);
                    OnMenuEvent(host, EventButton, 0, control, name);
                } else {
                    RefreshFocusLook(host);
                    PlayMenuSound(host, host->selectSound);
                    // The name is passed from the record itself, so the check box must outlive the
                    // handler's use of it.
                    OnMenuEvent(host, EventCheckBox, 0, control, static_cast<CheckBoxControl*>(control)->name);
                }
                return;
            }
        }
    }

    // The four directions are tested separately, so two pressed in one step both move, one after
    // the other. The sound plays even if no neighbour was found.
    if (gInput.menuUp.Pressed()) {
        MoveFocusUp(host);
        PlayMenuSound(host, host->moveSound);
    }
    if (gInput.menuDown.Pressed()) {
        MoveFocusDown(host);
        PlayMenuSound(host, host->moveSound);
    }
    if (gInput.menuRight.Pressed()) {
        MoveFocusRight(host);
        PlayMenuSound(host, host->moveSound);
    }
    if (gInput.menuLeft.Pressed()) {
        MoveFocusLeft(host);
        PlayMenuSound(host, host->moveSound);
    }

    if (gInput.menuSelect.Pressed()) {
        PlayMenuSound(host, host->selectSound);
        RefreshFocusLook(host);
        uint8_t kind = form->controls.GetTag(f);
        void* control = form->controls.Get(f);
        if (control == nullptr) return;
        if (kind == KindButton) {
            char name[kFormNameMax + 1];
            CopyCut(name, static_cast<ButtonControl*>(control)->name, sizeof name);
            OnMenuEvent(host, EventButton, 0, control, name);
        } else if (kind == KindCheckBox) {
            CheckBoxControl* box = static_cast<CheckBoxControl*>(control);
            // Anything other than 1 becomes 1, so the result is 0 or 1 whatever the field held.
            box->checked = box->checked == 1 ? 0 : 1;
            OnMenuEvent(host, EventCheckBox, 0, box, box->name);
        }
    }
}

// ---- focus --------------------------------------------------------------------

static bool Focusable(uint8_t kind) { return kind == KindButton || kind == KindCheckBox; }

// Halves are whole numbers: x = 10 with w = 25 gives 22. The centres are kept in 64 bits so that
// the differences taken in MoveFocus cannot overflow. False when the control has no rectangle, and
// the outputs are then unset.
static bool Centre(const Form* form, int index, int64_t* cx, int64_t* cy) {
    int x, y, w, h;
    if (!GetControlRect(form, index, &x, &y, &w, &h)) return false;
    *cx = x + w / 2;
    *cy = y + h / 2;
    return true;
}

static int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

enum Direction { DirUp, DirDown, DirLeft, DirRight };

// Compares centres, not edges, and considers only other buttons and check boxes whose centre lies
// strictly in the asked direction. Nothing wraps round: with no candidate the focus stays. A form
// without focus is left alone until FocusFirst or a stylus press gives it one.
static void MoveFocus(FormHost* host, Direction dir) {
    Form* form = host->currentForm;
    if (form == nullptr || form->focus == -1) return;
    int64_t cx, cy;
    if (!Centre(form, form->focus, &cx, &cy)) return;
    int choice = -1;
    int64_t best = 0, bestV = 10000, bestH = 10000;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i) {
        if (!Focusable(form->controls.GetTag(i)) || i == form->focus) continue;
        int64_t x, y;
        if (!Centre(form, i, &x, &y)) continue;
        switch (dir) {
            case DirLeft:
                // The earlier control wins a tie.
                if (x < cx && Abs64(y - cy) < 40 && (choice == -1 || cx - x < best)) {
                    best = cx - x;
                    choice = i;
                }
                break;
            // The row must match more closely than for left: a centre 30 lower passes there, being
            // under 40, but fails here, where the limit is 20.
            case DirRight:
                if (x > cx && Abs64(y - cy) < 20 && (choice == -1 || x - cx < best)) {
                    best = x - cx;
                    choice = i;
                }
                break;
            case DirUp:
            case DirDown: {
                // A centre at exactly the same height counts as neither above nor below.
                if (dir == DirUp ? !(y < cy) : !(y > cy)) break;
                int64_t v = dir == DirUp ? cy - y : y - cy;
                // The nearest row first, then the nearest column; later ones win ties.
                if (v > bestV) break;
                bestV = v;
                int64_t h = Abs64(x - cx);
                if (h <= bestH) {
                    bestH = h;
                    choice = i;
                }
                break;
            }
        }
    }
    if (choice != -1) form->focus = choice;
    RefreshFocusLook(host);
}

void MoveFocusUp(FormHost* host) { MoveFocus(host, DirUp); }
void MoveFocusDown(FormHost* host) { MoveFocus(host, DirDown); }
void MoveFocusLeft(FormHost* host) { MoveFocus(host, DirLeft); }
void MoveFocusRight(FormHost* host) { MoveFocus(host, DirRight); }

// Rewrites the state of every button and check box from the focus index, so exactly one looks
// focused if the index points at such a control. Call it after changing the index; an index
// outside the list changes nothing. The casts rely on the tag matching the record.
void RefreshFocusLook(FormHost* host) {
    Form* form = host->currentForm;
    if (form == nullptr || form->focus < 0 || form->focus > form->controls.LastIndex()) return;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i) {
        int state = i == form->focus ? 2 : 1;
        uint8_t kind = form->controls.GetTag(i);
        if (kind == KindButton) static_cast<ButtonControl*>(form->controls.Get(i))->state = state;
        if (kind == KindCheckBox) static_cast<CheckBoxControl*>(form->controls.Get(i))->state = state;
    }
}

// Lights the first button or check box without resetting the others, so it suits a form where
// nothing is focused yet. If the form has neither kind, the focus index keeps its value.
void FocusFirst(FormHost* host) {
    Form* form = host->currentForm;
    if (form == nullptr) return;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i) {
        uint8_t kind = form->controls.GetTag(i);
        if (kind == KindButton) static_cast<ButtonControl*>(form->controls.Get(i))->state = 2;
        else if (kind == KindCheckBox) static_cast<CheckBoxControl*>(form->controls.Get(i))->state = 2;
        else continue;
        form->focus = i;
        return;
    }
}

// ---- forms ----------------------------------------------------------------------

Form* FindForm(FormHost* host, const char* name) {
    // Names match exactly, case included, and the earliest form wins if two share a name.
    if (host->forms == nullptr || name == nullptr) return nullptr;
    for (int32_t i = 0; i <= host->forms->LastIndex(); ++i) {
        Form* form = static_cast<Form*>(host->forms->Get(i));
        if (form != nullptr && std::strcmp(form->name, name) == 0) return form;
    }
    return nullptr;
}

// Adds an empty form without making it current; that is left to the caller. Duplicate names are
// not refused, but FindForm and CloseForm then reach only the earlier form.
Form* NewForm(FormHost* host, const char* name) {
    if (host->forms == nullptr) {
        host->forms = static_cast<PtrList*>(TrackedAllocZeroed(sizeof(PtrList)));
        if (host->forms == nullptr) return nullptr;
        host->forms->Create();
    }
    Form* form = static_cast<Form*>(TrackedAllocZeroed(sizeof(Form)));
    if (form == nullptr) return nullptr;
    CopyCut(form->name, name, sizeof form->name);
    form->controls.Create();
    form->focus = -1;
    // Success is judged by whether the last index moved. A form that did not get in is on no list,
    // so it has to be released here.
    int32_t before = host->forms->LastIndex();
    host->forms->Append(form, 0);
    if (host->forms->LastIndex() == before) {
        form->controls.Destroy();
        TrackedFree(form);
        return nullptr;
    }
    return form;
}

// Frees the form with its controls, so pointers to either are dead afterwards. An unknown name is
// reported and changes nothing.
void CloseForm(FormHost* host, const char* name) {
    if (host->forms != nullptr && name != nullptr) {
        for (int32_t i = 0; i <= host->forms->LastIndex(); ++i) {
            Form* form = static_cast<Form*>(host->forms->Get(i));
            if (form == nullptr || std::strcmp(form->name, name) != 0) continue;
            FreeFormControls(form);
            // The entry leaves the list before the block is freed, so the list does not keep a
            // pointer to a dead form.
            host->forms->RemoveAt(i);
            TrackedFree(form);
            // Cleared whichever form was closed, current or not; the caller must set the next one,
            // or MenuStep draws nothing.
            host->currentForm = nullptr;
            return;
        }
    }
    char message[256];
    std::snprintf(message, sizeof message, "Error in CloseForm: form not found:%s", name != nullptr ? name : "");
    ReportError(message);
}

// Copes with a host whose set-up stopped early: fonts, list and sounds are each tested before
// release. Pointers are then nulled and slots set to -1, so nothing is released twice.
void ShutdownMenus(FormHost* host) {
    if (host == nullptr) return;
    Font** fonts[2] = {&host->whiteFont, &host->yellowFont};
    for (Font** font : fonts) {
        if (*font == nullptr) continue;
        FreeFont(*font);
        TrackedFree(*font);
        *font = nullptr;
    }
    if (host->forms != nullptr) {
        // The entries can stay while their forms are freed, because the list itself is destroyed
        // straight after the loop.
        for (int32_t i = 0; i <= host->forms->LastIndex(); ++i) {
            Form* form = static_cast<Form*>(host->forms->Get(i));
            FreeFormControls(form);
            TrackedFree(form);
        }
        host->forms->Destroy();
        TrackedFree(host->forms);
        host->forms = nullptr;
    }
    host->currentForm = nullptr;
    TrackedFree(host->parseText);
    host->parseText = nullptr;
    // The samples are released through the game's audio engine, so the game and its engine must
    // still exist when this runs.
    AudioEngine* audio = Audio(host);
    if (audio != nullptr && host->soundsLoaded) {
        if (host->moveSound >= 0) ReleaseSample(audio, host->moveSound);
        if (host->selectSound >= 0) ReleaseSample(audio, host->selectSound);
    }
    host->moveSound = host->selectSound = -1;
    host->soundsLoaded = false;
    host->mode = 0;
}
