// The settings files. Both are plain words separated by blanks:
//
//   ./etc/tov.conf    KEY VALUE pairs, e.g. "AI 1"
//   ./etc/keys.conf   ACTION PLAYER KEY triples, e.g. "attack1 1 f", "up 2 up";
//                     a game pad button's KEY is two words: "kikey 1 padbutton y"
//
// Words longer than SETTINGS_WORD_MAX characters are cut there (the rest of
// the word is skipped), so no file content can write past a buffer.
#include "ui/settings.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/pool.h"
#include "match/player.h"
#include "ui/pads.h"

// The computer's strength is normal (1) even before the defaults are set.
Settings settings = [] {
    Settings s{};
    s.aiLevel = 1;
    return s;
}();

void setDefaultSettings() {
    std::memset(&settings, 0, sizeof settings);
    std::strcpy(settings.netName, "noname");
    settings.drawOutlines = 1;
    settings.useModels = 1;
    settings.computerOpponent = 0;
    settings.showBlood = 1;
    settings.startDelay = 125;
    settings.splitScreen = 1;
    settings.zooming = 1;
    settings.slowMotion = 1;
    settings.smoothing = 1;
    settings.showParticles = 1;
    std::strcpy(settings.masterServer, "localhost");
    std::strcpy(settings.updateServer, "localhost");
    std::strcpy(settings.lanBroadcast, "auto");
    settings.aiLevel = 1;
}

// ---- reading words -----------------------------------------------------------------

static bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next word into word[limit + 1], cut at `limit` characters; false
// at the end of the file.
static bool readWord(FILE* f, char* word, int limit = SETTINGS_WORD_MAX) {
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && isBlank(c));
    if (c == EOF) return false;
    int n = 0;
    while (c != EOF && !isBlank(c)) {
        if (n < limit) word[n++] = (char)c;
        c = std::fgetc(f);
    }
    word[n] = 0;
    return true;
}

int32_t settingsNumber(const char* word) {
    const char* p = word;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < (long long)INT_MAX + 1) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return (int32_t)v;
}

// ---- ./etc/tov.conf ------------------------------------------------------------------

static void applySetting(const char* key, const char* value) {
    int32_t n = settingsNumber(value);
    if (!std::strcmp(key, "NAME")) {
        std::snprintf(settings.netName, sizeof settings.netName, "%s", value);
    } else if (!std::strcmp(key, "OUTLINE")) {
        settings.drawOutlines = n != 0;
    } else if (!std::strcmp(key, "USEMODELS")) {
        settings.useModels = n != 0;
    } else if (!std::strcmp(key, "AI")) {
        settings.computerOpponent = n;
    } else if (!std::strcmp(key, "DISPBLOOD")) {
        settings.showBlood = n;
    } else if (!std::strcmp(key, "DEFWAIT")) {
        settings.startDelay = n;
    } else if (!std::strcmp(key, "BENT")) {
        settings.splitScreen = n;
    } else if (!std::strcmp(key, "ZOOMING")) {
        settings.zooming = n;
    } else if (!std::strcmp(key, "SLOMO")) {
        settings.slowMotion = n;
    } else if (!std::strcmp(key, "SMOOTHING")) {
        settings.smoothing = n;
    } else if (!std::strcmp(key, "SMOKE")) {
        settings.showParticles = n;
    } else if (!std::strcmp(key, "MASTERSERVER")) {
        std::snprintf(settings.masterServer, sizeof settings.masterServer, "%s", value);
    } else if (!std::strcmp(key, "UPDATESERVER")) {
        std::snprintf(settings.updateServer, sizeof settings.updateServer, "%s", value);
    } else if (!std::strcmp(key, "LANBROADCAST")) {
        std::snprintf(settings.lanBroadcast, sizeof settings.lanBroadcast, "%s", value);
    } else if (!std::strcmp(key, "UPDATEKEY")) {
        std::snprintf(settings.updateKey, sizeof settings.updateKey, "%s", value);
    } else if (!std::strcmp(key, "AILEVEL")) {
        // out of range, or not a number, reads as the normal computer
        bool digit = value[0] >= '0' && value[0] <= '9';
        settings.aiLevel = digit && n >= 0 && n <= 2 ? n : 1;
    }
}

bool readSettingsFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char key[SETTINGS_WORD_MAX + 1], value[SETTINGS_LONG_WORD_MAX + 1];
    // Values are read long enough for the key line; every other value is cut
    // at SETTINGS_WORD_MAX as before.
    while (readWord(f, key) && readWord(f, value, SETTINGS_LONG_WORD_MAX)) {
        if (std::strcmp(key, "UPDATEKEY") != 0) value[SETTINGS_WORD_MAX] = 0;
        applySetting(key, value);
    }
    std::fclose(f);
    return true;
}

