// Desktop backend on SDL2: one resizable window showing the 240 × 320 frame
// at a whole-number scale, SDL events turned into the window messages, SDL
// audio as the sound kit, a lock file for the single instance, the window
// remembered between runs and F12 screenshots through libpng.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/desktop_box.h"
#include "platform/key_queue.h"
#include "platform/pausable_clock.h"
#include "platform/platform.h"
#include "platform/screen_mapping.h"
#include "platform/window_placement.h"
#include "platform/window_settings.h"

namespace {

constexpr int kFrameW = 240;
constexpr int kFrameH = 320;
constexpr int kDefaultScale = 2;
constexpr char kIconFileName[] = "plimbo3d.bmp";

struct DesktopState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Without a renderer, the frame is copied into the window's own surface
    // (see OpenSurfaceDisplay); the colours of its pixel format by RGB565 value.
    bool onSurface = false;
    Uint32 surfaceFormat = 0;
    Uint32 surfaceColours[65536] = {};
    bool windowAlive = false;  // false once asked to close; the SDL window may live on until the display closes
    bool videoUp = false;
    bool fullScreen = false;
    int windowedScale = kDefaultScale;
    std::deque<PlatMsg> queue;
    KeyQueue keys;
    bool mouseDown = false;
    bool fingerDown = false;       // the one finger that is the stylus is down
    SDL_TouchID fingerTouch = 0;   // ... on this touch device,
    SDL_FingerID fingerId = 0;     // ... and this is it
    bool focused = true;
    bool minimised = false;
    bool away = false;
    PausableClock counter;  // held while a modal box is open
    std::string dataFolder, playerFolder;
    int optionScale = 0, optionFullScreen = -1, optionSmoothMotion = -1;
    void (*log)(const char* line) = nullptr;  // the program's log, for news about the window
    bool rememberedSmoothMotion = true;  // written back as it was read: the option is for this run
    bool smoothMotion = true;
    uint16_t shown[kFrameW * kFrameH] = {};  // what the window shows
    bool shownValid = false;
    bool needPresent = true;  // exposed or resized: show again even if unchanged
    std::string screenshotPaths[8];
    int screenshotCount = 0;
    // The 20 ms timer is a deadline the message loop keeps itself, not a
    // thread of SDL's (see WaitForEvent).
    bool timerOn = false;
    Uint64 timerPeriodMs = 20;
    Uint64 nextTickMs = 0;
    uint16_t frame[kFrameW * kFrameH] = {};
    bool displayOpen = false;
    SDL_AudioDeviceID audio = 0;
    PlatAudioFn audioFn = nullptr;
    void* audioUser = nullptr;
    int lockFd = -1;
    std::string raisePath;  // a second copy asks the first to come to the front
    int ticksSinceRaiseCheck = 0;
    SDL_GameController* pad = nullptr;
    bool boxOpen = false;
    int closeRequests = 0;  // close requests posted so far (button, Ctrl+Q, session end, signals)
    bool ending = false;    // the session or a signal ends the program, or a close came during a box: no more boxes
    bool signalSeen = false;
};

// Set by the handler of SIGTERM, SIGINT and SIGHUP, read by the loop.
volatile sig_atomic_t gEndSignal = 0;

void OnEndSignal(int) { gEndSignal = 1; }

// Made at the first call and never deleted, so no destructor runs at exit while SDL's threads
// could still reach the state.
DesktopState& D() {
    static DesktopState* state = new DesktopState();
    return *state;
}

void Post(uint32_t m, uintptr_t w, intptr_t l) { D().queue.push_back(PlatMsg{m, w, l}); }

// The window's close button, Ctrl+Q, the desktop session ending and the end
// signals all become the close the shell handles (it keeps a running game).
// One that comes while a box is open, or from the session or a signal,
// means the program must end without waiting for anybody: no more boxes.
void RequestClose(uint32_t m, uintptr_t w, bool ending) {
    DesktopState& d = D();
    d.closeRequests++;
    if (ending || d.boxOpen) d.ending = true;
    Post(m, w, 0);
}

// A signal is turned into a close once, from the loop (the handler itself
// only sets a flag).
void CheckEndSignal() {
    DesktopState& d = D();
    if (gEndSignal == 0 || d.signalSeen) return;
    d.signalSeen = true;
    RequestClose(WM_CLOSE, 0, true);
}

void InstallEndSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

