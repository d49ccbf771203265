// The settings files: what a file says, what bad input does, what a save
// writes and that it reads back the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/app.h"
#include "core/seam.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"

namespace {

// Creates one private folder per test process on the first call and reuses it afterwards, so each
// name always maps to the same file and later tests overwrite files written by earlier ones.
std::string tempPath(const char* name) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tovsettings.XXXXXX";
        // mkdtemp rewrites the XXXXXX in tmpl in place, and the result is copied into the static
        // string before tmpl goes out of scope.
        dir = mkdtemp(tmpl);
    }
    return dir + "/" + name;
}

// Binary mode writes the text byte for byte, so "\r\n" and embedded NUL bytes reach the file
// unchanged.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the whole file as raw bytes, so a saved file can be compared with an expected string
// exactly.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Zeroes the kind and character tables of players 1 and 2 only; player 0 is left alone. Kind 0 is
// what these tests treat as an unbound slot.
void clearBindings() {
    for (int p = 1; p <= 2; p++) {
        std::memset(players[p].keyKinds, 0, sizeof players[p].keyKinds);
        std::memset(players[p].keyChars, 0, sizeof players[p].keyChars);
    }
}

// Resetting to defaults first means a case sees only what its own text sets. ASSERT_TRUE in a void
// helper returns from the helper alone, so the calling test goes on after a failed read.
void readSettingsText(const std::string& text) {
    setDefaultSettings();
    std::string path = tempPath("tov.conf");
    writeText(path, text);
    ASSERT_TRUE(readSettingsFile(path.c_str()));
}

// Bindings are cleared rather than set to defaults, so any nonzero slot after the read came from
// this text.
void readKeysText(const std::string& text) {
    clearBindings();
    std::string path = tempPath("keys.conf");
    writeText(path, text);
    ASSERT_TRUE(readKeyFile(path.c_str()));
}

}  // namespace

// The file names only AI, so every other field must equal the defaults captured just before the
// read. The last two checks also pin the default values themselves.
TEST(SettingsFile, DefaultsWhereTheFileIsSilent) {
    setDefaultSettings();
    // A copy of the whole struct, so the comparisons use the default values and not the live
    // global that the read changes.
    Settings defaults = settings;
    readSettingsText("AI 1\n");
    EXPECT_EQ(settings.computerOpponent, 1);
    EXPECT_STREQ(settings.netName, defaults.netName);
    EXPECT_EQ(settings.drawOutlines, defaults.drawOutlines);
    EXPECT_EQ(settings.useModels, defaults.useModels);
    EXPECT_EQ(settings.showBlood, defaults.showBlood);
    EXPECT_EQ(settings.startDelay, defaults.startDelay);
    EXPECT_EQ(settings.splitScreen, defaults.splitScreen);
    EXPECT_EQ(settings.zooming, defaults.zooming);
    EXPECT_EQ(settings.slowMotion, defaults.slowMotion);
    EXPECT_EQ(settings.smoothing, defaults.smoothing);
    EXPECT_EQ(settings.showParticles, defaults.showParticles);
    EXPECT_STREQ(defaults.netName, "noname");
    EXPECT_EQ(defaults.startDelay, 125);
}

// Each row is a one-line file plus the field it should set. The rows pin the number reading:
// "12abc" gives 12, "abc" gives 0, and a value past the int range gives INT_MAX. AILEVEL outside
// 0..2, unreadable, or absent gives 1.
TEST(SettingsFile, Values) {
    struct {
        const char* text;
        // A pointer to member lets each row name a different Settings field, which the loop reads
        // from the global with settings.*field.
        int32_t Settings::*field;
        int32_t expected;
    } numbers[] = {
        {"DEFWAIT 40", &Settings::startDelay, 40},
        {"DEFWAIT 12abc", &Settings::startDelay, 12},
        {"DEFWAIT abc", &Settings::startDelay, 0},
        {"DEFWAIT -7", &Settings::startDelay, -7},
        {"DEFWAIT 99999999999999999999", &Settings::startDelay, INT_MAX},
        {"DEFWAIT 10 DEFWAIT 20", &Settings::startDelay, 20},   // the last one counts
        {"defwait 10", &Settings::startDelay, 125},             // keys are case-sensitive
        {"DEFWAIT", &Settings::startDelay, 125},                // a key without a value is dropped
        {"SLOMO 0", &Settings::slowMotion, 0},
        {"DISPBLOOD 0", &Settings::showBlood, 0},
        {"BENT 3\nZOOMING 0", &Settings::splitScreen, 3},
        {"ZOOMING 0", &Settings::zooming, 0},
        {"SMOKE 0", &Settings::showParticles, 0},
        {"SMOOTHING 0", &Settings::smoothing, 0},
        {"UNKNOWN 5 AI 2", &Settings::computerOpponent, 2},
        {"AILEVEL 0", &Settings::aiLevel, 0},
        {"AILEVEL 2", &Settings::aiLevel, 2},
        {"AILEVEL 3", &Settings::aiLevel, 1},    // out of range: the normal computer
        {"AILEVEL -1", &Settings::aiLevel, 1},
        {"AILEVEL hard", &Settings::aiLevel, 1},
        {"DEFWAIT 5", &Settings::aiLevel, 1},    // missing: normal
    };
    for (const auto& c : numbers) {
        // Labels any failure with the file text of the row being checked.
        SCOPED_TRACE(c.text);
        readSettingsText(c.text);
        EXPECT_EQ(settings.*c.field, c.expected);
    }
    // OUTLINE 5 reads back as 1, so the value is stored as a flag; USEMODELS 0 stays 0.
    readSettingsText("OUTLINE 5\nUSEMODELS 0\n");
    EXPECT_EQ(settings.drawOutlines, 1);
    EXPECT_EQ(settings.useModels, 0);
    // A tab and the trailing "\r\n" both separate words, so the name is stored without the
    // carriage return.
    readSettingsText("NAME\tvorn\r\n");
    EXPECT_STREQ(settings.netName, "vorn");
}

