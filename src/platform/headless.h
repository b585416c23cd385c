// Controls of the headless backend: a virtual clock advanced by the caller,
// scripted key and stylus events, recorded message boxes and kept frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// StylusDown/StylusUp are the mouse; TouchDown/TouchUp a finger on a touch
// screen (the stylus messages with PLAT_STYLUS_TOUCH).
struct HeadlessEvent {
    enum Kind { KeyDown, KeyUp, StylusDown, StylusUp, Close, Activate, Custom, TouchDown, TouchUp } kind;
    int64_t tick;  // 20 ms timer tick at which it happens
    int a = 0, b = 0;
};

// Called after each presented frame and before each tick's timer message.
struct HeadlessHooks {
    void (*onPresent)(void* user, const uint16_t* frame, int64_t tick) = nullptr;
    void (*onTick)(void* user, int64_t tick) = nullptr;
    void (*onAudio)(void* user, const int16_t* samples, int count) = nullptr;
    void* user = nullptr;
};

// Resets the backend: program folder, how many timer ticks to run before the
// queue yields WM_QUIT, and the events to inject (sorted by tick).
void Headless_Reset(const std::string& folder, int64_t maxTicks);
void Headless_AddEvent(const HeadlessEvent& e);
void Headless_SetHooks(const HeadlessHooks& hooks);
// Without a performance counter ClockMs falls back to its fixed increments.
void Headless_SetCounterAvailable(bool available);
// Makes the display fail to open (no display server).
void Headless_SetDisplayAvailable(bool available);
void Headless_SetSoundAvailable(bool available);

int64_t Headless_Ticks();            // timer ticks delivered so far
int64_t Headless_VirtualMicros();    // the virtual clock
int64_t Headless_PresentedFrames();
const uint16_t* Headless_LastFrame();  // 240 × 320, or null before the first
const std::vector<std::string>& Headless_MessageBoxes();
int Headless_AboutBoxes();
bool Headless_SoundOpen();
// A key pressed or released now, as a script event would (tests of the input
// code); a change to the state the key already has is no event.
void Headless_SetKey(int vk, bool down);
bool Headless_SoundPaused();
// Every modal box stays open this long in virtual time (default 0: answered
// at once); the performance counter stands still meanwhile.
void Headless_SetModalBoxMs(int ms);
// What the shell asked of the window (its strings live until the next reset).
PlatWindowOptions Headless_WindowOptions();
void Headless_RaiseExitRequest();
// Pulls one audio block from the sound kit's callback, as the audio thread
// would; returns the number of samples filled (0 when no kit is open).
int Headless_PullAudio(int16_t* out, int samples);