// Scancodes name key positions, not the letters printed on them, so bindings keep their place on
// other keyboard layouts. The ranges rely on SDL numbering these keys in sequence: F5 gives 112 +
// 4 = 116 and keypad 7 gives 97 + 6 = 103. A key without a code here gives 0.
int VirtualKeyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // SDL numbers 0 after 9, on the keypad too, so both zeros need a case of their own.
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_RETURN: return 13;
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_SPACE: return 32;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 16;
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 17;
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 18;
        case SDL_SCANCODE_PAGEUP: return 33;
        case SDL_SCANCODE_PAGEDOWN: return 34;
        case SDL_SCANCODE_END: return 35;
        case SDL_SCANCODE_HOME: return 36;
        case SDL_SCANCODE_LEFT: return 37;
        case SDL_SCANCODE_UP: return 38;
        case SDL_SCANCODE_RIGHT: return 39;
        case SDL_SCANCODE_DOWN: return 40;
        case SDL_SCANCODE_INSERT: return 45;
        case SDL_SCANCODE_DELETE: return 46;
        case SDL_SCANCODE_KP_0: return 96;
        case SDL_SCANCODE_COMMA: return 188;
        case SDL_SCANCODE_MINUS: return 189;
        case SDL_SCANCODE_PERIOD: return 190;
        case SDL_SCANCODE_SLASH: return 191;
        case SDL_SCANCODE_SEMICOLON: return 186;
        case SDL_SCANCODE_EQUALS: return 187;
        default: return 0;
    }
}

// The pad uses the keyboard's codes, so it needs no handling of its own further on. A pad button
// and the key it stands for cannot be told apart after this.
int VirtualKeyFromPad(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 37;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return 38;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 39;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 40;
        case SDL_CONTROLLER_BUTTON_A: case SDL_CONTROLLER_BUTTON_START: return 13;
        case SDL_CONTROLLER_BUTTON_B: case SDL_CONTROLLER_BUTTON_BACK: return 27;
        default: return 0;
    }
}

void SetKey(int vk, bool down) { D().keys.Set(vk, down); }

// Whatever is held when the window loses the keyboard is let go, so no key
// or touch stays down while the player is elsewhere.
void ReleaseEverything() {
    DesktopState& d = D();
    d.keys.ReleaseAll();
    if (d.mouseDown) {
        d.mouseDown = false;
        Post(WM_LBUTTONUP, 0, 0);
    }
    if (d.fingerDown) {
        d.fingerDown = false;
        Post(WM_LBUTTONUP, PLAT_STYLUS_TOUCH, 0);
    }
}

// Focus loss and minimising come as separate events. They are folded into one state, and
// WM_ACTIVATE is posted only when that state flips, so minimising a window that has already lost
// focus posts nothing more. Releasing first puts the mouse-up ahead of the deactivation in the
// queue.
void UpdateAway() {
    DesktopState& d = D();
    bool away = !d.focused || d.minimised;
    if (away == d.away) return;
    d.away = away;
    if (away) ReleaseEverything();
    Post(WM_ACTIVATE, away ? WA_INACTIVE : WA_ACTIVE, 0);
}

int64_t RawCounter() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

// Reads at most one byte more than the limit, so a file that is too long comes back longer than
// kMaxWindowSettingsBytes and can be recognised as such. A missing file gives an empty string.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[kMaxWindowSettingsBytes + 1];
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    text.assign(buffer, n);
    return text;
}