// The 300-character key is cut but still counts as one word. Its value is "1", so the pairs stay
// aligned and "AI 1" is read as a pair.
TEST(SettingsFile, OverlongWordsAreCut) {
    std::string longKey(300, 'K');
    readSettingsText(longKey + " 1\nAI 1\n");
    EXPECT_EQ(settings.computerOpponent, 1);  // the cut word did not shift the pairs
    // The 1000-character name is stored as exactly SETTINGS_WORD_MAX characters. The rest of the
    // word is dropped rather than read as the next key, so "OUTLINE 0" still applies.
    readSettingsText("NAME " + std::string(1000, 'n') + " OUTLINE 0");
    EXPECT_EQ(std::strlen(settings.netName), (size_t)SETTINGS_WORD_MAX);
    EXPECT_EQ(settings.drawOutlines, 0);
    // A key word that names no known key leaves attack1 of player 1 bound to the character '*',
    // the same result as "spacebar" in the binding table. The next line is still read.
    readKeysText("attack1 1 " + std::string(500, 'x') + "\nup 2 w\n");
    EXPECT_EQ(players[1].keyChars[KEY_ATTACK1], '*');
    EXPECT_EQ(players[2].keyChars[KEY_UP], 'w');
    // binary junk reads as words and changes nothing it should not
    readSettingsText(std::string("\0\xff\x01 AI\0 3", 10));
    EXPECT_EQ(settings.computerOpponent, 0);
}

