#include "ui/settings.h"
#include <cstring>
// not built yet: only the defaults
Settings settings;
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
}
void loadSettings() {}
void loadKeyBindings() {}
void applyKeyBinding(const char*, const char*, int) {}
void saveSettings() {}
