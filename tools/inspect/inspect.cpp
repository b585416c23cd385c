// plimbo-inspect: opens the game's data files with the game's own loaders
// and draws or prints them. Each call points the program folder at the
// file's folder; any message the loaders report is printed and fails the
// call (exit status 1).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "engine3d/lighting.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "game/saved_game.h"
#include "game/settings_files.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/form_resource.h"
#include "platform/headless.h"
#include "png_out.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/player.h"

namespace {

// A bare file name lies in the current folder, so it gives "." here: "maps/map1.map" gives "maps",
// "map1.map" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
// The loaders are handed this part alone, because UseFolder has already pointed them at the rest
// of the path.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Points the data files at `folder`.
void UseFolder(const std::string& folder) {
    Headless_Reset(folder, 0);
    // The path passed on is that of a made-up file x inside the folder, not the folder itself.
    SetProgramFolder((folder + "/x").c_str());
    // What the shell's screen set-up fixes before a game exists.
    screenWidth = kScreenW;
    screenHeight = kScreenH;
}

// Loaders may report a problem and still return something usable, so the commands ask this as well
// as checking the result. It has to be asked after the loading.
bool Reported() { return !Headless_MessageBoxes().empty(); }

// Prints every collected message, then the command's own reason, which may be null when the
// messages say enough. The result is the exit status, so callers can return it directly.
int Fail(const char* what) {
    for (const std::string& m : Headless_MessageBoxes()) std::fprintf(stderr, "%s\n", m.c_str());
    if (what) std::fprintf(stderr, "plimbo-inspect: %s\n", what);
    return 1;
}

// ---- the 3D scene ------------------------------------------------------------
struct Viewer {
    // CreateScene is given the address of this member, so a Viewer should stay where it is while
    // its scene is open.
    MathLib math{};
    Scene3D* scene = nullptr;

