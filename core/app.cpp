// Start-up without the window: process set-up, the version file, the banner,
// the long-lived buffers, the settings files and the command line.
#include "core/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "content/levels.h"
#include "core/pool.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "net/netcheck.h"
#include "ui/replays.h"
#include "ui/browser.h"
#include "ui/settings.h"

int buildNumber = 3928;
uint8_t debugMode = 0, netTestMode = 0, uncappedPower = 0, autoConnect = 0;
char* connectAddress = nullptr;
char masterServerAddress[180] = TOV_DEFAULT_MASTER_SERVER;
char serverName[180] = "tov server";
int oldAura = 0;
float fighterSize = 0.15f;
float glyphU[256], glyphV[256];
int windowWidth = 800, windowHeight = 600;
int windowId = 0;
char* messageLine = nullptr;
char* scratchText = nullptr;
char* scratchShort = nullptr;
char* scratchLong1 = nullptr;
char* scratchLong2 = nullptr;
int currentFontSlot = 2;

unsigned int textureFilter = TOV_GL_LINEAR;
unsigned int spriteTransparency = TOV_GL_BLEND;
int soundOutput = 1;

char noticeText[180];
int noticeValue = 0;
uint8_t loadingScreenActive = 0;
uint8_t guiVisible = 0;

// ---- the notice panel ---------------------------------------------------------------

void showLoadingScreen(const char* text, int flag) {
    std::snprintf(noticeText, sizeof noticeText, "%s", text ? text : "");
    noticeValue = flag;
    loadingScreenActive = 1;
    seam.drawFrame();  // seen at once, even in the middle of a long load
}

void hideLoadingScreen() {
    loadingScreenActive = 0;
    guiVisible = 1;
}

// ---- start-up steps -------------------------------------------------------------------

// The font image is a grid of 16 by 16 glyphs, character 0 in the top left
// cell; v is counted from the bottom of the image.
void fillGlyphTables() {
    float u = 0, v = 0;
    for (int i = 0; i < 256; i++) {
        glyphU[i] = u;
        glyphV[255 - i] = v;
        u += 0.0625f;
        if (u > 0.999f) {
            u = 0;
            v += 0.0625f;
        }
    }
}

void onTerminate() {
    std::printf("Unhandled exception occurred. TOV will be stopped!\n");
    std::printf("Press any key!\n");
    std::fflush(stdout);
    std::getchar();
    shutdown(1);
    std::_Exit(1);  // shutdown returns only inside a network game; a terminate handler must not
}

bool checkRecordSizes(int updateSize, int molSize, int explosionSize, int keySize, int chatSize,
                      int connectSize) {
    if (updateSize != UPD_SIZE) {
        std::printf("ERROR! Dirkan! UPD_SIZE should be %i!!!\n", UPD_SIZE);
        return false;
    }
    if (molSize != MOL_SIZE) {
        std::printf("ERROR! Dirkan! MOL_SIZE should be %i!!!\n", MOL_SIZE);
        return false;
    }
    if (explosionSize != EXP_SIZE) {
        std::printf("ERROR! Dirkan! EXP_SIZE should be %i!!!\n", EXP_SIZE);
        return false;
    }
    if (keySize != KEY_RECORD_SIZE) {
        std::printf("ERROR! Dirkan! KEY_SIZE should be %i!!!\n", (int)KEY_RECORD_SIZE);
        return false;
    }
    if (chatSize != CHAT_RECORD_SIZE) {
        std::printf("ERROR! Dirkan! CHAT_SIZE should be %i!!!\n", (int)CHAT_RECORD_SIZE);
        return false;
    }
    if (connectSize != CONNECT_RECORD_SIZE) {
        std::printf("ERROR! Dirkan! CONNECT_SIZE should be %i!!!\n", (int)CONNECT_RECORD_SIZE);
        return false;
    }
    return true;
}

void measureRecordSizes(int sizes[6]) {
    uint8_t scratch[LARGEST_RECORD_SIZE];
    sizes[0] = encodeUpdateRecord(UpdateRecord{}, scratch);
    sizes[1] = encodePaintRecord(PaintRecord{}, scratch);
    sizes[2] = encodeExplosionRecord(ExplosionRecord{}, scratch);
    sizes[3] = encodeKeyRecord(KeyRecord{}, scratch);
    sizes[4] = encodeChatRecord("", scratch);
    sizes[5] = encodeConnectRecord(ConnectRecord{}, scratch);
}

void writeVersionFile() {
    FILE* f = std::fopen("version", "wb");
    if (!f) {
        std::printf("could not write version file!\n");
        return;
    }
    std::fprintf(f, "version=%i", 3928);
    std::fclose(f);
}

