// What the browser entry asks of the web backend beyond the platform layer:
// the page cannot block in a message loop, so the entry runs one batch of
// messages per animation frame and hands control back to the browser.
#pragma once
#include "platform/platform.h"

// The folder of the data files (packaged with the site) and of the player's
// own files (kept in the browser's IndexedDB, loaded before the game starts).
constexpr char kWebProgramFolder[] = "/game/";
constexpr char kWebPlayerFolder[] = "/player/";

// Once per animation frame, before the messages: gamepads are read and the
// 20 ms timer's message is queued when it is due (never while paused).
void Web_BeginFrame();
// The next queued message without waiting; false when the queue is empty.
bool Web_PeekMessage(PlatMsg* msg);
// The entry's batch of queued messages, for what cannot wait for the next
// animation frame (the paused picture of a tab being hidden).
void Web_SetMessagePump(void (*pump)());
// Takes note that a file of the player's folder was written or removed (the
// data paths' hook).
void Web_PlayerFilesChanged();
// Stores the player's folder in IndexedDB when anything in it changed since
// the last call.
void Web_SyncPlayerFiles();
// Stops the page's frame loop and shows that the game has ended, with a way
// to start it again.
void Web_ShowEnded(bool startFailed);
