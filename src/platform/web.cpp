// Web backend on Emscripten's HTML5 and JavaScript interfaces: the 240 × 320
// frame in a <canvas> of the page, keyboard, mouse and touch as the keys and
// the stylus (a finger's marked as touch), the Gamepad API, Web Audio fed from
// the mixer's blocks, message boxes as an overlay of the page, the page's
// Menu button as Escape's exit request, and the player's files in IndexedDB
// (web_files.js; one game per browser, web_single.js).
// The page (web_shell.html) owns the layout and the overlays; this file owns
// everything the game sees.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/key_queue.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "platform/web_keys.h"

namespace {

constexpr int kFrameW = 240;
constexpr int kFrameH = 320;
constexpr double kTimerMs = 20.0;
constexpr int kMaxAudioBlock = 8192;

struct WebState {
    bool windowExists = false;
    bool displayOpen = false;
    std::deque<PlatMsg> queue;
    KeyQueue keys;
    uint8_t padDown[256] = {};
    bool soundPaused = false;
    int timerPeriodMs = 0;
    bool timerPending = false;  // ticks coalesce: at most one waits in the queue
    double nextTimerMs = 0;
    // The game clock: starts at the first timer tick, stands still while the
    // page is hidden or a box is open.
    bool clockStarted = false;
    double clockOriginMs = 0;
    double pausedTotalMs = 0;
    double pausedSinceMs = 0;
    bool hidden = false;
    bool modal = false;
    bool away = false;  // another tab of the site plays the game now
    int boxesOpen = 0;  // shown one after another by the page
    bool stylusDown = false;
    bool stylusTouch = false;  // the stylus held is a finger
    long touchId = -1;
    uint16_t frame[kFrameW * kFrameH] = {};
    uint32_t rgba[kFrameW * kFrameH] = {};
    PlatAudioFn audioFn = nullptr;
    void* audioUser = nullptr;
    int audioBlock = 0;
    int16_t audioBuffer[kMaxAudioBlock] = {};
    bool playerFilesChanged = false;  // since the last store
    bool smoothMotion = true;
    void (*pumpNow)() = nullptr;  // the entry's message batch, run outside an animation frame
};

WebState& W() {
    static WebState* state = new WebState();
    return *state;
}

void Post(uint32_t m, uintptr_t w, intptr_t l) { W().queue.push_back(PlatMsg{m, w, l}); }

bool Paused() { return W().hidden || W().modal || W().away; }

// Paused time is taken out of the game clock, so nothing is caught up after.
void SetPaused(bool hidden, bool modal, bool away) {
    WebState& s = W();
    const bool was = Paused();
    s.hidden = hidden;
    s.modal = modal;
    s.away = away;
    const bool now = Paused();
    const double t = emscripten_get_now();
    if (!was && now) s.pausedSinceMs = t;
    if (was && !now) {
        s.pausedTotalMs += t - s.pausedSinceMs;
        s.nextTimerMs = t + kTimerMs;
    }
}

double GameClockMs() {
    const WebState& s = W();
    if (!s.clockStarted) return 0;
    const double t = Paused() ? s.pausedSinceMs : emscripten_get_now();
    return t - s.clockOriginMs - s.pausedTotalMs;
}

void SetKey(int vk, bool down) { W().keys.Set(vk, down); }

// Every key held is let go (its release queued like any other), for when the
// page loses the keyboard and would never hear the key come up.
void ReleaseAllKeys() {
    WebState& s = W();
    s.keys.ReleaseAll();
    std::memset(s.padDown, 0, sizeof s.padDown);
}

// ---- the page's side ----------------------------------------------------------

EM_JS(void, JsPresent, (const uint32_t* rgba, int w, int h), {
    var canvas = document.getElementById('canvas');
    if (!canvas) return;
    if (!Module.plimboCtx) Module.plimboCtx = canvas.getContext('2d', {alpha: false});
    var img = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
    Module.plimboCtx.putImageData(img, 0, 0);
    var st = Module.plimbo;
    if (st.frames++ == 0) st.firstFrameMs = performance.now();
});

EM_JS(void, JsShowBox, (const char* title, const char* text), {
    var done = function() { Module._web_box_closed(); };
    if (window.plimboPage) window.plimboPage.showBox(UTF8ToString(title), UTF8ToString(text), done);
    else setTimeout(done, 0);
});

EM_JS(void, JsFullScreen, (int mode), {
    if (window.plimboPage) window.plimboPage.fullScreen(mode);
});

EM_JS(void, JsShowEnded, (int failed), {
    if (window.plimboPage) window.plimboPage.showEnded(!!failed);
});

EM_JS(void, JsInitStats, (), {
    Module.plimbo = Module.plimbo || {};
    var st = Module.plimbo;
    st.frames = st.frames || 0;
    st.audioState = st.audioState || 'closed';
    st.audioBlocks = st.audioBlocks || 0;
    st.syncs = st.syncs || 0;
    st.syncing = false;
    st.ticks = st.ticks || 0;
    st.boxes = st.boxes || [];
    st.ended = false;
});

EM_JS(void, JsCountTick, (), { Module.plimbo.ticks++; });

EM_JS(int, JsReadGamepad, (uint8_t* out), {
    // Standard mapping: the d-pad and the left stick are the arrows, A and
    // Start are Enter, B and Back are Escape.
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var vk = [0, 0, 0, 0, 0, 0];
    for (var i = 0; i < pads.length; i++) {
        var p = pads[i];
        if (!p || !p.connected) continue;
        var b = function(n) { return p.buttons[n] && p.buttons[n].pressed ? 1 : 0; };
        var ax = p.axes.length > 0 ? p.axes[0] : 0, ay = p.axes.length > 1 ? p.axes[1] : 0;
        vk[0] |= b(14) | (ax < -0.5 ? 1 : 0);
        vk[1] |= b(12) | (ay < -0.5 ? 1 : 0);
        vk[2] |= b(15) | (ax > 0.5 ? 1 : 0);
        vk[3] |= b(13) | (ay > 0.5 ? 1 : 0);
        vk[4] |= b(0) | b(9);
        vk[5] |= b(1) | b(8);
    }
    for (var k = 0; k < 6; k++) HEAPU8[out + k] = vk[k];
    return pads.length;
});

// Stores what changed in the player's folder (web_files.js), unless another
// tab plays the game now.
EM_JS(void, JsStorePlayerFiles, (), {
    if (Module.plimboFiles) Module.plimboFiles.store();
});

// Web Audio: an AudioContext at the game's own rate where the browser allows
// it (otherwise the device's rate, resampled), made on the first gesture as
// browsers require. Without one the game runs silent.
EM_JS(int, JsOpenSound, (int rate, int block, int16_t* buffer), {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return -1;
    var st = Module.plimbo;
    var a = {rate: rate, block: block, buffer: buffer, ctx: null, node: null, fifo: new Float32Array(0), pos: 0, open: true};
    Module.plimboAudio = a;
    st.audioState = 'waiting';
    var pull = function() {
        if (Module._web_audio_pull()) st.audioBlocks++;
        var src = HEAP16.subarray(a.buffer >> 1, (a.buffer >> 1) + a.block);
        var rest = a.fifo.length - a.pos;
        var next = new Float32Array(rest + a.block);
        next.set(a.fifo.subarray(a.pos), 0);
        var peak = st.audioPeak || 0;
        for (var i = 0; i < a.block; i++) {
            next[rest + i] = src[i] / 32768;
            if (Math.abs(src[i]) > peak) peak = Math.abs(src[i]);
        }
        st.audioPeak = peak;
        a.fifo = next;
        a.pos = 0;
    };
    var start = function() {
        if (!a.open) return;
        if (a.ctx) {
            if (a.ctx.state == 'suspended' && !Module.plimboHidden) a.ctx.resume().catch(function() {});
            return;
        }
        try {
            try { a.ctx = new AC({sampleRate: a.rate}); } catch (e) { a.ctx = new AC(); }
            var step = a.rate / a.ctx.sampleRate;  // source samples per output sample
            var size = 256;
            while (size < a.block / step && size < 16384) size *= 2;
            a.node = a.ctx.createScriptProcessor(size, 0, 1);
            var phase = 0;
            a.node.onaudioprocess = function(ev) {
                var out = ev.outputBuffer.getChannelData(0);
                for (var i = 0; i < out.length; i++) {
                    while (a.fifo.length - a.pos < 2) pull();
                    var s0 = a.fifo[a.pos], s1 = a.fifo[a.pos + 1];
                    out[i] = s0 + (s1 - s0) * phase;
                    phase += step;
                    while (phase >= 1) { phase -= 1; a.pos++; }
                }
            };
            a.node.connect(a.ctx.destination);
            a.ctx.onstatechange = function() { st.audioState = a.ctx.state; };
            st.audioState = a.ctx.state;
            st.audioRate = a.ctx.sampleRate;
            a.ctx.resume().catch(function() {});
        } catch (e) {
            st.audioState = 'refused';
            a.open = false;
            console.warn('Plimbo 3D: no sound (' + e + ')');
        }
    };
    a.start = start;
    ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(name) {
        window.addEventListener(name, start, true);
    });
    return 0;
});

