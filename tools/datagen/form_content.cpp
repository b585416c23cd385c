// The menu: the form resource file for the 240 × 320 screen and every
// picture its forms show (backdrops, buttons with their text drawn in, check
// boxes, the volume bar frame), drawn here with FreeType for the lettering.
#include "content.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Colour {
  double r, g, b;  // 0..1
};

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A picture being drawn, in floating point; `keyed` marks pixels left
// transparent (written as the key colour).
struct Canvas {
  int w, h;
  std::vector<Colour> px;
  std::vector<bool> keyed;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height, Colour{0, 0, 0}), keyed(size_t(width) * height, false) {}
  Colour& At(int x, int y) { return px[size_t(y) * w + x]; }
  void Blend(int x, int y, Colour c, double alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0.0) return;
    Colour& d = At(x, y);
    d = Mix(d, c, std::min(1.0, alpha));
    keyed[size_t(y) * w + x] = false;
  }
};

// Fixed-seed generator for star fields.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// Lettering through FreeType: one face, grey-scale glyphs blended in.
struct Lettering {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  bool ok = false;
  Lettering() {
    ok = FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, kFontPath, 0, &face) == 0;
  }
  ~Lettering() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  int Width(const std::string& text, int pixels) {
    if (!ok || FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return 0;
    long adv = 0;
    for (unsigned char ch : text)
      if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) adv += face->glyph->advance.x;
    return int(adv >> 6);
  }
  // Draws text with its baseline at y; `shade` gives the colour for a pixel
  // row (for gradients); an outline of `edge` pixels goes underneath.
  template <typename Shade>
  void Draw(Canvas& c, const std::string& text, int pixels, int x, int y, Shade shade, int edge, Colour edgeColour) {
    if (!ok || FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return;
    for (int pass = edge > 0 ? 0 : 1; pass < 2; ++pass) {
      long pen = long(x) << 6;
      for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        int left = int(pen >> 6) + g->bitmap_left, top = y - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
          for (unsigned col = 0; col < bm.width; ++col) {
            double a = bm.buffer[row * bm.pitch + col] / 255.0;
            if (a <= 0.0) continue;
            int px = left + int(col), py = top + int(row);
            if (pass == 0) {
              for (int dy = -edge; dy <= edge; ++dy)
                for (int dx = -edge; dx <= edge; ++dx)
                  if (dx * dx + dy * dy <= edge * edge + 1) c.Blend(px + dx, py + dy, edgeColour, a);
            } else {
              c.Blend(px, py, shade(py), a);
            }
          }
        pen += g->advance.x;
      }
    }
  }
};

// ---- sprite file ------------------------------------------------------------
// Big-endian width, height, then pixels with blue in the high bits, six bits
// of green (the lowest always 0 here) and red in the low bits.
constexpr uint16_t kKeyFile = 31 << 11 | 31;  // magenta: the key colour
constexpr int kKeyLoaded = 31 << 11 | 31;     // the same pixel as the game holds it

int Channel(double v) { return std::clamp(int(std::lround(v * 31.0)), 0, 31); }

uint16_t FilePixel(Colour c) {
  int r = Channel(c.r), g = Channel(c.g), b = Channel(c.b);
  uint16_t v = uint16_t(b << 11 | g << 6 | r);
  return v == kKeyFile ? uint16_t(v ^ 1) : v;  // never a key pixel by accident
}

bool WriteSprite(const std::string& path, const Canvas& c) {
  std::vector<uint8_t> out;
  out.reserve(4 + size_t(c.w) * c.h * 2);
  auto put16 = [&](uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v & 0xFF));
  };
  put16(uint16_t(c.w));
  put16(uint16_t(c.h));
  for (size_t i = 0; i < c.px.size(); ++i) put16(c.keyed[i] ? kKeyFile : FilePixel(c.px[i]));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// ---- shapes -------------------------------------------------------------------

// Coverage of a rounded rectangle at a pixel centre (soft one-pixel edge).
double RoundRectCover(double x, double y, double w, double h, double r) {
  double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  double d = std::hypot(x - cx, y - cy);
  return std::clamp(r - d + 0.5, 0.0, 1.0);
}

void Disc(Canvas& c, double cx, double cy, double r, Colour col, double alpha = 1.0) {
  for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
    for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      c.Blend(x, y, col, alpha * std::clamp(r - d + 0.5, 0.0, 1.0));
    }
}

