// Windows backend on the Win32 API alone: one window showing the 240 × 320
// frame at a whole-number scale through StretchDIBits, its messages turned
// into the shell's, a timer thread for the 20 ms tick, waveOut as the sound
// kit, XInput for a gamepad, a named mutex for the single instance, the
// window remembered between runs and F12 screenshots as PNG files.
//
// The platform header comes first: its message and key names are the
// system's own values, which <windows.h> then defines again as macros.
#include "platform/file_sync.h"
#include "platform/key_queue.h"
#include "platform/pausable_clock.h"
#include "platform/platform.h"
#include "platform/screen_mapping.h"
#include "platform/window_placement.h"
#include "platform/window_settings.h"
#include "platform/win32_entry.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "common/png_writer.h"

namespace {

constexpr int kFrameW = 240;
constexpr int kFrameH = 320;
constexpr int kDefaultScale = 2;
constexpr wchar_t kWindowClass[] = L"Plimbo3DWindow";
constexpr UINT kTickMessage = WM_APP + 1;      // the timer thread's tick
constexpr int kSoundBuffers = 3;  // of the mixer's 128 ms blocks: one playing, two ready
constexpr int kPadSearchTicks = 100;          // a missing pad is looked for every 2 s

// XInput, loaded when present (xinput1_4 on Windows 8 and later, 9_1_0
// before), so that the game also starts where there is none.
struct PadState {
    DWORD packet;
    WORD buttons;
    BYTE leftTrigger, rightTrigger;
    SHORT thumbLX, thumbLY, thumbRX, thumbRY;
};
typedef DWORD(WINAPI* XInputGetStateFn)(DWORD, PadState*);
constexpr WORD kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008, kPadStart = 0x0010,
               kPadBack = 0x0020, kPadA = 0x1000, kPadB = 0x2000;

struct WinState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    bool windowAlive = false;  // false once the shell let it go; the window lives on until the display closes
    bool fullScreen = false;
    RECT windowedRect{};       // where the window was before full screen
    int windowedScale = kDefaultScale;
    std::deque<PlatMsg> queue;
    KeyQueue keys;
    bool mouseDown = false;
    bool active = true;
    bool minimised = false;
    bool away = false;
    PausableClock counter;  // held while a box is open
    std::string dataFolder, playerFolder;
    int optionScale = 0, optionFullScreen = -1, optionSmoothMotion = -1;
    bool rememberedSmoothMotion = true;  // written back as it was read: the option is for this run
    bool smoothMotion = true;
    uint16_t frame[kFrameW * kFrameH] = {};
    uint16_t shown[kFrameW * kFrameH] = {};
    bool shownValid = false;
    bool needPresent = true;
    bool displayOpen = false;
    std::string screenshotPaths[8];
    int screenshotCount = 0;
    // The tick thread posts kTickMessage every 20 ms; like the device's
    // timer, ticks coalesce: at most one waits in the queue.
    std::thread ticker;
    std::atomic<bool> tickerRun{false};
    std::atomic<bool> tickPending{false};
    std::atomic<int> tickPeriodMs{20};
    HANDLE tickWake = nullptr;
    bool timerOn = false;
    int modalDepth = 0;
    HANDLE instanceMutex = nullptr;
    // The gamepad.
    XInputGetStateFn padGetState = nullptr;
    bool padConnected = false;
    WORD padButtons = 0;
    int padSearchIn = 0;
    // The sound kit.
    HWAVEOUT waveOut = nullptr;
    std::vector<int16_t> soundMemory;
    WAVEHDR soundHeaders[kSoundBuffers]{};
    HANDLE soundEvent = nullptr;
    std::thread soundThread;
    std::atomic<bool> soundRun{false};
    std::atomic<bool> soundPaused{false};
    PlatAudioFn audioFn = nullptr;
    void* audioUser = nullptr;
};

WinState& W() {
    static WinState* state = new WinState();
    return *state;
}