    // Each step runs only if the one before it succeeded: the scene is built on the tables and the
    // textures go into the scene. The pack's name is fixed, so a model can be drawn only with
    // textures.dat lying in its own folder.
    bool Open() {
        if (!math.LoadTables(0)) return false;
        scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        return scene && CreateScene(scene, &math, kScreenW, kScreenH) && LoadTexturePack(scene, "textures.dat", 0);
    }
    void Light() {
        AddAmbientLight(scene, 5.0f);
        Vec3f dir;
        // The vector is passed at its full length of about 1.37, not scaled to 1.
        dir.Set(0.5, -1.0, -0.8);
        AddDirectionalLight(scene, 40.0f, 0.0f, false, dir);
    }
    // Looks at `target` from `distance` behind it (heading h) and `height` above.
    void Look(int32_t tx, int32_t ty, int32_t tz, int32_t h, int32_t distance, int32_t height) {
        math.RotationZXY(scene->cameraMatrix, 0, 0, h);
        // Sine and cosine count as scaled by 256, hence the shift by 8. At heading 0 the sine is
        // zero and the camera stands at tz - distance, looking along +z.
        scene->cameraPos[0] = tx + ((math.Sin(h) * distance) >> 8);
        scene->cameraPos[1] = ty + height;
        scene->cameraPos[2] = tz + ((math.Cos(h) * -distance) >> 8);
        double angle = std::atan2(static_cast<double>(height), static_cast<double>(distance));
        // Turns radians into the scene's angle units, 2048 to a full turn with 8 fraction bits. A
        // height of 55 at a distance of 110 is 0.4636 radians, or 0.0738 of a turn, which gives
        // 38688.
        scene->pitch = static_cast<int32_t>(angle / (2 * 3.14159265358979) * 2048.0 * 256.0);
    }
    // The scene goes before the tables it was created with. The pointer is not cleared, so close a
    // Viewer once and do not use it again.
    void Close() {
        if (scene) {
            DestroyScene(scene);
            TrackedFree(scene);
        }
        math.FreeTables();
    }
};

// The count is in pixels, not bytes.
void Fill(uint16_t* px, int count, uint16_t c) {
    for (int i = 0; i < count; ++i) px[i] = c;
}

// Eight turning views of a model, 4 × 2 tiles of 140 × 150 pixels.
bool ModelSheet(const std::string& file, Picture& out) {
    Viewer v;
    if (!v.Open()) return false;
    int index = LoadObject(v.scene, file.c_str(), true, 2);
    // A negative index means the model was not loaded. The scene is already open by now, so it
    // must be closed on this way out too.
    if (index < 0) {
        v.Close();
        return false;
    }
    v.Light();
    Object3D* o = v.scene->objects[index];
    out = Picture(4 * 140, 2 * 150, 0);
    for (int k = 0; k < 8; ++k) {
        // One step is an eighth of a turn: 8 * 65536 is 524288, the same full turn of 2048 * 256
        // that Look uses for the pitch. The model turns while camera and light stay put, so each
        // view shows another side under the same light.
        o->angleY = k * 65536;
        v.Look(0, 10, 0, 0, 110, 55);
        // All views share the one screen buffer, so it is painted over before each; otherwise the
        // previous view would remain around the model.
        Fill(ScreenBuffer, kScreenW * kScreenH, MathLib::Rgb565(5, 6, 9));
        RenderScene(v.scene, ScreenBuffer);
        // Cuts 140 × 150 pixels starting at (50, 85), a window centred on (120, 160), and puts it
        // in tile k, counted along the rows. View 5 lands at (140, 150), second in the lower row.
        out.Blit(ScreenBuffer, kScreenW, kScreenH, (k % 4) * 140, (k / 4) * 150, 50, 85, 140, 150);
    }
    v.Close();
    return true;
}

int CmdModel(const std::string& file, const std::string& outName) {
    // The folder must be set before anything is loaded, since ModelSheet gets the bare name and
    // finds both the model and its textures there.
    UseFolder(FolderOf(file));
    Picture p;
    bool ok = ModelSheet(BaseName(file), p);
    if (!ok || Reported()) return Fail("the model did not load");
    std::printf("%s: drawn in 8 views\n", file.c_str());
    return SavePicture(p, outName) ? 0 : Fail("cannot write the picture");
}

// ---- pictures --------------------------------------------------------------
bool LoadPicture(const std::string& name, Picture& out) {
    // The tables are not loaded, because gfx serves here for nothing but loading the sprite.
    MathLib math{};
    cGraphics2D gfx;
    gfx.InitGraphics2D(0, &math, kScreenW, kScreenH, ScreenBuffer);
    Sprite* s = gfx.LoadSprite(name.c_str(), true);
    // On failure the caller's picture is left as it was, so a reused Picture still holds its
    // former content.
    if (!s) return false;
    out = Picture(s->width, s->height, 0);
    out.Blit(s->Pixels(), s->width, s->height, 0, 0);
    // The sprite may go only after the Blit above has read its pixels.
    cGraphics2D::FreeSprite(s, true);
    return true;
}

int CmdImage(const std::string& file, const std::string& outName) {
    UseFolder(FolderOf(file));
    Picture p;
    if (!LoadPicture(BaseName(file), p) || Reported()) return Fail("the image did not load");
    std::printf("%s: %d x %d\n", file.c_str(), p.width, p.height);
    return SavePicture(p, outName) ? 0 : Fail("cannot write the picture");
}

// ---- fonts -----------------------------------------------------------------
bool FontSheet(const std::string& name, Picture& out) {
    Font* f = static_cast<Font*>(TrackedAllocZeroed(sizeof(Font)));
    InitFont(f, 0);
    if (!LoadFont(f, name.c_str())) {
        // The font's contents and the Font block itself are released separately, in this order,
        // after a failed load as well as at the end.
        FreeFont(f);
        TrackedFree(f);
        return false;
    }
    SetFontColours(f, MathLib::Rgb565(31, 31, 25), 0);
    Fill(ScreenBuffer, kScreenW * kScreenH, MathLib::Rgb565(8, 12, 24));
    int y = 4, lh = LineHeight(f) + 6;
    char line[64];
    int x = 4;
    for (int c = 32; c <= 126; ++c) {
        char s[2] = {static_cast<char>(c), 0};
        // The character is measured before it is drawn, so one that would cross the right margin
        // of 4 pixels starts the next line instead of being cut.
        if (x + TextWidth(f, s) > kScreenW - 4) {
            x = 4;
            y += lh;
        }
        // DrawText's result is used as the advance, which puts the next character right behind
        // this one.
        x += DrawText(f, x, y, s, ScreenBuffer, kScreenW, kScreenH, true);
    }
    y += lh + 6;
    const char* samples[] = {"Score:12340  high:99990", "GET READY!", "YOU WIN THIS STAGE!", "Quit'n'Save"};
    for (const char* s : samples) {
        std::snprintf(line, sizeof line, "%s", s);
        DrawText(f, 4, y, line, ScreenBuffer, kScreenW, kScreenH, true);
        y += lh;
    }
    // Only the used part of the screen is kept: y is already one line below the last sample.
    out = Picture(kScreenW, y + 4, 0);
    out.Blit(ScreenBuffer, kScreenW, kScreenH, 0, 0, 0, 0, kScreenW, y + 4);
    FreeFont(f);
    TrackedFree(f);
    return true;
}

int CmdFont(const std::string& file, const std::string& outName) {
    UseFolder(FolderOf(file));
    Picture p;
    if (!FontSheet(BaseName(file), p) || Reported()) return Fail("the font did not load");
    std::printf("%s: printable ASCII drawn\n", file.c_str());
    return SavePicture(p, outName) ? 0 : Fail("cannot write the picture");
}

// ---- the game itself: level views and forms ----------------------------------
Game* NewGame() {
    // The game lives in zeroed memory and no constructor runs; Init does the setting up. EndGame
    // is the counterpart and releases it with free, so the two belong together.
    Game* g = static_cast<Game*>(std::calloc(1, sizeof(Game)));
    g->Init(0, kScreenW, kScreenH, ScreenBuffer);
    return g;
}
void EndGame(Game* g) {
    g->Shutdown();
    std::free(g);
}

// The play view as the follow camera sees it: the player at its start, the
// camera turned to heading h (angle units).
void DrawPlayView(Game* g, int32_t h) {
    // The caller must have checked that there is a player with a valid model index; PlayViews does
    // so before its first view.
    Object3D* p = g->scene->objects[g->player->modelIndex];
    g->math->RotationZXY(g->scene->cameraMatrix, 0, 0, h);
    // The same placing as in Viewer::Look, with the camera 400 behind the player and 450 above.
    g->scene->cameraPos[0] = p->position[0] + ((g->math->Sin(h) * 400) >> 8);
    g->scene->cameraPos[1] = p->position[1] + 450;
    g->scene->cameraPos[2] = p->position[2] + ((g->math->Cos(h) * -400) >> 8);
    // About 27.5 degrees in the units of 524288 to a turn. That is flatter than the 48 degrees
    // that would aim straight at the player from here, so the view reaches further into the maze.
    g->scene->pitch = 40000;
    g->DrawBackdrop();
    // Drawn last so that it lies on top of the view.
    g->DrawHud();
}

bool PlayViews(const std::string& mapName, Picture& out, int views) {
    Game* g = NewGame();
    // The level's file name has to be in place before StartLevel, which is given nothing but the
    // game.
    std::snprintf(g->level.mapFileName, sizeof g->level.mapFileName, "%s", mapName.c_str());
    g->lives = 3;
    StartLevel(g);
    bool ok = g->scene && g->player && g->player->modelIndex >= 0;
    out = Picture(views * kScreenW, kScreenH, 0);
    for (int k = 0; ok && k < views; ++k) {
        // Spreads the views evenly over a full turn of 2048: four views have the headings 0, 512,
        // 1024 and 1536.
        DrawPlayView(g, k * 2048 / views);
        out.Blit(ScreenBuffer, kScreenW, kScreenH, k * kScreenW, 0);
    }
    // Runs after a failed start too. The level is unloaded first, while the game that holds it is
    // still up.
    g->UnloadLevel();
    EndGame(g);
    return ok;
}

int CmdMap(const std::string& file, const std::string& outName) {
    // The file is first read by hand for the printed summary; the game's own loader comes in only
    // at the end, when a picture is wanted.
    UseFolder(FolderOf(file));
    FILE* f = OpenDataFile(BaseName(file).c_str(), "rb");
    if (!f) return Fail("cannot open the map");
    // Summary straight from the file: objects, their sizes, the two names.
    auto le32 = [&](int32_t& v) {
        uint8_t b[4];
        if (std::fread(b, 1, 4, f) != 4) return false;
        // Puts the number together from its lowest byte up, whatever the machine's own byte order.
        // The top byte is made unsigned first because a value of 128 or more shifted by 24 does
        // not fit a signed int.
        v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return true;
    };
    int32_t count = 0;
    int64_t totalV = 0, totalP = 0;
    bool ok = le32(count);
    // The first short read or count out of range clears ok, which ends this loop and the polygon
    // loop inside it.
    for (int32_t r = 0; ok && r < count; ++r) {
        int32_t x, y, z, mark, nv, np, n;
        char name[58];
        ok = le32(x) && le32(y) && le32(z) && std::fread(name, 1, 58, f) == 58 && le32(mark) && le32(nv);
        // A vertex takes 12 bytes and is skipped. Seeking past the end of a file succeeds, so a
        // cut file shows only at the next read; after the last object that is the read of the two
        // names.
        ok = ok && nv >= 0 && nv <= 1300 && std::fseek(f, nv * 12L, SEEK_CUR) == 0 && le32(np) && np >= 0 && np <= 1300;
        // A polygon is its corner count, 12 bytes for each corner and 8 more: after the count, 44
        // bytes are skipped for a triangle and 56 for a quad.
        for (int32_t k = 0; ok && k < np; ++k) ok = le32(n) && n >= 3 && n <= 4 && std::fseek(f, n * 12L + 8, SEEK_CUR) == 0;
        totalV += nv;
        totalP += np;
    }
    char tex[256] = {}, bg[256] = {};
    ok = ok && std::fread(tex, 1, 256, f) == 256 && std::fread(bg, 1, 256, f) == 256;
    std::fclose(f);
    if (!ok) return Fail("the map file is cut short or malformed");
    // The names may fill all 256 bytes, so the last byte is forced to zero to give printf an end.
    tex[255] = bg[255] = 0;
    std::printf("%s: %d objects, %lld vertices, %lld polygons; texture pack \"%s\", background \"%s\"\n",
                file.c_str(), count, static_cast<long long>(totalV), static_cast<long long>(totalP), tex, bg);
    // The grid beside it.
    std::string grid = BaseName(file);
    // Swaps the last three letters: "map1.map" becomes "map1.dat".
    grid = grid.substr(0, grid.size() >= 3 ? grid.size() - 3 : 0) + "dat";
    FILE* gf = OpenDataFile(grid.c_str(), "rb");
    // A grid that is absent or cut short is no error here; its printout is just left out.
    if (gf) {
        std::vector<int32_t> cells(40 * 40 * 2);
        bool gok = true;
        // The comma expression points f at the grid file, because le32 reads through f by
        // reference and the map itself is closed by now. After the first failed read the remaining
        // cells are not tried.
        for (int32_t& c : cells) gok = gok && (f = gf, le32(c));
        int32_t speed = 0;
        gok = gok && le32(speed);
        std::fclose(gf);
        if (gok) {
            int balls = 0, big = 0;
            // Rows run from the highest z down, which puts the far end at the top of the printout.
            for (int z = 39; z >= 0; --z) {
                std::string row;
                for (int x = 0; x < 40; ++x) {
                    int32_t wall = cells[static_cast<size_t>((z * 40 + x) * 2)], content = cells[static_cast<size_t>((z * 40 + x) * 2 + 1)];
                    const char* sym = " .oPG";
                    // A first number of 0 prints as a wall, whatever the cell holds. Otherwise
                    // content 0 is a blank, 3 a small ball ".", 4 a big ball "o", 1 "P", 2 "G" and
                    // anything else "?". The ball counts below look at the content alone, walls
                    // included.
                    row += wall == 0 ? '#' : content >= 0 && content <= 4 ? (content == 0 ? ' ' : sym[content == 3 ? 1 : content == 4 ? 2 : content == 1 ? 3 : 4]) : '?';
                    balls += content == 3;
                    big += content == 4;
                }
                std::printf("  %s\n", row.c_str());
            }
            std::printf("%s: speed %d, %d small balls, %d big balls (far end at the top)\n", grid.c_str(), speed, balls, big);
        }
    }
    // Without an output name the summary is the whole job, and the level is never started.
    if (outName.empty()) return Reported() ? Fail(nullptr) : 0;
    Picture p;
    if (!PlayViews(BaseName(file), p, 4) || Reported()) return Fail("the level did not load");
    return SavePicture(p, outName) ? 0 : Fail("cannot write the picture");
}

// The form FORM of `file`, drawn as the menu draws it. The menu's own start
// opens the main form of the game's resource file; that one is put away and
// the form is read from `file` itself, whatever its name. Messages raised
// while the menu started about its own resource file lying elsewhere do not
// count: `reported` is the count of the messages that do.
bool FormPicture(const std::string& file, const std::string& form, Picture& out, size_t* reported) {
    Game* g = NewGame();
    FormHost* host = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
    InitMenus(host, 0, g, &g->gfx, g->math);
    size_t ignored = 0;
    // Counted before the form is loaded, so the same message raised later about `file` itself
    // still counts. The text must match the game's message letter for letter, misspelling
    // included.
    for (const std::string& m : Headless_MessageBoxes()) ignored += m == "Error opening resorce file." ? 1 : 0;
    // The fonts must have loaded for the form to be drawn as the menu draws it.
    bool ok = host->soundsLoaded;
    if (host->currentForm != nullptr) {
        // The name is copied because the original belongs to the form that is about to be closed.
        const std::string opened = host->currentForm->name;
        CloseForm(host, opened.c_str());
    }
    // LoadForm stands first so that it runs even when ok is already false and its messages are
    // still collected.
    ok = LoadForm(host, file.c_str(), form.c_str()) && ok;
    // One menu step draws it, on the black the menu clears to.
    ClearScreenBuffer();
    if (ok) MenuStep(host, 67);
    out = Picture(kScreenW, kScreenH, 0);
    out.Blit(ScreenBuffer, kScreenW, kScreenH, 0, 0);
    // The menus were set up with the game's graphics and math, so they are shut down before the
    // game. The messages are counted after both, which takes in those raised on the way down.
    ShutdownMenus(host);
    TrackedFree(host);
    EndGame(g);
    *reported = Headless_MessageBoxes().size() - ignored;
    return ok;
}

int CmdForm(const std::string& file, const std::string& form, const std::string& outName) {
    UseFolder(FolderOf(file));
    Picture p;
    size_t reported = 0;
    // Uses the filtered count in place of Reported(), which would also fail on the messages
    // FormPicture sets aside.
    if (!FormPicture(BaseName(file), form, p, &reported) || reported != 0) return Fail("the form did not load");
    return SavePicture(p, outName) ? 0 : Fail("cannot write the picture");
}

// ---- sounds, song, saves, settings -----------------------------------------
int CmdWav(const std::string& file) {
    UseFolder(FolderOf(file));
    MathLib math{};
    math.LoadTables(0);
    AudioEngine* a = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    CreateAudioEngine(a, nullptr, &math);
    Sample s = LoadSample(a, BaseName(file).c_str());
    // Kept in a variable rather than returned at once, so that the engine and the tables are
    // released on failure too.
    int rc = 0;
    if (s < 0 || Reported()) {
        rc = Fail("the sound did not load");
    } else {
        // The sample number is also the index of the voice that holds its data.
        const Voice& v = a->voices[s];
        int peak = 0;
        double sum = 0;
        for (int i = 0; i < v.sampleCount; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(v.data[i])));
            // Summed as double because the squares of a long sound would overflow an int.
            sum += static_cast<double>(v.data[i]) * v.data[i];
        }
        // The length assumes 16000 samples a second, so 8000 samples are 0.500 s. An empty sound
        // gets an rms of 0 instead of a division by zero.
        std::printf("%s: %d samples (%.3f s at 16000 Hz), peak %d, rms %.0f\n", file.c_str(), v.sampleCount,
                    v.sampleCount / 16000.0, peak, v.sampleCount ? std::sqrt(sum / v.sampleCount) : 0.0);
    }
    StopAudio(a);
    TrackedFree(a);
    math.FreeTables();
    return rc;
}