// Stars over a night gradient, the shared ground of every menu screen.
void NightSky(Canvas& c, uint32_t seed) {
  const Colour top{0.02, 0.02, 0.12}, mid{0.10, 0.05, 0.28}, low{0.02, 0.14, 0.30};
  for (int y = 0; y < c.h; ++y) {
    double t = double(y) / (c.h - 1);
    Colour row = t < 0.55 ? Mix(top, mid, t / 0.55) : Mix(mid, low, (t - 0.55) / 0.45);
    for (int x = 0; x < c.w; ++x) c.At(x, y) = row;
  }
  Rng rng{seed};
  for (int i = 0; i < 170; ++i) {
    double x = rng.Unit() * c.w, y = rng.Unit() * c.h * 0.7, b = 0.3 + 0.7 * rng.Unit();
    c.Blend(int(x), int(y), Colour{b, b, std::min(1.0, b + 0.15)}, 1.0);
  }
  for (int i = 0; i < 9; ++i) {  // a few brighter twinkles with rays
    int x = int(rng.Unit() * c.w), y = int(rng.Unit() * c.h * 0.6);
    Colour s{1.0, 1.0, 0.85};
    c.Blend(x, y, s, 1.0);
    for (int k = 1; k <= 2; ++k) {
      double a = k == 1 ? 0.6 : 0.25;
      c.Blend(x + k, y, s, a), c.Blend(x - k, y, s, a), c.Blend(x, y + k, s, a), c.Blend(x, y - k, s, a);
    }
  }
}

// The maze floor running to the horizon: walls of a small maze drawn in
// perspective as glowing blue blocks, with balls along the corridors.
void MazeFloor(Canvas& c, int horizon) {
  static const char* const kMaze[] = {
      "#########", "#...#...#", "#.#.#.#.#", "#.#...#.#", "#.##.##.#", "#.......#", "###.#.###",
      "#...#...#", "#.#####.#", "#.......#", "#.##.##.#", "#...#...#", "#########",
  };
  const int rows = 13, cols = 9;
  const double cx = c.w / 2.0, focal = 150.0, eye = 1.2;  // camera height over the floor
  auto project = [&](double X, double Z, double Y, double& sx, double& sy) {
    sx = cx + X * focal / Z;
    sy = horizon + (eye - Y) * focal / Z;
  };
  // Floor glow under the maze.
  for (int y = horizon; y < c.h; ++y) {
    double t = double(y - horizon) / (c.h - horizon);
    for (int x = 0; x < c.w; ++x) c.Blend(x, y, Colour{0.0, 0.05, 0.2}, 0.5 * t);
  }
  // Far rows first, so nearer walls cover them.
  for (int r = 0; r < rows; ++r) {
    double z0 = 1.0 + (rows - r) * 1.0, z1 = z0 - 1.0 + 0.001;
    for (int col = 0; col < cols; ++col) {
      double x0 = (col - cols / 2.0) * 1.0, x1 = x0 + 1.0;
      if (kMaze[r][col] == '#') {
        // Top face of a wall block (height 0.5), filled scan line by scan line.
        double ax, ay, bx, by, dx, dy, ex, ey;
        project(x0, z0, 0.5, ax, ay), project(x1, z0, 0.5, bx, by);
        project(x0, z1, 0.5, dx, dy), project(x1, z1, 0.5, ex, ey);
        double shade = 0.35 + 0.65 * (1.0 - z0 / (rows + 1.0));
        for (int y = int(ay); y <= int(dy); ++y) {
          double t = dy > ay ? (y - ay) / (dy - ay) : 0.0;
          double l = ax + (dx - ax) * t, rr = bx + (ex - bx) * t;
          for (int x = int(l); x <= int(rr); ++x) {
            bool edge = x == int(l) || x == int(rr) || y == int(ay) || y == int(dy);
            Colour wall = edge ? Colour{0.4, 0.8, 1.0} : Colour{0.05, 0.15, 0.55};
            c.Blend(x, y, wall, shade);
          }
        }
        // Front face, darker.
        double fx0, fy0, fx1, fy1;
        project(x0, z1, 0.0, fx0, fy0), project(x1, z1, 0.0, fx1, fy1);
        for (int y = int(dy) + 1; y <= int(fy0); ++y)
          for (int x = int(dx); x <= int(ex); ++x) c.Blend(x, y, Colour{0.02, 0.08, 0.35}, shade);
      } else {
        double bx, by;
        project(x0 + 0.5, z0 - 0.5, 0.15, bx, by);
        double r0 = 0.09 * focal / (z0 - 0.5);
        Disc(c, bx, by, std::max(0.6, r0), Colour{1.0, 0.9, 0.6}, 0.9);
      }
    }
  }
}