void Post(uint32_t m, uintptr_t w, intptr_t l) { W().queue.push_back(PlatMsg{m, w, l}); }

int64_t RawCounter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// Whatever is held when the window loses the keyboard is let go, so no key
// or touch stays down while the player is elsewhere.
void ReleaseEverything() {
    WinState& w = W();
    w.keys.ReleaseAll();
    w.padButtons = 0;
    if (w.mouseDown) {
        w.mouseDown = false;
        if (GetCapture() == w.window) ReleaseCapture();
        Post(WM_LBUTTONUP, 0, 0);
    }
}

void UpdateAway() {
    WinState& w = W();
    bool away = !w.active || w.minimised;
    if (away == w.away) return;
    w.away = away;
    if (away) ReleaseEverything();
    Post(WM_ACTIVATE, away ? WA_INACTIVE : WA_ACTIVE, 0);
}

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    HANDLE f = CreateFileW(Plat_Wide(path.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buffer[kMaxWindowSettingsBytes + 1];
    DWORD got = 0;
    if (ReadFile(f, buffer, sizeof buffer, &got, nullptr)) text.assign(buffer, got);
    CloseHandle(f);
    return text;
}

// Written beside the player's files through a temporary file, so a kill at
// any moment leaves the old file or the new one.
void SaveWindowSettings() {
    WinState& w = W();
    if (w.window == nullptr || w.playerFolder.empty()) return;
    WindowSettings s;
    s.scale = w.windowedScale;
    s.fullScreen = w.fullScreen;
    s.smoothMotion = w.rememberedSmoothMotion;
    RECT r = w.windowedRect;
    if (!w.fullScreen) GetWindowRect(w.window, &r);
    if (!IsIconic(w.window) || w.fullScreen) {
        s.x = r.left;
        s.y = r.top;
        s.hasPosition = true;
    }
    const std::wstring path = Plat_Wide((w.playerFolder + kWindowSettingsName).c_str());
    const std::wstring temp = path + L".tmp";
    const std::string text = FormatWindowSettings(s);
    HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
    ok = FlushFileBuffers(f) && ok;
    ok = CloseHandle(f) && ok;
    if (!ok || !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileW(temp.c_str());
}

FrameViewport CurrentViewport() {
    RECT r{0, 0, kFrameW * kDefaultScale, kFrameH * kDefaultScale};
    if (W().window != nullptr) GetClientRect(W().window, &r);
    return FitFrame(r.right - r.left, r.bottom - r.top, kFrameW, kFrameH);
}

// The window's whole-number scale as it stands (a window, not full screen).
void NoteWindowedScale() {
    WinState& w = W();
    if (w.window == nullptr || w.fullScreen || IsIconic(w.window)) return;
    int scale = CurrentViewport().scale;
    if (scale >= 1 && scale <= kMaxWindowScale) w.windowedScale = scale;
}

// The 565 frame as a top-down DIB with its three colour masks.
struct Bitmap565 {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

// Paints the kept frame, centred, with black bars around it.
void PaintFrame(HDC dc) {
    WinState& w = W();
    RECT client;
    GetClientRect(w.window, &client);
    const FrameViewport v = CurrentViewport();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT bars[4] = {{0, 0, client.right, v.y},
                    {0, v.y + v.height, client.right, client.bottom},
                    {0, v.y, v.x, v.y + v.height},
                    {v.x + v.width, v.y, client.right, v.y + v.height}};
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    if (!w.shownValid) {
        RECT inside{v.x, v.y, v.x + v.width, v.y + v.height};
        FillRect(dc, &inside, black);
        return;
    }
    Bitmap565 bmp{};
    bmp.header.biSize = sizeof(BITMAPINFOHEADER);
    bmp.header.biWidth = kFrameW;
    bmp.header.biHeight = -kFrameH;  // the top row first
    bmp.header.biPlanes = 1;
    bmp.header.biBitCount = 16;
    bmp.header.biCompression = BI_BITFIELDS;
    bmp.masks[0] = 0xF800;
    bmp.masks[1] = 0x07E0;
    bmp.masks[2] = 0x001F;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, v.x, v.y, v.width, v.height, 0, 0, kFrameW, kFrameH, w.shown,
                  reinterpret_cast<const BITMAPINFO*>(&bmp), DIB_RGB_COLORS, SRCCOPY);
}

// Shows the kept frame now. Nothing is drawn once the window was asked to close.
void Redraw() {
    WinState& w = W();
    if (!w.windowAlive || w.window == nullptr || !w.shownValid) return;
    w.needPresent = false;
    HDC dc = GetDC(w.window);
    if (dc == nullptr) return;
    PaintFrame(dc);
    ReleaseDC(w.window, dc);
}

// The window's outer size for a client area of the frame at `scale`.
SIZE OuterSize(int scale, DWORD style) {
    RECT r{0, 0, kFrameW * scale, kFrameH * scale};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullScreenStyle = WS_POPUP;

void SetFullScreen(bool on) {
    WinState& w = W();
    if (w.window == nullptr || !w.windowAlive || on == w.fullScreen) return;
    if (on) {
        NoteWindowedScale();
        GetWindowRect(w.window, &w.windowedRect);
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfoW(MonitorFromWindow(w.window, MONITOR_DEFAULTTONEAREST), &mi);
        w.fullScreen = true;
        SetWindowLongPtrW(w.window, GWL_STYLE, kFullScreenStyle | WS_VISIBLE);
        SetWindowPos(w.window, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                     mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        w.fullScreen = false;
        SetWindowLongPtrW(w.window, GWL_STYLE, kWindowStyle | WS_VISIBLE);
        const RECT& r = w.windowedRect;
        SetWindowPos(w.window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    w.needPresent = true;
    InvalidateRect(w.window, nullptr, FALSE);
}

// F12: the frame on screen as a PNG in "screenshots/" of the player's folder,
// named by date and time and never written over an earlier one. The shell
// is told where it went (CMD_SCREENSHOT).
void TakeScreenshot() {
    WinState& w = W();
    if (!w.shownValid || w.playerFolder.empty()) {
        Post(WM_COMMAND, CMD_SCREENSHOT, 0);
        return;
    }
    const std::string folder = w.playerFolder + kScreenshotFolderName;
    CreateDirectoryW(Plat_Wide(folder.c_str()).c_str(), nullptr);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "plimbo3d-%Y-%m-%d-%H%M%S", &local);
    const std::vector<uint8_t> rgb = Rgb888From565(w.shown, static_cast<size_t>(kFrameW) * kFrameH);
    const std::vector<uint8_t> png = EncodePngRgbStored(rgb.data(), kFrameW, kFrameH);
    std::string path;
    bool ok = false;
    for (int n = 1; n <= 100 && !ok && !png.empty(); ++n) {
        path = folder + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".png";
        // Made new, so an earlier picture of the same second is kept.
        const std::wstring wide = Plat_Wide(path.c_str());
        HANDLE f = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_EXISTS) break;
            continue;
        }
        DWORD wrote = 0;
        ok = WriteFile(f, png.data(), static_cast<DWORD>(png.size()), &wrote, nullptr) && wrote == png.size();
        ok = CloseHandle(f) && ok;
        if (!ok) {
            DeleteFileW(wide.c_str());
            break;
        }
    }
    if (!ok) {
        Post(WM_COMMAND, CMD_SCREENSHOT, 0);
        return;
    }
    std::string& kept = w.screenshotPaths[w.screenshotCount++ % 8];
    kept = path;
    Post(WM_COMMAND, CMD_SCREENSHOT, reinterpret_cast<intptr_t>(kept.c_str()));
}

// The window goes once nothing draws into it any more: after the shell
// asked it to close and the display is closed.
void StopTicker();

void ReleaseWindowIfDone() {
    WinState& w = W();
    if (w.windowAlive || w.displayOpen || w.window == nullptr) return;
    StopTicker();  // its thread posts to the window it reads
    HWND window = w.window;
    w.window = nullptr;
    DestroyWindow(window);
}

// Keys that are no game key: full screen, the About box, closing, the
// screenshot. True when the press was one of them.
bool HandleCommandKey(int vk, bool alt, bool repeat) {
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (vk == VK_F11 || (alt && vk == VK_RETURN)) {
        if (!repeat) SetFullScreen(!W().fullScreen);
        return true;
    }
    if (ctrl && !alt && vk == 'A') {
        if (!repeat) Post(WM_COMMAND, CMD_ABOUT, 0);
        return true;
    }
    if (ctrl && !alt && vk == 'Q') {
        if (!repeat) Post(WM_COMMAND, CMD_CLOSE, 0);
        return true;
    }
    if (vk == VK_F12) {
        if (!repeat) TakeScreenshot();
        return true;
    }
    return false;
}

// The Windows key codes are the game's own; only the left and right
// variants of shift, control and alt fold into the plain ones.
int GameKey(WPARAM wParam) {
    int vk = static_cast<int>(wParam);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
    return vk >= 1 && vk <= 255 ? vk : 0;
}

// A mouse message that Windows made from a touch carries this signature in
// its extra information.
bool FromTouch() {
    const LPARAM extra = GetMessageExtraInfo();
    return (static_cast<uint32_t>(extra) & 0xFFFFFF80u) == 0xFF515780u;
}

void PollPad() {
    WinState& w = W();
    if (w.padGetState == nullptr || w.away) return;
    if (!w.padConnected && --w.padSearchIn > 0) return;
    PadState s{};
    if (w.padGetState(0, &s) != ERROR_SUCCESS) {
        s.buttons = 0;  // a pad pulled out lets go of what it held
        w.padConnected = false;
        w.padSearchIn = kPadSearchTicks;
    } else {
        w.padConnected = true;
    }
    struct Map {
        WORD bit;
        int vk;
    };
    static const Map kMap[] = {{kPadLeft, VK_LEFT}, {kPadUp, VK_UP},         {kPadRight, VK_RIGHT},
                               {kPadDown, VK_DOWN}, {kPadA, VK_RETURN},      {kPadStart, VK_RETURN},
                               {kPadB, VK_ESCAPE},  {kPadBack, VK_ESCAPE}};
    const WORD changed = static_cast<WORD>(s.buttons ^ w.padButtons);
    for (const Map& m : kMap)
        if (changed & m.bit) w.keys.Set(m.vk, (s.buttons & m.bit) != 0);
    w.padButtons = s.buttons;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinState& w = W();
    switch (message) {
        case kTickMessage:
            w.tickPending = false;
            if (w.timerOn && w.modalDepth == 0) {
                PollPad();  // XInput has no events: the pad is read on every tick
                Post(WM_TIMER, 100, 0);
            }
            return 0;
        case WM_CLOSE:
            // The shell decides: it saves the game and lets the window go.
            Post(WM_CLOSE, 0, 0);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (w.windowAlive) PaintFrame(dc);
            EndPaint(hwnd, &ps);
            w.needPresent = false;
            if (w.windowAlive) Post(WM_PAINT, 0, 0);
            return 0;
        }
        case WM_SIZE:
            w.minimised = wParam == SIZE_MINIMIZED;
            if (!w.minimised) NoteWindowedScale();
            UpdateAway();
            w.needPresent = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ACTIVATE:
            w.active = LOWORD(wParam) != WA_INACTIVE;
            w.minimised = HIWORD(wParam) != 0;
            UpdateAway();
            break;  // the default procedure gives the window the keyboard
        case WM_GETMINMAXINFO: {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            SIZE least = OuterSize(1, kWindowStyle);
            info->ptMinTrackSize.x = least.cx;
            info->ptMinTrackSize.y = least.cy;
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the window where it is, in the new
            // monitor's pixels.
            const RECT* r = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SYSCOMMAND:
            // Alt on its own would open the (missing) window menu and swallow keys.
            if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const bool repeat = (lParam & (1 << 30)) != 0;
            const bool alt = (lParam & (1 << 29)) != 0;
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) break;  // Alt+F4 closes the window
            if (HandleCommandKey(static_cast<int>(wParam), alt, repeat)) return 0;
            if (!repeat) w.keys.Set(GameKey(wParam), true);
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam != VK_F12) w.keys.Set(GameKey(wParam), false);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR: return 0;
        case WM_LBUTTONDOWN: {
            int x = 0, y = 0;
            if (!w.mouseDown &&
                WindowToFrame(CurrentViewport(), static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                              &x, &y)) {
                w.mouseDown = true;
                SetCapture(hwnd);
                Post(WM_LBUTTONDOWN, 1 | (FromTouch() ? static_cast<uintptr_t>(PLAT_STYLUS_TOUCH) : 0), Plat_MakeStylusParam(x, y));
            }
            return 0;
        }
        case WM_LBUTTONUP:
            if (w.mouseDown) {
                w.mouseDown = false;
                ReleaseCapture();
                Post(WM_LBUTTONUP, FromTouch() ? static_cast<uintptr_t>(PLAT_STYLUS_TOUCH) : 0, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (w.mouseDown && reinterpret_cast<HWND>(lParam) != hwnd) {
                w.mouseDown = false;
                Post(WM_LBUTTONUP, 0, 0);
            }
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TickerLoop() {
    WinState& w = W();
    timeBeginPeriod(1);
    int64_t frequency = 1;
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = f.QuadPart > 0 ? f.QuadPart : 1;
    }
    int64_t next = RawCounter();
    while (w.tickerRun) {
        next += frequency * w.tickPeriodMs / 1000;
        int64_t now = RawCounter();
        if (next <= now) next = now;  // behind (a stop in a debugger): no burst of ticks
        DWORD waitMs = static_cast<DWORD>((next - now) * 1000 / frequency);
        WaitForSingleObject(w.tickWake, waitMs);
        if (!w.tickerRun) break;
        if (!w.tickPending.exchange(true)) {
            HWND window = w.window;
            if (window == nullptr || !PostMessageW(window, kTickMessage, 0, 0)) w.tickPending = false;
        }
    }
    timeEndPeriod(1);
}

void StopTicker() {
    WinState& w = W();
    if (!w.ticker.joinable()) return;
    w.tickerRun = false;
    SetEvent(w.tickWake);
    w.ticker.join();
}

void SoundLoop() {
    WinState& w = W();
    while (w.soundRun) {
        WaitForSingleObject(w.soundEvent, 100);
        for (WAVEHDR& h : w.soundHeaders) {
            if (!w.soundRun) break;
            if ((h.dwFlags & WHDR_DONE) == 0 && (h.dwFlags & WHDR_INQUEUE) != 0) continue;
            uint8_t* out = reinterpret_cast<uint8_t*>(h.lpData);
            const int bytes = static_cast<int>(h.dwBufferLength);
            if (w.soundPaused || w.audioFn == nullptr) std::memset(out, 0, static_cast<size_t>(bytes));
            else w.audioFn(w.audioUser, out, bytes);
            h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveOutWrite(w.waveOut, &h, sizeof h);
        }
    }
}

// A box of this layer: the counter stands still meanwhile, so the game does
// not run to catch up on the time a box was read.
void ShowBox(const wchar_t* title, const std::wstring& text) {
    WinState& w = W();
    w.counter.Hold(RawCounter());
    w.modalDepth++;
    MessageBoxW(w.windowAlive ? w.window : nullptr, text.c_str(), title, MB_OK | MB_ICONINFORMATION);
    w.modalDepth--;
    w.counter.Release(RawCounter());
    w.needPresent = true;
}

std::string FolderKey(const char* folder) {
    // A mutex name holds no '\': the folder goes in as a hash of its
    // case-folded UTF-16 form.
    std::wstring wide = Plat_Wide(folder != nullptr ? folder : "");
    CharLowerBuffW(&wide[0], static_cast<DWORD>(wide.size()));
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : wide) {
        h ^= static_cast<uint16_t>(c == L'/' ? L'\\' : c);
        h *= 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

bool Plat_GetModulePath(char* out, size_t outSize) {
    if (out == nullptr || outSize < 2) return false;
    std::vector<wchar_t> wide(32768);
    DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0 || n >= wide.size()) return false;
    std::string path = Plat_Utf8(wide.data());
    if (path.empty() || path.size() >= outSize) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool Plat_AcquireSingleInstance(const char* folder) {
    WinState& w = W();
    const std::wstring name = Plat_Wide(("Local\\Plimbo3D-" + FolderKey(folder)).c_str());
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) return true;  // no guard to be had: run without it
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        HWND other = FindWindowW(kWindowClass, nullptr);
        if (other != nullptr) {
            if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
            SetForegroundWindow(other);
        }
        std::fprintf(stderr, "Plimbo 3D is already running from this folder.\n");
        return false;
    }
    w.instanceMutex = mutex;
    return true;
}

void Plat_ReleaseSingleInstance() {
    WinState& w = W();
    if (w.instanceMutex == nullptr) return;
    ReleaseMutex(w.instanceMutex);
    CloseHandle(w.instanceMutex);
    w.instanceMutex = nullptr;
}

void Plat_SetWindowOptions(const PlatWindowOptions* options) {
    WinState& w = W();
    if (options == nullptr) return;
    w.dataFolder = options->dataFolder != nullptr ? options->dataFolder : "";
    w.playerFolder = options->playerFolder != nullptr ? options->playerFolder : "";
    w.optionScale = options->scale;
    w.optionFullScreen = options->fullScreen;
    w.optionSmoothMotion = options->smoothMotion;
}

bool Plat_SmoothMotion() { return W().smoothMotion; }

bool Plat_CreateWindow(const char* title) {
    WinState& w = W();
    w.instance = GetModuleHandleW(nullptr);
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = w.instance;
        wc.hIcon = LoadIconW(w.instance, MAKEINTRESOURCEW(1));
        wc.hIconSm = static_cast<HICON>(LoadImageW(w.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = nullptr;
        wc.lpszClassName = kWindowClass;
        if (RegisterClassExW(&wc) == 0) return false;
        registered = true;
    }

    // The remembered window, with what the command line asked on top.
    WindowSettings remembered;
    const std::string rememberedText =
        w.playerFolder.empty() ? std::string() : ReadSmallFile(w.playerFolder + kWindowSettingsName);
    remembered = ParseWindowSettings(rememberedText);
    w.rememberedSmoothMotion = remembered.smoothMotion;
    w.smoothMotion = SmoothMotionChosen(w.optionSmoothMotion, remembered);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (!remembered.hasScale) {
        // A first start opens as large as fits most of the work area (in
        // real pixels: the process is DPI aware, so a scaled display has more).
        const DisplayRect area{work.left, work.top, work.right - work.left, work.bottom - work.top};
        if (area.w > 0 && area.h > 0)
            remembered.scale =
                LargestFittingScale(kFrameW, kFrameH, area, kFirstWindowSharePercent, kMaxWindowScale);
    }
    int scale = w.optionScale >= 1 && w.optionScale <= kMaxWindowScale ? w.optionScale : remembered.scale;
    const bool fullScreen = w.optionFullScreen >= 0 ? w.optionFullScreen == 1 : remembered.fullScreen;
    // A scale the screen cannot hold shrinks to one it can.
    while (scale > 1) {
        SIZE s = OuterSize(scale, kWindowStyle);
        if (s.cx <= work.right - work.left && s.cy <= work.bottom - work.top) break;
        scale--;
    }
    const SIZE size = OuterSize(scale, kWindowStyle);
    int x = work.left + (work.right - work.left - size.cx) / 2;
    int y = work.top + (work.bottom - work.top - size.cy) / 2;
    if (remembered.hasPosition) {
        // Only a place where the window's title bar is still on some monitor.
        POINT corner{remembered.x + 16, remembered.y + 8};
        if (MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) != nullptr) {
            x = remembered.x;
            y = remembered.y;
        }
    }
    w.windowedScale = scale;
    // A new window starts with an empty queue and nothing held.
    w.queue.clear();
    w.keys.Clear();
    w.mouseDown = false;
    w.shownValid = false;
    w.needPresent = true;
    w.active = true;
    w.minimised = false;
    w.away = false;
    w.fullScreen = false;
    w.windowAlive = true;
    const std::wstring wideTitle = Plat_Wide(title != nullptr ? title : "");
    w.window = CreateWindowExW(0, kWindowClass, wideTitle.c_str(), kWindowStyle, x, y, size.cx, size.cy, nullptr,
                               nullptr, w.instance, nullptr);
    if (w.window == nullptr) {
        w.windowAlive = false;
        return false;
    }
    GetWindowRect(w.window, &w.windowedRect);
    ShowWindow(w.window, SW_SHOW);
    if (fullScreen) SetFullScreen(true);
    UpdateWindow(w.window);
    SetForegroundWindow(w.window);
    if (w.padGetState == nullptr) {
        for (const wchar_t* dll : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
            HMODULE m = LoadLibraryW(dll);
            if (m == nullptr) continue;
            w.padGetState = reinterpret_cast<XInputGetStateFn>(reinterpret_cast<void*>(GetProcAddress(m, "XInputGetState")));
            if (w.padGetState != nullptr) break;
        }
    }
    return true;
}

void Plat_DestroyWindow() {
    WinState& w = W();
    if (!w.windowAlive) return;
    SaveWindowSettings();
    w.windowAlive = false;
    Post(WM_DESTROY, 0, 0);
    if (w.window != nullptr) ShowWindow(w.window, SW_HIDE);
    ReleaseWindowIfDone();
}

bool Plat_WindowExists() { return W().windowAlive; }

bool Plat_GetMessage(PlatMsg* msg) {
    WinState& w = W();
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                Post(WM_QUIT, m.wParam, 0);
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!w.queue.empty()) {
            *msg = w.queue.front();
            w.queue.pop_front();
            return msg->message != WM_QUIT;
        }
        WaitMessage();
    }
}

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); }
void Plat_PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

