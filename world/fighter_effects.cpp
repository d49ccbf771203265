#include "world/fighter_effects.h"
// not built yet: the fighter effects module replaces these
void resetChargeSparks(int) {}
void updateChargeSparks(int, float, int) {}
void updateChargeMotes() {}
void generateBolts(int) {}
void updateBoostFlame(int) {}
void updateCorpses(int) {}