// The hero: a round yellow face with a mouth, looking right.
void DrawPlimbo(Canvas& c, double cx, double cy, double r) {
  for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
    for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
      double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
      if (dx > 0 && std::fabs(dy) < dx * 0.55) continue;  // the open mouth
      double light = 0.75 + 0.25 * (-dx - dy) / (r * 1.5);
      c.Blend(x, y, Colour{1.0 * light, 0.85 * light, 0.1}, cover);
    }
  Disc(c, cx + r * 0.15, cy - r * 0.5, r * 0.14, Colour{0.05, 0.05, 0.1});
}

// A ghost: a dome with a wavy skirt and eyes.
void DrawGhost(Canvas& c, double cx, double cy, double r, Colour body) {
  for (int y = int(cy - r - 1); y <= int(cy + r * 1.1); ++y)
    for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double cover;
      if (dy < 0)
        cover = std::clamp(r - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
      else {
        double hem = r * (0.8 + 0.2 * std::cos(dx / r * 3.0 * 3.14159));
        cover = std::fabs(dx) <= r && dy <= hem ? 1.0 : 0.0;
      }
      c.Blend(x, y, body, cover);
    }
  for (int s : {-1, 1}) {
    Disc(c, cx + s * r * 0.38, cy - r * 0.15, r * 0.26, Colour{1, 1, 1});
    Disc(c, cx + s * r * 0.38 + r * 0.1, cy - r * 0.12, r * 0.12, Colour{0.1, 0.1, 0.5});
  }
}

Canvas Backdrop(Lettering& font, bool title) {
  Canvas c(240, 320);
  NightSky(c, title ? 0x5EEDu : 0xB0A7u);
  MazeFloor(c, title ? 176 : 200);
  if (title) {
    // "Plimbo" in warm gold with a dark edge, "3D" below it in cyan.
    const std::string word = "Plimbo";
    int w = font.Width(word, 54);
    font.Draw(c, word, 54, (240 - w) / 2, 88,
              [](int y) { return Mix(Colour{1.0, 0.95, 0.4}, Colour{1.0, 0.55, 0.05}, std::clamp((y - 44) / 46.0, 0.0, 1.0)); },
              3, Colour{0.15, 0.02, 0.1});
    int w3 = font.Width("3D", 40);
    font.Draw(c, "3D", 40, (240 - w3) / 2, 132,
              [](int y) { return Mix(Colour{0.7, 1.0, 1.0}, Colour{0.1, 0.6, 1.0}, std::clamp((y - 100) / 34.0, 0.0, 1.0)); },
              3, Colour{0.02, 0.05, 0.2});
    DrawPlimbo(c, 28, 300, 13);
    DrawGhost(c, 212, 298, 12, Colour{1.0, 0.2, 0.2});
    DrawGhost(c, 184, 300, 10, Colour{0.3, 0.85, 1.0});
  }
  return c;
}

// ---- buttons and check boxes ---------------------------------------------------

