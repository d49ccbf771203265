// Character files: the table of characters read at the first frame, and the
// binding of a character to a fighter.
#include "content/characters.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "content/md2.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/pool.h"
#include "match/player.h"
#include "net/net.h"

// Records are filled in file order; characterCount is both the number of loaded records and the
// index of the next one to fill.
Character characters[MAX_CHARACTERS];
int32_t characterCount = 0;
// Set by selectCharacter each time a character is bound to a fighter.
int32_t lastCharacter = 0;
// When this is null, every slot key stores -1 instead of calling a loader.
int (*characterTextureLoader)(const char* path) = loadTexture;

// ---- reading ------------------------------------------------------------------------------

static void writeDefaults(Character* c) {
    // Defaults for keys a file leaves out. Only the first three components of each colour are
    // written, so the fourth keeps whatever the record already held. Skins and picture get no
    // default here.
    c->drawSize = 1;
    const float aura[3] = {1, 1, 1}, ssj[3] = {1, 1, 0}, ssj3[3] = {0.9f, 0.9f, 0};
    for (int i = 0; i < 3; i++) {
        c->auraColour[i] = aura[i];
        c->auraColourSsj[i] = ssj[i];
        c->auraColourSsj3[i] = ssj3[i];
        c->beamStartColour[i] = 1;
        c->beamColour[i] = 1;
        c->beamParticleColour[i] = 1;
        c->beamLightColour[i] = 1;
        c->spiritExplosionColour[i] = 1;
        c->spiritLightColour[i] = 1;
    }
    c->beamExplosionColour[0] = 0;
    c->beamExplosionColour[1] = 0;
    c->beamExplosionColour[2] = 1;
    for (int i = 0; i < 8; i++) c->switches[i] = 1;
    c->beamBodySlot = SLOT_BALK;
    c->beamHeadSlot = SLOT_KAMEHEAD;
    c->beamParticleSlot = SLOT_ENERGYPARTICLE;
    c->beamExplosionSlot = SLOT_KAEXP;
    c->spiritSlot = SLOT_SPIRITBOMB;
}

// Keys whose value is a colour component: the key, the colour, the component.
struct ColourKey {
    const char* key;
    // Byte offset from the start of a Character to the first float of the colour array.
    size_t offset;   // of the colour inside Character
    int component;
};
// One colour name expands to three entries. For example, COLOUR("auracol", auraColour) gives
// "auracol.R", "auracol.G" and "auracol.B", which write components 0, 1 and 2 of the same array.
#define COLOUR(name, field)                                                                   \
    {name ".R", offsetof(Character, field), 0}, {name ".G", offsetof(Character, field), 1}, \
        {name ".B", offsetof(Character, field), 2}
static const ColourKey colourKeys[] = {
    COLOUR("auracol", auraColour),
    COLOUR("auracolssj", auraColourSsj),
    COLOUR("auracolssj3", auraColourSsj3),
    COLOUR("Kamestartcol", beamStartColour),
    COLOUR("Kamebeamcol", beamColour),
    COLOUR("Kameparticlecol", beamParticleColour),
    COLOUR("Kamelightcol", beamLightColour),
    COLOUR("Kameexpcol", beamExplosionColour),
    COLOUR("Spiritexplosioncol", spiritExplosionColour),
    COLOUR("Spiritlightcol", spiritLightColour),
};
#undef COLOUR

// The eight switches, in the record's order.
static const char* const switchKeys[8] = {"Kamedrawparticle", "Kamerotate",   "Kamedrawbeam",
                                          "Kamedrawstart",    "Kamedrawthingie", "Kamedrawchargeball",
                                          "Spiritrotate",     "Spiritdrawupeff"};

// A key whose value names a picture; offset locates the int32_t slot that receives the loader's
// result.
struct SlotKey {
    const char* key;
    size_t offset;
};
// The skin keys step by sizeof(int32_t) from skins, so "skin_2" lands in skins[1] and "skin_3" in
// skins[2].
static const SlotKey slotKeys[] = {
    {"skin_1", offsetof(Character, skins)},
    {"skin_2", offsetof(Character, skins) + sizeof(int32_t)},
    {"skin_3", offsetof(Character, skins) + 2 * sizeof(int32_t)},
    {"picture", offsetof(Character, picture)},
    {"Kamebeamsprite", offsetof(Character, beamBodySlot)},
    {"Kameheadsprite", offsetof(Character, beamHeadSlot)},
    {"Kameparticlesprite", offsetof(Character, beamParticleSlot)},
    {"Kameexplosionsprite", offsetof(Character, beamExplosionSlot)},
    {"Spiritsprite", offsetof(Character, spiritSlot)},
};

