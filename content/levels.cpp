// Level files: the add-on drop-ins, the check of the shipped levels, and the
// level list with each level's texture slots, byte sum and pixel buffers.
#include "content/levels.h"

#include <cstdio>
#include <cstring>

#include "content/textures.h"
#include "core/app.h"
#include "core/pool.h"

int32_t levelCount = 0;
int32_t levelImageSlot[MAX_LEVELS];
int32_t levelBackdropSlot[MAX_LEVELS];
int32_t levelChecksum[MAX_LEVELS];
char levelPath[MAX_LEVELS][500];
uint8_t* levelPixels[MAX_LEVELS];
uint8_t* levelPristine[MAX_LEVELS];

// The generator (tools/content/levelgen.cpp) writes these exact files; a test
// keeps the two in step.
const int32_t shippedLevelSums[SHIPPED_LEVELS] = {55052776, 73856957, 36506066, 70738399,
                                                   49187499, 42627357, 40319622, 38963545};

// ---- add-ons --------------------------------------------------------------------------
void installAddons() {
    char name[64];
    std::printf("Searching for addon characters.\n");
    if (fileExists("data/characters/addon.lcf")) {
        std::printf("\taddon character found!\n");
        for (int i = 0; i < 20; i++) {
            std::snprintf(name, sizeof name, "data/characters/char%i.lcf", i);
            if (!fileExists(name)) {
                std::rename("data/characters/addon.lcf", name);
                std::printf("\tMoved addon character to %s\n", name);
                break;
            }
        }
    }

    std::printf("Searching for addon levels.\n");
    if (!fileExists("data/levels/addon.tga")) return;
    std::printf("\taddon level found!\n");
    int number = -1;
    for (int i = 0; i < MAX_LEVELS; i++) {
        std::snprintf(name, sizeof name, "data/levels/level%i.tga", i);
        if (!fileExists(name)) {
            number = i;
            break;
        }
    }
    if (number < 0) return;  // thirty levels already: the add-on stays put
    std::rename("data/levels/addon.tga", name);
    std::printf("\tMoved addon level to %s\n", name);
    if (fileExists("data/levels/addon.tga.bg")) {
        std::printf("\textra backdrop found!\n");
        std::snprintf(name, sizeof name, "data/levels/level%i.tga.bg", number);
        std::rename("data/levels/addon.tga.bg", name);
        std::printf("\tMoved addon backdrop to %s\n", name);
    }
}

// ---- the shipped levels -------------------------------------------------------------------
void checkShippedLevels() {
    char name[64];
    std::printf("Checking for original levels\n");
    for (int i = 0; i < SHIPPED_LEVELS; i++) {
        std::snprintf(name, sizeof name, "./data/levels/level%i.tga", i);
        fileChecksum(name, shippedLevelSums[i]);
    }
}

// True when the two files can both be read and hold the same bytes.
static bool sameBytes(const char* a, const char* b) {
    FILE* fa = std::fopen(a, "rb");
    FILE* fb = std::fopen(b, "rb");
    bool same = fa && fb;
    static uint8_t bufA[65536], bufB[65536];
    while (same) {
        size_t na = std::fread(bufA, 1, sizeof bufA, fa);
        size_t nb = std::fread(bufB, 1, sizeof bufB, fb);
        if (na != nb || std::memcmp(bufA, bufB, na) != 0) same = false;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// ---- the level list -----------------------------------------------------------------------
void loadLevels() {
    levelCount = 0;
    loadNumberedFiles("data/levels/level%i.tga", MAX_LEVELS, "Loading levels", loadLevel);
}

int loadLevel(const char* path) {
    if (levelCount >= MAX_LEVELS) return -1;
    int i = levelCount;
    std::printf("Loading level: %s\n", path);

    // The decoded pixels are kept as the level's pristine copy, so a new match
    // restores the ground without reading the texture back.
    if (!levelPristine[i]) levelPristine[i] = (uint8_t*)poolAlloc(LEVEL_PIXEL_BYTES);
    bool kept = false;
    const int slotsBefore = textureCount;
    levelImageSlot[i] = loadTextureKeep(path, levelPristine[i], LEVEL_PIXEL_BYTES, &kept);
    levelChecksum[i] = fileChecksum(path, 0);
    const int slot = levelImageSlot[i];
    if (slot >= 0 && slot <= slotsBefore) {
        // An earlier file has this byte sum and lent its slot. Only an earlier
        // level with the very same bytes may lend its pixels too; anything
        // else (another picture, an empty slot, a level that merely sums the
        // same) leaves this level to be read on its own.
        for (int j = 0; j < i && !kept; j++) {
            if (levelImageSlot[j] == slot && sameBytes(levelPath[j], path)) {
                std::memcpy(levelPristine[i], levelPristine[j], LEVEL_PIXEL_BYTES);
                kept = true;
            }
        }
        if (!kept) {
            std::printf("\tLevel %s has the byte sum of texture slot %i but is no copy of a level: "
                        "it is read on its own\n",
                        path, slot);
            levelImageSlot[i] = loadTextureOwnSlot(path, levelPristine[i], LEVEL_PIXEL_BYTES, &kept);
        }
    }
    if (!kept) {
        std::memset(levelPristine[i], 0, LEVEL_PIXEL_BYTES);
        if (levelImageSlot[i] >= 0)
            std::printf("\tLevel %s is not 512 by 512 pixels: its ground stays empty\n", path);
        else
            std::printf("\tLevel %s could not be read as a picture: its ground stays empty\n", path);
    }

    std::snprintf(levelPath[i], sizeof levelPath[i], "%s", path);

    levelBackdropSlot[i] = 45;
    char backdrop[520];
    std::snprintf(backdrop, sizeof backdrop, "%s.bg", path);
    if (fileExists(backdrop)) levelBackdropSlot[i] = loadTexture(backdrop);

    if (!levelPixels[i]) levelPixels[i] = (uint8_t*)poolAlloc(LEVEL_BYTES);
    std::memcpy(levelPixels[i], levelPristine[i], LEVEL_PIXEL_BYTES);

    levelCount += 1;
    std::printf("\tLevel %s loaded\n", path);
    return i;
}