int CmdSong(const std::string& file) {
    UseFolder(FolderOf(file));
    MathLib math{};
    math.LoadTables(0);
    AudioEngine* a = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    CreateAudioEngine(a, nullptr, &math);
    int rc = 0;
    // LoadSong reports success with 0, unlike LoadSample, where a negative number is the failure.
    if (LoadSong(a, BaseName(file).c_str()) != 0 || Reported()) {
        rc = Fail("the song did not load");
    } else {
        const Song& s = a->song;
        // One slot more than the 16 instruments, so that their numbers index it directly. Events
        // with a number outside 1 to 16 are in the total but in no line of the list.
        int perInstrument[17] = {};
        // Starting from the first event's time, or 0 for an empty song, keeps the span right
        // without relying on the events being in time order.
        int64_t first = s.eventCount ? s.events[0].time : 0, last = first;
        for (int i = 0; i < s.eventCount; ++i) {
            last = std::max<int64_t>(last, s.events[i].time);
            first = std::min<int64_t>(first, s.events[i].time);
            int in = s.events[i].instrument;
            if (in >= 1 && in <= 16) ++perInstrument[in];
        }
        // 64-bit: a song may hold any tick values, the span of two of them
        // does not fit 32 bits.
        std::printf("%s: %d events from sample %lld to %lld (%.1f s); ticks per quarter %d, %d us per quarter\n",
                    file.c_str(), s.eventCount, static_cast<long long>(first), static_cast<long long>(last),
                    static_cast<double>(last - first) / 16000.0, s.ticksPerQuarter,
                    s.microsecondsPerQuarter);
        for (int in = 1; in <= 16; ++in)
            if (perInstrument[in]) std::printf("  instrument %d: %d events\n", in, perInstrument[in]);
    }
    StopAudio(a);
    TrackedFree(a);
    math.FreeTables();
    return rc;
}