// Reads one whitespace-free word. Returns its length, 0 at the end of the
// file, or -1 when it is longer than `cap - 1` (the rest of it is skipped).
static int readWord(FILE* f, char* out, int cap) {
    // Leading whitespace is skipped first. A file that ends in whitespace therefore yields 0,
    // which the caller reads as the end of the file.
    int c;
    do {
        c = std::fgetc(f);
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    int n = 0;
    bool tooLong = false;
    while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
        // At most cap - 1 characters are kept, leaving room for the terminator. With cap 500, a
        // 499-character word fits, but a 500-character one is flagged.
        if (n < cap - 1)
            out[n++] = (char)c;
        else
            tooLong = true;
        // An overlong word is still read to its end, so the stream is left just past it.
        c = std::fgetc(f);
    }
    out[n] = 0;
    return tooLong ? -1 : n;
}

// Stores a text value in a field of `cap` bytes; false when it does not fit.
static bool storeText(char* field, int cap, const char* key, const char* value) {
    size_t len = std::strlen(value);
    // The length must leave room for the terminator. The name field holds 40 bytes, so a
    // 39-character name is accepted and a 40-character name is rejected.
    if (len >= (size_t)cap) {
        std::printf("\tValue of \"%s\" is %i characters long, more than the %i allowed\n", key, (int)len,
                    cap - 1);
        return false;
    }
    std::memcpy(field, value, len + 1);
    return true;
}

// Handles one pair. Returns 1 when stored, 0 for an unknown key, -1 for a
// value that does not fit its field.
static int storePair(Character* c, const char* key, const char* value) {
    // Keys are matched case-sensitively and in a fixed order: the single keys first, then colours,
    // switches and slots. The first match handles the pair, and nothing is stored for a key that
    // matches nothing.
    if (std::strcmp(key, "drawsize") == 0) {
        c->drawSize = (float)std::atof(value);
        return 1;
    }
    if (std::strcmp(key, "name") == 0) return storeText(c->name, sizeof c->name, key, value) ? 1 : -1;
    if (std::strcmp(key, "model_normal") == 0)
        return storeText(c->modelNormal, sizeof c->modelNormal, key, value) ? 1 : -1;
    if (std::strcmp(key, "model_ssj3") == 0)
        return storeText(c->modelSsj3, sizeof c->modelSsj3, key, value) ? 1 : -1;
    for (const ColourKey& k : colourKeys) {
        if (std::strcmp(key, k.key) == 0) {
            // The colour array is located from its byte offset, then indexed by the entry's
            // component. "Kameexpcol.B" writes beamExplosionColour[2].
            float* colour = reinterpret_cast<float*>(reinterpret_cast<char*>(c) + k.offset);
            colour[k.component] = (float)std::atof(value);
            return 1;
        }
    }
    for (int i = 0; i < 8; i++) {
        if (std::strcmp(key, switchKeys[i]) == 0) {
            // Any nonzero integer becomes 1. A value atoi cannot read gives 0, which turns the
            // switch off.
            c->switches[i] = std::atoi(value) != 0;
            return 1;
        }
    }
    for (const SlotKey& k : slotKeys) {
        if (std::strcmp(key, k.key) == 0) {
            // The loader runs once per slot key as the pair is read, so a key repeated in one file
            // loads its picture again. The last value written is the one kept.
            int32_t slot = characterTextureLoader ? characterTextureLoader(value) : -1;
            std::memcpy(reinterpret_cast<char*>(c) + k.offset, &slot, sizeof slot);
            return 1;
        }
    }
    return 0;
}

// Closes the stream. Callers return at once after this call and never touch f again.
static void syntaxError(FILE* f) {
    std::printf("\t!!SYNTAX ERROR IN CHAR!!\n\tBREAKING OFF\n");
    std::fclose(f);
}

// Owns f: every path past the null check closes it before returning.
int loadCharacterStream(FILE* f, const char* path) {
    if (!f) return -1;
    // Rejects a full table and a corrupted negative count before any record is touched.
    if (characterCount >= MAX_CHARACTERS || characterCount < 0) {
        std::printf("\tNo room for character %s: the table holds %i\n", path, (int)MAX_CHARACTERS);
        std::fclose(f);
        return -1;
    }
    std::printf("Loading character: %s\n", path);
    // The record is filled in place before the file is known to be good. On failure characterCount
    // is not advanced, so the next file read overwrites the same record.
    Character* c = &characters[characterCount];
    writeDefaults(c);
    // Static buffers: 500 bytes each, shared by every call, so this function is not reentrant.
    static char key[CHARACTER_WORD_LENGTH], value[CHARACTER_WORD_LENGTH];
    for (;;) {
        int keyLength = readWord(f, key, sizeof key);
        if (keyLength == 0) break;  // the end of the file
        // A key that ends the file gets an empty value, and the pair is still handled.
        int valueLength = readWord(f, value, sizeof value);
        if (keyLength < 0 || valueLength < 0) {
            std::printf("\tA word of %s is longer than %i characters\n", path, CHARACTER_WORD_LENGTH - 1);
            syntaxError(f);
            return -1;
        }
        int stored = storePair(c, key, value);
        if (stored > 0) {
            std::printf("\tSetting \"%s\" to \"%s\"\n", key, value);
            continue;
        }
        // An unknown key and a value too long for its field both abandon the whole file. Only the
        // unknown key is logged here, because storeText already printed its own message.
        if (stored == 0) std::printf("\tCommand: \"%s\" use \"%s\"\n", key, value);
        syntaxError(f);
        return -1;
    }
    // The returned index is the record's position in characters, which is what selectCharacter
    // expects.
    int index = characterCount;
    std::printf("\tcharacter %s bound to %i.\n", c->name, index);
    c->loaded = 1;
    characterCount++;
    std::fclose(f);
    return index;
}

