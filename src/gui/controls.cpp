/*
 * Creates, draws, hit-tests and frees the controls of a form. A control is a plain zero-filled
 * record, passed around as a void pointer plus a kind byte that tells the shared functions which
 * type to cast to; a form's list keeps that byte as the tag beside the pointer. A control is
 * created, given its images or text, then handed to a form, which owns it from there until
 * FreeFormControls. Stylus presses and releases only change the state and checked fields, and the
 * next DrawControl picks its sprites from them.
 */
#include "gui/controls.h"

#include <cstring>

#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"

// Copies at most cap - 1 bytes and then terminates, so with cap 4 "Start" becomes "Sta". A null
// source gives an empty string. With cap 0 or less nothing is written, not even the terminator.
void CopyCut(char* dst, const char* src, int cap) {
    if (cap <= 0) return;
    int n = 0;
    if (src != nullptr) {
        while (n < cap - 1 && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    dst[n] = '\0';
}

template <typename T>
static T* NewControl() {
    // No constructor runs, so T has to be valid as all zero bytes. The rest of the code relies on
    // the zeros: a sprite pointer stays null until its image is loaded, and a zero width or height
    // makes the control impossible to hit.
    return static_cast<T*>(TrackedAllocZeroed(sizeof(T)));
}

static void SpriteSize(const Sprite* s, int* w, int* h) {
    *w = s->width;
    *h = s->height;
}

// ---- button -----------------------------------------------------------------

ButtonControl* CreateButton(int context, cGraphics2D* graphics, const char* name) {
    ButtonControl* b = NewControl<ButtonControl>();
    if (b == nullptr) return nullptr;
    // State 1 selects upSprite in DrawControl. Left at the zero fill, a new button would be drawn
    // with overSprite.
    b->state = 1;
    b->context = context;
    b->graphics = graphics;
    b->useKey = true;
    b->keyColour = 0;
    CopyCut(b->name, name, sizeof b->name);
    return b;
}

// On false, an image that did load stays in the control and is released by FreeControl, so the
// caller still has to free the control. The old pointers are overwritten without a release, so
// this is for a button that has no images yet.
bool LoadButtonImages(ButtonControl* b, const char* upFile, const char* overFile) {
    b->upSprite = b->graphics->LoadSprite(upFile, false);
    b->overSprite = b->graphics->LoadSprite(overFile, false);
    if (b->upSprite == nullptr || b->overSprite == nullptr) return false;
    // The over image sets the size, and so the area the stylus can hit, even while the up image is
    // the one drawn.
    SpriteSize(b->overSprite, &b->width, &b->height);
    return true;
}

// ---- picture ----------------------------------------------------------------

BitmapControl* CreatePicture(int context, cGraphics2D* graphics, const char* name) {
    BitmapControl* p = NewControl<BitmapControl>();
    if (p == nullptr) return nullptr;
    p->context = context;
    p->graphics = graphics;
    CopyCut(p->name, name, sizeof p->name);
    return p;
}

bool LoadPictureImage(BitmapControl* p, const char* file, bool useKey, int keyColour) {
    p->useKey = useKey;
    p->keyColour = keyColour;
    CopyCut(p->fileName, file, sizeof p->fileName);
    // Loads by the stored copy, so a file name too long for the field is looked up in its cut
    // form. The flag true has to agree with the true given to FreeSprite in FreeControl; the other
    // kinds use false in both places.
    p->sprite = p->graphics->LoadSprite(p->fileName, true);
    if (p->sprite == nullptr) return false;
    SpriteSize(p->sprite, &p->width, &p->height);
    return true;
}

// ---- label ------------------------------------------------------------------

LabelControl* CreateLabel(int context, cGraphics2D* graphics, Font* font, const char* name) {
    LabelControl* l = NewControl<LabelControl>();
    if (l == nullptr) return nullptr;
    l->context = context;
    l->graphics = graphics;
    l->font = font;
    CopyCut(l->name, name, sizeof l->name);
    return l;
}

// The label keeps its own copy, so the caller's text may go away afterwards. Null clears the
// label.
void SetLabelText(LabelControl* l, const char* text) { CopyCut(l->text, text, sizeof l->text); }

// ---- check box --------------------------------------------------------------

CheckBoxControl* CreateCheckBox(int context, cGraphics2D* graphics, const char* name) {
    CheckBoxControl* c = NewControl<CheckBoxControl>();
    if (c == nullptr) return nullptr;
    // State 1 means without focus: DrawControl adds the focus image only in state 2. The zero fill
    // already leaves the box unchecked.
    c->state = 1;
    c->context = context;
    c->graphics = graphics;
    CopyCut(c->name, name, sizeof c->name);
    return c;
}

bool LoadCheckBoxImages(CheckBoxControl* c, const char* offFile, const char* focusFile, const char* onFile,
                        int onOffsetX, int onOffsetY, bool useKey, int keyColour) {
    c->onOffsetX = onOffsetX;
    c->onOffsetY = onOffsetY;
    c->useKey = useKey;
    c->keyColour = keyColour;
    c->offSprite = c->graphics->LoadSprite(offFile, false);
    if (c->offSprite == nullptr) return false;
    c->focusSprite = c->graphics->LoadSprite(focusFile, false);
    if (c->focusSprite == nullptr) return false;
    c->onSprite = c->graphics->LoadSprite(onFile, false);
    if (c->onSprite == nullptr) return false;
    // Reached only when all three images are loaded. After an earlier failure width and height
    // keep their old values, zero for a new box, which then takes no stylus hits.
    SpriteSize(c->offSprite, &c->width, &c->height);
    return true;
}

// ---- progress bar -----------------------------------------------------------

ProgressBarControl* CreateProgressBar(int context, cGraphics2D* graphics, const char* name, int x, int y,
                                      int barWidth, int barHeight, int minValue, int maxValue,
                                      const char* frameFile, int frameOffsetX, int frameOffsetY,
                                      bool* frameLoaded) {
    // Cleared before anything can fail, so the flag is also valid when null is returned.
    if (frameLoaded != nullptr) *frameLoaded = false;
    ProgressBarControl* p = NewControl<ProgressBarControl>();
    if (p == nullptr) return nullptr;
    p->context = context;
    p->graphics = graphics;
    CopyCut(p->name, name, sizeof p->name);
    p->x = x;
    p->y = y;
    p->barWidth = barWidth;
    p->barHeight = barHeight;
    p->minValue = minValue;
    p->maxValue = maxValue;
    p->value = 0;
    p->fillColour = 1999;  // Rgb565(0, 31, 15)
    p->frameOffsetX = frameOffsetX;
    p->frameOffsetY = frameOffsetY;
    p->frameSprite = graphics->LoadSprite(frameFile, false);
    // A missing frame does not cost the caller the bar: it is returned and can still draw its
    // fill. Only *frameLoaded tells the two outcomes apart.
    if (p->frameSprite == nullptr) {
        ReportError("Error loading Progressbar sprite.");
        return p;
    }
    if (frameLoaded != nullptr) *frameLoaded = true;
    return p;
}

// A value outside minValue..maxValue is ignored, not clamped: on a 0..100 bar that shows 40,
// setting 120 leaves 40.
void SetProgressValue(ProgressBarControl* bar, int v) {
    if (v >= bar->minValue && v <= bar->maxValue) bar->value = v;
}

// ---- drawing ----------------------------------------------------------------

static void DrawProgressBar(ProgressBarControl* p) {
    cGraphics2D* g = p->graphics;
    // The frame always keys out black, whatever its resource line said.
    if (p->frameSprite != nullptr) g->DrawSprite(p->frameSprite, p->x - p->frameOffsetX, p->y - p->frameOffsetY, true, 0);
    // The second test also guards the division below against a zero range.
    if (p->value <= 0 || p->maxValue == p->minValue) return;
    // Subtracted in 64 bits, since the distance between two int limits may not fit in an int.
    float range = static_cast<float>(static_cast<int64_t>(p->maxValue) - p->minValue);
    // For example, barWidth 100 over 0..200 at value 50 gives 100 / 200 * 50 = 25. The fill starts
    // at x + 1 with width 25 - 1 = 24, so its last column is x + 24.
    float f = static_cast<float>(p->barWidth) / range * static_cast<float>(p->value);
    // Out past the frame a row is rejected whole either way; holding the
    // value within int range keeps the conversion defined.
    if (!(f > -1e6f)) f = -1e6f;
    if (f > 1e6f) f = 1e6f;
    int fill = static_cast<int>(f);
    // Rows outside 0..height-2 are refused by the line drawer; skipping them
    // here draws the same pixels without walking a huge bar row by row.
    int64_t first = static_cast<int64_t>(p->y) + 1;
    // Both ends are inclusive: y 10 with barHeight 8 fills rows 11 to 17, seven rows. The 64-bit
    // sums keep a y near the int limits from overflowing before the range is cut to the screen.
    int64_t last = static_cast<int64_t>(p->y) + p->barHeight - 1;
    if (first < 0) first = 0;
    if (last > g->height - 2) last = g->height - 2;
    // Empty when the bar lies wholly above or below the screen, or when barHeight is 1 or less.
    if (last < first) return;
    g->FillRect(p->x + 1, static_cast<int>(first), fill - 1, static_cast<int>(last - first + 1),
                static_cast<uint16_t>(p->fillColour));
}

// The kind must be the one the control was created as, because the casts are unchecked. Null
// controls and unknown kinds draw nothing.
void DrawControl(uint8_t kind, void* control) {
    if (control == nullptr) return;
    switch (kind) {
        case KindButton: {
            ButtonControl* b = static_cast<ButtonControl*>(control);
            if (b->upSprite != nullptr && b->overSprite != nullptr)
                b->graphics->DrawSprite(b->state == 1 ? b->upSprite : b->overSprite, b->x, b->y, b->useKey,
                                        b->keyColour);
            break;
        }
        case KindBitmap: {
            BitmapControl* p = static_cast<BitmapControl*>(control);
            if (p->sprite != nullptr) p->graphics->DrawSprite(p->sprite, p->x, p->y, p->useKey, p->keyColour);
            break;
        }
        case KindLabel: {
            LabelControl* l = static_cast<LabelControl*>(control);
            cGraphics2D* g = l->graphics;
            if (l->font != nullptr && g != nullptr)
                DrawText(l->font, l->x, l->y, l->text, g->pixels, g->width, g->height, true);
            break;
        }
        case KindCheckBox: {
            CheckBoxControl* c = static_cast<CheckBoxControl*>(control);
            if (c->offSprite == nullptr || c->focusSprite == nullptr) break;
            // The on image replaces the off image and is shifted by its own offset. A checked box
            // without an on image draws neither.
            if (c->checked == 0)
                c->graphics->DrawSprite(c->offSprite, c->x, c->y, c->useKey, c->keyColour);
            else if (c->checked == 1 && c->onSprite != nullptr)
                c->graphics->DrawSprite(c->onSprite, c->x + c->onOffsetX, c->y + c->onOffsetY, c->useKey,
                                        c->keyColour);
            // Drawn last so that it lies over the box image, and at the plain position without the
            // on offset.
            if (c->state == 2) c->graphics->DrawSprite(c->focusSprite, c->x, c->y, c->useKey, c->keyColour);
            break;
        }
        case KindProgressBar: DrawProgressBar(static_cast<ProgressBarControl*>(control)); break;
        default: break;
    }
}

// ---- stylus -----------------------------------------------------------------

static bool Hit(int x, int y, int w, int h, int px, int py) {
    // Both bounds exclusive: the top row and left column do not count.
    return x < px && px < static_cast<int64_t>(x) + w && y < py && py < static_cast<int64_t>(y) + h;
}

// Only buttons and check boxes react. True means the point hit the control; on a miss its state is
// left alone.
bool PressControl(uint8_t kind, void* control, int px, int py) {
    if (control == nullptr) return false;
    if (kind == KindButton) {
        ButtonControl* b = static_cast<ButtonControl*>(control);
        // With x 10 and width 5 the columns 11 to 14 count as a hit.
        if (!Hit(b->x, b->y, b->width, b->height, px, py)) return false;
        b->state = 2;
        return true;
    }
    if (kind == KindCheckBox) {
        CheckBoxControl* c = static_cast<CheckBoxControl*>(control);
        if (!Hit(c->x, c->y, c->width, c->height, px, py)) return false;
        c->state = 2;
        return true;
    }
    return false;
}

// A hit is enough here: no earlier press on the same control is checked for.
bool ReleaseControl(uint8_t kind, void* control, int px, int py) {
    if (control == nullptr) return false;
    if (kind == KindButton) {
        ButtonControl* b = static_cast<ButtonControl*>(control);
        if (!Hit(b->x, b->y, b->width, b->height, px, py)) return false;
        b->state = 1;
        return true;
    }
    if (kind == KindCheckBox) {
        CheckBoxControl* c = static_cast<CheckBoxControl*>(control);
        if (!Hit(c->x, c->y, c->width, c->height, px, py)) return false;
        // Unlike a button, which returns to 1, a released check box stays in state 2 and so keeps
        // its focus image.
        c->state = 2;
        c->checked = c->checked == 1 ? 0 : 1;
        return true;
    }
    return false;
}

// ---- form helpers -----------------------------------------------------------

bool AppendControl(Form* form, uint8_t kind, void* control) {
    // The list's last index is the only sign of success: if it has not moved after Append, the
    // control was not stored.
    int32_t before = form->controls.LastIndex();
    form->controls.Append(control, kind);
    if (form->controls.LastIndex() != before) return true;
    // The form takes ownership either way, so after false the caller must not use or free the
    // control.
    FreeControl(kind, control);
    return false;
}

// Releases the sprites first, because their pointers live in the record freed last. After a failed
// load some of them are null, so FreeSprite has to accept null.
void FreeControl(uint8_t kind, void* control) {
    if (control == nullptr) return;
    switch (kind) {
        case KindButton: {
            ButtonControl* b = static_cast<ButtonControl*>(control);
            cGraphics2D::FreeSprite(b->upSprite, false);
            cGraphics2D::FreeSprite(b->overSprite, false);
            break;
        }
        case KindBitmap: cGraphics2D::FreeSprite(static_cast<BitmapControl*>(control)->sprite, true); break;
        case KindCheckBox: {
            CheckBoxControl* c = static_cast<CheckBoxControl*>(control);
            cGraphics2D::FreeSprite(c->offSprite, false);
            cGraphics2D::FreeSprite(c->focusSprite, false);
            cGraphics2D::FreeSprite(c->onSprite, false);
            break;
        }
        case KindProgressBar:
            cGraphics2D::FreeSprite(static_cast<ProgressBarControl*>(control)->frameSprite, false);
            break;
        // Labels come through here: they hold no sprite, and their font is not released with them.
        default: break;
    }
    TrackedFree(control);
}

// The result points into the control itself and is valid only until FreeControl. Null for an
// unknown kind.
const char* ControlName(uint8_t kind, const void* control) {
    if (control == nullptr) return nullptr;
    switch (kind) {
        case KindButton: return static_cast<const ButtonControl*>(control)->name;
        case KindBitmap: return static_cast<const BitmapControl*>(control)->name;
        case KindLabel: return static_cast<const LabelControl*>(control)->name;
        case KindCheckBox: return static_cast<const CheckBoxControl*>(control)->name;
        case KindProgressBar: return static_cast<const ProgressBarControl*>(control)->name;
        default: return nullptr;
    }
}

// The first match in list order wins, compared with case. Names were cut to their field when the
// control was created, so a longer name does not find its control. *kind is written only on a
// match.
void* FindControl(Form* form, const char* name, uint8_t* kind) {
    if (form == nullptr || name == nullptr) return nullptr;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i) {
        void* c = form->controls.Get(i);
        uint8_t k = form->controls.GetTag(i);
        const char* n = ControlName(k, c);
        if (n != nullptr && std::strcmp(n, name) == 0) {
            if (kind != nullptr) *kind = k;
            return c;
        }
    }
    return nullptr;
}

// On false the four outputs are left untouched; on success all of them are written, so none may be
// null.
bool GetControlRect(const Form* form, int index, int* x, int* y, int* width, int* height) {
    if (form == nullptr || index < 0 || index > form->controls.LastIndex()) return false;
    const void* c = form->controls.Get(index);
    if (c == nullptr) return false;
    switch (form->controls.GetTag(index)) {
        case KindButton: {
            const ButtonControl* b = static_cast<const ButtonControl*>(c);
            *x = b->x, *y = b->y, *width = b->width, *height = b->height;
            return true;
        }
        case KindCheckBox: {
            const CheckBoxControl* k = static_cast<const CheckBoxControl*>(c);
            *x = k->x, *y = k->y, *width = k->width, *height = k->height;
            return true;
        }
        case KindBitmap: {
            const BitmapControl* p = static_cast<const BitmapControl*>(c);
            *x = p->x, *y = p->y, *width = p->width, *height = p->height;
            return true;
        }
        // Gives the bar's own size, not that of the frame image, which may start further left or
        // higher.
        case KindProgressBar: {
            const ProgressBarControl* p = static_cast<const ProgressBarControl*>(c);
            *x = p->x, *y = p->y, *width = p->barWidth, *height = p->barHeight;
            return true;
        }
        // A label stores no measured size, so only its position is meaningful.
        case KindLabel: {
            const LabelControl* l = static_cast<const LabelControl*>(c);
            *x = l->x, *y = l->y, *width = 0, *height = 0;
            return true;
        }
        default: return false;
    }
}

// The controls go before the list, which holds the only pointers used to reach them here. Pointers
// got earlier from FindControl are dead afterwards; the form itself is not freed.
void FreeFormControls(Form* form) {
    if (form == nullptr) return;
    for (int32_t i = 0; i <= form->controls.LastIndex(); ++i)
        FreeControl(form->controls.GetTag(i), form->controls.Get(i));
    form->controls.Destroy();
}
