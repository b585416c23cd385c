// The menu runtime: the host owns the two menu fonts, the two menu sounds and
// every loaded form; each menu step it reads the stylus and the menu keys,
// moves the focus, sends button and check box events to the menu handler,
// draws the current form, and runs the two-step capture of a key.
#pragma once
#include <cstdint>

#include "app/ptr_list.h"

struct Game;
struct Font;
struct Form;
struct MathLib;
class cGraphics2D;

enum MenuEvent : int {
    EventButton = 1,
    EventCheckBox = 4,
    EventStart = 300,
    EventFormOpened = 301,
    EventKeyCaptured = 302,
    EventKeyCancelled = 303,  // Escape, a tap or a click on "Press a key": every binding stays
};

enum MenuMode : int {
    ModeMenu = 1,
    ModeWaitKey = 2,
    ModeWaitRelease = 3,
};

// Game time the key capture ignores the keys for after a key set-up button,
// so the key that chose the button is captured only if still held after it.
constexpr int32_t kKeyCapturePauseMs = 500;

// Valid when zero-filled: created with TrackedAllocZeroed, then InitMenus;
// ShutdownMenus releases what InitMenus made (the caller frees the block).
struct FormHost {
    Game* game;
    Font* whiteFont;   // "myfont.fnt"
    Font* yellowFont;  // "clearfont.fnt"
    Form* currentForm;
    int context;
    cGraphics2D* graphics;
    MathLib* math;
    PtrList* forms;  // every loaded Form, tag 0
    int mode;        // MenuMode; 0 until InitMenus completes
    bool startRequested;
    int moveSound;    // sample slot of "menumove.wav", -1 when missing
    int selectSound;  // sample slot of "menusel.wav", -1 when missing
    bool soundsLoaded;
    // Parser state, used by LoadForm only.
    char* parseText;
    int32_t parsePos;
    int32_t parseSize;
    char resourceFile[64];
    char bindingName[64];
    int32_t keyPauseMs;  // what is left of the capture pause
};

void InitMenus(FormHost* host, int context, Game* game, cGraphics2D* graphics, MathLib* math);
// One menu step of stepMs game milliseconds; false when a game is to start.
bool MenuStep(FormHost* host, int32_t stepMs);
// Releases fonts, forms and sounds; copes with a host InitMenus left half made.
void ShutdownMenus(FormHost* host);

void HandleMenuInput(FormHost* host);
Form* NewForm(FormHost* host, const char* name);
void CloseForm(FormHost* host, const char* name);
// The form of this name in the host's list, or null.
Form* FindForm(FormHost* host, const char* name);
void FocusFirst(FormHost* host);
void MoveFocusUp(FormHost* host);
void MoveFocusDown(FormHost* host);
void MoveFocusLeft(FormHost* host);
void MoveFocusRight(FormHost* host);
void RefreshFocusLook(FormHost* host);
