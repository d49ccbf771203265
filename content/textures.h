// TGA pictures and the texture slot table (slots 0..511).
#pragma once
#include <cstdint>

enum { MAX_TEXTURES = 512 };
extern int32_t textureSums[MAX_TEXTURES];
extern int32_t textureCount;     // last slot used, -1 at start

// Fixed slots of the graphics list.
enum TextureSlot {
    SLOT_ENERGYPARTICLE = 0, SLOT_KIBALL = 1, SLOT_FONT = 2, SLOT_FONTCHAT = 3, SLOT_BAR = 4,
    SLOT_BUTTON = 6, SLOT_MOUSE = 7, SLOT_START_BUTTON = 8, SLOT_EXPLOSION = 9, SLOT_BLOOD = 10,
    SLOT_MENU_BG = 11, SLOT_TOOLBAR = 12, SLOT_BALK = 15, SLOT_KAMEHEAD = 16, SLOT_KAEXP = 21,
    SLOT_SPIRITBOMB = 22, SLOT_LIGHT = 23, SLOT_HIT = 26, SLOT_BACKGROUND1 = 45
};

// Decodes a run-length encoded 32-bit square TGA. On success fills *w, *h and
// returns a malloc'ed RGBA buffer (rows bottom-up); on failure prints the
// message and returns nullptr.
uint8_t* decodeTga(const uint8_t* data, long size, int* w, int* h);

int loadTexture(const char* path);           // slot, or -1
bool fileExists(const char* path);
int32_t fileChecksum(const char* path, int32_t expected);
void takeScreenshot();
void writeScreenshot(const char* path);
// The whole graphics list, then the levels and the menus.
void loadGraphics();
