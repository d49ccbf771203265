// Start-up: the command line of the real program (cases that end before the
// window, so no display is needed), the option table in-process, the glyph
// tables, the record-size check, the extension test and the sound error texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "content/sound.h"
#include "core/app.h"
#include "match/player.h"
#include "render/gl_state.h"
#include "tests/support/game_process.h"
#include "ui/settings.h"

namespace {

// Reads the whole file as raw bytes, for an exact comparison with the expected version text.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exact help text the program must print on standard output.
const char* const kHelpText =
    "[options]\n"
    "--client [ip] connect to ip :)\n"
    "--safe: safe settings restore!\n"
    "--pack: update graphics!\n"
    "--soft: software graphics!\n"
    "--alsa: alsa sound!\n"
    "--oldaura: duhhh!\n"
    "--test [level.bmp]: to test a level!\nthe bitmaps u load will replace the first "
    "level.\nMultiplayer wil CRASH WITH THIS!!!!\n";

const char* const kBanner = "TOV LINUX build 3.928 starting....\n";
const char* const kStopping = "TOV LINUX build 3.928 stopping....\n";

// One run of the real program: the file to remove from or block in the run folder, the expected
// exit status, and text each output stream must contain or lack.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* removeFile;   // taken out of the run folder copy first
    const char* blockFile;    // replaced by a folder, so it cannot be opened as a file
    int status;               // -1: not checked (the program goes on to the window)
    const char* stdoutHas;
    const char* stderrHas;
    const char* stdoutLacks;
};

// "--exit --help" shows that the first option decides and the second is ignored. A missing
// settings or key file ends the run with 22 before the version file is handled. A blocked version
// file only prints a message and still exits with 0.
const CommandCase kCommandCases[] = {
    {"help", {"--help"}, nullptr, nullptr, 0, kHelpText, "", "Safe settings"},
    {"exit", {"--exit"}, nullptr, nullptr, 0, kBanner, "", "stopping"},
    {"pack", {"--pack"}, nullptr, nullptr, 0, kStopping, "", "[options]"},
    {"exit ignores a second option", {"--exit", "--help"}, nullptr, nullptr, 0, kBanner, "",
     "[options]"},
    {"no settings file", {"--exit"}, "etc/tov.conf", nullptr, 22, "cannot open file\n", "",
     "version file"},
    {"no key file", {"--exit"}, "etc/keys.conf", nullptr, 22, "cannot open file\n", "", nullptr},
    {"version file not writable", {"--exit"}, nullptr, "version", 0,
     "could not write version file!\n", "", nullptr},
    {"safe", {"--safe"}, nullptr, nullptr, -1, "Safe settings restored!\n", "", nullptr},
    {"soft", {"--soft"}, nullptr, nullptr, -1, kBanner, "Software rendering on....... (how lame)!\n",
     nullptr},
};

}  // namespace

// Each row gets a fresh run folder. The version file is removed first, so the check at the end
// sees only the file this run wrote.
TEST(StartupCommandLine, RealProgramCases) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        GameRun run;
        ASSERT_TRUE(makeRunFolder(run));
        // The return value is ignored because the file may not be there.
        std::remove((run.dir + "/version").c_str());
        if (c.removeFile) {
            ASSERT_EQ(std::remove((run.dir + "/" + c.removeFile).c_str()), 0);
        }
        if (c.blockFile) {
            ASSERT_EQ(mkdir((run.dir + "/" + c.blockFile).c_str(), 0755), 0);
        }
        ASSERT_TRUE(startGame(run, c.args));
        // A status of -1 is read as "still running".
        int status = waitForExit(run, 30);
        std::string out = readStdout(run), err = readStderr(run);
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status) << out << err;
        } else {
            EXPECT_NE(status, -1) << "still running without a display";
        }
        // find("") always matches at 0, so rows with an empty stderrHas check nothing on that
        // stream.
        EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
        if (c.stdoutLacks) {
            EXPECT_EQ(out.find(c.stdoutLacks), std::string::npos) << out;
        }
        // the banner, once, whatever happens next
        size_t banner = out.find(kBanner);
        EXPECT_NE(banner, std::string::npos) << out;
        if (banner != std::string::npos) {
            // Searches again from just past the first banner to prove that it appears only once.
            EXPECT_EQ(out.find(kBanner, banner + 1), std::string::npos);
        }
        // When version is a folder the file cannot be written, so its content is not checked.
        if (!c.blockFile) {
            EXPECT_EQ(fileText(run.dir + "/version"), "version=3928");
        }
        stopGame(run);
    }
}

