// Watching replays in the game window ("--replay FILE", or the "replays"
// menu), and the menu window that lists the recorded files.
//
// While a replay is watched the viewer drives the frames instead of the
// display callback's own updateFrame: every drawn frame it plays as many
// recorded frames as the chosen speed asks for (so the picture and the sound
// are the game's own), and the keys steer the viewer instead of the fighters:
//   Space or Enter   pause / go on
//   . or right       one frame on (and pause)
//   1 2 3 4 5        a quarter, half, normal, double, four times speed
//   - and +          slower / faster
//   F1               screenshot
//   Escape           back to the menu
#pragma once
#include <cstdint>

#include "ui/gui.h"

extern GuiWindow replaysWindow;
extern uint8_t replayViewerOn;       // a replay is being watched
extern int32_t replayViewerSpeed;    // index into 1/4, 1/2, 1, 2, 4
extern uint8_t replayViewerPaused;

// Asks for a replay to be watched; it starts once the content is loaded.
void replayWatch(const char* path);
// True while the viewer drives the frames (the display callback then calls
// replayViewerFrame instead of updateFrame).
bool replayViewerBusy();
void replayViewerFrame();
// A key while watching: key is the character, or 0 with `special` the
// toolkit's special-key code.
void replayViewerKey(unsigned char key, int special);
// Stops watching and returns to the menu with the player's own settings back.
void replayViewerLeave();

// ---- the menu window -------------------------------------------------------------------
enum { REPLAY_LIST_MAX = 256, REPLAY_LIST_PAGE = 9 };
// The recorded files in REPLAY_FOLDER, newest first (at most REPLAY_LIST_MAX).
int listReplayFiles();
extern int32_t replayListCount;
extern char replayListNames[REPLAY_LIST_MAX][128];
// The caption a file gets in the list ("12-14 09:30 name-name").
void replayCaption(const char* fileName, char* out, int size);
void menuOpenReplays();  // the main menu's "replays": fills the window
void menuPlayReplay();   // a file's button
void menuMoreReplays();  // the next page of files
