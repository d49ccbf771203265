// TGA pictures and the texture slot table (slots 0..511).
//
// Every picture is a square, run-length encoded, 32-bit TGA with alpha. The
// game library decodes it here and hands the pixels to the front end through
// seam.createTexture, which uploads them into the slot's texture name and
// compiles the slot's display list (content/textures_gl.cpp).
#pragma once
#include <cstdint>

enum { MAX_TEXTURES = 512 };
// The largest picture the decoder accepts: 4096 by 4096 pixels.
enum { TGA_MAX_SIDE = 4096 };

// ---- the texture table -----------------------------------------------------------
extern int32_t textureSums[MAX_TEXTURES];  // fileChecksum of the file in each slot
extern int32_t textureCount;               // last slot used, -1 at start
// Fraction shown by the loading bar while the first frame loads (0..1).
extern float loadingProgress;

// Fixed slots of the graphics list.
enum TextureSlot {
    SLOT_ENERGYPARTICLE = 0, SLOT_KIBALL = 1, SLOT_FONT = 2, SLOT_FONTCHAT = 3, SLOT_BAR = 4,
    SLOT_BUTTON = 6, SLOT_MOUSE = 7, SLOT_START_BUTTON = 8, SLOT_EXPLOSION = 9, SLOT_BLOOD = 10,
    SLOT_MENU_BG = 11, SLOT_TOOLBAR = 12, SLOT_BALK = 15, SLOT_KAMEHEAD = 16, SLOT_KAEXP = 21,
    SLOT_SPIRITBOMB = 22, SLOT_LIGHT = 23, SLOT_HIT = 26, SLOT_AG = 27, SLOT_KILL = 28,
    SLOT_SMOKE = 34, SLOT_LOGO = 41, SLOT_BACKGROUND1 = 45
};

// ---- decoding ----------------------------------------------------------------------
// Decodes a run-length encoded 32-bit square TGA. On success fills *w, *h and
// returns a malloc'ed RGBA buffer (rows bottom-up, also for a file whose
// descriptor says its first row is the top); on failure prints the
// message and returns nullptr. A header asking for more than 4096 by 4096
// pixels is refused before anything is allocated.
uint8_t* decodeTga(const uint8_t* data, long size, int* w, int* h);

// ---- files -------------------------------------------------------------------------
int loadTexture(const char* path);           // slot, or -1
// As loadTexture; when the decoded picture is exactly `keepBytes` long its
// pixels are also copied into `keep` and true is stored in *kept.
int loadTextureKeep(const char* path, uint8_t* keep, long keepBytes, bool* kept);
// As loadTextureKeep, but always in a new slot of its own, whatever earlier
// slots' byte sums are.
int loadTextureOwnSlot(const char* path, uint8_t* keep, long keepBytes, bool* kept);
bool fileExists(const char* path);
// Loads the numbered files `pattern` 0, 1, ... (at most `max`, probed from 0
// with no gaps expected) with `load`, moving the loading bar from empty to
// full and showing `notice` before each file.
void loadNumberedFiles(const char* pattern, int max, const char* notice, int (*load)(const char*));
int32_t fileChecksum(const char* path, int32_t expected);

// ---- screenshots -------------------------------------------------------------------
// The front end reads the window into `rgb` (w x h x 3, bottom row first,
// rows packed tightly); headless there is no hook and the picture is black.
extern bool (*readWindowPixels)(uint8_t* rgb, int w, int h);
void takeScreenshot();
void writeScreenshot(const char* path);

// ---- the graphics list -------------------------------------------------------------
// The whole graphics list into the fixed slots 0..45, then the levels and the menus.
void loadGraphics();
