// Where the desktop window opens and how large: the whole-number scale of the
// 240 x 320 frame and the window's position, from what the command line asked,
// what was remembered and the displays there are. Pure, so the choices can be
// checked without a display.
#pragma once
#include <algorithm>
#include <vector>

struct DisplayRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The share of a display's usable area a first window may take, in percent:
// large enough to play, with room left for the rest of the desktop.
constexpr int kFirstWindowSharePercent = 85;

// The largest whole scale at which a frameW x frameH window fits within
// `percent` % of `area` (at least 1, at most maxScale).
inline int LargestFittingScale(int frameW, int frameH, const DisplayRect& area, int percent, int maxScale) {
    int scale = maxScale;
    while (scale > 1 && (static_cast<long long>(frameW) * scale * 100 > static_cast<long long>(area.w) * percent ||
                         static_cast<long long>(frameH) * scale * 100 > static_cast<long long>(area.h) * percent))
        --scale;
    return scale;
}

struct ScaleChoice {
    int scale = 1;
    bool askedTooLarge = false;  // the command line's scale did not fit and was reduced
};

// The window's scale: the command line's (`asked` 1..maxScale, 0 for none),
// else the remembered one, each made smaller if the window would not fit the
// usable area; with neither, the largest that fits kFirstWindowSharePercent
// of it. Without a usable area (`usable` null) nothing can be measured:
// the asked or remembered scale, or `fallback`.
inline ScaleChoice ChooseWindowScale(int frameW, int frameH, int asked, bool hasRemembered, int remembered,
                                     const DisplayRect* usable, int maxScale, int fallback) {
    ScaleChoice choice;
    int wanted = asked >= 1 && asked <= maxScale ? asked : hasRemembered ? remembered : 0;
    if (wanted < 1 || wanted > maxScale) wanted = 0;
    if (usable == nullptr || usable->w <= 0 || usable->h <= 0) {
        choice.scale = wanted != 0 ? wanted : fallback;
        return choice;
    }
    if (wanted == 0) {
        choice.scale = LargestFittingScale(frameW, frameH, *usable, kFirstWindowSharePercent, maxScale);
        return choice;
    }
    int fits = LargestFittingScale(frameW, frameH, *usable, 100, maxScale);
    choice.scale = std::min(wanted, fits);
    choice.askedTooLarge = asked == wanted && asked > fits;
    return choice;
}

struct WindowSpot {
    int x = 0, y = 0;
    bool moved = false;      // the remembered place was off every display
    bool onDisplay = false;  // false: no display to place it on was known
};

// The point of a window that has to be on a display for the player to grab
// it: a little inside its top left corner, where the title bar is.
inline void GrabPoint(int x, int y, int* px, int* py) {
    *px = x + 16;
    *py = y + 8;
}

// Where a w x h window remembered at (x, y) opens. It stays where it was
// when its grab point lies on one of the displays (`bounds`); otherwise it
// moves to the display nearest to that point, inside that display's usable
// area (`usable`, the same order) as far as the window fits, its top left
// corner first. With no displays known it is not on one (onDisplay false).
inline WindowSpot PlaceRememberedWindow(int x, int y, int w, int h, const std::vector<DisplayRect>& bounds,
                                        const std::vector<DisplayRect>& usable) {
    WindowSpot spot{x, y, false, false};
    int px = 0, py = 0;
    GrabPoint(x, y, &px, &py);
    size_t nearest = bounds.size();
    long long best = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        const DisplayRect& b = bounds[i];
        if (b.w <= 0 || b.h <= 0) continue;
        long long dx = px < b.x ? b.x - px : px >= b.x + b.w ? px - (b.x + b.w - 1) : 0;
        long long dy = py < b.y ? b.y - py : py >= b.y + b.h ? py - (b.y + b.h - 1) : 0;
        long long distance = dx * dx + dy * dy;
        if (distance == 0) {
            spot.onDisplay = true;
            return spot;
        }
        if (nearest == bounds.size() || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    if (nearest == bounds.size()) return spot;
    DisplayRect area = nearest < usable.size() && usable[nearest].w > 0 && usable[nearest].h > 0 ? usable[nearest]
                                                                                                   : bounds[nearest];
    spot.x = std::max(area.x, std::min(x, area.x + area.w - w));
    spot.y = std::max(area.y, std::min(y, area.y + area.h - h));
    spot.moved = true;
    spot.onDisplay = true;
    return spot;
}