// A rounded button, text centred: the normal look is a deep blue glass, the
// focused look glows gold with dark lettering.
Canvas Button(Lettering& font, const std::string& text, int w, int h, bool focused, int textPixels) {
  Canvas c(w, h);
  const double radius = std::min(8.0, h / 2.5);
  const Colour topN{0.2, 0.35, 0.8}, botN{0.04, 0.08, 0.35}, rimN{0.55, 0.75, 1.0};
  const Colour topF{1.0, 0.95, 0.55}, botF{1.0, 0.6, 0.05}, rimF{1.0, 1.0, 0.9};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double cover = RoundRectCover(x + 0.5, y + 0.5, w, h, radius);
      if (cover <= 0.0) {
        c.keyed[size_t(y) * w + x] = true;
        continue;
      }
      double t = double(y) / (h - 1);
      Colour fill = focused ? Mix(topF, botF, t) : Mix(topN, botN, t);
      if (y < h / 2) fill = Mix(fill, Colour{1, 1, 1}, 0.12 * (1.0 - t * 2.0));  // glassy sheen
      double inner = RoundRectCover(x + 0.5 - 1.5, y + 0.5 - 1.5, w - 3.0, h - 3.0, radius - 1.5);
      Colour px = Mix(focused ? rimF : rimN, fill, inner);
      // Soft edges would blend with the key colour; keep edge pixels opaque
      // but darker so the shape still reads round.
      c.At(x, y) = Mix(Colour{0.02, 0.02, 0.1}, px, cover);
    }
  int tw = font.Width(text, textPixels);
  int base = h / 2 + textPixels * 36 / 100;
  if (focused)
    font.Draw(c, text, textPixels, (w - tw) / 2, base, [](int) { return Colour{0.12, 0.05, 0.2}; }, 0, Colour{});
  else
    font.Draw(c, text, textPixels, (w - tw) / 2, base, [](int) { return Colour{1, 1, 1}; }, 1, Colour{0.02, 0.02, 0.15});
  return c;
}

constexpr int kCheckSize = 24;

// The check box: a dark well (off), the well with a green tick (on), and a
// gold ring drawn over either when focused (its middle is the key colour).
Canvas CheckBox(int look) {
  Canvas c(kCheckSize, kCheckSize);
  const double s = kCheckSize;
  for (int y = 0; y < kCheckSize; ++y)
    for (int x = 0; x < kCheckSize; ++x) {
      double outer = RoundRectCover(x + 0.5, y + 0.5, s, s, 5.0);
      double inner = RoundRectCover(x + 0.5 - 3.0, y + 0.5 - 3.0, s - 6.0, s - 6.0, 3.0);
      if (look == 1) {  // focus ring
        double ring = outer * (1.0 - inner);
        if (ring <= 0.05) {
          c.keyed[size_t(y) * kCheckSize + x] = true;
          continue;
        }
        c.At(x, y) = Mix(Colour{0.3, 0.2, 0.0}, Colour{1.0, 0.85, 0.2}, ring);
        continue;
      }
      if (outer <= 0.0) {
        c.keyed[size_t(y) * kCheckSize + x] = true;
        continue;
      }
      Colour well = Mix(Colour{0.02, 0.03, 0.12}, Colour{0.08, 0.12, 0.3}, double(y) / s);
      c.At(x, y) = Mix(Colour{0.5, 0.65, 0.95}, well, inner);
    }
  if (look == 2) {  // the tick
    auto stroke = [&](double x0, double y0, double x1, double y1) {
      for (double t = 0; t <= 1.0; t += 0.02) Disc(c, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 1.8, Colour{0.3, 1.0, 0.4});
    };
    stroke(6.5, 12.5, 10.5, 17.0);
    stroke(10.5, 17.0, 18.0, 6.5);
  }
  return c;
}

// The volume bar's frame: a bright rim around a dark trough. The game draws
// it with black as the key and fills the bar itself.
constexpr int kBarX = 56, kBarY = 168, kBarW = 128, kBarH = 12, kFrameOff = 3;
Canvas VolumeFrame() {
  const int w = kBarW + 2 * kFrameOff + 2, h = kBarH + 2 * kFrameOff + 1;
  Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double outer = RoundRectCover(x + 0.5, y + 0.5, w, h, 4.0);
      bool inside = x >= kFrameOff && x < w - kFrameOff && y >= kFrameOff && y < h - kFrameOff;
      if (outer <= 0.0) {
        c.At(x, y) = Colour{0, 0, 0};  // black: the key this frame is drawn with
        continue;
      }
      c.At(x, y) = inside ? Colour{0.04, 0.05, 0.14} : Mix(Colour{0.7, 0.85, 1.0}, Colour{0.2, 0.3, 0.7}, double(y) / h);
    }
  // Quarter marks along the trough.
  for (int q = 1; q < 4; ++q)
    for (int y = kFrameOff; y < kFrameOff + 3; ++y) c.At(kFrameOff + 1 + q * kBarW / 4, y) = Colour{0.3, 0.4, 0.7};
  return c;
}

// ---- the resource file ------------------------------------------------------------

struct ButtonArt {
  std::string file, text;
  int w, h, textPixels;
};

std::string Num(int v) { return std::to_string(v); }

}  // namespace