EM_JS(void, JsCloseSound, (), {
    var a = Module.plimboAudio;
    if (!a) return;
    a.open = false;
    ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(name) {
        window.removeEventListener(name, a.start, true);
    });
    if (a.node) a.node.disconnect();
    if (a.ctx) a.ctx.close().catch(function() {});
    Module.plimboAudio = null;
    Module.plimbo.audioState = 'closed';
});

EM_JS(void, JsSoundHidden, (int hidden), {
    Module.plimboHidden = !!hidden;
    var a = Module.plimboAudio;
    if (!a || !a.ctx) return;
    if (hidden) a.ctx.suspend().catch(function() {});
    else a.ctx.resume().catch(function() {});
});

// ---- events -------------------------------------------------------------------

bool CanvasToFrame(double cssX, double cssY, int* x, int* y) {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size("#canvas", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w <= 0 || h <= 0) return false;
    const int fx = static_cast<int>(std::floor(cssX * kFrameW / w));
    const int fy = static_cast<int>(std::floor(cssY * kFrameH / h));
    if (fx < 0 || fy < 0 || fx >= kFrameW || fy >= kFrameH) return false;
    *x = fx;
    *y = fy;
    return true;
}

// A finger's press and release carry PLAT_STYLUS_TOUCH, the mouse's do not.
void StylusDown(double cssX, double cssY, bool touch) {
    WebState& s = W();
    int x = 0, y = 0;
    if (s.modal || s.away || !CanvasToFrame(cssX, cssY, &x, &y)) return;
    s.stylusDown = true;
    s.stylusTouch = touch;
    Post(WM_LBUTTONDOWN, 1 | (touch ? PLAT_STYLUS_TOUCH : 0), Plat_MakeStylusParam(x, y));
}

