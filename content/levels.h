// The level list: at most 30 levels in load order, as parallel arrays.
#pragma once
#include <cstdint>

enum { MAX_LEVELS = 30, LEVEL_BYTES = 512 * 512 * 4 + 4 };

extern int32_t levelCount;
extern int32_t levelImageSlot[MAX_LEVELS];
extern int32_t levelBackdropSlot[MAX_LEVELS];
extern int32_t levelChecksum[MAX_LEVELS];
extern char levelPath[MAX_LEVELS][500];
extern uint8_t* levelPixels[MAX_LEVELS];    // live terrain, RGBA, row 0 = bottom
extern uint8_t* levelPristine[MAX_LEVELS];  // the pixels as loaded, for resetLevels

void installAddons();
void checkShippedLevels();
void loadLevels();
int loadLevel(const char* path);
