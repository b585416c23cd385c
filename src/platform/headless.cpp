// Headless backend: the window's messages come from a script and from a
// virtual clock that moves 20 ms per timer tick; frames, message boxes and
// sound stay in memory for the caller to look at.
#include "platform/headless.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/platform.h"

namespace {

// Everything the backend knows, shared by the Headless_ controls and the Plat_ calls. Time is kept
// twice: ticks counts timer periods and is what the script and maxTicks go by, while micros also
// grows while a box is being read, so micros can run ahead of ticks * 20000.
struct HeadlessState {
    std::string folder;
    int64_t maxTicks = 0;
    int64_t ticks = 0;
    int64_t micros = 0;
    // The virtual time at which the next audio block is due.
    int64_t nextAudioMicros = 0;
    std::vector<HeadlessEvent> events;
    // Index of the first event not yet applied; those before it are spent but stay in the vector
    // until the reset.
    size_t nextEvent = 0;
    std::deque<PlatMsg> queue;
    bool windowExists = false;
    bool quitFetched = false;
    int timerPeriodMs = 0;
    bool counterAvailable = true;
    bool displayAvailable = true;
    bool soundAvailable = true;
    bool displayOpen = false;
    uint16_t drawTarget[240 * 320];
    bool haveFrame = false;
    int64_t presented = 0;
    std::vector<std::string> messageBoxes;
    int aboutBoxes = 0;
    uint8_t keyDown[256];
    std::deque<std::pair<int, bool>> keyEvents;  // presses and releases not yet taken
    bool exitRequest = false;
    bool soundPaused = false;
    int modalBoxMs = 0;         // how long the player reads each box
    int64_t modalMicros = 0;    // virtual time spent in boxes: not on the counter
    PlatWindowOptions windowOptions{};
    std::string windowDataFolder, windowPlayerFolder;
    HeadlessHooks hooks;
    PlatDispatchFn dispatcher = nullptr;
    int modalDepth = 0;
    PlatAudioFn audioFn = nullptr;
    void* audioUser = nullptr;
    int audioBlock = 0;
};

HeadlessState& S() {
    // The parentheses matter: they zero the arrays that have no initializer, keyDown and
    // drawTarget. The object is never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static HeadlessState* state = new HeadlessState();
    return *state;
}

void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) { S().queue.push_back(PlatMsg{message, wParam, lParam}); }

void KeyChange(int vk, bool down) {
    HeadlessState& s = S();
    // The range test has to come first because vk indexes the array. A second press without a
    // release between them stops here, so the queued events of a key alternate between down and
    // up.
    if (vk <= 0 || vk > 255 || (s.keyDown[vk] != 0) == down) return;
    s.keyDown[vk] = down ? 1 : 0;
    s.keyEvents.emplace_back(vk, down);
}

void ApplyEvent(const HeadlessEvent& e) {
    HeadlessState& s = S();
    switch (e.kind) {
        case HeadlessEvent::KeyDown:
            if (e.a > 0 && e.a < 256) {
                // Tested before KeyChange marks the key as held; afterwards a new press could not
                // be told from a repeated one.
                if (e.a == VK_ESCAPE && !s.keyDown[e.a]) s.exitRequest = true;
                KeyChange(e.a, true);
            }
            break;
        case HeadlessEvent::KeyUp: KeyChange(e.a, false); break;
        // For stylus and touch events a is x and b is y: 10 and 20 give the lParam 20 << 16 | 10 =
        // 1310730.
        case HeadlessEvent::StylusDown: Post(WM_LBUTTONDOWN, 1, Plat_MakeStylusParam(e.a, e.b)); break;
        case HeadlessEvent::StylusUp: Post(WM_LBUTTONUP, 0, Plat_MakeStylusParam(e.a, e.b)); break;
        case HeadlessEvent::Close: Post(WM_CLOSE, 0, 0); break;
        case HeadlessEvent::Activate: Post(WM_ACTIVATE, static_cast<uintptr_t>(e.a), 0); break;
        // Here a is the message number and b its wParam, so a script can send messages that have
        // no kind of their own.
        case HeadlessEvent::Custom: Post(static_cast<uint32_t>(e.a), static_cast<uintptr_t>(e.b), 0); break;
        case HeadlessEvent::TouchDown:
            Post(WM_LBUTTONDOWN, 1 | PLAT_STYLUS_TOUCH, Plat_MakeStylusParam(e.a, e.b));
            break;
        case HeadlessEvent::TouchUp: Post(WM_LBUTTONUP, PLAT_STYLUS_TOUCH, Plat_MakeStylusParam(e.a, e.b)); break;
    }
}