void StylusUp() {
    WebState& s = W();
    if (!s.stylusDown) return;
    s.stylusDown = false;
    Post(WM_LBUTTONUP, s.stylusTouch ? PLAT_STYLUS_TOUCH : 0, 0);
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    WebState& s = W();
    const int vk = VirtualKeyFromCode(e->code);
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        SetKey(vk, false);
        return vk != 0 && !e->ctrlKey && !e->metaKey;
    }
    if (s.modal || s.away) return EM_FALSE;  // the box's own button takes the key
    if (std::strcmp(e->code, "F11") == 0 || (e->altKey && vk == VK_RETURN)) {
        if (!e->repeat) JsFullScreen(-1);
        return EM_TRUE;
    }
    if (e->ctrlKey && !e->repeat && (vk == 'A' || vk == 'Q')) {
        Post(WM_COMMAND, vk == 'A' ? CMD_ABOUT : CMD_CLOSE, 0);
        return EM_TRUE;
    }
    if (e->ctrlKey || e->metaKey) return EM_FALSE;  // the browser's own shortcuts
    if (!e->repeat) SetKey(vk, true);
    // Keep the page from scrolling or searching, but leave reload and the
    // developer tools to the browser.
    return vk != 0 && vk != 116 && vk != 123;
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void*) {
    if (e->button != 0) return EM_FALSE;
    StylusDown(e->targetX, e->targetY, false);
    return EM_TRUE;
}