bool Plat_SetTimer(int, int periodMs) {
    WinState& w = W();
    w.tickPeriodMs = periodMs > 0 ? periodMs : 1;
    w.timerOn = true;
    if (!w.ticker.joinable()) {
        if (w.tickWake == nullptr) w.tickWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (w.tickWake == nullptr) return false;
        w.tickerRun = true;
        w.tickPending = false;
        w.ticker = std::thread(TickerLoop);
    }
    return true;
}

void Plat_KillTimer(int) {
    WinState& w = W();
    w.timerOn = false;
    StopTicker();
}

bool Plat_QueryPerformanceFrequency(int64_t* frequency) {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return false;
    *frequency = f.QuadPart;
    return true;
}

bool Plat_QueryPerformanceCounter(int64_t* counter) {
    *counter = W().counter.Read(RawCounter());
    return true;
}

bool Plat_NextKeyEvent(int* vk, bool* down) { return W().keys.Next(vk, down); }
bool Plat_TakeExitRequest() { return W().keys.TakeExitRequest(); }

bool Plat_OpenDisplay(int width, int height) {
    WinState& w = W();
    if (w.window == nullptr || width != kFrameW || height != kFrameH) return false;
    w.displayOpen = true;
    w.needPresent = true;
    return true;
}

void Plat_CloseDisplay() {
    W().displayOpen = false;
    ReleaseWindowIfDone();
}