// Written beside the player's files through a temporary file, so a kill at
// any moment leaves the old file or the new one.
void SaveWindowSettings() {
    DesktopState& d = D();
    if (d.window == nullptr || d.playerFolder.empty()) return;
    WindowSettings s;
    s.scale = d.windowedScale;
    s.fullScreen = d.fullScreen;
    s.smoothMotion = d.rememberedSmoothMotion;
    if (!d.fullScreen) {
        SDL_GetWindowPosition(d.window, &s.x, &s.y);
        s.hasPosition = true;
    }
    std::string path = d.playerFolder + kWindowSettingsName;
    std::string temp = path + ".tmp";
    std::string text = FormatWindowSettings(s);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

// The window's whole-number scale as it stands (a window, not full screen).
void NoteWindowedScale() {
    DesktopState& d = D();
    // In full screen the size is the display's and would overwrite the scale to go back to.
    if (d.window == nullptr || d.fullScreen) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(d.window, &w, &h);
    int scale = FitFrame(w, h, kFrameW, kFrameH).scale;
    if (scale >= 1 && scale <= kMaxWindowScale) d.windowedScale = scale;
}

// libpng reports an error by jumping back to the setjmp below, where both structs are freed. The
// file stays the caller's to close, whatever the result.
bool WritePng(FILE* f, const uint16_t* frame) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    static png_byte row[kFrameW * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kFrameW, kFrameH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kFrameH; ++y) {
        for (int x = 0; x < kFrameW; ++x) {
            uint16_t p = frame[y * kFrameW + x];
            // RGB565 to 8 bits a channel: the top bits are repeated at the bottom so that full
            // stays full. Red 31 gives 248 | 7 = 255 and red 16 gives 128 | 4 = 132; a shift alone
            // would end at 248.
            int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            row[x * 3 + 0] = static_cast<png_byte>((r << 3) | (r >> 2));
            row[x * 3 + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
            row[x * 3 + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// F12: the frame on screen as a PNG in "screenshots/" of the player's folder,
// named by date and time and never written over an earlier one. The shell
// is told where it went (CMD_SCREENSHOT).
void TakeScreenshot() {
    DesktopState& d = D();
    // With no frame shown yet or no folder to write to, the shell gets a zero lParam, which stands
    // for failure in the later cases too.
    if (!d.shownValid || d.playerFolder.empty()) {
        Post(WM_COMMAND, CMD_SCREENSHOT, 0);
        return;
    }
    std::string folder = d.playerFolder + kScreenshotFolderName;
    // The result is not looked at: the folder usually exists already, and real trouble shows when
    // the file is opened.
    mkdir(folder.c_str(), 0755);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "plimbo3d-%Y-%m-%d-%H%M%S", &local);
    std::string path;
    int fd = -1;
    // O_EXCL makes open fail on an existing name, so checking and creating are one step. A second
    // shot within the same second gets "-2", and so on up to "-100". An error other than EEXIST
    // ends the search, since another name would hardly help.
    for (int n = 1; n <= 100 && fd < 0; ++n) {
        path = folder + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".png";
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        Post(WM_COMMAND, CMD_SCREENSHOT, 0);
        return;
    }
    bool ok = WritePng(f, d.shown);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        Post(WM_COMMAND, CMD_SCREENSHOT, 0);
        return;
    }
    // The message carries a bare pointer, so the path has to outlive this function. The eight
    // slots are used in turn: a pointer stays good until eight more screenshots have been saved.
    std::string& kept = d.screenshotPaths[d.screenshotCount++ % 8];
    kept = path;
    Post(WM_COMMAND, CMD_SCREENSHOT, reinterpret_cast<intptr_t>(kept.c_str()));
}

// The SDL window goes once nothing draws into it any more: after the
// shell asked it to close and the renderer is gone.
void ReleaseWindowIfDone() {
    DesktopState& d = D();
    if (d.windowAlive || d.renderer != nullptr || d.onSurface || d.window == nullptr) return;
    SDL_DestroyWindow(d.window);
    d.window = nullptr;
}

void ToggleFullScreen() {
    DesktopState& d = D();
    if (d.window == nullptr || !d.windowAlive) return;
    // Has to come before the flag flips. On the way to full screen it catches the window's last
    // scale; on the way back it does nothing, because fullScreen is still set.
    NoteWindowedScale();
    d.fullScreen = !d.fullScreen;
    SDL_SetWindowFullscreen(d.window, d.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    d.needPresent = true;
}

// The pixels the frame is drawn into: the renderer's output, or the window's.
void OutputSize(int* w, int* h) {
    DesktopState& d = D();
    if (d.renderer != nullptr) {
        SDL_GetRendererOutputSize(d.renderer, w, h);
    } else if (d.onSurface && d.window != nullptr) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
        SDL_GetWindowSizeInPixels(d.window, w, h);
#else
        SDL_GetWindowSize(d.window, w, h);
#endif
    }
}

FrameViewport CurrentViewport() {
    int w = kFrameW * kDefaultScale, h = kFrameH * kDefaultScale;
    OutputSize(&w, &h);
    return FitFrame(w, h, kFrameW, kFrameH);
}

// Mouse coordinates come in window points; the renderer may have more pixels.
void MouseToFrame(int mx, int my, int* x, int* y, bool* inside) {
    DesktopState& d = D();
    *inside = false;
    if (d.window == nullptr || (d.renderer == nullptr && !d.onSurface)) return;
    int ww = 1, wh = 1, rw = 1, rh = 1;
    SDL_GetWindowSize(d.window, &ww, &wh);
    OutputSize(&rw, &rh);
    int px = ww > 0 ? mx * rw / ww : mx;
    int py = wh > 0 ? my * rh / wh : my;
    *inside = WindowToFrame(CurrentViewport(), px, py, x, y);
}

// Finger positions come as fractions of the window.
void FingerToFrame(float fx, float fy, int* x, int* y, bool* inside) {
    int ww = 1, wh = 1;
    if (D().window != nullptr) SDL_GetWindowSize(D().window, &ww, &wh);
    MouseToFrame(static_cast<int>(fx * static_cast<float>(ww)), static_cast<int>(fy * static_cast<float>(wh)), x, y,
                 inside);
}

// The kept frame scaled into the window's surface, the letterbox black.
void RedrawOnSurface() {
    DesktopState& d = D();
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);  // a resize gives a new one
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    if (d.surfaceFormat != surface->format->format) {
        d.surfaceFormat = surface->format->format;
        for (uint32_t p = 0; p < 65536; ++p) {
            const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            d.surfaceColours[p] = SDL_MapRGB(surface->format, static_cast<Uint8>(r << 3 | r >> 2),
                                             static_cast<Uint8>(g << 2 | g >> 4), static_cast<Uint8>(b << 3 | b >> 2));
        }
    }
    const FrameViewport v = FitFrame(surface->w, surface->h, kFrameW, kFrameH);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (int y = 0; y < surface->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(pixels + static_cast<size_t>(y) * surface->pitch);
        const int fy = y - v.y;
        if (fy < 0 || fy >= v.height) {
            for (int x = 0; x < surface->w; ++x) row[x] = black;
            continue;
        }
        if (fy % v.scale != 0) {  // the source row's copy just above
            std::memcpy(row, pixels + static_cast<size_t>(y - 1) * surface->pitch, static_cast<size_t>(surface->w) * 4);
            continue;
        }
        int x = 0;
        for (; x < v.x && x < surface->w; ++x) row[x] = black;
        const uint16_t* src = d.shown + (fy / v.scale) * kFrameW;
        for (int i = 0; i < kFrameW && x < surface->w; ++i) {
            const Uint32 c = d.surfaceColours[src[i]];
            for (int k = 0; k < v.scale && x < surface->w; ++k) row[x++] = c;
        }
        for (; x < surface->w; ++x) row[x] = black;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(d.window);
}

// Shows the kept frame: after a change, or when the window was exposed or
// resized. Nothing is drawn once the window was asked to close.
void Redraw() {
    DesktopState& d = D();
    if (!d.windowAlive || !d.shownValid) return;
    if (d.onSurface) {
        d.needPresent = false;
        RedrawOnSurface();
        return;
    }
    if (d.renderer == nullptr || d.texture == nullptr) return;
    d.needPresent = false;
    SDL_UpdateTexture(d.texture, nullptr, d.shown, kFrameW * 2);
    FrameViewport v = CurrentViewport();
    int outW = 0, outH = 0;
    OutputSize(&outW, &outH);
    // Only the letterbox needs the black: a frame that fills the window is
    // not cleared first (smooth motion shows a new frame every tick).
    if (v.x != 0 || v.y != 0 || v.width != outW || v.height != outH) {
        SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
        SDL_RenderClear(d.renderer);
    }
    SDL_Rect dst{v.x, v.y, v.width, v.height};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &dst);
    SDL_RenderPresent(d.renderer);
}

// True when the timer's deadline has passed; the next one is then set.
// Like the device's timer, ticks coalesce: periods missed are not made up.
bool TimerDue() {
    DesktopState& d = D();
    if (!d.timerOn) return false;
    const Uint64 now = SDL_GetTicks64();
    if (now < d.nextTickMs) return false;
    d.nextTickMs += d.timerPeriodMs * ((now - d.nextTickMs) / d.timerPeriodMs + 1);
    return true;
}

// How long the loop may wait for an event before the timer is due.
int MsUntilTimer(int most) {
    DesktopState& d = D();
    if (!d.timerOn) return most;
    const Uint64 now = SDL_GetTicks64();
    if (now >= d.nextTickMs) return 0;
    const Uint64 left = d.nextTickMs - now;
    return left < static_cast<Uint64>(most) ? static_cast<int>(left) : most;
}

// Up to `ms` for the next event. SDL's own wait is not used: while it waits,
// every event SDL adds wakes it by a message sent to the window through a
// second display connection, and one of those that meets a window just
// gone (or re-created for a renderer) is an X error, which Xlib's default
// handler turns into the end of the program, exit status 1. Polling at
// short sleeps sends none; 5 ms keeps a key's latency below a fifth of a
// timer tick.
bool WaitForEvent(SDL_Event* e, int ms) {
    if (SDL_PollEvent(e)) return true;
    if (ms <= 0) return false;
    SDL_Delay(static_cast<Uint32>(ms < 5 ? ms : 5));
    return SDL_PollEvent(e);
}

void PostDueTimer() {
    DesktopState& d = D();
    if (!TimerDue()) return;
    Post(WM_TIMER, 100, 0);
    if (++d.ticksSinceRaiseCheck >= 25 && !d.raisePath.empty()) {  // twice a second
        d.ticksSinceRaiseCheck = 0;
        if (unlink(d.raisePath.c_str()) == 0 && d.window != nullptr) {
            SDL_RestoreWindow(d.window);
            SDL_RaiseWindow(d.window);
        }
    }
}

void HandleEvent(const SDL_Event& e) {
    DesktopState& d = D();
    switch (e.type) {
        case SDL_QUIT: RequestClose(WM_CLOSE, 0, true); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: RequestClose(WM_CLOSE, 0, false); break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) NoteWindowedScale();
                    d.needPresent = true;
                    Redraw();
                    Post(WM_PAINT, 0, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: d.focused = true; UpdateAway(); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: d.focused = false; UpdateAway(); break;
                case SDL_WINDOWEVENT_MINIMIZED: d.minimised = true; UpdateAway(); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN: d.minimised = false; UpdateAway(); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
            SDL_Scancode sc = e.key.keysym.scancode;
            if (sc == SDL_SCANCODE_F11 || ((mod & KMOD_ALT) && sc == SDL_SCANCODE_RETURN)) {
                if (!e.key.repeat) ToggleFullScreen();
                break;
            }
            if ((mod & KMOD_CTRL) && sc == SDL_SCANCODE_A && !e.key.repeat) {
                Post(WM_COMMAND, CMD_ABOUT, 0);
                break;
            }
            if ((mod & KMOD_CTRL) && sc == SDL_SCANCODE_Q && !e.key.repeat) {
                RequestClose(WM_COMMAND, CMD_CLOSE, false);
                break;
            }
            if (sc == SDL_SCANCODE_F12) {
                if (!e.key.repeat) TakeScreenshot();
                break;
            }
            if (!e.key.repeat) SetKey(VirtualKeyFromScancode(sc), true);
            break;
        }
        case SDL_KEYUP:
            if (e.key.keysym.scancode != SDL_SCANCODE_F12) SetKey(VirtualKeyFromScancode(e.key.keysym.scancode), false);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (d.pad == nullptr) d.pad = SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN: SetKey(VirtualKeyFromPad(e.cbutton.button), true); break;
        case SDL_CONTROLLERBUTTONUP: SetKey(VirtualKeyFromPad(e.cbutton.button), false); break;
        case SDL_MOUSEBUTTONDOWN:
            // A finger arrives as a finger below, not as SDL's mouse copy of it.
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && !d.fingerDown) {
                int x = 0, y = 0;
                bool inside = false;
                MouseToFrame(e.button.x, e.button.y, &x, &y, &inside);
                if (inside && !d.mouseDown) {
                    d.mouseDown = true;
                    Post(WM_LBUTTONDOWN, 1, Plat_MakeStylusParam(x, y));
                }
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && d.mouseDown) {
                d.mouseDown = false;
                Post(WM_LBUTTONUP, 0, 0);
            }
            break;
        // The first finger down is the stylus until it lifts; others are
        // ignored, as is SDL's touch copy of the mouse.
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID && !d.fingerDown && !d.mouseDown) {
                int x = 0, y = 0;
                bool inside = false;
                FingerToFrame(e.tfinger.x, e.tfinger.y, &x, &y, &inside);
                if (inside) {
                    d.fingerDown = true;
                    d.fingerTouch = e.tfinger.touchId;
                    d.fingerId = e.tfinger.fingerId;
                    Post(WM_LBUTTONDOWN, 1 | PLAT_STYLUS_TOUCH, Plat_MakeStylusParam(x, y));
                }
            }
            break;
        case SDL_FINGERUP:
            if (d.fingerDown && e.tfinger.touchId == d.fingerTouch && e.tfinger.fingerId == d.fingerId) {
                d.fingerDown = false;
                Post(WM_LBUTTONUP, PLAT_STYLUS_TOUCH, 0);
            }
            break;
        default: break;
    }
}

}  // namespace

