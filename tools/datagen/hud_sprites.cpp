// The HUD's sprites: the life icon (pure red is its key colour) and the
// exit arrow (black is its key colour).
#include <cmath>

#include "bytes.h"
#include "content.h"
#include "plimbo_art.h"
#include "raster.h"

namespace {

// The life icon: Plimbo at his own size on the key colour.
bool LifeIcon(const std::string& dir) {
    const int w = 20, h = 20;
    Canvas c(w, h, {255, 0, 0});
    PaintPlimbo(c, 1.0);
    return WriteSprite(dir + "plimboLife.spr", w, h, Keyed(c, {31, 0, 0}, {30, 0, 0}, {255, 0, 0}, true));
}

// A door frame with an arrow leaving it, 24 × 12 so that it sits inside
// the exit tap area when drawn at (210, 300).
bool ExitArrow(const std::string& dir) {
    const int w = 24, h = 12;
    Canvas c(w, h, {0, 0, 0});
    auto door = [](double x, double y) {
        bool outer = x >= 1.5 && x <= 9.5 && y >= 0.5 && y <= 11.5;
        bool inner = x >= 3.5 && x <= 7.5 && y >= 2.5;
        return outer && !inner;
    };
    auto arrow = [](double x, double y) {
        bool shaft = x >= 5.5 && x <= 16 && std::fabs(y - 6) <= 1.6;
        bool head = x >= 15 && x <= 22.5 && std::fabs(y - 6) <= (22.5 - x) * 0.75;
        return shaft || head;
    };
    auto grow = [](const std::function<bool(double, double)>& f) {
        return [f](double x, double y) { return f(x, y) || f(x - 1, y) || f(x + 1, y) || f(x, y - 1) || f(x, y + 1); };
    };
    c.Fill(grow(door), {20, 20, 28});
    c.Fill(grow(arrow), {20, 20, 28});
    c.Fill(door, {150, 170, 255});
    c.Fill(arrow, {255, 210, 40});
    return WriteSprite(dir + "FrecciaExit.spr", w, h, Keyed(c, {0, 0, 0}, {1, 1, 1}));
}

}  // namespace

bool WriteHudSprites(const std::string& dir) { return LifeIcon(dir) && ExitArrow(dir); }
