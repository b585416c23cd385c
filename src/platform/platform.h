// The small stand-in for the handheld's operating-system services: a window
// with its message queue, a 20 ms timer, the performance counter, key state,
// the game display, message boxes and the sound kit's pull callback. Four
// backends implement it: the desktop one on SDL2, the Win32 one, the web one
// on Emscripten, and a headless one driven by a virtual clock for tests and
// tools.
#pragma once
#include <cstddef>
#include <cstdint>

// Window messages the shell's window procedure handles (Windows CE values).
enum : uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SETTINGCHANGE = 0x001A,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
};
// WM_ACTIVATE: WA_INACTIVE when the window loses the keyboard or is
// minimised, WA_ACTIVE when it is back.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// Virtual-key codes the program names.
enum : int {
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_LWIN = 91,
    VK_F1 = 112,
};

// Menu commands: About (Ctrl+A) and close (Ctrl+Q). CMD_SCREENSHOT is posted
// by a backend that saved the frame on the screen (F12 on the desktop): its
// lParam points to the file's path, valid until the backend's next
// screenshot, or is 0 when the picture could not be written.
enum : int { CMD_CLOSE = 1, CMD_ABOUT = 40003, CMD_MENUBAR = 40001, CMD_SCREENSHOT = 40010 };

struct PlatMsg {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// WM_LBUTTONDOWN / WM_LBUTTONUP wParam bit: the stylus is a finger on a touch
// screen, not a mouse. The shell turns the on-screen turn keys on at such a press.
enum : uintptr_t { PLAT_STYLUS_TOUCH = 0x0100 };

// Stylus positions arrive as lParam = y << 16 | x in logical screen pixels.
inline intptr_t Plat_MakeStylusParam(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// ---- process and window ----------------------------------------------------

// Full path of the running program (or of the folder the headless caller
// named, with a file name appended). Returns false when it does not fit.
bool Plat_GetModulePath(char* out, size_t outSize);

// Single instance on one program folder. False when another copy holds it;
// that copy is asked to come to the front where the backend can.
bool Plat_AcquireSingleInstance(const char* folder);
void Plat_ReleaseSingleInstance();

// How the main window opens, set before Plat_CreateWindow. A desktop
// remembers its window (scale, full screen, position) in a file of its own in
// `playerFolder` and saves F12 screenshots below it; the command line may
// override what it remembers. Backends without a window of their own keep
// the options and do nothing else with them.
struct PlatWindowOptions {
    const char* dataFolder;    // where the window icon "plimbo3d.bmp" lies ('/'-terminated)
    const char* playerFolder;  // the player's own files ('/'-terminated)
    int scale;                 // 1..6, or 0: as remembered
    int fullScreen;            // 1 full screen, 0 a window, -1: as remembered
    int smoothMotion;          // 1 drawn between steps, 0 the stepped picture, -1: the backend's default
    void (*log)(const char* line) = nullptr;  // where news about the window goes (a line of the log)
};
void Plat_SetWindowOptions(const PlatWindowOptions* options);
// Whether the shell draws each present between the last two game steps
// (smooth motion) or the picture as each step leaves it: the option, else what
// the backend remembers or holds as its default. Read once the window exists.
// A backend that draws smoothly presents every timer tick.
bool Plat_SmoothMotion();
// The names of those files in `playerFolder`: the remembered window, and the
// folder the screenshots go to.
inline constexpr char kWindowSettingsName[] = "plimbo3d_window.ini";
inline constexpr char kScreenshotFolderName[] = "screenshots/";

// Creates the main window. The caller handles WM_CREATE at once, as window
// creation does on the device.
bool Plat_CreateWindow(const char* title);
// Queues WM_DESTROY. Nothing is drawn from then on; the window itself is
// released once the display that draws into it is closed.
void Plat_DestroyWindow();
bool Plat_WindowExists();

// Blocks until a message is available. Returns false (and fills WM_QUIT)
// once the quit message has been fetched.
bool Plat_GetMessage(PlatMsg* msg);
void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
void Plat_PostQuitMessage(int exitCode);

bool Plat_SetTimer(int id, int periodMs);
void Plat_KillTimer(int id);

// High-resolution counter; false when the backend has none. It stands still
// while a modal box of this layer is open (time spent reading a box is not
// game time); where it starts is the backend's choice.
bool Plat_QueryPerformanceFrequency(int64_t* frequency);
bool Plat_QueryPerformanceCounter(int64_t* counter);

// Key presses and releases in the order they happened: takes the oldest one
// waiting (virtual-key code 1..255, down or up) and returns true; false when
// none waits. Auto-repeat is not a press. Every press is followed by its
// release, also when the window loses the keyboard.
bool Plat_NextKeyEvent(int* vk, bool* down);

// One-shot exit request (Escape, the gamepad's back button): true once per
// press, and the press is consumed by the call.
bool Plat_TakeExitRequest();

// ---- display ---------------------------------------------------------------

bool Plat_OpenDisplay(int width, int height);
void Plat_CloseDisplay();
bool Plat_OpenInput();
void Plat_CloseInput();
void Plat_FullScreen(bool on);
// Returns display memory of width × height 16-bit pixels, or null.
uint16_t* Plat_BeginDraw();
void Plat_EndDraw();

// ---- dialogs ---------------------------------------------------------------

// Modal box with one OK button. While it is open, the device keeps
// dispatching window messages; the headless backend does the same through
// the dispatcher set here, so the shell's guard against nested ticks is real.
void Plat_MessageBox(const char* text);
void Plat_ShowAbout(const char* title, const char* line1, const char* line2);
typedef void (*PlatDispatchFn)(const PlatMsg* msg);
void Plat_SetModalDispatcher(PlatDispatchFn fn);

// ---- sound kit -------------------------------------------------------------

// Pull callback: fill `bytes` bytes of signed 16-bit mono samples.
typedef void (*PlatAudioFn)(void* user, uint8_t* out, int bytes);
// Opens 16000 Hz, 16-bit, mono output in blocks of `blockSamples` samples.
// Returns 0 on success, negative when no device can be opened.
int Plat_OpenSound(int rate, int blockSamples, PlatAudioFn fn, void* user);
void Plat_CloseSound();
// A paused output plays silence and pulls nothing from the callback.
void Plat_PauseSound(bool paused);
void Plat_SetSoundVolume(int channelVolume, int masterVolume);
