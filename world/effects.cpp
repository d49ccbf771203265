#include "world/effects.h"
// not built yet: the effects module replaces these
void spawnBlood(int, int) {}
void spawnDebris(int, int, float, float) {}
void spawnSparks(int, float, float, int) {}
void spawnSmoke(int, float, float, float) {}
void resetRisingEnergy() {}
void resetFighterEffects(int) {}
void updateBlood() {}
void updateDebris() {}
void updateSparks() {}
void updateSmoke(int) {}
void updateRisingEnergy(int) {}
void setBloodSpray(int) {}
void addLight(float, float) {}
void clearLights() {}
