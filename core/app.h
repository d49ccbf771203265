// Process-wide start-up state: build number, command-line flags, text buffers,
// the glyph tables and the loading notice.
#pragma once
#include <cstdint>

extern int buildNumber;            // 3928, shown as 3.928
extern uint8_t debugMode;
extern uint8_t netTestMode;
extern uint8_t uncappedPower;
extern uint8_t autoConnect;
extern char* connectAddress;       // 180 bytes, "127.0.0.1"
extern char masterServerAddress[180];
extern char serverName[180];
extern int oldAura;
extern float fighterSize;          // 0.15
extern float glyphU[256], glyphV[256];
extern int windowWidth, windowHeight;
extern int windowId;
extern char* messageLine;          // 180 bytes
extern char* scratchText;          // 180 bytes
extern char* scratchShort;         // 20 bytes
extern char* scratchLong1;         // 280 bytes
extern char* scratchLong2;         // 280 bytes
extern int currentFontSlot;        // 2: the normal font image

// The platform name printed in the banners.
#define TOV_PLATFORM "LINUX"

// ---- the notice panel / loading screen ------------------------------------------
extern char noticeText[180];
extern int noticeValue;            // 1: the panel has an "ok" button
extern uint8_t loadingScreenActive;
extern uint8_t guiVisible;
void showLoadingScreen(const char* text, int flag);
void hideLoadingScreen();

// ---- start-up steps shared by main() and the tests ----------------------------------
void fillGlyphTables();
void onTerminate();