int CmdSettings(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return Fail("cannot open the settings file");
    // Zeroed so that the keys beyond the end of a short file print as 0. DecodeSettings gets the
    // number of bytes really read, and anything past kSettingsFileSize is not read.
    uint8_t bytes[kSettingsFileSize] = {};
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // This game only holds the decoded settings. It is never initialised, so it needs no shutdown,
    // just the free at the end.
    Game* g = static_cast<Game*>(std::calloc(1, sizeof(Game)));
    // The key bindings are global rather than part of the game, so they are put back after
    // decoding.
    KeyBindings saved = gKeyBindings;
    DecodeSettings(g, bytes, n);
    std::printf("%s: %zu bytes; background %d, music %d, volume %u, name \"%.33s\"\n", file.c_str(), n,
                g->settings.showBackground, g->settings.playMusic, static_cast<unsigned>(g->settings.musicVolume),
                g->settings.playerName);
    const char* names[16] = {"CAMROTLEFT", "CAMROTRIGHT", "-", "LEFT", "RIGHT", "-", "TURNAROUND", "-",
                             "-", "MENULEFT", "MENURIGHT", "MENUUP", "MENUDOWN", "MENUSELECT", "-", "-"};
    for (int k = 0; k < 16; ++k) {
        // The key codes start at byte 40, four bytes each with the lowest first: LEFT, slot 3, is
        // in bytes 52 to 55.
        uint32_t code = bytes[40 + 4 * k] | bytes[41 + 4 * k] << 8 | bytes[42 + 4 * k] << 16 |
                        static_cast<uint32_t>(bytes[43 + 4 * k]) << 24;
        // A slot without a name is listed only when the file holds something in it.
        if (names[k][0] != '-' || code) std::printf("  %-12s %u\n", names[k], code);
    }
    gKeyBindings = saved;
    std::free(g);
    return 0;
}

