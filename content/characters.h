// Character definitions ("data/characters/char%i.lcf", at most 20).
//
// The first frame reads every character file into the table (loadCharacters);
// choosing a character for a fighter (selectCharacter) copies its values into
// the Player record and loads its two models (content/md2.h).
#pragma once
#include <cstdint>
#include <cstdio>

enum {
    MAX_CHARACTERS = 20,
    CHARACTER_NAME_LENGTH = 40,    // 39 characters and the terminator
    CHARACTER_PATH_LENGTH = 256,   // 255 characters and the terminator
    CHARACTER_WORD_LENGTH = 500,   // a key or value word: up to 499 characters
};

// One character record, in the order of the file's fields.
struct Character {
    uint8_t loaded;                // set when the file was read to its end
    float drawSize;
    float auraColour[4];           // R, G, B; alpha has no key
    float auraColourSsj[4];
    float auraColourSsj3[4];
    char name[CHARACTER_NAME_LENGTH];
    int32_t skins[3];
    int32_t picture;
    char modelNormal[CHARACTER_PATH_LENGTH];
    char modelSsj3[CHARACTER_PATH_LENGTH];
    float beamStartColour[4];
    float beamColour[4];
    float beamParticleColour[4];
    float beamLightColour[4];
    float beamExplosionColour[4];
    // Kamedrawparticle, Kamerotate, Kamedrawbeam, Kamedrawstart,
    // Kamedrawthingie, Kamedrawchargeball, Spiritrotate, Spiritdrawupeff
    uint8_t switches[8];
    int32_t beamBodySlot;
    int32_t beamHeadSlot;
    int32_t beamParticleSlot;
    int32_t beamExplosionSlot;
    int32_t spiritSlot;
    float spiritExplosionColour[4];
    float spiritLightColour[4];
};

extern Character characters[MAX_CHARACTERS];
extern int32_t characterCount;
extern int32_t lastCharacter;   // the character chosen last

// Loads the pictures a character file names. loadTexture by default; the
// fuzz target and tests may point it at their own loader.
extern int (*characterTextureLoader)(const char* path);

void loadCharacters();
// Reads one character file into record characterCount. Returns the record's
// index, or -1 when the file was abandoned (syntax error, value too long).
int loadCharacter(const char* path);
// The same on an open stream; `path` only names the file in messages.
int loadCharacterStream(FILE* f, const char* path);
void selectCharacter(int fighter, int character);