// The expected order on standard output: help text, stopping line, "Clearing memory:" with dots,
// "done", the memory total, then the credits.
TEST(StartupCommandLine, ShutdownReportAfterHelp) {
    GameRun run;
    ASSERT_TRUE(startGame(run, {"--help"}));
    ASSERT_EQ(waitForExit(run, 30), 0);
    std::string out = readStdout(run);
    stopGame(run);
    // the help text, then the way out with its memory report and the credits
    size_t help = out.find(kHelpText), stop = out.find(kStopping);
    ASSERT_NE(help, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_LT(help, stop);
    size_t clearing = out.find("Clearing memory:", stop);
    size_t done = out.find("done\n", clearing);
    ASSERT_NE(clearing, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    // 16 is the length of "Clearing memory:"; the text between that label and "done" must be dots
    // only.
    std::string dots = out.substr(clearing + 16, done - clearing - 16);
    EXPECT_EQ(dots, std::string(dots.size(), '.'));
    // one dot per pool request: the seven text buffers of the start-up at least
    int kb = -1, requests = -1;
    // Reads the memory total and the request count from the line that starts at "done".
    ASSERT_EQ(std::sscanf(out.c_str() + done, "done\nTotal mem used: %i KB in %i requests.", &kb,
                          &requests),
              2);
    EXPECT_EQ((int)dots.size(), requests);
    EXPECT_GE(requests, 7);
    // The integer bound is (180 + 20 + 540 + 560 + 180) / 1024 = 1480 / 1024 = 1, so at least 1
    // KB.
    EXPECT_GE(kb, (180 + 20 + 180 * 3 + 280 * 2 + 180) / 1024);
    // the credits banner: six lines of 40 characters
    std::string credits = out.substr(out.find('\n', out.find("Total mem used")) + 1);
    std::istringstream lines(credits);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.size(), 40u) << line;
        count++;
    }
    EXPECT_EQ(count, 6);
}

// ---- the option table, in this process ---------------------------------------------------

namespace {
// 180 bytes: the longest stored address, 179 characters, fits here with its terminator.
char addressBuffer[180];

// Restores every global the options can change before each case. connectAddress is pointed back at
// the local buffer, so the copy an option makes lands in storage of known size.
void resetOptionState() {
    setDefaultSettings();
    connectAddress = addressBuffer;
    std::strcpy(connectAddress, "127.0.0.1");
    std::strcpy(masterServerAddress, TOV_DEFAULT_MASTER_SERVER);
    debugMode = netTestMode = uncappedPower = autoConnect = 0;
    oldAura = 0;
    fighterSize = 0.5f;
    soundOutput = 1;
    textureFilter = TOV_GL_LINEAR;
    spriteTransparency = TOV_GL_BLEND;
}

// The arguments after the program name, and a captureless lambda, which converts to the plain
// function pointer.
struct OptionCase {
    std::vector<const char*> args;
    void (*check)();
};

// "--debug" before "--client host" leaves autoConnect and the address untouched. "--newmb" without
// a value keeps the default server. An unknown option with a value changes nothing.
const OptionCase kOptionCases[] = {
    {{"--client"}, [] {
         EXPECT_EQ(autoConnect, 1);
         EXPECT_STREQ(connectAddress, "127.0.0.1");
     }},
    {{"--client", "10.1.2.3"}, [] {
         EXPECT_EQ(autoConnect, 1);
         EXPECT_STREQ(connectAddress, "10.1.2.3");
     }},
    {{"--debug", "--client", "host"}, [] {
         EXPECT_EQ(autoConnect, 0);
         EXPECT_STREQ(connectAddress, "127.0.0.1");
     }},
    {{"--newmb", "master.example"}, [] { EXPECT_STREQ(masterServerAddress, "master.example"); }},
    {{"--newmb"}, [] { EXPECT_STREQ(masterServerAddress, TOV_DEFAULT_MASTER_SERVER); }},
    {{"--nettest"}, [] {
         EXPECT_EQ(netTestMode, 1);
         EXPECT_EQ(debugMode, 1);
     }},
    {{"--sexy"}, [] {
         EXPECT_EQ(uncappedPower, 1);
         EXPECT_EQ(debugMode, 1);
     }},
    {{"--oss"}, [] { EXPECT_EQ(soundOutput, 6); }},
    {{"--oldaura"}, [] { EXPECT_EQ(oldAura, 1); }},
    {{"--safe"}, [] {
         EXPECT_EQ(settings.computerOpponent, 1);
         EXPECT_EQ(settings.showBlood, 1);
         EXPECT_EQ(settings.slowMotion, 1);
         EXPECT_FLOAT_EQ(fighterSize, 0.15f);
     }},
    {{"--soft"}, [] {
         EXPECT_EQ(textureFilter, (unsigned)TOV_GL_NEAREST);
         EXPECT_EQ(spriteTransparency, (unsigned)TOV_GL_ALPHA_TEST);
         EXPECT_EQ(settings.showBlood, 0);
     }},
    {{"--whatever", "x"}, [] {
         EXPECT_EQ(autoConnect, 0);
         EXPECT_EQ(debugMode, 0);
         EXPECT_EQ(soundOutput, 1);
         EXPECT_EQ(settings.showBlood, 1);
     }},
    {{}, [] { EXPECT_EQ(debugMode, 0); }},
};

// An address longer than its buffer is cut to fit.
std::string longArgument(2000, 'a');
}  // namespace