void PullAudioUpTo(int64_t micros) {
    HeadlessState& s = S();
    if (s.audioFn == nullptr || s.audioBlock <= 0) return;
    // One block of 2048 samples every 128 ms of virtual time.
    const int64_t period = static_cast<int64_t>(s.audioBlock) * 1000000 / 16000;
    std::vector<int16_t> block(static_cast<size_t>(s.audioBlock));
    // Catches up on each block that has fallen due, however far the clock jumped. With 2048
    // samples and sound opened at 0, blocks fall due at 128000 and 256000, which ticks 7 (140000)
    // and 13 (260000) reach.
    while (s.nextAudioMicros <= micros) {
        // A paused output plays silence without asking the callback.
        if (s.soundPaused) std::fill(block.begin(), block.end(), int16_t(0));
        else s.audioFn(s.audioUser, reinterpret_cast<uint8_t*>(block.data()), s.audioBlock * 2);
        // The hook also gets the silent blocks of a paused output, so a recording keeps its length
        // in virtual time.
        if (s.hooks.onAudio != nullptr) s.hooks.onAudio(s.hooks.user, block.data(), s.audioBlock);
        s.nextAudioMicros += period;
    }
}

// Advances the virtual clock by one timer period and queues what happens.
bool AdvanceTick() {
    HeadlessState& s = S();
    if (s.ticks >= s.maxTicks) return false;
    s.ticks++;
    s.micros += 20000;
    // Sound goes first, so blocks due in this tick are made before its events and timer message
    // can change anything.
    PullAudioUpTo(s.micros);
    // Using <= rather than == lets an event added late, for a tick already past, still happen at
    // the next tick.
    while (s.nextEvent < s.events.size() && s.events[s.nextEvent].tick <= s.ticks) {
        ApplyEvent(s.events[s.nextEvent]);
        s.nextEvent++;
    }
    // The hook runs after this tick's events are applied, so an event it adds for the current tick
    // waits for the next one. Messages it posts come ahead of the timer message.
    if (s.hooks.onTick != nullptr) s.hooks.onTick(s.hooks.user, s.ticks);
    if (s.timerPeriodMs > 0) Post(WM_TIMER, 100, 0);
    return true;
}

}  // namespace

// ---- controls ----------------------------------------------------------------

void Headless_Reset(const std::string& folder, int64_t maxTicks) {
    // Hooks, dispatcher, script and sound callback are all dropped here, so a caller sets them
    // after the reset. The pixels of the draw target stay, but with haveFrame false
    // Headless_LastFrame gives null until a new present.
    HeadlessState& s = S();
    s.folder = folder;
    // An empty folder stays empty, so the module path becomes a bare file name and not one at the
    // root.
    if (!s.folder.empty() && s.folder.back() != '/') s.folder += '/';
    s.maxTicks = maxTicks;
    s.ticks = 0;
    s.micros = 0;
    s.nextAudioMicros = 0;
    s.events.clear();
    s.nextEvent = 0;
    s.queue.clear();
    s.windowExists = false;
    s.quitFetched = false;
    s.timerPeriodMs = 0;
    s.counterAvailable = true;
    s.displayAvailable = true;
    s.soundAvailable = true;
    s.displayOpen = false;
    s.haveFrame = false;
    s.presented = 0;
    s.messageBoxes.clear();
    s.aboutBoxes = 0;
    std::memset(s.keyDown, 0, sizeof s.keyDown);
    s.keyEvents.clear();
    s.exitRequest = false;
    s.soundPaused = false;
    s.modalBoxMs = 0;
    s.modalMicros = 0;
    s.windowOptions = PlatWindowOptions{};
    s.windowDataFolder.clear();
    s.windowPlayerFolder.clear();
    s.hooks = HeadlessHooks();
    s.dispatcher = nullptr;
    s.modalDepth = 0;
    s.audioFn = nullptr;
    s.audioUser = nullptr;
    s.audioBlock = 0;
}

void Headless_AddEvent(const HeadlessEvent& e) {
    HeadlessState& s = S();
    // The search starts at nextEvent so that nothing lands among the spent events, where it would
    // never be applied. upper_bound puts an event behind those of the same tick, which keeps them
    // in the order they were added.
    auto pos = std::upper_bound(s.events.begin() + static_cast<long>(s.nextEvent), s.events.end(), e,
                                [](const HeadlessEvent& a, const HeadlessEvent& b) { return a.tick < b.tick; });
    s.events.insert(pos, e);
}

