// The one off-screen frame every drawing Part draws into, and the logical
// screen size all layouts are keyed by.
#pragma once
#include <cstdint>

constexpr int kScreenW = 240;
constexpr int kScreenH = 320;

extern uint16_t ScreenBuffer[kScreenW * kScreenH];
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t screenOrientation;  // always 0: the upright screen
// 1: the on-screen turn keys are shown and answer the stylus. The shell
// switches them on at a touch of the screen and off at a key during play.
extern uint8_t onScreenKeys;

void ClearScreenBuffer();
// Copies the frame to display memory as one linear run; null does nothing.
void PresentFrame(uint16_t* display);