// readlink neither adds the final zero nor tells that it cut the path, so a result that fills the
// whole allowance is refused as possibly cut. With a 1024-byte buffer, paths of up to 1022
// characters pass.
bool Plat_GetModulePath(char* out, size_t outSize) {
    if (out == nullptr || outSize < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, outSize - 1);
    if (n <= 0 || static_cast<size_t>(n) >= outSize - 1) return false;
    out[n] = '\0';
    return true;
}

// The flock is the guard, not the file's existence: the system drops the lock when the process
// ends, however it ends, so a leftover file does not stop the next start. A copy that finds the
// lock taken leaves a raise file and gives up; the first copy picks that file up in HandleEvent.
bool Plat_AcquireSingleInstance(const char* folder) {
    std::string base = folder != nullptr ? folder : "";
    std::string path = base + "plimbo3d.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;  // a read-only folder: run without the guard
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        int ask = open((base + "plimbo3d.raise").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (ask >= 0) close(ask);
        std::fprintf(stderr, "Plimbo 3D is already running from this folder.\n");
        return false;
    }
    D().lockFd = fd;
    D().raisePath = base + "plimbo3d.raise";
    // A request left over from an earlier run would raise the new window for no reason.
    unlink(D().raisePath.c_str());
    return true;
}

void Plat_ReleaseSingleInstance() {
    if (D().lockFd >= 0) {
        flock(D().lockFd, LOCK_UN);
        close(D().lockFd);
        D().lockFd = -1;
    }
}