void Headless_SetHooks(const HeadlessHooks& hooks) { S().hooks = hooks; }
void Headless_SetCounterAvailable(bool available) { S().counterAvailable = available; }
void Headless_SetDisplayAvailable(bool available) { S().displayAvailable = available; }
void Headless_SetSoundAvailable(bool available) { S().soundAvailable = available; }
int64_t Headless_Ticks() { return S().ticks; }
int64_t Headless_VirtualMicros() { return S().micros; }
int64_t Headless_PresentedFrames() { return S().presented; }
const uint16_t* Headless_LastFrame() { return S().haveFrame ? S().drawTarget : nullptr; }
const std::vector<std::string>& Headless_MessageBoxes() { return S().messageBoxes; }
int Headless_AboutBoxes() { return S().aboutBoxes; }
bool Headless_SoundOpen() { return S().audioFn != nullptr; }

void Headless_SetKey(int vk, bool down) { KeyChange(vk, down); }
void Headless_SetModalBoxMs(int ms) { S().modalBoxMs = ms > 0 ? ms : 0; }
bool Headless_SoundPaused() { return S().soundPaused; }
PlatWindowOptions Headless_WindowOptions() { return S().windowOptions; }

void Headless_RaiseExitRequest() { S().exitRequest = true; }

int Headless_PullAudio(int16_t* out, int samples) {
    HeadlessState& s = S();
    if (s.audioFn == nullptr || samples <= 0) return 0;
    // Asks the callback directly, whatever the clock or the pause says. nextAudioMicros does not
    // move, so these samples come on top of the scheduled blocks. The callback counts in bytes,
    // two per sample.
    s.audioFn(s.audioUser, reinterpret_cast<uint8_t*>(out), samples * 2);
    return samples;
}

// ---- platform interface -------------------------------------------------------

bool Plat_GetModulePath(char* out, size_t outSize) {
    std::string path = S().folder + "plimbo3d";
    // The terminating zero needs room too: "run/plimbo3d" has 12 characters and fits a buffer of
    // 13 or more.
    if (out == nullptr || path.size() + 1 > outSize) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool Plat_AcquireSingleInstance(const char*) { return true; }
void Plat_ReleaseSingleInstance() {}

void Plat_SetWindowOptions(const PlatWindowOptions* options) {
    HeadlessState& s = S();
    if (options == nullptr) return;
    s.windowDataFolder = options->dataFolder != nullptr ? options->dataFolder : "";
    s.windowPlayerFolder = options->playerFolder != nullptr ? options->playerFolder : "";
    s.windowOptions = *options;
    // The copied struct still points at the caller's strings, which may not outlive the call, so
    // both pointers are turned to the copies held in the state.
    s.windowOptions.dataFolder = s.windowDataFolder.c_str();
    s.windowOptions.playerFolder = s.windowPlayerFolder.c_str();
}

// The tools' picture is the stepped one unless the caller asks for smooth motion.
bool Plat_SmoothMotion() { return S().windowOptions.smoothMotion == 1; }

bool Plat_CreateWindow(const char*) {
    S().windowExists = true;
    return true;
}

void Plat_DestroyWindow() {
    // A second call posts nothing, so each created window yields one WM_DESTROY.
    if (!S().windowExists) return;
    S().windowExists = false;
    Post(WM_DESTROY, 0, 0);
}

bool Plat_WindowExists() { return S().windowExists; }

bool Plat_GetMessage(PlatMsg* msg) {
    HeadlessState& s = S();
    for (;;) {
        if (!s.queue.empty()) {
            *msg = s.queue.front();
            s.queue.pop_front();
            if (msg->message == WM_QUIT) {
                s.quitFetched = true;
                return false;
            }
            return true;
        }
        // The clock moves only when the queue is empty, so all messages of one tick are handed out
        // before the next begins. With maxTicks 3 and a timer set, the loop sees three WM_TIMER
        // messages and then the quit. A tick that queues nothing simply leads to the next.
        if (!AdvanceTick()) {
            // The script's time is up: end the loop as a quit would.
            *msg = PlatMsg{WM_QUIT, 0, 0};
            s.quitFetched = true;
            return false;
        }
    }
}

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); }
void Plat_PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

bool Plat_SetTimer(int, int periodMs) {
    // The value serves as a switch: above zero, each tick posts one WM_TIMER, and the clock's step
    // stays 20 ms whatever the period is.
    S().timerPeriodMs = periodMs;
    return true;
}

void Plat_KillTimer(int) { S().timerPeriodMs = 0; }

bool Plat_QueryPerformanceFrequency(int64_t* frequency) {
    if (!S().counterAvailable) return false;
    *frequency = 1000000;
    return true;
}

bool Plat_QueryPerformanceCounter(int64_t* counter) {
    if (!S().counterAvailable) return false;
    *counter = S().micros - S().modalMicros;
    return true;
}

