// Desktop backend on SDL2: one resizable window showing the 240 × 320 frame
// at a whole-number scale, SDL events turned into the window messages, SDL
// audio as the sound kit, a lock file for the single instance.
#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/platform.h"
#include "platform/screen_mapping.h"

namespace {

constexpr int kFrameW = 240;
constexpr int kFrameH = 320;
constexpr int kDefaultScale = 2;

struct DesktopState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool videoUp = false;
    bool fullScreen = false;
    std::deque<PlatMsg> queue;
    uint8_t keyDown[256] = {};
    uint8_t keyPressed[256] = {};
    bool exitRequest = false;
    SDL_TimerID timer = 0;
    std::atomic<bool> timerPending{false};
    Uint32 timerEvent = 0;
    uint16_t frame[kFrameW * kFrameH] = {};
    bool displayOpen = false;
    SDL_AudioDeviceID audio = 0;
    PlatAudioFn audioFn = nullptr;
    void* audioUser = nullptr;
    int lockFd = -1;
    std::string raisePath;  // a second copy asks the first to come to the front
    int ticksSinceRaiseCheck = 0;
    SDL_GameController* pad = nullptr;
};

DesktopState& D() {
    static DesktopState* state = new DesktopState();
    return *state;
}

void Post(uint32_t m, uintptr_t w, intptr_t l) { D().queue.push_back(PlatMsg{m, w, l}); }

int VirtualKeyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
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

void SetKey(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    DesktopState& d = D();
    if (down && !d.keyDown[vk]) {
        d.keyPressed[vk] = 1;
        if (vk == 27) d.exitRequest = true;  // one request per press
    }
    d.keyDown[vk] = down ? 1 : 0;
}

void ToggleFullScreen() {
    DesktopState& d = D();
    if (d.window == nullptr) return;
    d.fullScreen = !d.fullScreen;
    SDL_SetWindowFullscreen(d.window, d.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

FrameViewport CurrentViewport() {
    int w = kFrameW * kDefaultScale, h = kFrameH * kDefaultScale;
    if (D().renderer != nullptr) SDL_GetRendererOutputSize(D().renderer, &w, &h);
    return FitFrame(w, h, kFrameW, kFrameH);
}

// Mouse coordinates come in window points; the renderer may have more pixels.
void MouseToFrame(int mx, int my, int* x, int* y, bool* inside) {
    DesktopState& d = D();
    int ww = 1, wh = 1, rw = 1, rh = 1;
    SDL_GetWindowSize(d.window, &ww, &wh);
    SDL_GetRendererOutputSize(d.renderer, &rw, &rh);
    int px = ww > 0 ? mx * rw / ww : mx;
    int py = wh > 0 ? my * rh / wh : my;
    *inside = WindowToFrame(CurrentViewport(), px, py, x, y);
}

void Redraw() {
    DesktopState& d = D();
    if (d.renderer == nullptr || d.texture == nullptr) return;
    SDL_UpdateTexture(d.texture, nullptr, d.frame, kFrameW * 2);
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
    SDL_RenderClear(d.renderer);
    FrameViewport v = CurrentViewport();
    SDL_Rect dst{v.x, v.y, v.width, v.height};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &dst);
    SDL_RenderPresent(d.renderer);
}

Uint32 TimerCallback(Uint32 interval, void*) {
    DesktopState& d = D();
    // Like the device's timer, ticks coalesce: at most one waits in the queue.
    if (!d.timerPending.exchange(true)) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = d.timerEvent;
        SDL_PushEvent(&e);
    }
    return interval;
}

void HandleEvent(const SDL_Event& e) {
    DesktopState& d = D();
    if (e.type == d.timerEvent && d.timerEvent != 0) {
        d.timerPending = false;
        Post(WM_TIMER, 100, 0);
        if (++d.ticksSinceRaiseCheck >= 25 && !d.raisePath.empty()) {  // twice a second
            d.ticksSinceRaiseCheck = 0;
            if (unlink(d.raisePath.c_str()) == 0 && d.window != nullptr) {
                SDL_RestoreWindow(d.window);
                SDL_RaiseWindow(d.window);
            }
        }
        return;
    }
    switch (e.type) {
        case SDL_QUIT: Post(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) Post(WM_CLOSE, 0, 0);
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Redraw();
                Post(WM_PAINT, 0, 0);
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
                Post(WM_COMMAND, CMD_CLOSE, 0);
                break;
            }
            if (!e.key.repeat) SetKey(VirtualKeyFromScancode(sc), true);
            break;
        }
        case SDL_KEYUP: SetKey(VirtualKeyFromScancode(e.key.keysym.scancode), false); break;
        case SDL_CONTROLLERDEVICEADDED:
            if (d.pad == nullptr) d.pad = SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN: SetKey(VirtualKeyFromPad(e.cbutton.button), true); break;
        case SDL_CONTROLLERBUTTONUP: SetKey(VirtualKeyFromPad(e.cbutton.button), false); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                int x = 0, y = 0;
                bool inside = false;
                MouseToFrame(e.button.x, e.button.y, &x, &y, &inside);
                if (inside) Post(WM_LBUTTONDOWN, 1, Plat_MakeStylusParam(x, y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) Post(WM_LBUTTONUP, 0, 0);
            break;
        default: break;
    }
}

}  // namespace