void Plat_SetWindowOptions(const PlatWindowOptions* options) {
    DesktopState& d = D();
    if (options == nullptr) return;
    d.dataFolder = options->dataFolder != nullptr ? options->dataFolder : "";
    d.playerFolder = options->playerFolder != nullptr ? options->playerFolder : "";
    d.optionScale = options->scale;
    d.log = options->log;
    d.optionFullScreen = options->fullScreen;
    d.optionSmoothMotion = options->smoothMotion;
}

// Smooth frames change at every tick, and each is shown (Plat_EndDraw).
bool Plat_SmoothMotion() { return D().smoothMotion; }

bool Plat_CreateWindow(const char* title) {
    DesktopState& d = D();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The end signals are the program's own (see InstallEndSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL_QUIT then means the session ends, not the last window's close
    // button, which comes as its own window event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    // Without a display server SDL falls back to drawing nowhere; a game that
    // nobody can see is no game, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || std::strcmp(asked, driver) != 0)) {
        std::fprintf(stderr, "SDL: no display server to show the window on\n");
        SDL_Quit();
        return false;
    }
    d.videoUp = true;
    InstallEndSignals();
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    // The remembered window, with what the command line asked on top.
    WindowSettings remembered;
    if (!d.playerFolder.empty()) remembered = ParseWindowSettings(ReadSmallFile(d.playerFolder + kWindowSettingsName));
    bool fullScreen = d.optionFullScreen >= 0 ? d.optionFullScreen == 1 : remembered.fullScreen;
    d.rememberedSmoothMotion = remembered.smoothMotion;
    d.smoothMotion = SmoothMotionChosen(d.optionSmoothMotion, remembered);
    SDL_Rect usable;
    DisplayRect usableArea;
    bool haveUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (haveUsable) usableArea = {usable.x, usable.y, usable.w, usable.h};
    ScaleChoice choice = ChooseWindowScale(kFrameW, kFrameH, d.optionScale, remembered.hasScale, remembered.scale,
                                           haveUsable ? &usableArea : nullptr, kMaxWindowScale, kDefaultScale);
    int scale = choice.scale;
    if (choice.askedTooLarge) {
        char note[160];
        std::snprintf(note, sizeof note, "--scale %d does not fit the screen (%d x %d usable): using %d.", d.optionScale,
                      usable.w, usable.h, scale);
        std::fprintf(stderr, "plimbo3d: %s\n", note);
        if (d.log != nullptr) d.log(note);
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (remembered.hasPosition) {
        std::vector<DisplayRect> bounds, usables;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect b{0, 0, 0, 0}, u{0, 0, 0, 0};
            if (SDL_GetDisplayBounds(i, &b) != 0) b = SDL_Rect{0, 0, 0, 0};
            if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
            bounds.push_back({b.x, b.y, b.w, b.h});
            usables.push_back({u.x, u.y, u.w, u.h});
        }
        WindowSpot spot = PlaceRememberedWindow(remembered.x, remembered.y, kFrameW * scale, kFrameH * scale, bounds,
                                                usables);
        if (spot.onDisplay) {
            x = spot.x;
            y = spot.y;
        }
    }
    d.windowedScale = scale;
    d.window = SDL_CreateWindow(title, x, y, kFrameW * scale, kFrameH * scale,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window == nullptr) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        SDL_Quit();
        d.videoUp = false;
        return false;
    }
    // A new window starts with an empty queue and nothing held.
    d.queue.clear();
    d.keys.Clear();
    d.mouseDown = false;
    d.fingerDown = false;
    d.shownValid = false;
    d.needPresent = true;
    d.windowAlive = true;
    d.focused = true;
    d.minimised = false;
    d.away = false;
    SDL_SetWindowMinimumSize(d.window, kFrameW, kFrameH);
    if (!d.dataFolder.empty()) {
        // The icon is optional: without its file the window has the desktop's default.
        SDL_Surface* icon = SDL_LoadBMP((d.dataFolder + kIconFileName).c_str());
        if (icon != nullptr) {
            SDL_SetWindowIcon(d.window, icon);
            SDL_FreeSurface(icon);
        }
    }
    if (fullScreen) {
        d.fullScreen = true;
        SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    static bool quitAtExit = false;
    if (!quitAtExit) {
        quitAtExit = true;
        std::atexit(SDL_Quit);
    }
    return true;
}