void takeTextBuffers() {
    scratchText = (char*)poolAlloc(180);
    scratchShort = (char*)poolAlloc(20);
    connectAddress = (char*)poolAlloc(180);
    players[1].name = (char*)poolAlloc(180);
    players[2].name = (char*)poolAlloc(180);
    std::strcpy(players[1].name, "pelko");
    std::strcpy(players[2].name, "tarvish");
    scratchLong1 = (char*)poolAlloc(280);
    scratchLong2 = (char*)poolAlloc(280);
}

static void printHelp() {
    std::printf("[options]\n");
    std::printf("--client [ip] connect to ip :)\n");
    std::printf("--safe: safe settings restore!\n");
    std::printf("--pack: update graphics!\n");
    std::printf("--soft: software graphics!\n");
    std::printf("--alsa: alsa sound!\n");
    std::printf("--oldaura: duhhh!\n");
    std::printf(
        "--test [level.bmp]: to test a level!\nthe bitmaps u load will replace the first "
        "level.\nMultiplayer wil CRASH WITH THIS!!!!\n");
}

// Copies an argument into a fixed text buffer, cut to fit.
static void copyArgument(char* dest, size_t size, const char* src) {
    std::snprintf(dest, size, "%s", src);
}

void applyCommandLine(int argc, char** argv) {
    if (argc < 2 || !argv[1]) return;
    const char* option = argv[1];
    const char* value = argc > 2 ? argv[2] : nullptr;
    if (!std::strcmp(option, "--debug")) {
        debugMode = 1;  // already set before the banner
    } else if (!std::strcmp(option, "--newmb")) {
        if (value) copyArgument(masterServerAddress, sizeof masterServerAddress, value);
    } else if (!std::strcmp(option, "--exit")) {
        std::fflush(nullptr);
        std::exit(0);
    } else if (!std::strcmp(option, "--nettest")) {
        netTestMode = 1;
        debugMode = 1;
    } else if (!std::strcmp(option, "--sexy")) {
        uncappedPower = 1;
        debugMode = 1;
    } else if (!std::strcmp(option, "--client")) {
        if (value && connectAddress) copyArgument(connectAddress, 180, value);
        autoConnect = 1;
    } else if (!std::strcmp(option, "--replay")) {
        // watches a recorded match once the content is loaded
        if (value) replayWatch(value);
        else std::printf("--replay needs the replay file to watch\n");
    } else if (!std::strcmp(option, "--help")) {
        printHelp();
        shutdown(0);
    } else if (!std::strcmp(option, "--pack")) {
        shutdown(0);
    } else if (!std::strcmp(option, "--oss")) {
        soundOutput = 6;
    } else if (!std::strcmp(option, "--oldaura")) {
        oldAura = 1;
    } else if (!std::strcmp(option, "--safe")) {
        settings.computerOpponent = 1;
        settings.showBlood = 1;
        settings.slowMotion = 1;
        fighterSize = 0.15f;
        std::printf("Safe settings restored!\n");
    } else if (!std::strcmp(option, "--soft")) {
        textureFilter = TOV_GL_NEAREST;
        spriteTransparency = TOV_GL_ALPHA_TEST;
        settings.showBlood = 0;
        std::fprintf(stderr, "Software rendering on....... (how lame)!\n");
    }
    // any other argument is ignored
}

void startUpBeforeWindow(int argc, char** argv) {
    std::set_terminate(onTerminate);
    currentFontSlot = 2;
    buildNumber = 3928;
    setDefaultSettings();  // netName = "noname" and the other built-in defaults
    // The sizes the network record encoders really write.
    int sizes[6];
    measureRecordSizes(sizes);
    if (!checkRecordSizes(sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5])) {
        std::fflush(nullptr);
        std::exit(0);
    }
    std::snprintf(masterServerAddress, sizeof masterServerAddress, "%s", TOV_DEFAULT_MASTER_SERVER);
    std::snprintf(serverName, sizeof serverName, "%s", "tov server");
    if (argc > 1 && argv[1] && !std::strcmp(argv[1], "--debug")) debugMode = 1;
    writeVersionFile();
    std::printf("TOV %s build %i.%i starting....\n", TOV_PLATFORM, buildNumber / 1000,
                buildNumber % 1000);
    installAddons();
    takeTextBuffers();
    // BSD sockets need no library start-up (the step that asked for version 1.1).
    spriteTransparency = TOV_GL_BLEND;
    messageLine = (char*)poolAlloc(180);
    fillGlyphTables();
    installBrowserHooks();
    std::strcpy(connectAddress, "127.0.0.1");
    players[1].playerColour[2] = 1.0f;
    players[2].playerColour[0] = 1.0f;
    loadSettings();
    loadKeyBindings();
    // the settings file names the master server; "--newmb" replaces it for
    // this run only (saving the settings keeps the file's choice)
    if (settings.masterServer[0])
        std::snprintf(masterServerAddress, sizeof masterServerAddress, "%s", settings.masterServer);
    applyCommandLine(argc, argv);
    installSessionHooks();
    netCheckStart();  // SIGUSR2 answers from the start (net/netcheck.h)
}