void loadSettings() {
    if (!readSettingsFile("./etc/tov.conf")) shutdown(22);
}

// ---- ./etc/keys.conf ------------------------------------------------------------------

static const char* const kActionWords[8] = {"attack1", "attack2", "kikey", "up",
                                            "down",    "left",    "right", "yell"};

static const struct {
    const char* word;
    int32_t kind;
} kSpecialWords[] = {
    {"left", KEYKIND_LEFT},     {"right", KEYKIND_RIGHT},        {"up", KEYKIND_UP},
    {"down", KEYKIND_DOWN},     {"ins", KEYKIND_INSERT},         {"home", KEYKIND_HOME},
    {"end", KEYKIND_END},       {"pageup", KEYKIND_PAGEUP},      {"pagesdown", KEYKIND_PAGEDOWN},
    {"pagedown", KEYKIND_PAGEDOWN},
};

const char* specialKeyWord(int32_t kind) {
    switch (kind) {
        case KEYKIND_LEFT: return "left";
        case KEYKIND_RIGHT: return "right";
        case KEYKIND_UP: return "up";
        case KEYKIND_DOWN: return "down";
        case KEYKIND_INSERT: return "ins";
        case KEYKIND_HOME: return "home";
        case KEYKIND_END: return "end";
        case KEYKIND_PAGEUP: return "pageup";
        case KEYKIND_PAGEDOWN: return "pagedown";
        default: return nullptr;
    }
}

// Keys the rebinding menu accepts that are no one-character word and have no
// name of their own are written as a word with a number:
//   "space"      the space bar (character 32)
//   "charN"      any other character that is no printable word (N = 1..255)
//   "fN"         function key N (1..12)
//   "specialN"   any other special key of the window toolkit by its code (1..255)
// The number of "charN" and "specialN"; -1 unless `word` is `prefix` and a
// number from 1 to `max` and nothing else.
static int numberAfter(const char* word, const char* prefix, int max) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(word, prefix, n) != 0) return -1;
    const char* p = word + n;
    if (*p < '1' || *p > '9') return -1;
    int v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > max) return -1;
    }
    return v;
}

void applyKeyBinding(const char* actionWord, const char* keyWord, int playerNumber) {
    if (playerNumber != 1 && playerNumber != 2) return;
    if (!actionWord || !keyWord) return;
    int slot = -1;
    for (int i = 0; i < 8; i++)
        if (!std::strcmp(actionWord, kActionWords[i])) slot = i;
    if (slot < 0) return;
    int32_t kind = KEYKIND_CHAR;
    for (const auto& s : kSpecialWords)
        if (!std::strcmp(keyWord, s.word)) kind = s.kind;
    uint8_t ch = std::strlen(keyWord) == 1 ? (uint8_t)keyWord[0] : (uint8_t)'*';
    int n;
    if (!std::strcmp(keyWord, "space")) {
        ch = ' ';
    } else if ((n = numberAfter(keyWord, "char", 255)) > 0) {
        ch = (uint8_t)n;
    } else if ((n = numberAfter(keyWord, "f", 12)) > 0 || (n = numberAfter(keyWord, "special", 255)) > 0) {
        kind = n;  // F9's code is the character kind: it stays the "*" key, as the menu binds it
    }
    players[playerNumber].keyKinds[slot] = kind;
    players[playerNumber].keyChars[slot] = ch;
}

// Game pad buttons are entries whose key is the two words "padbutton NAME"
// ("kikey 1 padbutton y"). The first such entry of a slot replaces that slot's
// buttons and later ones add to them; "none" leaves it without a button. A
// file without them (as every older one is) keeps the default buttons.
static void applyPadBinding(const char* actionWord, const char* name, int playerNumber,
                            uint8_t seen[3][7]) {
    if (playerNumber != 1 && playerNumber != 2) return;
    int slot = -1;
    for (int i = 0; i < 7; i++)
        if (!std::strcmp(actionWord, kActionWords[i])) slot = i;
    if (slot < 0) return;
    if (!seen[playerNumber][slot]) padBindings[playerNumber][slot] = 0;
    seen[playerNumber][slot] = 1;
    int button = padButtonFromName(name);
    if (button >= 0) padBindings[playerNumber][slot] |= padBit(button);
}

bool readKeyFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char action[SETTINGS_WORD_MAX + 1], number[SETTINGS_WORD_MAX + 1], key[SETTINGS_WORD_MAX + 1];
    uint8_t padSeen[3][7] = {};
    while (readWord(f, action) && readWord(f, number) && readWord(f, key)) {
        if (!std::strcmp(key, "padbutton")) {
            if (!readWord(f, key)) break;
            applyPadBinding(action, key, settingsNumber(number), padSeen);
            continue;
        }
        applyKeyBinding(action, key, settingsNumber(number));
    }
    std::fclose(f);
    return true;
}