// Settings are saved first, while the window still has its position. Clearing windowAlive stops
// all drawing and makes a second call do nothing. If a renderer still exists the window is only
// hidden, and Plat_CloseDisplay destroys it later.
void Plat_DestroyWindow() {
    DesktopState& d = D();
    if (!d.windowAlive) return;
    SaveWindowSettings();
    d.windowAlive = false;
    Post(WM_DESTROY, 0, 0);
    if (d.window != nullptr) SDL_HideWindow(d.window);
    ReleaseWindowIfDone();
}

bool Plat_WindowExists() { return D().windowAlive; }

bool Plat_GetMessage(PlatMsg* msg) {
    DesktopState& d = D();
    for (;;) {
        SDL_Event e;
        CheckEndSignal();
        while (SDL_PollEvent(&e)) HandleEvent(e);
        PostDueTimer();
        if (!d.queue.empty()) {
            *msg = d.queue.front();
            d.queue.pop_front();
            return msg->message != WM_QUIT;
        }
        // Bounded, so that a signal is heard even with no timer running.
        if (WaitForEvent(&e, MsUntilTimer(100))) HandleEvent(e);
    }
}

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); }
void Plat_PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

bool Plat_SetTimer(int, int periodMs) {
    DesktopState& d = D();
    if (periodMs <= 0) return false;
    d.timerPeriodMs = static_cast<Uint64>(periodMs);
    d.nextTickMs = SDL_GetTicks64() + d.timerPeriodMs;
    d.timerOn = true;
    return true;
}