// The rows pin the key-word rules. "pagesdown" is read like "pagedown". "space" gives ' '. "charN"
// is taken only up to 255. "fN" is taken only up to 12, and "specialN" not with a leading zero. A
// player of "01" is read as 1. A single non-ASCII byte binds itself. Unknown words bind the
// character '*'.
TEST(SettingsKeys, Bindings) {
    struct {
        const char* text;
        int player, slot;
        int32_t kind;
        uint8_t ch;
    } cases[] = {
        {"attack1 1 a", 1, KEY_ATTACK1, KEYKIND_CHAR, 'a'},
        {"up 2 up", 2, KEY_UP, KEYKIND_UP, '*'},
        {"left 1 home", 1, KEY_LEFT, KEYKIND_HOME, '*'},
        {"down 2 pagedown", 2, KEY_DOWN, KEYKIND_PAGEDOWN, '*'},
        {"down 2 pagesdown", 2, KEY_DOWN, KEYKIND_PAGEDOWN, '*'},
        {"right 1 ins", 1, KEY_RIGHT, KEYKIND_INSERT, '*'},
        {"kikey 2 end", 2, KEY_KI, KEYKIND_END, '*'},
        {"attack2 2 pageup", 2, KEY_ATTACK2, KEYKIND_PAGEUP, '*'},
        {"attack1 1 space", 1, KEY_ATTACK1, KEYKIND_CHAR, ' '},
        {"attack1 1 spacebar", 1, KEY_ATTACK1, KEYKIND_CHAR, '*'},
        {"up 1 char127", 1, KEY_UP, KEYKIND_CHAR, 127},
        {"up 1 char256", 1, KEY_UP, KEYKIND_CHAR, '*'},
        {"down 2 f5", 2, KEY_DOWN, 5, '*'},
        {"down 2 f13", 2, KEY_DOWN, KEYKIND_CHAR, '*'},
        {"left 2 special112", 2, KEY_LEFT, 112, '*'},
        {"left 2 special012", 2, KEY_LEFT, KEYKIND_CHAR, '*'},
        {"yell 1 y", 1, KEY_YELL, KEYKIND_CHAR, 'y'},
        {"attack1 1 \xe4", 1, KEY_ATTACK1, KEYKIND_CHAR, 0xe4},
        {"kikey 01 x", 1, KEY_KI, KEYKIND_CHAR, 'x'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row starts from cleared bindings, so only the slot named in the row can be set.
        readKeysText(c.text);
        EXPECT_EQ(players[c.player].keyKinds[c.slot], c.kind);
        EXPECT_EQ(players[c.player].keyChars[c.slot], c.ch);
    }
}

// Entries that must set nothing: a player outside 1..2 or not a number, an unknown action, a
// missing key word, and an action in upper case, which shows that action names are case-sensitive.
TEST(SettingsKeys, EntriesThatChangeNothing) {
    const char* cases[] = {"kikey 3 x", "kikey 0 x", "kikey -1 x", "kikey two x",
                           "jump 1 x",  "attack1 1", "ATTACK1 1 x"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        readKeysText(text);
        // Player 0 and all eight slots are checked as well, so a write to any of them would also
        // show.
        for (int p = 0; p <= 2; p++)
            for (int s = 0; s < 8; s++) {
                EXPECT_EQ(players[p].keyKinds[s], 0);
                EXPECT_EQ(players[p].keyChars[s], 0);
            }
    }
}

TEST(SettingsSave, WritesBothFilesAndReadsBack) {
    // The fake seam counts drawn frames; the save is expected to draw exactly one and to set the
    // notice text and value.
    installFakeSeam();
    std::string dir = tempPath("save");
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/etc").c_str(), 0755);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // OUTLINE 5 is saved as 1, and SLOMO 0 is set but never written, so after the reload it
    // returns to its default.
    readSettingsText(
        "NAME vorn OUTLINE 5 SLOMO 0 AI 1 DEFWAIT 60 MASTERSERVER master.lan "
        "UPDATESERVER updates.lan:8080 LANBROADCAST 127.255.255.255,127.0.0.1 AILEVEL 2");
    // Sets every slot of both players, including yell. "pagesdown" is written back in its other
    // spelling, "pagedown".
    readKeysText(
        "attack1 1 f attack2 1 g kikey 1 h up 1 w down 1 s left 1 home right 1 d yell 1 y\n"
        "attack1 2 k attack2 2 l kikey 2 ; up 2 up down 2 pagesdown left 2 left right 2 right\n");
    Settings before = settings;
    // Snapshots taken before the save, for comparison after the reload.
    Player saved1 = players[1], saved2 = players[2];
    // Captures the two confirmation lines that the save prints on the error stream.
    testing::internal::CaptureStderr();
    saveSettings();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Saved settings.\nSaved keyboard layout.\n");
    EXPECT_STREQ(noticeText, "settings saved");
    EXPECT_EQ(noticeValue, 1);
    EXPECT_EQ(fake.framesDrawn, 1);
    loadingScreenActive = 0;

    // The settings file is written in a fixed key order with one pair per line.
    EXPECT_EQ(readText("etc/tov.conf"),
              "NAME vorn\nOUTLINE 1\nUSEMODELS 1\nAI 1\nDISPBLOOD 1\nDEFWAIT 60\nBENT 1\n"
              "ZOOMING 1\nSMOKE 1\nSMOOTHING 1\nMASTERSERVER master.lan\n"
              "UPDATESERVER updates.lan:8080\nLANBROADCAST 127.255.255.255,127.0.0.1\nAILEVEL 2\n");
    // Each player's keys are written in a fixed order: attack1, attack2, kikey, up, down, left,
    // right. Yell is not among them.
    EXPECT_EQ(readText("etc/keys.conf"),
              "attack1 1 f\nattack2 1 g\nkikey 1 h\nup 1 w\ndown 1 s\nleft 1 home\nright 1 d\n"
              "attack1 2 k\nattack2 2 l\nkikey 2 ;\nup 2 up\ndown 2 pagedown\nleft 2 left\n"
              "right 2 right\n");

    // Clears everything, then loads through the normal loaders, so the values can come only from
    // the two saved files.
    setDefaultSettings();
    clearBindings();
    loadSettings();
    loadKeyBindings();
    EXPECT_STREQ(settings.netName, before.netName);
    EXPECT_EQ(settings.computerOpponent, before.computerOpponent);
    EXPECT_EQ(settings.startDelay, before.startDelay);
    EXPECT_EQ(settings.slowMotion, 1);  // never written: back to the default
    EXPECT_STREQ(settings.masterServer, "master.lan");
    EXPECT_STREQ(settings.updateServer, "updates.lan:8080");
    EXPECT_STREQ(settings.lanBroadcast, "127.255.255.255,127.0.0.1");
    for (int s = 0; s < 7; s++) {
        EXPECT_EQ(players[1].keyKinds[s], saved1.keyKinds[s]);
        EXPECT_EQ(players[1].keyChars[s], saved1.keyChars[s]);
        EXPECT_EQ(players[2].keyKinds[s], saved2.keyKinds[s]);
        EXPECT_EQ(players[2].keyChars[s], saved2.keyChars[s]);
    }
    EXPECT_EQ(players[1].keyKinds[KEY_YELL], 0);  // the yell slot is not saved
    ASSERT_EQ(chdir(cwd), 0);
}

// A name that contains a space is written as "two_words", so it reads back as one word.
TEST(SettingsSave, WordsThatCannotBeWordsAreKeptReadable) {
    std::string path = tempPath("odd.conf");
    setDefaultSettings();
    std::strcpy(settings.netName, "two words");
    ASSERT_TRUE(writeSettingsFile(path.c_str()));
    setDefaultSettings();
    // The value 7 separates "the AI line was read" from "left alone": reading 0 back proves the
    // line after the name kept its pairing.
    settings.computerOpponent = 7;
    ASSERT_TRUE(readSettingsFile(path.c_str()));
    EXPECT_STREQ(settings.netName, "two_words");
    EXPECT_EQ(settings.computerOpponent, 0);  // the lines after the name still line up

}

// For each case, sets a single slot, writes the key file, compares the exact text, then clears and
// reads the file back into the same slot.
TEST(SettingsSave, EveryBindingTheMenuMakesSurvivesARestart) {
    // Each key the rebinding menu accepts (characters above 27, every special
    // key) is written as a word that reads back to the same binding.
    struct {
        int player, slot;
        int32_t kind;
        uint8_t ch;
        const char* line;
    } cases[] = {
        {1, KEY_ATTACK1, KEYKIND_CHAR, ' ', "attack1 1 space\n"},  // the space bar
        {1, KEY_UP, KEYKIND_CHAR, 'w', "up 1 w\n"},
        {1, KEY_DOWN, KEYKIND_CHAR, 127, "down 1 char127\n"},      // Delete, as a character
        {1, KEY_LEFT, KEYKIND_CHAR, 0xe4, "left 1 char228\n"},
        {2, KEY_ATTACK2, 5, '*', "attack2 2 f5\n"},               // a function key
        {2, KEY_KI, KEYKIND_HOME, '*', "kikey 2 home\n"},
        {2, KEY_RIGHT, 112, '*', "right 2 special112\n"},          // left shift
    };
    std::string path = tempPath("menu.conf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        clearBindings();
        // Sets the slot directly, as the rebinding menu would.
        players[c.player].keyKinds[c.slot] = c.kind;
        players[c.player].keyChars[c.slot] = c.ch;
        ASSERT_TRUE(writeKeyFile(path.c_str()));
        // The file must hold only this one line, so slots of kind 0 are not written.
        EXPECT_EQ(readText(path), c.line);
        clearBindings();
        ASSERT_TRUE(readKeyFile(path.c_str()));
        EXPECT_EQ(players[c.player].keyKinds[c.slot], c.kind);
        EXPECT_EQ(players[c.player].keyChars[c.slot], c.ch);
    }
}

// In a death test's child: no front end, its console on the error stream,
// working in `dir`.
static void enterChildIn(const std::string& dir) {
    // The null seam is installed so the child has no front end.
    seamInstallNull();
    // Flushed first so that output already buffered for stdout is not written later into the
    // redirected stream.
    std::fflush(stdout);
    // Sends standard output to the error stream, which is the stream EXPECT_EXIT matches against
    // its pattern.
    dup2(2, 1);
    // _Exit with 99, a code no case expects, so a failed chdir shows up as a wrong exit code.
    if (chdir(dir.c_str()) != 0) std::_Exit(99);
}

TEST(SettingsDeathTest, MissingOrUnwritableFilesStopTheGame) {
    std::string dir = tempPath("broken");
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/etc").c_str(), 0755);
    EXPECT_EXIT(
        {
            enterChildIn(dir);
            loadSettings();
        },
        testing::ExitedWithCode(22), "cannot open file\n");
    // The tov.conf written by this child stays on disk, so the third child starts with it in
    // place.
    EXPECT_EXIT(
        {
            enterChildIn(dir);
            writeText("etc/tov.conf", "AI 0\n");
            loadSettings();
            loadKeyBindings();
        },
        testing::ExitedWithCode(22), "cannot open file\n");
    EXPECT_EXIT(
        {
            enterChildIn(dir);
            mkdir("etc/keys.conf", 0755);  // a folder cannot be written as a file
            saveSettings();
        },
        testing::ExitedWithCode(33), "Saved settings\\.\n.*cannot write file\n");
}

// The shipped defaults bind both players fully, on keys two people can share.
TEST(SettingsDefaults, BothPlayersOnOneKeyboard) {
    // Reads the shipped files through the same helpers as the other tests, which copy the text
    // into the temporary folder first.
    std::string etc = std::string(TOV_SOURCE_DIR) + "/etc/";
    readSettingsText(readText(etc + "tov.conf"));
    readKeysText(readText(etc + "keys.conf"));
    // Holds one entry per key already in use, across both players, to find any key that serves
    // twice.
    std::set<std::pair<int32_t, int>> used;
    for (int p = 1; p <= 2; p++) {
        for (int s = 0; s < 7; s++) {
            int32_t kind = players[p].keyKinds[s];
            uint8_t ch = players[p].keyChars[s];
            SCOPED_TRACE(testing::Message() << "player " << p << " slot " << s);
            // Stops the test at the first unbound slot.
            ASSERT_NE(kind, 0);
            // one key, one action: a character key by its character, a special key by its code
            auto key = kind == KEYKIND_CHAR ? std::make_pair(kind, (int)ch) : std::make_pair(kind, 0);
            EXPECT_TRUE(used.insert(key).second);
            // not a key the game uses itself (Enter, Backspace, Escape, chat), nor "*",
            // which every special-key binding answers to
            if (kind == KEYKIND_CHAR) {
                // Also rules out every character at or below 32, so the space bar is not allowed
                // either.
                EXPECT_TRUE(ch != 8 && ch != 13 && ch != 27 && ch != 't' && ch != '*' && ch > 32);
            }
        }
    }
    EXPECT_STREQ(settings.netName, "noname");
}

// UPDATEKEY's value, a minisign key line, is longer than any other word: it
// is read whole, while every other value is still cut where it always was,
// and it is written back only when set.
TEST(SettingsFile, UpdateKeyIsReadWholeAndOtherWordsStayCut) {
    const std::string key = "RWS+xLFiw06WTV7WyBfkCheor9fme5zvFZsLdw4HqKTxO/MwDyAXExFE";
    // Guarantees the key is longer than an ordinary word, so the test below really exercises the
    // longer limit.
    ASSERT_GT(key.size(), (size_t)SETTINGS_WORD_MAX);
    // The name (80 characters) and the master server (70 characters) are cut to SETTINGS_WORD_MAX,
    // while the key is kept whole and AI still pairs.
    readSettingsText("NAME " + std::string(80, 'n') + "\nUPDATEKEY " + key + "\nMASTERSERVER " +
                     std::string(70, 'm') + "\nAI 1\n");
    EXPECT_EQ(std::string(settings.updateKey), key);
    EXPECT_EQ(std::strlen(settings.netName), (size_t)SETTINGS_WORD_MAX);
    EXPECT_EQ(std::strlen(settings.masterServer), (size_t)SETTINGS_WORD_MAX);
    EXPECT_EQ(settings.computerOpponent, 1);
    // A 400-character key is cut to SETTINGS_LONG_WORD_MAX, and "AI 2" after it is still read as a
    // pair.
    readSettingsText("UPDATEKEY " + std::string(400, 'k') + " AI 2");  // a word over any key's length
    EXPECT_EQ(std::strlen(settings.updateKey), (size_t)SETTINGS_LONG_WORD_MAX);
    EXPECT_EQ(settings.computerOpponent, 2);

    std::string path = tempPath("key.conf");
    setDefaultSettings();
    // With the default settings the written file has no UPDATEKEY line.
    ASSERT_TRUE(writeSettingsFile(path.c_str()));
    EXPECT_EQ(readText(path).find("UPDATEKEY"), std::string::npos);  // no key: no line
    // snprintf bounds the copy by the size of the key buffer.
    std::snprintf(settings.updateKey, sizeof settings.updateKey, "%s", key.c_str());
    ASSERT_TRUE(writeSettingsFile(path.c_str()));
    setDefaultSettings();
    ASSERT_TRUE(readSettingsFile(path.c_str()));
    EXPECT_EQ(std::string(settings.updateKey), key);
}
