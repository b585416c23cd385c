// The screens of the menu and what they hold: a Form is a name and an
// ordered list of controls (pictures, buttons, labels, check boxes and
// progress bars), each of which draws itself and answers the stylus.
#pragma once
#include <cstdint>

#include "app/ptr_list.h"

class cGraphics2D;
struct Font;
struct Sprite;

// The kind byte stored with each entry of a form's control list.
enum ControlKind : uint8_t {
    KindButton = 1,
    KindBitmap = 2,
    KindLabel = 3,
    KindCheckBox = 4,
    KindProgressBar = 6,
};

// Longest texts the records hold (without the terminator).
constexpr int kFormNameMax = 127;
constexpr int kControlNameMax = 63;
constexpr int kButtonNameMax = 319;
constexpr int kLabelTextMax = 255;
constexpr int kPictureFileMax = 63;

struct Form {
    char name[kFormNameMax + 1];
    PtrList controls;  // control records, tag = ControlKind, drawing order
    int focus;         // list index of the focused control, -1 for none
};

struct ButtonControl {
    Sprite* upSprite;    // tracked
    Sprite* overSprite;  // tracked
    int state;           // 1 normal, 2 focused
    int x, y;
    int width, height;   // of overSprite: the hit area
    char name[kButtonNameMax + 1];
    int context;
    cGraphics2D* graphics;
    bool useKey;
    int keyColour;
};

struct BitmapControl {
    Sprite* sprite;  // untracked (plain heap)
    int context;
    cGraphics2D* graphics;
    bool useKey;
    int keyColour;
    char name[kControlNameMax + 1];
    int y, x;
    int width, height;
    char fileName[kPictureFileMax + 1];
};

struct LabelControl {
    char text[kLabelTextMax + 1];
    int context;
    cGraphics2D* graphics;
    Font* font;  // one of the host's two fonts; not owned
    int y, x;
    char name[kControlNameMax + 1];
};

struct CheckBoxControl {
    Sprite* offSprite;    // tracked
    Sprite* focusSprite;  // tracked, drawn on top when focused
    Sprite* onSprite;     // tracked
    int onOffsetX, onOffsetY;
    int state;    // 1 normal, 2 focused
    int checked;  // 0 off, 1 on (other values draw neither image)
    int x, y;
    int width, height;  // of offSprite: the hit area
    char name[kControlNameMax + 1];
    int context;
    cGraphics2D* graphics;
    bool useKey;
    int keyColour;
};

struct ProgressBarControl {
    int context;
    cGraphics2D* graphics;
    char name[kControlNameMax + 1];
    int x, y;  // top-left of the bar area
    int barWidth, barHeight;
    int minValue, maxValue;
    int value;
    int fillColour;
    int frameOffsetX, frameOffsetY;  // the frame stands at (x - ox, y - oy)
    Sprite* frameSprite;             // tracked
};

// Copies src into a buffer of cap bytes, cut to cap - 1 characters.
void CopyCut(char* dst, const char* src, int cap);

// Every Create* yields a zero-filled tracked record with its defaults, or null.
ButtonControl* CreateButton(int context, cGraphics2D* graphics, const char* name);
bool LoadButtonImages(ButtonControl* button, const char* upFile, const char* overFile);

BitmapControl* CreatePicture(int context, cGraphics2D* graphics, const char* name);
bool LoadPictureImage(BitmapControl* picture, const char* file, bool useKey, int keyColour);

LabelControl* CreateLabel(int context, cGraphics2D* graphics, Font* font, const char* name);
void SetLabelText(LabelControl* label, const char* text);

CheckBoxControl* CreateCheckBox(int context, cGraphics2D* graphics, const char* name);
bool LoadCheckBoxImages(CheckBoxControl* box, const char* offFile, const char* focusFile, const char* onFile,
                        int onOffsetX, int onOffsetY, bool useKey, int keyColour);

// A bar whose frame image fails to load reports "Error loading Progressbar
// sprite." and is yielded all the same (frameSprite null, *frameLoaded false).
ProgressBarControl* CreateProgressBar(int context, cGraphics2D* graphics, const char* name, int x, int y,
                                      int barWidth, int barHeight, int minValue, int maxValue,
                                      const char* frameFile, int frameOffsetX, int frameOffsetY,
                                      bool* frameLoaded);
// Sets the value only when minValue <= v <= maxValue.
void SetProgressValue(ProgressBarControl* bar, int v);

void DrawControl(uint8_t kind, void* control);
// Stylus down / up at (px, py): true on a hit (strictly inside).
bool PressControl(uint8_t kind, void* control, int px, int py);
bool ReleaseControl(uint8_t kind, void* control, int px, int py);

// Appends a made control to the form's list; one the list cannot take is
// released (false).
bool AppendControl(Form* form, uint8_t kind, void* control);
// Releases one control record with its images.
void FreeControl(uint8_t kind, void* control);
// The name of a control record of the given kind, or null for an unknown kind.
const char* ControlName(uint8_t kind, const void* control);
// First control of the form with this name, or null; *kind (when given) gets its kind.
void* FindControl(Form* form, const char* name, uint8_t* kind = nullptr);
bool GetControlRect(const Form* form, int index, int* x, int* y, int* width, int* height);
// Releases every control and its images, then the list.
void FreeFormControls(Form* form);