void Plat_KillTimer(int) { D().timerOn = false; }

bool Plat_QueryPerformanceFrequency(int64_t* frequency) {
    Uint64 f = SDL_GetPerformanceFrequency();
    if (f == 0) return false;
    *frequency = static_cast<int64_t>(f);
    return true;
}

bool Plat_QueryPerformanceCounter(int64_t* counter) {
    *counter = D().counter.Read(RawCounter());
    return true;
}

bool Plat_NextKeyEvent(int* vk, bool* down) { return D().keys.Next(vk, down); }
bool Plat_TakeExitRequest() { return D().keys.TakeExitRequest(); }

// True for a renderer that draws on the processor: SDL's own software one,
// or a GL whose rasteriser is software (llvmpipe on a virtual display or a
// machine without a graphics driver). For a picture this small, scaling it
// into the window's surface costs a tenth of what such a renderer does, and
// with smooth motion a new picture comes every tick.
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
    if (std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString != nullptr ? getString(0x1F01) : nullptr;  // GL_RENDERER
    if (text == nullptr) return false;
    const char* name = reinterpret_cast<const char*>(text);
    return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
           std::strstr(name, "Software Rasterizer") != nullptr;
}

// The window's own surface in place of a renderer; false when it has none
// that takes 32-bit pixels.
bool OpenSurfaceDisplay() {
    DesktopState& d = D();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the plain X11/Wayland buffer, not a renderer again
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    d.onSurface = true;
    d.surfaceFormat = 0;
    d.displayOpen = true;
    return true;
}

bool Plat_OpenDisplay(int width, int height) {
    DesktopState& d = D();
    if (d.window == nullptr || width != kFrameW || height != kFrameH) return false;
    auto createRenderer = [&d] {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (d.renderer == nullptr) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    };
    createRenderer();
    if (d.renderer != nullptr && RendersOnTheProcessor(d.renderer)) {
        SDL_DestroyRenderer(d.renderer);
        d.renderer = nullptr;
        if (OpenSurfaceDisplay()) return true;
        createRenderer();
    }
    if (d.renderer == nullptr) return false;
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kFrameW, kFrameH);
    if (d.texture == nullptr) {
        SDL_DestroyRenderer(d.renderer);
        d.renderer = nullptr;
        return false;
    }
    d.displayOpen = true;
    return true;
}

// Texture, renderer, then (if the shell already let it go) the window.
void Plat_CloseDisplay() {
    DesktopState& d = D();
    d.displayOpen = false;
    d.onSurface = false;  // the surface goes with the window
    if (d.texture != nullptr) SDL_DestroyTexture(d.texture);
    d.texture = nullptr;
    if (d.renderer != nullptr) SDL_DestroyRenderer(d.renderer);
    d.renderer = nullptr;
    ReleaseWindowIfDone();
}

// Keyboard and mouse need no opening beyond the window, and HandleEvent opens a pad when SDL
// announces it.
bool Plat_OpenInput() { return D().window != nullptr; }
void Plat_CloseInput() {
    if (D().pad != nullptr) SDL_GameControllerClose(D().pad);
    D().pad = nullptr;
}

void Plat_FullScreen(bool on) {
    if (on != D().fullScreen) ToggleFullScreen();
}

// The buffer is not cleared, so it still holds the last drawing. Callers must expect null while
// the display is closed or once the window was asked to close.
uint16_t* Plat_BeginDraw() { return D().displayOpen && D().windowAlive ? D().frame : nullptr; }

// A frame like the one on screen is not shown again: a menu standing still
// costs next to nothing.
void Plat_EndDraw() {
    DesktopState& d = D();
    if (!d.displayOpen || !d.windowAlive) return;
    // Compares all 240 * 320 * 2 = 153600 bytes. needPresent overrides the comparison, so a window
    // that was covered is drawn again even when the frame is equal.
    if (d.shownValid && !d.needPresent && std::memcmp(d.shown, d.frame, sizeof d.shown) == 0) return;
    std::memcpy(d.shown, d.frame, sizeof d.shown);
    d.shownValid = true;
    Redraw();
}