void loadKeyBindings() {
    if (!readKeyFile("./etc/keys.conf")) shutdown(22);
}

// ---- saving ------------------------------------------------------------------------------

bool writeSettingsFile(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    // The name must stay one word, or every later line would be read out of
    // step: blanks become '_' and an empty name is kept as the default.
    char name[SETTINGS_WORD_MAX + 1];
    size_t n = 0;
    for (; n < SETTINGS_WORD_MAX && n < sizeof settings.netName && settings.netName[n]; n++)
        name[n] = settings.netName[n];
    name[n] = 0;
    for (char* c = name; *c; c++)
        if (isBlank((unsigned char)*c)) *c = '_';
    if (!name[0]) std::strcpy(name, "noname");
    std::fprintf(f, "NAME %s\n", name);
    std::fprintf(f, "OUTLINE %i\n", settings.drawOutlines);
    std::fprintf(f, "USEMODELS %i\n", settings.useModels);
    std::fprintf(f, "AI %i\n", settings.computerOpponent);
    std::fprintf(f, "DISPBLOOD %i\n", settings.showBlood);
    std::fprintf(f, "DEFWAIT %i\n", settings.startDelay);
    std::fprintf(f, "BENT %i\n", settings.splitScreen);
    std::fprintf(f, "ZOOMING %i\n", settings.zooming);
    std::fprintf(f, "SMOKE %i\n", settings.showParticles);
    std::fprintf(f, "SMOOTHING %i\n", settings.smoothing);
    // Server names are one word each; an empty one is kept as the default.
    std::fprintf(f, "MASTERSERVER %s\n", settings.masterServer[0] ? settings.masterServer : "localhost");
    std::fprintf(f, "UPDATESERVER %s\n", settings.updateServer[0] ? settings.updateServer : "localhost");
    std::fprintf(f, "LANBROADCAST %s\n", settings.lanBroadcast[0] ? settings.lanBroadcast : "auto");
    std::fprintf(f, "AILEVEL %i\n", settings.aiLevel >= 0 && settings.aiLevel <= 2 ? settings.aiLevel : 1);
    // The key only when one is set (a word without blanks: anything else is not a key).
    if (settings.updateKey[0] && !std::strpbrk(settings.updateKey, " \t\r\n\v\f"))
        std::fprintf(f, "UPDATEKEY %s\n", settings.updateKey);
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

bool writeKeyFile(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    for (int p = 1; p <= 2; p++) {
        for (int slot = 0; slot < 7; slot++) {
            int32_t kind = players[p].keyKinds[slot];
            uint8_t ch = players[p].keyChars[slot];
            if (kind == KEYKIND_CHAR) {
                // A character that is no printable word (a blank, a control
                // character, a byte above 126) is written as a word of its own,
                // so it reads back without shifting the later entries.
                if (ch == 0) continue;
                if (ch == ' ') std::fprintf(f, "%s %i space\n", kActionWords[slot], p);
                else if (ch < 33 || ch > 126) std::fprintf(f, "%s %i char%i\n", kActionWords[slot], p, ch);
                else std::fprintf(f, "%s %i %c\n", kActionWords[slot], p, ch);
            } else if (const char* word = specialKeyWord(kind)) {
                std::fprintf(f, "%s %i %s\n", kActionWords[slot], p, word);
            } else if (kind >= 1 && kind <= 12) {
                std::fprintf(f, "%s %i f%i\n", kActionWords[slot], p, kind);
            } else if (kind > 0 && kind <= 255) {
                std::fprintf(f, "%s %i special%i\n", kActionWords[slot], p, kind);
            }
        }
    }
    // Pad buttons only where they differ from the defaults, so a layout that
    // never touched them is written exactly as before.
    for (int p = 1; p <= 2; p++) {
        for (int slot = 0; slot < 7; slot++) {
            uint32_t buttons = padBindings[p][slot];
            if (buttons == defaultPadBinding(slot)) continue;
            if (!buttons) std::fprintf(f, "%s %i padbutton none\n", kActionWords[slot], p);
            for (int b = 0; b < PAD_BUTTON_COUNT; b++)
                if (buttons & padBit(b)) std::fprintf(f, "%s %i padbutton %s\n", kActionWords[slot], p, padButtonName(b));
        }
    }
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

void saveSettings() {
    // shutdown returns only inside a network game (which it has just ended)
    if (!writeSettingsFile("./etc/tov.conf")) {
        shutdown(33);
        return;
    }
    std::fprintf(stderr, "Saved settings.\n");
    if (!writeKeyFile("./etc/keys.conf")) {
        shutdown(33);
        return;
    }
    std::fprintf(stderr, "Saved keyboard layout.\n");
    showLoadingScreen("settings saved", 1);
}
