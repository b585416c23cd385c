// The on-screen turn keys a touch player steers with: left, right and turn
// around. Each is a rounded frame with a bold arrow, pale on a dark rim so it
// reads over the bright walls and the dark floor alike; everything else is
// black, the key colour, so the maze shows through the middle of a key.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bytes.h"
#include "content.h"
#include "raster.h"

namespace {

struct Point {
    double x, y;
};

double SegmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance to a closed polygon: negative inside.
double PolygonDistance(const std::vector<Point>& poly, Point p) {
    double d = 1e9;
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[j], b = poly[i];
        d = std::min(d, SegmentDistance(p, a, b));
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -d : d;
}

// Signed distance to a rounded rectangle centred at (cx, cy).
double RoundRectDistance(Point p, double cx, double cy, double halfW, double halfH, double radius) {
    const double qx = std::fabs(p.x - cx) - (halfW - radius);
    const double qy = std::fabs(p.y - cy) - (halfH - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// An arrow pointing along +x from the origin's left, `length` long, with a
// head `headLength` long and `headHalf` wide each side and a shaft
// `shaftHalf` wide each side.
std::vector<Point> Arrow(double length, double headLength, double headHalf, double shaftHalf) {
    const double tail = -length / 2, tip = length / 2, base = tip - headLength;
    return {{tip, 0},           {base, -headHalf}, {base, -shaftHalf}, {tail, -shaftHalf},
            {tail, shaftHalf}, {base, shaftHalf},  {base, headHalf}};
}

// Turns the arrow (drawn pointing right) to point this way, about (cx, cy).
enum class Way { Left, Right, Down };

std::vector<Point> Placed(const std::vector<Point>& arrow, Way way, double cx, double cy) {
    std::vector<Point> out;
    for (Point p : arrow) {
        if (way == Way::Left) p = {-p.x, p.y};
        if (way == Way::Down) p = {-p.y, p.x};
        out.push_back({cx + p.x, cy + p.y});
    }
    return out;
}

const Rgb8 kRim = {14, 14, 40};       // dark edge around everything drawn
const Rgb8 kFrame = {190, 205, 255};  // the key's outline
const Rgb8 kArrow = {255, 244, 170};  // pale yellow, the HUD text's hue

bool Key(const std::string& path, int w, int h, Way way, const std::vector<Point>& arrowShape) {
    Canvas c(w, h, {0, 0, 0});
    const double cx = w / 2.0, cy = h / 2.0;
    const std::vector<Point> arrow = Placed(arrowShape, way, cx, cy);
    auto frame = [&](double x, double y) { return RoundRectDistance({x, y}, cx, cy, cx - 2.0, cy - 2.0, 8.0); };
    auto arrowAt = [&](double x, double y) { return PolygonDistance(arrow, {x, y}); };
    c.Fill([&](double x, double y) { return std::fabs(frame(x, y)) <= 2.0; }, kRim);
    c.Fill([&](double x, double y) { return std::fabs(frame(x, y)) <= 0.8; }, kFrame);
    c.Fill([&](double x, double y) { return arrowAt(x, y) <= 1.8; }, kRim);
    c.Fill([&](double x, double y) { return arrowAt(x, y) <= 0; }, kArrow);
    return WriteSprite(path, w, h, Keyed(c, {0, 0, 0}, {1, 1, 1}));
}

}  // namespace

// Left and right are mirror images about the screen's middle at their places
// (25, 187) and (150, 187); turn around sits centred below them at (87, 228),
// its top just under their bottom, so no two keys share a pixel.
bool WriteTouchKeys(const std::string& dir) {
    const std::vector<Point> side = Arrow(38, 17, 13, 5);
    const std::vector<Point> down = Arrow(30, 14, 12, 5);
    return Key(dir + "virkeyleft.spr", 65, 40, Way::Left, side) &&
           Key(dir + "virkeyright.spr", 65, 40, Way::Right, side) &&
           Key(dir + "virkeydown.spr", 66, 40, Way::Down, down);
}