TEST(StartupCommandLine, OptionTable) {
    for (const OptionCase& c : kOptionCases) {
        // The program name comes first, as in a real argv. The casts drop const because
        // applyCommandLine takes char**.
        std::vector<char*> argv;
        argv.push_back((char*)"tov");
        std::string label;
        for (const char* a : c.args) {
            argv.push_back((char*)a);
            label += std::string(a) + " ";
        }
        SCOPED_TRACE(label);
        resetOptionState();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        applyCommandLine((int)argv.size(), argv.data());
        // The captured output is discarded; only the globals are checked.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        c.check();
    }
    // Both options are given the 2000-character argument. option[2] is 'c' only for "--client",
    // which picks the global to inspect. The stored value must be exactly its first 179
    // characters.
    for (const char* option : {"--client", "--newmb"}) {
        resetOptionState();
        char* argv[] = {(char*)"tov", (char*)option, (char*)longArgument.c_str()};
        applyCommandLine(3, argv);
        const char* stored = option[2] == 'c' ? connectAddress : masterServerAddress;
        EXPECT_EQ(std::strlen(stored), 179u) << option;
        EXPECT_EQ(std::string(stored), longArgument.substr(0, 179)) << option;
    }
    resetOptionState();
    fighterSize = 0.15f;
}

// Code c maps to U = (c % 16) / 16 and V = (15 - c / 16) / 16. For 65: 65 % 16 = 1 gives 0.0625,
// and 65 / 16 = 4 gives 11 / 16 = 0.6875.
TEST(StartupGlyphs, GridOfSixteenBySixteen) {
    fillGlyphTables();
    EXPECT_FLOAT_EQ(glyphU[65], 0.0625f);
    EXPECT_FLOAT_EQ(glyphV[65], 0.6875f);
    for (int c = 0; c < 256; c++) {
        EXPECT_FLOAT_EQ(glyphU[c], (c % 16) / 16.0f) << c;
        EXPECT_FLOAT_EQ(glyphV[c], (15 - c / 16) / 16.0f) << c;
    }
}

// The third row has both MOL and EXP wrong but only MOL is named, so only the first mismatch in
// the order UPD, MOL, EXP is reported.
TEST(StartupRecordSizes, MismatchNamesTheRecord) {
    struct {
        int upd, mol, exp;
        const char* message;
    } cases[] = {
        {UPD_SIZE, MOL_SIZE, EXP_SIZE, ""},
        {UPD_SIZE + 4, MOL_SIZE, EXP_SIZE, "ERROR! Dirkan! UPD_SIZE should be 112!!!\n"},
        {UPD_SIZE, MOL_SIZE - 1, EXP_SIZE + 1, "ERROR! Dirkan! MOL_SIZE should be 24!!!\n"},
        {UPD_SIZE, MOL_SIZE, 0, "ERROR! Dirkan! EXP_SIZE should be 32!!!\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        bool ok = checkRecordSizes(c.upd, c.mol, c.exp);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        // The check passes exactly when nothing is printed.
        EXPECT_EQ(ok, c.message[0] == 0);
    }
}

// The rows pin the game's own matching, which reports some lists as containing the name even
// without that exact word. An empty list, a list that ends inside the word, or a null list gives
// false.
TEST(StartupGraphics, ExtensionTestAsTheGameDoesIt) {
    struct {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_ARB_multitexture GL_EXT_foo", "GL_ARB_MULTI_TEXTURE", true},  // lower case sorts later
        {"GL_AMD_x GL_ARB_multitexture", "GL_ARB_MULTI_TEXTURE", true},
        {"GL_AMD_x GL_ARB_A", "GL_ARB_MULTI_TEXTURE", false},
        {"GL_ARB_MULTI_TEXTURE", "GL_ARB_MULTI_TEXTURE", true},
        {"GL_ARB_MULTI", "GL_ARB_MULTI_TEXTURE", false},  // the list ends inside the piece
        {"GL_AMD_x ", "GL_ARB_MULTI_TEXTURE", false},
        {"", "GL_ARB_MULTI_TEXTURE", false},
        {"GL_AMD_x WGL_y", "GL_ARB_MULTI_TEXTURE", true},
        {nullptr, "GL_ARB_MULTI_TEXTURE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionListHas(c.list, c.name), c.found) << (c.list ? c.list : "(none)");
}

// The table is indexed by code. 19 and -1 fall outside it and give "Unknown error", and the
// trailing space in code 12's text is part of the string.
TEST(StartupSound, ErrorTexts) {
    EXPECT_STREQ(soundErrorText(0), "No errors");
    EXPECT_STREQ(soundErrorText(3), "Error initializing output device.");
    EXPECT_STREQ(soundErrorText(12), "Not enough memory ");
    EXPECT_STREQ(soundErrorText(16), "Failed to allocate a new channel");
    EXPECT_STREQ(soundErrorText(18), "Required Mediaplayer codec is not installed");
    EXPECT_STREQ(soundErrorText(19), "Unknown error");
    EXPECT_STREQ(soundErrorText(-1), "Unknown error");
}
