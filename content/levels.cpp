#include "content/levels.h"
// not built yet: the level module replaces these
int32_t levelCount = 0;
int32_t levelImageSlot[MAX_LEVELS];
int32_t levelBackdropSlot[MAX_LEVELS];
int32_t levelChecksum[MAX_LEVELS];
char levelPath[MAX_LEVELS][500];
uint8_t* levelPixels[MAX_LEVELS];
uint8_t* levelPristine[MAX_LEVELS];
void installAddons() {}
void checkShippedLevels() {}
void loadLevels() {}
int loadLevel(const char*) { return -1; }