// While a box is open the game waits (no timer message reaches it), but the
// window still redraws, lets go of keys released meanwhile and hears the
// close requests; one of those, or an end signal, ends the box at once.
static void ModalEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if ((e.key.keysym.mod & KMOD_CTRL) && e.key.keysym.scancode == SDL_SCANCODE_Q && !e.key.repeat)
                HandleEvent(e);
            break;
        case SDL_QUIT:
        case SDL_WINDOWEVENT:
        case SDL_KEYUP:
        case SDL_MOUSEBUTTONUP:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED: HandleEvent(e); break;
        default: break;
    }
}

// Shows a box in a process of its own and waits for it while the window
// stays responsive. False when that process could not be started.
static bool WaitForBoxProcess(const char* title, const char* text) {
    DesktopState& d = D();
    BoxProcess box;
    if (!StartBoxProcess(title, text, &box)) return false;
    d.boxOpen = true;
    const int closesBefore = d.closeRequests;
    bool started = true;
    while (!BoxProcessEnded(&box, &started)) {
        CheckEndSignal();
        if (d.closeRequests != closesBefore || d.ending) {
            EndBoxProcess(&box);
            break;
        }
        SDL_Event e;
        if (WaitForEvent(&e, 20)) ModalEvent(e);
        TimerDue();  // a tick the waiting game does not take
    }
    d.boxOpen = false;
    return started;
}

// The counter stands still while a box is open, so the game does not run
// to catch up on the time a box was read. Once the program must end, no box
// is opened: its text is in the log and on standard error.
static void ShowBox(const char* title, const char* text) {
    DesktopState& d = D();
    CheckEndSignal();
    if (d.ending || d.boxOpen) return;
    d.counter.Hold(RawCounter());
    // Only where this program cannot be started again: SDL's own box, which
    // blocks until answered.
    if (!WaitForBoxProcess(title, text) && !d.ending)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, d.windowAlive ? d.window : nullptr);
    d.counter.Release(RawCounter());
    d.needPresent = true;
}

void Plat_MessageBox(const char* text) {
    DesktopState& d = D();
    // Printed as well, since no box can be shown before Plat_CreateWindow has brought video up.
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    if (d.videoUp) ShowBox("Plimbo 3D", text != nullptr ? text : "");
}

void Plat_ShowAbout(const char* title, const char* line1, const char* line2) {
    // Both lines must be non-null, as a std::string cannot be built from a null pointer.
    std::string body = std::string(line1) + "\n" + line2;
    ShowBox(title, body.c_str());
}

void Plat_SetModalDispatcher(PlatDispatchFn) {
    // SDL's message boxes block the whole loop: no message reaches the
    // window while one is open, so there is nothing to dispatch.
}

// Runs on SDL's audio thread. len counts bytes: a block of 512 mono 16-bit samples is 1024.
static void SDLCALL AudioCallback(void* user, Uint8* stream, int len) {
    DesktopState& d = *static_cast<DesktopState*>(user);
    if (d.audioFn != nullptr) d.audioFn(d.audioUser, stream, len);
    else std::memset(stream, 0, static_cast<size_t>(len));
}

int Plat_OpenSound(int rate, int blockSamples, PlatAudioFn fn, void* user) {
    DesktopState& d = D();
    if (fn == nullptr || d.audio != 0) return -1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(blockSamples);
    want.callback = AudioCallback;
    want.userdata = &d;
    // Set before the device is opened, so that they are in place whenever the callback first runs.
    d.audioFn = fn;
    d.audioUser = user;
    // No changes allowed: SDL converts to whatever the hardware wants, and the
    // game always sees blocks of exactly this format.
    d.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (d.audio == 0) {
        d.audioFn = nullptr;
        d.audioUser = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    // SDL opens a device paused; this call starts the callbacks.
    SDL_PauseAudioDevice(d.audio, 0);
    return 0;
}

void Plat_CloseSound() {
    DesktopState& d = D();
    if (d.audio == 0) return;
    SDL_CloseAudioDevice(d.audio);  // waits for the callback to finish
    d.audio = 0;
    // Cleared only after the close, because until then the callback may still be using them.
    d.audioFn = nullptr;
    d.audioUser = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Plat_PauseSound(bool paused) {
    DesktopState& d = D();
    // While paused, SDL plays silence and does not call AudioCallback, so the game's audio
    // function stands still.
    if (d.audio != 0) SDL_PauseAudioDevice(d.audio, paused ? 1 : 0);
}

void Plat_SetSoundVolume(int, int) {
    // The mixer applies the volumes itself; SDL's device stays at full level.
}