EM_BOOL OnMouseUp(int, const EmscriptenMouseEvent* e, void*) {
    if (e->button == 0) StylusUp();
    return EM_FALSE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    WebState& s = W();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && s.touchId < 0) {
            s.touchId = t.identifier;
            StylusDown(t.targetX, t.targetY, true);
        } else if ((type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) && t.identifier == s.touchId) {
            s.touchId = -1;
            StylusUp();
        }
    }
    return EM_TRUE;  // no mouse events made up from the touch
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    WebState& s = W();
    if (e->hidden) ReleaseAllKeys();
    SetPaused(e->hidden != 0, s.modal, s.away);
    JsSoundHidden(e->hidden || s.away);
    // The shell hears of it as a desktop window losing the keyboard, so a
    // hidden tab pauses the game as a window in the background does. The
    // browser draws no more frames for a hidden page, so the paused
    // picture is put on the canvas now, before the page goes.
    if (s.windowExists) {
        Post(WM_ACTIVATE, e->hidden ? WA_INACTIVE : WA_ACTIVE, 0);
        if (e->hidden && s.pumpNow != nullptr) s.pumpNow();
    }
    return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    ReleaseAllKeys();  // the key-up goes elsewhere
    StylusUp();
    return EM_FALSE;
}

void InstallCallbacks() {
    const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(win, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(win, nullptr, EM_TRUE, OnKey);
    emscripten_set_mousedown_callback("#canvas", nullptr, EM_TRUE, OnMouseDown);
    emscripten_set_mouseup_callback(win, nullptr, EM_TRUE, OnMouseUp);
    emscripten_set_touchstart_callback("#canvas", nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback("#canvas", nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback("#canvas", nullptr, EM_TRUE, OnTouch);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    emscripten_set_blur_callback(win, nullptr, EM_TRUE, OnBlur);
}

void PollGamepads() {
    static const int kPadKeys[6] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN, VK_ESCAPE};
    uint8_t now[6] = {};
    if (JsReadGamepad(now) <= 0) return;
    WebState& s = W();
    for (int k = 0; k < 6; ++k) {
        const int vk = kPadKeys[k];
        if (now[k] != s.padDown[vk]) {
            s.padDown[vk] = now[k];
            SetKey(vk, now[k] != 0);
        }
    }
}

}  // namespace

// ---- called from the page's script --------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_box_closed() {
    WebState& s = W();
    if (s.boxesOpen > 0) s.boxesOpen--;
    if (s.boxesOpen == 0) SetPaused(s.hidden, false, s.away);
}

// The page's Menu button and the browser's back gesture: what Escape asks
// for (the exit dialog in play, back in the menu's screens), as a request
// alone, for it is no key of the keyboard.
EMSCRIPTEN_KEEPALIVE void web_menu() {
    WebState& s = W();
    if (!s.modal && !s.away) s.keys.exitRequest = true;
}

// Another tab of the site took the game over (1): this one stands still,
// its keys let go, its sound paused, until the page is loaded again.
EMSCRIPTEN_KEEPALIVE void web_set_away(int away) {
    WebState& s = W();
    if (away) {
        ReleaseAllKeys();
        StylusUp();
    }
    SetPaused(s.hidden, s.modal, away != 0);
    JsSoundHidden(away || s.hidden);
}

// The game clock in milliseconds, for the page's own checks.
EMSCRIPTEN_KEEPALIVE double web_game_clock_ms() { return GameClockMs(); }

