#include "core/app.h"

#include <cstdio>
#include <cstring>

#include "core/pool.h"
#include "core/seam.h"

int buildNumber = 3928;
uint8_t debugMode = 0, netTestMode = 0, uncappedPower = 0, autoConnect = 0;
char* connectAddress = nullptr;
char masterServerAddress[180] = "127.0.0.1";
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

char noticeText[180];
int noticeValue = 0;
uint8_t loadingScreenActive = 0;
uint8_t guiVisible = 0;

void showLoadingScreen(const char* text, int flag) {
    std::snprintf(noticeText, sizeof noticeText, "%s", text ? text : "");
    noticeValue = flag;
    loadingScreenActive = 1;
    seam.drawFrame();
}

void hideLoadingScreen() {
    loadingScreenActive = 0;
    guiVisible = 1;
}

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
    std::getchar();
    shutdown(1);
}
