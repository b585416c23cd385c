// The small stand-in for the handheld's operating-system services: a window
// with its message queue, a 20 ms timer, the performance counter, key state,
// the game display, message boxes and the sound kit's pull callback. Two
// backends implement it: the desktop one on SDL2 and a headless one driven
// by a virtual clock for tests and tools.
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

// Menu commands: About (Ctrl+A) and close (Ctrl+Q).
enum : int { CMD_CLOSE = 1, CMD_ABOUT = 40003, CMD_MENUBAR = 40001 };

struct PlatMsg {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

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

// Creates the main window. The caller handles WM_CREATE at once, as window
// creation does on the device.
bool Plat_CreateWindow(const char* title);
void Plat_DestroyWindow();  // queues WM_DESTROY
bool Plat_WindowExists();

// Blocks until a message is available. Returns false (and fills WM_QUIT)
// once the quit message has been fetched.
bool Plat_GetMessage(PlatMsg* msg);
void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
void Plat_PostQuitMessage(int exitCode);

bool Plat_SetTimer(int id, int periodMs);
void Plat_KillTimer(int id);

// High-resolution counter; false when the backend has none.
bool Plat_QueryPerformanceFrequency(int64_t* frequency);
bool Plat_QueryPerformanceCounter(int64_t* counter);

// Key state of a virtual-key code 0..255: non-zero low 16 bits when the key
// is down now or was pressed since the previous query of that code.
int16_t Plat_GetAsyncKeyState(int vk);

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
void Plat_SetSoundVolume(int channelVolume, int masterVolume);