bool Plat_GetModulePath(char* out, size_t outSize) {
    if (out == nullptr || outSize < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, outSize - 1);
    if (n <= 0 || static_cast<size_t>(n) >= outSize - 1) return false;
    out[n] = '\0';
    return true;
}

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

bool Plat_CreateWindow(const char* title) {
    DesktopState& d = D();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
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
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    d.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFrameW * kDefaultScale,
                                kFrameH * kDefaultScale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window == nullptr) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        SDL_Quit();
        d.videoUp = false;
        return false;
    }
    SDL_SetWindowMinimumSize(d.window, kFrameW, kFrameH);
    d.timerEvent = SDL_RegisterEvents(1);
    return true;
}

void Plat_DestroyWindow() {
    DesktopState& d = D();
    if (d.window == nullptr) return;
    Post(WM_DESTROY, 0, 0);
    SDL_DestroyWindow(d.window);
    d.window = nullptr;
}

bool Plat_WindowExists() { return D().window != nullptr; }

bool Plat_GetMessage(PlatMsg* msg) {
    DesktopState& d = D();
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        if (!d.queue.empty()) {
            *msg = d.queue.front();
            d.queue.pop_front();
            return msg->message != WM_QUIT;
        }
        if (SDL_WaitEvent(&e)) HandleEvent(e);
    }
}

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); }
void Plat_PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

bool Plat_SetTimer(int, int periodMs) {
    DesktopState& d = D();
    if (d.timer != 0) SDL_RemoveTimer(d.timer);
    d.timer = SDL_AddTimer(static_cast<Uint32>(periodMs), TimerCallback, nullptr);
    return d.timer != 0;
}

void Plat_KillTimer(int) {
    DesktopState& d = D();
    if (d.timer != 0) SDL_RemoveTimer(d.timer);
    d.timer = 0;
}

bool Plat_QueryPerformanceFrequency(int64_t* frequency) {
    Uint64 f = SDL_GetPerformanceFrequency();
    if (f == 0) return false;
    *frequency = static_cast<int64_t>(f);
    return true;
}

bool Plat_QueryPerformanceCounter(int64_t* counter) {
    *counter = static_cast<int64_t>(SDL_GetPerformanceCounter());
    return true;
}

int16_t Plat_GetAsyncKeyState(int vk) {
    DesktopState& d = D();
    if (vk < 0 || vk > 255) return 0;
    int16_t r = 0;
    if (d.keyDown[vk]) r = static_cast<int16_t>(0x8000);
    if (d.keyPressed[vk]) r = static_cast<int16_t>(r | 1);
    d.keyPressed[vk] = 0;
    return r;
}

bool Plat_TakeExitRequest() {
    bool r = D().exitRequest;
    D().exitRequest = false;
    return r;
}

bool Plat_OpenDisplay(int width, int height) {
    DesktopState& d = D();
    if (d.window == nullptr || width != kFrameW || height != kFrameH) return false;
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (d.renderer == nullptr) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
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

void Plat_CloseDisplay() {
    DesktopState& d = D();
    d.displayOpen = false;
    if (d.texture != nullptr) SDL_DestroyTexture(d.texture);
    if (d.renderer != nullptr) SDL_DestroyRenderer(d.renderer);
    d.texture = nullptr;
    d.renderer = nullptr;
}

bool Plat_OpenInput() { return D().window != nullptr; }
void Plat_CloseInput() {
    if (D().pad != nullptr) SDL_GameControllerClose(D().pad);
    D().pad = nullptr;
}

void Plat_FullScreen(bool on) {
    if (on != D().fullScreen) ToggleFullScreen();
}

uint16_t* Plat_BeginDraw() { return D().displayOpen ? D().frame : nullptr; }
void Plat_EndDraw() { Redraw(); }

void Plat_MessageBox(const char* text) {
    DesktopState& d = D();
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    if (d.videoUp) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text != nullptr ? text : "", d.window);
}

void Plat_ShowAbout(const char* title, const char* line1, const char* line2) {
    std::string body = std::string(line1) + "\n" + line2;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, body.c_str(), D().window);
}

void Plat_SetModalDispatcher(PlatDispatchFn) {
    // SDL's message boxes block the whole loop: no message reaches the
    // window while one is open, so there is nothing to dispatch.
}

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
    SDL_PauseAudioDevice(d.audio, 0);
    return 0;
}

void Plat_CloseSound() {
    DesktopState& d = D();
    if (d.audio == 0) return;
    SDL_CloseAudioDevice(d.audio);  // waits for the callback to finish
    d.audio = 0;
    d.audioFn = nullptr;
    d.audioUser = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Plat_SetSoundVolume(int, int) {
    // The mixer applies the volumes itself; SDL's device stays at full level.
}
