// Ki balls (100) and explosions (5).
#pragma once
#include <cstdint>

void spawnKiBall(float size, float vx, float vy, float x, float y, float angle, int mirror, int owner);
void spawnExplosion(int owner, float x, float y, float size);
void clearKiBalls();
void updateKiBalls();
void updateExplosions();
extern uint8_t ballAlert;   // the computer opponent's "a ball is coming" flag