// One block of the mixer's output into the shared buffer (1), or silence
// while the output is paused or closed (0).
EMSCRIPTEN_KEEPALIVE int web_audio_pull() {
    WebState& s = W();
    if (s.audioFn != nullptr && s.audioBlock > 0 && !s.soundPaused) {
        s.audioFn(s.audioUser, reinterpret_cast<uint8_t*>(s.audioBuffer), s.audioBlock * 2);
        return 1;
    }
    std::memset(s.audioBuffer, 0, sizeof s.audioBuffer);
    return 0;
}

}  // extern "C"

// ---- the entry's side ----------------------------------------------------------

void Web_BeginFrame() {
    WebState& s = W();
    if (!s.windowExists) return;
    PollGamepads();
    if (s.timerPeriodMs <= 0 || Paused()) return;
    const double now = emscripten_get_now();
    if (now < s.nextTimerMs) return;
    // Missed periods are not queued up: like the device's timer, ticks
    // coalesce, and the step arithmetic reads the clock.
    s.nextTimerMs += kTimerMs * std::floor((now - s.nextTimerMs) / kTimerMs + 1);
    if (!s.clockStarted) {
        s.clockStarted = true;
        s.clockOriginMs = now;
        s.pausedTotalMs = 0;
    }
    if (!s.timerPending) {
        s.timerPending = true;
        Post(WM_TIMER, 100, 0);
        JsCountTick();
    }
}

bool Web_PeekMessage(PlatMsg* msg) {
    WebState& s = W();
    if (s.queue.empty()) return false;
    *msg = s.queue.front();
    s.queue.pop_front();
    if (msg->message == WM_TIMER) s.timerPending = false;
    return true;
}

void Web_PlayerFilesChanged() { W().playerFilesChanged = true; }

void Web_SetMessagePump(void (*pump)()) { W().pumpNow = pump; }

void Web_SyncPlayerFiles() {
    WebState& s = W();
    if (!s.playerFilesChanged) return;
    s.playerFilesChanged = false;
    JsStorePlayerFiles();
}

void Web_ShowEnded(bool startFailed) {
    Web_SyncPlayerFiles();
    JsShowEnded(startFailed ? 1 : 0);
}

// ---- platform interface ----------------------------------------------------------

bool Plat_GetModulePath(char* out, size_t outSize) {
    const char path[] = "/game/plimbo3d";
    if (out == nullptr || outSize < sizeof path) return false;
    std::memcpy(out, path, sizeof path);
    return true;
}

// One game per browser is settled by the page before main (web_single.js):
// by the time the shell asks, this tab is the one that plays.
bool Plat_AcquireSingleInstance(const char*) { return true; }
void Plat_ReleaseSingleInstance() {}

// The page decides the canvas's size and the browser its full screen: the
// desktop's remembered window has nothing to set here. Smooth motion is on
// unless the caller turned it off; the entry presents at every animation
// frame.
void Plat_SetWindowOptions(const PlatWindowOptions* options) {
    if (options != nullptr) W().smoothMotion = options->smoothMotion != 0;
}

bool Plat_SmoothMotion() { return W().smoothMotion; }

bool Plat_CreateWindow(const char*) {
    WebState& s = W();
    if (s.windowExists) return false;
    JsInitStats();
    InstallCallbacks();
    s.windowExists = true;
    s.hidden = false;
    s.modal = false;
    s.boxesOpen = 0;
    EmscriptenVisibilityChangeEvent v;
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden) SetPaused(true, false, s.away);
    return true;
}

void Plat_DestroyWindow() {
    WebState& s = W();
    if (!s.windowExists) return;
    s.windowExists = false;
    s.timerPeriodMs = 0;
    Post(WM_DESTROY, 0, 0);
}

bool Plat_WindowExists() { return W().windowExists; }

// The browser cannot wait for a message: this takes one when one is queued,
// and otherwise gives an empty message (0), which the window ignores.
bool Plat_GetMessage(PlatMsg* msg) {
    if (!Web_PeekMessage(msg)) *msg = PlatMsg{0, 0, 0};
    return msg->message != WM_QUIT;
}

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); }
void Plat_PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

