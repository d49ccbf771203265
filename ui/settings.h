// The settings files "./etc/tov.conf" and "./etc/keys.conf".
//
// Start-up sets the built-in defaults, then reads the settings file and then
// the key file (a missing file ends the program with status 22); the
// command-line option comes after both. The menus change the values in memory
// and saveSettings writes both files (status 33 when it cannot).
#pragma once
#include <cstdint>

struct Settings {
    char netName[64];        // NAME
    uint8_t drawOutlines;    // OUTLINE (0 or 1)
    uint8_t useModels;       // USEMODELS (0 or 1)
    int32_t computerOpponent;// AI
    int32_t showBlood;       // DISPBLOOD
    int32_t startDelay;      // DEFWAIT
    int32_t splitScreen;     // BENT
    int32_t zooming;         // ZOOMING
    int32_t slowMotion;      // SLOMO (read, never written)
    int32_t smoothing;       // SMOOTHING
    int32_t showParticles;   // SMOKE
    char masterServer[64];   // MASTERSERVER: host name of the master server (the browser)
    char updateServer[64];   // UPDATESERVER: host name, or host:port, of the update web server
    char lanBroadcast[64];   // LANBROADCAST: where LAN games are asked for: "auto" (every
                             // interface's broadcast address, 255.255.255.255 and this
                             // machine) or IPv4 addresses separated by commas
    char updateKey[128];     // UPDATEKEY: the publisher's minisign public key line ("RW..."), or empty
    int32_t aiLevel;         // AILEVEL: the computer's strength, 0 easy, 1 normal, 2 hard
};
extern Settings settings;

// Longest word the readers keep; the rest of a longer word is cut off.
enum { SETTINGS_WORD_MAX = 49 };
// The one longer word: UPDATEKEY's value (a minisign key line is 56 characters).
enum { SETTINGS_LONG_WORD_MAX = 127 };

// Key kinds of a binding slot: a character key, the toolkit's special-key
// codes, or unbound (0).
enum {
    KEYKIND_NONE = 0, KEYKIND_CHAR = 9,
    KEYKIND_LEFT = 100, KEYKIND_UP = 101, KEYKIND_RIGHT = 102, KEYKIND_DOWN = 103,
    KEYKIND_PAGEUP = 104, KEYKIND_PAGEDOWN = 105, KEYKIND_HOME = 106, KEYKIND_END = 107,
    KEYKIND_INSERT = 108
};

void setDefaultSettings();
// Start-up readers of "./etc/tov.conf" and "./etc/keys.conf"; a file that
// cannot be opened ends the program through shutdown(22).
void loadSettings();
void loadKeyBindings();
// Sets one slot of a player's binding table (players 1 and 2 only).
void applyKeyBinding(const char* actionWord, const char* keyWord, int playerNumber);
// Writes both files (shutdown(33) when one cannot be written) and shows the
// "settings saved" notice.
void saveSettings();

// ---- the file formats, on any path (used by the above, the tests and the fuzzer) ----
bool readSettingsFile(const char* path);   // false: cannot be opened
bool readKeyFile(const char* path);
bool writeSettingsFile(const char* path);  // false: cannot be written
bool writeKeyFile(const char* path);
// The decimal value of a word's leading digits (optional sign), 0 without
// digits; saturates instead of overflowing.
int32_t settingsNumber(const char* word);
// The word saved for a special key kind ("left", "pageup", ...), or null.
const char* specialKeyWord(int32_t kind);