bool Plat_NextKeyEvent(int* vk, bool* down) {
    HeadlessState& s = S();
    if (s.keyEvents.empty()) return false;
    *vk = s.keyEvents.front().first;
    *down = s.keyEvents.front().second;
    s.keyEvents.pop_front();
    return true;
}

bool Plat_TakeExitRequest() {
    bool r = S().exitRequest;
    S().exitRequest = false;
    return r;
}

bool Plat_OpenDisplay(int, int) {
    if (!S().displayAvailable) return false;
    S().displayOpen = true;
    return true;
}

void Plat_CloseDisplay() { S().displayOpen = false; }
bool Plat_OpenInput() { return S().displayAvailable; }
void Plat_CloseInput() {}
void Plat_FullScreen(bool) {}

uint16_t* Plat_BeginDraw() { return S().displayOpen ? S().drawTarget : nullptr; }

void Plat_EndDraw() {
    HeadlessState& s = S();
    if (!s.displayOpen) return;
    // The draw target holds the frame until the next present writes over it:
    // nothing draws there between an end and the next begin, so it is not copied.
    s.haveFrame = true;
    s.presented++;
    // The hook gets the live draw target and not a copy; a caller that wants to keep the picture
    // has to copy it before the next drawing.
    if (s.hooks.onPresent != nullptr) s.hooks.onPresent(s.hooks.user, s.drawTarget, s.ticks);
}

namespace {
// The player reads a box for a while: the virtual clock moves on (the sound
// kit keeps pulling), the counter does not.
void ReadBox() {
    HeadlessState& s = S();
    if (s.modalBoxMs <= 0) return;
    // Both sums grow by the same amount, so their difference, which is the performance counter,
    // stands still: a box of 1000 ms adds 1000000 to each. ticks does not change, so no script
    // event falls due meanwhile.
    s.micros += static_cast<int64_t>(s.modalBoxMs) * 1000;
    s.modalMicros += static_cast<int64_t>(s.modalBoxMs) * 1000;
    PullAudioUpTo(s.micros);
}
}  // namespace

void Plat_MessageBox(const char* text) {
    HeadlessState& s = S();
    s.messageBoxes.push_back(text != nullptr ? text : "");
    ReadBox();
    // A modal box keeps the window's messages flowing while it is open: let
    // what is already queued, and the next timer tick, reach the window
    // procedure once, then answer OK.
    if (s.dispatcher != nullptr && s.modalDepth == 0) {
        // A box opened by the window procedure during this dispatch is still recorded and read,
        // but does not dispatch again; otherwise a tick that opens a box could recurse without
        // end.
        s.modalDepth++;
        std::deque<PlatMsg> pending;
        // The swap leaves the queue empty, so messages posted during the dispatch land there and
        // do not disturb the loop over pending. With WM_TIMER and WM_CLOSE waiting and a timer
        // set, the window procedure gets two WM_TIMER messages and WM_CLOSE goes back to the
        // queue.
        pending.swap(s.queue);
        if (s.timerPeriodMs > 0) pending.push_back(PlatMsg{WM_TIMER, 100, 0});
        for (const PlatMsg& m : pending) {
            if (m.message == WM_TIMER) {
                s.dispatcher(&m);
            } else {
                s.queue.push_back(m);  // keep everything else for the main loop
            }
        }
        s.modalDepth--;
    }
}

void Plat_ShowAbout(const char*, const char*, const char*) {
    // Takes reading time like a message box but dispatches nothing, so queued timer messages wait
    // for the main loop.
    S().aboutBoxes++;
    ReadBox();
}
void Plat_SetModalDispatcher(PlatDispatchFn fn) { S().dispatcher = fn; }

int Plat_OpenSound(int rate, int blockSamples, PlatAudioFn fn, void* user) {
    HeadlessState& s = S();
    if (!s.soundAvailable || rate != 16000 || blockSamples <= 0 || fn == nullptr) return -1;
    s.audioFn = fn;
    s.audioUser = user;
    s.audioBlock = blockSamples;
    // The first block is due one block length after opening: 2048 samples opened at 20000 are
    // first pulled for 148000.
    s.nextAudioMicros = s.micros + static_cast<int64_t>(blockSamples) * 1000000 / 16000;
    return 0;
}

void Plat_CloseSound() {
    // The pause ends with the output, so the next one opened starts unpaused. Clearing audioFn is
    // what marks the sound as closed for the other calls.
    S().soundPaused = false;
    S().audioFn = nullptr;
    S().audioUser = nullptr;
    S().audioBlock = 0;
}

void Plat_PauseSound(bool paused) { S().soundPaused = paused; }

void Plat_SetSoundVolume(int, int) {}