bool Plat_SetTimer(int, int periodMs) {
    WebState& s = W();
    if (periodMs <= 0) return false;
    s.timerPeriodMs = periodMs;
    s.nextTimerMs = emscripten_get_now() + kTimerMs;
    return true;
}

void Plat_KillTimer(int) { W().timerPeriodMs = 0; }

bool Plat_QueryPerformanceFrequency(int64_t* frequency) {
    *frequency = 1000000;
    return true;
}

bool Plat_QueryPerformanceCounter(int64_t* counter) {
    *counter = static_cast<int64_t>(GameClockMs() * 1000.0);
    return true;
}

// The presses and releases in the order they came; auto-repeat is no press.
bool Plat_NextKeyEvent(int* vk, bool* down) { return W().keys.Next(vk, down); }
bool Plat_TakeExitRequest() { return W().keys.TakeExitRequest(); }

bool Plat_OpenDisplay(int width, int height) {
    WebState& s = W();
    if (!s.windowExists || width != kFrameW || height != kFrameH) return false;
    const int found = EM_ASM_INT({ return document.getElementById('canvas') ? 1 : 0; });
    if (!found) return false;
    emscripten_set_canvas_element_size("#canvas", kFrameW, kFrameH);
    s.displayOpen = true;
    return true;
}

void Plat_CloseDisplay() { W().displayOpen = false; }
bool Plat_OpenInput() { return W().windowExists; }
void Plat_CloseInput() { ReleaseAllKeys(); }
void Plat_FullScreen(bool on) { JsFullScreen(on ? 1 : 0); }

uint16_t* Plat_BeginDraw() { return W().displayOpen ? W().frame : nullptr; }

void Plat_EndDraw() {
    WebState& s = W();
    if (!s.displayOpen) return;
    for (int i = 0; i < kFrameW * kFrameH; ++i) {
        const uint32_t p = s.frame[i];
        const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        s.rgba[i] = (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
    }
    JsPresent(s.rgba, kFrameW, kFrameH);
}

// The box cannot hold the caller in the browser: it is shown over the game,
// and the game's clock and timer stand still until OK is pressed.
void Plat_MessageBox(const char* text) {
    const char* t = text != nullptr ? text : "";
    std::printf("%s\n", t);
    W().boxesOpen++;
    SetPaused(W().hidden, true, W().away);
    JsShowBox("", t);
}

void Plat_ShowAbout(const char* title, const char* line1, const char* line2) {
    char body[512];
    std::snprintf(body, sizeof body, "%s\n%s", line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "");
    W().boxesOpen++;
    SetPaused(W().hidden, true, W().away);
    JsShowBox(title != nullptr ? title : "", body);
}

void Plat_SetModalDispatcher(PlatDispatchFn) {
    // No message reaches the window while a box is open: the timer waits.
}

int Plat_OpenSound(int rate, int blockSamples, PlatAudioFn fn, void* user) {
    WebState& s = W();
    if (fn == nullptr || s.audioFn != nullptr || blockSamples <= 0 || blockSamples > kMaxAudioBlock) return -1;
    s.audioFn = fn;
    s.audioUser = user;
    s.audioBlock = blockSamples;
    if (JsOpenSound(rate, blockSamples, s.audioBuffer) != 0) {
        s.audioFn = nullptr;
        s.audioUser = nullptr;
        s.audioBlock = 0;
        return -1;
    }
    return 0;
}

// A paused output plays silence and pulls nothing from the mixer.
void Plat_PauseSound(bool paused) { W().soundPaused = paused; }

void Plat_CloseSound() {
    WebState& s = W();
    s.soundPaused = false;
    if (s.audioFn == nullptr) return;
    JsCloseSound();
    s.audioFn = nullptr;
    s.audioUser = nullptr;
    s.audioBlock = 0;
}

void Plat_SetSoundVolume(int, int) {
    // The mixer applies the volumes itself.
}