bool Plat_OpenInput() { return W().window != nullptr; }
void Plat_CloseInput() {
    WinState& w = W();
    w.padButtons = 0;
    w.padConnected = false;
}

void Plat_FullScreen(bool on) { SetFullScreen(on); }

uint16_t* Plat_BeginDraw() { return W().displayOpen && W().windowAlive ? W().frame : nullptr; }

// A frame like the one on screen is not shown again: a menu standing still
// costs next to nothing.
void Plat_EndDraw() {
    WinState& w = W();
    if (!w.displayOpen || !w.windowAlive) return;
    if (w.shownValid && !w.needPresent && std::memcmp(w.shown, w.frame, sizeof w.shown) == 0) return;
    std::memcpy(w.shown, w.frame, sizeof w.shown);
    w.shownValid = true;
    Redraw();
}

void Plat_MessageBox(const char* text) {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    ShowBox(L"Plimbo 3D", Plat_Wide(text != nullptr ? text : ""));
}

void Plat_ShowAbout(const char* title, const char* line1, const char* line2) {
    ShowBox(Plat_Wide(title != nullptr ? title : "").c_str(),
            Plat_Wide(line1 != nullptr ? line1 : "") + L"\n" + Plat_Wide(line2 != nullptr ? line2 : ""));
}

