// The level list: at most 30 levels in load order, as parallel arrays.
#pragma once
#include <cstdint>

enum { MAX_LEVELS = 30, LEVEL_BYTES = 512 * 512 * 4 + 4, LEVEL_SIDE = 512 };
enum { LEVEL_PIXEL_BYTES = LEVEL_SIDE * LEVEL_SIDE * 4 };
enum { SHIPPED_LEVELS = 8 };

extern int32_t levelCount;
extern int32_t levelImageSlot[MAX_LEVELS];
extern int32_t levelBackdropSlot[MAX_LEVELS];
extern int32_t levelChecksum[MAX_LEVELS];
extern char levelPath[MAX_LEVELS][500];
extern uint8_t* levelPixels[MAX_LEVELS];    // live terrain, RGBA, row 0 = bottom
extern uint8_t* levelPristine[MAX_LEVELS];  // the pixels as loaded, for resetLevels

// Byte sums of the eight levels that come with the game ("data/levels/level0.tga"
// to "level7.tga", written by the content generator).
extern const int32_t shippedLevelSums[SHIPPED_LEVELS];

void installAddons();
void checkShippedLevels();
void loadLevels();
// Appends one level file to the list; returns its index, or -1 when the list is full.
int loadLevel(const char* path);