// A missing file calls shutdown(1). The -1 is returned only if shutdown comes back.
int loadCharacter(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("Character file not found.\n");
        std::fflush(stdout);
        shutdown(1);
        return -1;
    }
    return loadCharacterStream(f, path);
}

void loadCharacters() {
    // Hands the numbered path pattern, the table limit and loadCharacter to loadNumberedFiles.
    loadNumberedFiles("data/characters/char%i.lcf", MAX_CHARACTERS, "Loading characters", loadCharacter);
}

// ---- binding a character to a fighter ------------------------------------------------------

void selectCharacter(int fighter, int character) {
    // A bad or unloaded character calls shutdown(0). This check runs before the fighter number is
    // looked at.
    if (character < 0 || character >= MAX_CHARACTERS || !characters[character].loaded) {
        std::printf("No character in spot.\n");
        std::fflush(stdout);
        shutdown(0);
        return;
    }
    // Only fighters 1 and 2 are bound. Any other number returns silently with nothing changed.
    if (fighter < 1 || fighter > 2) return;
    const Character& c = characters[character];
    Player& p = players[fighter];
    p.characterIndex = character;
    lastCharacter = character;

    for (int i = 0; i < 3; i++) p.skins[i] = c.skins[i];
    p.drawSize = c.drawSize;
    std::memcpy(p.auraColour, c.auraColour, sizeof p.auraColour);
    std::memcpy(p.auraColourSsj, c.auraColourSsj, sizeof p.auraColourSsj);
    std::memcpy(p.auraColourSsj3, c.auraColourSsj3, sizeof p.auraColourSsj3);
    std::memcpy(p.beamStartColour, c.beamStartColour, sizeof p.beamStartColour);
    std::memcpy(p.beamColour, c.beamColour, sizeof p.beamColour);
    std::memcpy(p.beamParticleColour, c.beamParticleColour, sizeof p.beamParticleColour);
    std::memcpy(p.beamLightColour, c.beamLightColour, sizeof p.beamLightColour);
    std::memcpy(p.beamExplosionColour, c.beamExplosionColour, sizeof p.beamExplosionColour);
    // The fighter keeps the two Spirit switches before the last two beam switches.
    p.beamSwitches[SW_KAMEDRAWPARTICLE] = c.switches[0];
    p.beamSwitches[SW_KAMEROTATE] = c.switches[1];
    p.beamSwitches[SW_KAMEDRAWBEAM] = c.switches[2];
    p.beamSwitches[SW_KAMEDRAWSTART] = c.switches[3];
    p.beamSwitches[SW_KAMEDRAWTHINGIE] = c.switches[4];
    p.beamSwitches[SW_KAMEDRAWCHARGEBALL] = c.switches[5];
    p.beamSwitches[SW_SPIRITROTATE] = c.switches[6];
    p.beamSwitches[SW_SPIRITDRAWUPEFF] = c.switches[7];
    // Slot values are copied as stored, including -1 from a file read with no loader.
    p.beamBodySlot = c.beamBodySlot;
    p.beamHeadSlot = c.beamHeadSlot;
    p.beamParticleSlot = c.beamParticleSlot;
    p.beamExplosionSlot = c.beamExplosionSlot;
    p.spiritSlot = c.spiritSlot;
    std::memcpy(p.spiritExplosionColour, c.spiritExplosionColour, sizeof p.spiritExplosionColour);
    std::memcpy(p.spiritLightColour, c.spiritLightColour, sizeof p.spiritLightColour);

    // The fighter's models are replaced; the old ones are released first.
    delete p.model;
    delete p.modelSsj;
    // Fresh, empty models are created before loading. loadModelFile then fills them from the paths
    // the character file gave.
    p.model = new Md2Model();
    p.modelSsj = new Md2Model();
    std::printf("Selecting character for player%i.\n", fighter);
    loadModelFile(c.modelNormal, p.model);
    loadModelFile(c.modelSsj3, p.modelSsj);

    // The name is copied only outside a connected network game. The 180-byte buffer is allocated
    // from the pool once and then reused. A character name is at most 39 characters, so it always
    // fits.
    if (!(netActive && netConnected)) {
        if (!p.name) p.name = static_cast<char*>(poolAlloc(180));
        std::snprintf(p.name, 180, "%s", c.name);
    }
    std::printf("\tplayer %i has chosen: %s as character\n", fighter, c.name);
}
