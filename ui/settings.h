// The settings files "./etc/tov.conf" and "./etc/keys.conf".
#pragma once
#include <cstdint>

struct Settings {
    char netName[64];        // NAME
    uint8_t drawOutlines;    // OUTLINE
    uint8_t useModels;       // USEMODELS
    int32_t computerOpponent;// AI
    int32_t showBlood;       // DISPBLOOD
    int32_t startDelay;      // DEFWAIT
    int32_t splitScreen;     // BENT
    int32_t zooming;         // ZOOMING
    int32_t slowMotion;      // SLOMO (read, never written)
    int32_t smoothing;       // SMOOTHING
    int32_t showParticles;   // SMOKE
};
extern Settings settings;

void setDefaultSettings();
void loadSettings();
void loadKeyBindings();
void applyKeyBinding(const char* actionWord, const char* keyWord, int playerNumber);
void saveSettings();