// The saved game as the next start would resume it: the game's own start-up
// reads it (from the folder it lies in, with the level files beside it).
int CmdSave(const std::string& file) {
    UseFolder(FolderOf(file));
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return Fail("cannot open the saved game");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    std::printf("%s: %ld bytes (a saved game holds %zu)\n", file.c_str(), size, kSavedGameSize);
    // Works without a slash as well: npos + 1 wraps round to 0, which takes the whole string.
    std::string name = file.substr(file.find_last_of('/') + 1);
    if (name != "GVT_SavedGame.dat") return Fail("the game resumes only a file named GVT_SavedGame.dat");

    Game* g = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
    if (!g) return Fail("no memory");
    g->Init(0, kScreenW, kScreenH, ScreenBuffer);
    int status = 0;
    // Init returns normally even when nothing was resumed, so the playing state and a player are
    // what show that the save was taken.
    if (g->state != StatePlaying || !g->player) {
        status = Fail("the game would not resume it");
    } else {
        const Player* p = g->player;
        std::printf("  lives %d, small balls %d, big balls %d, power %d ms, extra-life base %d\n", g->lives,
                    p->smallBalls, p->bigBalls, p->powerTimer, g->extraLifeBase);
        std::printf("  player cell (%d, %d), world (%d, %d, %d), heading %d, direction %d\n", p->gridX, p->gridZ,
                    p->worldX, p->worldY, p->worldZ, p->heading, p->direction);
        for (int i = 0; i < 3; ++i) {
            // Any of the three places may be empty.
            if (const Ghost* gh = g->ghosts[i])
                std::printf("  ghost %d cell (%d, %d), world (%d, %d, %d)\n", i, gh->gridX, gh->gridZ, gh->worldX,
                            gh->worldY, gh->worldZ);
        }
        if (g->fruit)
            std::printf("  fruit cell (%d, %d), placed (%d, %d)\n", g->fruit->gridX, g->fruit->gridZ, g->fruit->placeX,
                        g->fruit->placeZ);
        std::printf("  camera yaw %d + %d\n", g->cameraYaw, g->cameraYawOffset);
        if (Reported()) status = Fail("the resumed level reported problems");
    }
    // Taken down without the shutdown's player-data write: looking changes nothing.
    if (g->state == StatePlaying) g->UnloadLevel();
    // Audio or math may be missing if the start-up stopped early. The audio engine is stopped
    // before the math tables are freed.
    if (g->audio) {
        StopAudio(g->audio);
        TrackedFree(g->audio);
    }
    if (g->math) {
        g->math->FreeTables();
        TrackedFree(g->math);
    }
    TrackedFree(g);
    return status;
}

