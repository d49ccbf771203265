// Process-wide start-up state: build number, command-line flags, text buffers,
// the glyph tables and the loading notice.
//
// Start-up order (main in core/main.cpp): startUpBeforeWindow runs everything
// that needs no window toolkit (terminate handler, build number, record sizes,
// version file, banner, add-ons, pool buffers, glyph tables, settings files,
// the command-line option); main then initialises the toolkit, creates the
// window, registers the callbacks, starts OpenGL and sound and enters the loop.
#pragma once
#include <cstdint>

#include "net/records.h"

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
// The master server used when the settings file names none ("MASTERSERVER");
// "--newmb" names another for one run.
#define TOV_DEFAULT_MASTER_SERVER "localhost"

// ---- drawing switches chosen at start-up (used by the front end) -------------------
// Numeric OpenGL enums, so the command line can set them without a GL header.
enum { TOV_GL_NEAREST = 0x2600, TOV_GL_LINEAR = 0x2601, TOV_GL_BLEND = 0x0BE2,
       TOV_GL_ALPHA_TEST = 0x0BC0 };
extern unsigned int textureFilter;      // GL_LINEAR, or GL_NEAREST with "--soft"
extern unsigned int spriteTransparency; // GL_BLEND, or GL_ALPHA_TEST with "--soft"
extern int soundOutput;                 // 1 by default, 6 with "--oss"

// ---- the notice panel / loading screen ------------------------------------------
extern char noticeText[180];
extern int noticeValue;            // 1: the panel has an "ok" button
extern uint8_t loadingScreenActive;
extern uint8_t guiVisible;
void showLoadingScreen(const char* text, int flag);
void hideLoadingScreen();

// ---- network record sizes (the wire format, net/records.h) --------------------------
enum { UPD_SIZE = UPDATE_RECORD_SIZE, MOL_SIZE = PAINT_RECORD_SIZE, EXP_SIZE = EXPLOSION_RECORD_SIZE };
// Compares the sizes of the update, paint (MOL) and explosion records with the
// wire format, in that order, then the key, chat and connect records; prints
// "ERROR! Dirkan! ..." for the first mismatch and returns false (start-up then
// ends with status 0). Start-up passes the sizes the encoders really write.
bool checkRecordSizes(int updateSize, int molSize, int explosionSize, int keySize = KEY_RECORD_SIZE,
                      int chatSize = CHAT_RECORD_SIZE, int connectSize = CONNECT_RECORD_SIZE);
// The sizes the record encoders write, in the order checkRecordSizes takes them.
void measureRecordSizes(int sizes[6]);

// ---- start-up steps shared by main() and the tests ----------------------------------
void fillGlyphTables();
void onTerminate();
// Writes "version=3928" (no line break) into "version"; prints
// "could not write version file!\n" when it cannot.
void writeVersionFile();
// Takes the long-lived text buffers from the pool and names the two fighters.
void takeTextBuffers();
// Applies the one command-line option (the first argument, the second as its
// value for "--newmb" and "--client"). "--exit", "--help" and "--pack" end
// the program here.
void applyCommandLine(int argc, char** argv);
// Everything before the window toolkit starts (see the order above).
void startUpBeforeWindow(int argc, char** argv);