void Plat_SetModalDispatcher(PlatDispatchFn) {
    // While a box is open the window's own procedure keeps the picture
    // painted and holds the ticks back; the shell sees nothing until it closes.
}

int Plat_OpenSound(int rate, int blockSamples, PlatAudioFn fn, void* user) {
    WinState& w = W();
    if (fn == nullptr || w.waveOut != nullptr || blockSamples <= 0) return -1;
    w.soundEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (w.soundEvent == nullptr) return -1;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 2;
    if (waveOutOpen(&w.waveOut, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(w.soundEvent), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        w.waveOut = nullptr;
        CloseHandle(w.soundEvent);
        w.soundEvent = nullptr;
        return -1;
    }
    w.audioFn = fn;
    w.audioUser = user;
    w.soundPaused = false;
    w.soundMemory.assign(static_cast<size_t>(blockSamples) * kSoundBuffers, 0);
    for (int i = 0; i < kSoundBuffers; ++i) {
        WAVEHDR& h = w.soundHeaders[i];
        std::memset(&h, 0, sizeof h);
        h.lpData = reinterpret_cast<LPSTR>(&w.soundMemory[static_cast<size_t>(i) * blockSamples]);
        h.dwBufferLength = static_cast<DWORD>(blockSamples) * 2;
        waveOutPrepareHeader(w.waveOut, &h, sizeof h);
        h.dwFlags |= WHDR_DONE;  // free to fill
    }
    w.soundRun = true;
    w.soundThread = std::thread(SoundLoop);
    SetEvent(w.soundEvent);
    return 0;
}

void Plat_CloseSound() {
    WinState& w = W();
    if (w.waveOut == nullptr) return;
    w.soundRun = false;
    SetEvent(w.soundEvent);
    if (w.soundThread.joinable()) w.soundThread.join();  // the callback is not running from here on
    waveOutReset(w.waveOut);
    for (WAVEHDR& h : w.soundHeaders) waveOutUnprepareHeader(w.waveOut, &h, sizeof h);
    waveOutClose(w.waveOut);
    w.waveOut = nullptr;
    CloseHandle(w.soundEvent);
    w.soundEvent = nullptr;
    w.audioFn = nullptr;
    w.audioUser = nullptr;
}

void Plat_PauseSound(bool paused) { W().soundPaused = paused; }

void Plat_SetSoundVolume(int, int) {
    // The mixer applies the volumes itself; the device stays at full level.
}

std::vector<std::string> Plat_CommandLineArguments() {
    std::vector<std::string> args;
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) return args;
    for (int i = 0; i < argc; ++i) args.push_back(Plat_Utf8(wide[i]));
    LocalFree(wide);
    return args;
}

void Plat_ShowText(const std::string& text, bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE out = GetStdHandle(which);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = GetStdHandle(which);
    DWORD wrote = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size())
        return;
    MessageBoxW(nullptr, Plat_Wide(text.c_str()).c_str(), L"Plimbo 3D", MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
}