bool WriteFormContent(const std::string& dir) {
  Lettering font;
  if (!font.ok) {
    std::fprintf(stderr, "cannot open %s\n", kFontPath);
    return false;
  }
  bool ok = true;
  auto save = [&](const std::string& name, const Canvas& c) { ok = WriteSprite(dir + name, c) && ok; };
  save("menu_title.spr", Backdrop(font, true));
  save("menu_back.spr", Backdrop(font, false));
  save("chk_off.spr", CheckBox(0));
  save("chk_focus.spr", CheckBox(1));
  save("chk_on.spr", CheckBox(2));
  save("vol_frame.spr", VolumeFrame());

  const int bigW = 140, bigH = 28, keyW = 148, keyH = 22;
  const ButtonArt buttons[] = {
      {"btn_start", "Start", bigW, bigH, 15},       {"btn_options", "Options", bigW, bigH, 15},
      {"btn_credits", "Credits", bigW, bigH, 15},   {"btn_exit", "Exit", bigW, bigH, 15},
      {"btn_back", "Back", bigW, bigH, 15},         {"btn_keysetup", "Key set-up", bigW, bigH, 15},
      {"btn_volplus", "+", 30, 30, 22},             {"btn_volminus", "-", 30, 30, 22},
      {"key_turnleft", "Turn left", keyW, keyH, 13}, {"key_turnright", "Turn right", keyW, keyH, 13},
      {"key_turnaround", "Turn around", keyW, keyH, 13}, {"key_camleft", "Camera left", keyW, keyH, 13},
      {"key_camright", "Camera right", keyW, keyH, 13}, {"key_menuup", "Menu up", keyW, keyH, 13},
      {"key_menudown", "Menu down", keyW, keyH, 13}, {"key_menuleft", "Menu left", keyW, keyH, 13},
      {"key_menuright", "Menu right", keyW, keyH, 13}, {"key_menuselect", "Menu select", keyW, keyH, 13},
  };
  for (const ButtonArt& b : buttons) {
    save(b.file + ".spr", Button(font, b.text, b.w, b.h, false, b.textPixels));
    save(b.file + "_f.spr", Button(font, b.text, b.w, b.h, true, b.textPixels));
  }

  const std::string key = Num(kKeyLoaded);
  auto button = [&](const std::string& name, const std::string& art, int x, int y) {
    return "BUTTON " + name + " " + art + ".spr " + art + "_f.spr " + Num(x) + " " + Num(y) + " 1 " + key + "\n";
  };
  auto label = [&](const std::string& name, const std::string& text, int font1, int x, int y) {
    return "LABEL " + name + " \"" + text + "\" " + Num(font1) + " " + Num(x) + " " + Num(y) + "\n";
  };
  // Centred labels, measured with the face the game's fonts are made from
  // (their edge pixels make them about 5% wider than the face at 16 pixels).
  auto centred = [&](const std::string& name, const std::string& text, int font1, int y) {
    return label(name, text, font1, std::max(4, (240 - font.Width(text, 16) * 105 / 100) / 2), y);
  };

  std::string rsx;
  rsx += "# Plimbo 3D menu forms for the 240 x 320 screen.\n";
  rsx += "# Font 1 is the white font, any other number the yellow one.\n\n";

  rsx += "FORM FORMMAIN\n";
  rsx += "BITMAP BMPTITLE menu_title.spr 0 0 0 0\n";
  rsx += button("BTNSTART_FORMMAIN", "btn_start", 50, 150);
  rsx += button("BTNOPTIONS_FORMMAIN", "btn_options", 50, 186);
  rsx += button("BTNCREDITS_FORMMAIN", "btn_credits", 50, 222);
  rsx += button("BTNEXITAPP", "btn_exit", 50, 258);
  rsx += "ENDFORM\n\n";

  rsx += "FORM FORMOPTIONS\n";
  rsx += "BITMAP BMPBACK menu_back.spr 0 0 0 0\n";
  rsx += centred("LBLOPTIONSTITLE", "Options", 2, 14);
  rsx += "CHECKBOX CHKOPTIONS_SHOWBACKGROUND chk_off.spr chk_focus.spr chk_on.spr 14 52 1 1 " + key + "\n";
  rsx += label("LBLSHOWBACKGROUND", "Show background", 1, 46, 57);
  rsx += "CHECKBOX CHKOPTIONS_PLAYMUSIC chk_off.spr chk_focus.spr chk_on.spr 14 92 1 1 " + key + "\n";
  rsx += label("LBLPLAYMUSIC", "Play music", 1, 46, 97);
  rsx += label("LBLVOLUME", "Music volume", 1, 18, 140);
  rsx += button("BTNVOLUMEMINUS_FORMOPTIONS", "btn_volminus", 18, 159);
  rsx += "PROGRESSBAR PROGRBAR_VOLUME vol_frame.spr " + Num(kBarX) + " " + Num(kBarY) + " " + Num(kBarW) + " " +
         Num(kBarH) + " 0 256 " + Num(kFrameOff) + " " + Num(kFrameOff) + " 0 256\n";
  rsx += button("BTNVOLUMEPLUS_FORMOPTIONS", "btn_volplus", 192, 159);
  rsx += button("BTNOPTIONS_KEYSETUP", "btn_keysetup", 50, 214);
  rsx += button("BTNBACK_FORMOPTIONS", "btn_back", 50, 262);
  rsx += "ENDFORM\n\n";

  rsx += "FORM FORMCREDITS\n";
  rsx += "BITMAP BMPBACK menu_back.spr 0 0 0 0\n";
  const struct {
    const char* text;
    int font;
  } credits[] = {
      {"Plimbo 3D", 2},        {"a 3D maze chase", 1},  {"", 0},
      {"Made with", 2},        {"SDL2 for the window", 1}, {"and the sound", 1},
      {"Font", 2},             {"DejaVu Sans Bold", 1}, {"Tools use", 2},
      {"FreeType, libpng", 1}, {"and libjpeg-turbo", 1}, {"", 0},
      {"Thanks for playing!", 2},
  };
  int y = 16, line = 0;
  for (const auto& cl : credits) {
    if (cl.text[0] != '\0') rsx += centred("LBLCREDITS" + Num(++line), cl.text, cl.font, y);
    y += cl.text[0] != '\0' ? 18 : 10;
  }
  rsx += button("BTNBACK_FORMCREDITS", "btn_back", 50, 272);
  rsx += "ENDFORM\n\n";

  rsx += "FORM FORMKEYSETUP\n";
  rsx += "BITMAP BMPBACK menu_back.spr 0 0 0 0\n";
  rsx += centred("LBLKEYSETUPTITLE", "Key set-up", 2, 6);
  const struct {
    const char *button, *art, *label;
  } keys[] = {
      {"BTNKEYSETUP_TURNLEFT", "key_turnleft", "LBLTURNLEFTCODE"},
      {"BTNKEYSETUP_TURNRIGHT", "key_turnright", "LBLTURNRIGHTCODE"},
      {"BTNKEYSETUP_TURNAROUND", "key_turnaround", "LBLTURNAROUNDCODE"},
      {"BTNKEYSETUP_CAMROTLEFT", "key_camleft", "LBLCAMROTLEFTCODE"},
      {"BTNKEYSETUP_CAMROTRIGHT", "key_camright", "LBLCAMROTRIGHTCODE"},
      {"BTNKEYSETUP_MENUUP", "key_menuup", "LBLMENUUPCODE"},
      {"BTNKEYSETUP_MENUDOWN", "key_menudown", "LBLMENUDOWNCODE"},
      {"BTNKEYSETUP_MENULEFT", "key_menuleft", "LBLMENULEFTCODE"},
      {"BTNKEYSETUP_MENURIGHT", "key_menuright", "LBLMENURIGHTCODE"},
      {"BTNKEYSETUP_MENUSELECT", "key_menuselect", "LBLMENUSELECTCODE"},
  };
  for (int i = 0; i < 10; ++i) {
    int row = 26 + i * 24 + (i >= 5 ? 6 : 0);  // a small gap between game and menu keys
    rsx += button(keys[i].button, keys[i].art, 10, row);
    rsx += label(keys[i].label, "Not set", 2, 168, row + 4);
  }
  rsx += button("BTNBACK_FORMKEYSETUP", "btn_back", 50, 284);
  rsx += "ENDFORM\n";

  FILE* f = std::fopen((dir + "gvt240x320.rsx").c_str(), "wb");
  if (!f) return false;
  ok = std::fwrite(rsx.data(), 1, rsx.size(), f) == rsx.size() && ok;
  return std::fclose(f) == 0 && ok;
}
