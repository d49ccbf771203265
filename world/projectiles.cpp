#include "world/projectiles.h"
// not built yet: the projectiles module replaces these
uint8_t ballAlert = 0;
void spawnKiBall(float, float, float, float, float, float, int, int) {}
void spawnExplosion(int, float, float, float) {}
void clearKiBalls() {}
void updateKiBalls() {}
void updateExplosions() {}