// ---- the contact sheet -------------------------------------------------------
int CmdSheet(const std::string& dir, const std::string& outName) {
    UseFolder(dir);
    const int W = 4 * kScreenW;
    // The sheet is made taller than needed and cut to the rows used at the end, because the fonts'
    // heights are not known yet.
    Picture sheet(W, 1400, MathLib::Rgb565(3, 3, 6));
    int y = 0;
    Picture p;
    // A failed item leaves its place empty and the rest is still tried, so one run collects the
    // messages about all of them.
    bool ok = true;
    // The game as it plays, four directions of the follow camera.
    if (PlayViews("map1.map", p, 4)) sheet.Blit(p.pixels.data(), p.width, p.height, 0, y);
    else ok = false;
    y += kScreenH + 8;
    // The panorama, then the HUD sprites and the on-screen turn keys.
    if (LoadPicture(std::string("panorama.jpg"), p)) sheet.Blit(p.pixels.data(), p.width, p.height, 0, y);
    else ok = false;
    // The sprites share the panorama's row, starting to its right at 648 with gaps of 8 pixels.
    int x = 648;
    for (const char* name :
         {"plimboLife.spr", "FrecciaExit.spr", "virkeyleft.spr", "virkeyright.spr", "virkeydown.spr"}) {
        if (LoadPicture(name, p)) {
            sheet.Blit(p.pixels.data(), p.width, p.height, x, y);
            x += p.width + 8;
        } else {
            ok = false;
        }
    }
    y += 136;
    // Models.
    const char* models[] = {"plimbo_f1.tdo", "plimbo_f2.tdo", "plimbo_melted.tdo", "ghost_red_f1.tdo", "ghost_ara_f2.tdo",
                            "ghost_azz_f1.tdo", "ghost_rosa_f2.tdo", "fruit.tdo", "bigball.tdo", "smallball.tdo"};
    x = 0;
    int rowY = y;
    for (const char* m : models) {
        // ModelSheet draws all eight views, but only the first tile is taken, the model unturned.
        if (ModelSheet(m, p)) sheet.Blit(p.pixels.data(), p.width, p.height, x, rowY, 0, 0, 140, 150);
        else ok = false;
        x += 144;
        // Moves on to a new row when another 140-pixel tile would pass the right edge.
        if (x + 140 > W) {
            x = 0;
            rowY += 154;
        }
    }
    y = rowY + 158;
    // Fonts.
    x = 0;
    int tallest = 0;
    for (const char* f : {"myfont.fnt", "clearfont.fnt"}) {
        if (FontSheet(f, p)) {
            sheet.Blit(p.pixels.data(), p.width, p.height, x, y);
            tallest = std::max(tallest, p.height);
        } else {
            ok = false;
        }
        x += kScreenW + 8;
    }
    y += tallest + 8;
    // The height is held to the sheet's own, so content running past its 1400 rows is cut off.
    Picture cut(W, std::min(y, sheet.height), 0);
    cut.Blit(sheet.pixels.data(), sheet.width, sheet.height, 0, 0);
    // Nothing is written unless every item loaded and no message was reported.
    if (!ok || Reported()) return Fail("some content did not load");
    return SavePicture(cut, outName) ? 0 : Fail("cannot write the picture");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: plimbo-inspect image FILE OUT.png|OUT.ppm\n"
                 "       plimbo-inspect model FILE.tdo OUT.png\n"
                 "       plimbo-inspect font FILE.fnt OUT.png\n"
                 "       plimbo-inspect form FILE.rsx FORM OUT.png\n"
                 "       plimbo-inspect wav FILE | song FILE.mmd | map FILE.map [OUT.png] | save FILE | settings FILE\n"
                 "       plimbo-inspect sheet DIR OUT.png\n");
    // Tells a wrong call, status 2, from a file that failed, status 1.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return Usage();
    const std::string& cmd = a[0];
    // The number of arguments must fit the command exactly; otherwise no line matches and the
    // usage text is printed.
    if (cmd == "image" && a.size() == 3) return CmdImage(a[1], a[2]);
    if (cmd == "model" && a.size() == 3) return CmdModel(a[1], a[2]);
    if (cmd == "font" && a.size() == 3) return CmdFont(a[1], a[2]);
    if (cmd == "form" && a.size() == 4) return CmdForm(a[1], a[2], a[3]);
    if (cmd == "wav" && a.size() == 2) return CmdWav(a[1]);
    if (cmd == "song" && a.size() == 2) return CmdSong(a[1]);
    // The picture is optional here, and an empty name tells CmdMap to print the summary only.
    if (cmd == "map" && (a.size() == 2 || a.size() == 3)) return CmdMap(a[1], a.size() == 3 ? a[2] : "");
    if (cmd == "save" && a.size() == 2) return CmdSave(a[1]);
    if (cmd == "settings" && a.size() == 2) return CmdSettings(a[1]);
    if (cmd == "sheet" && a.size() == 3) return CmdSheet(a[1], a[2]);
    return Usage();
}
