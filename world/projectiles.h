// Ki balls (100) and explosions (5): the two projectile pools, their
// per-frame update and the computer opponent's ball alert.
//
// Order within a frame (core/frame.cpp): updateKiBalls is the first world
// update; updateExplosions runs after the particles and the camera, before
// the fighters. Neither pool travels over the network; only the craters they
// dig do (as paint records).
#pragma once
#include <cstdint>

// ---- ki balls -----------------------------------------------------------------
enum { KI_BALL_COUNT = 100, KI_BALL_TRAIL = 20 };

struct KiBall {
    int32_t active;       // 1 in flight, 0 free
    int32_t level;        // currentLevel when fired; another level removes it
    float x, y;
    float vx, vy;         // units per tick
    float startX, startY; // where it was fired
    float size;           // size, damage factor and collision radius scale
    int32_t angle;        // drawing rotation, degrees
    int32_t mirror;       // -1 or 1
    int32_t owner;        // 1 or 2; the other fighter is the target
    float trail[KI_BALL_TRAIL][3];  // x, y, size; oldest first
};
extern KiBall kiBalls[KI_BALL_COUNT];

// ---- explosions ---------------------------------------------------------------
enum { EXPLOSION_COUNT = 5, EXPLOSION_SPARKS = 10 };

struct Explosion {
    float life;           // 200 when made, -4 per tick; swallows balls above 100
    float x, y;
    float size;           // at most 6 after swallowing balls
    int32_t owner;        // fighter credited with it
    float sparks[EXPLOSION_SPARKS][5];  // x, y (relative to the centre), vx, vy, size
};
extern Explosion explosions[EXPLOSION_COUNT];

// Set to 3 when a ball of the computer's (fighter 1) comes within 2 of the
// human's fighter; the computer opponent reads and counts it down.
extern uint8_t ballAlert;

// Takes the first free record; with all 100 in flight nothing happens.
void spawnKiBall(float size, float vx, float vy, float x, float y, float angle, int mirror, int owner);
// Takes the first dead record, or a random one when all five are alive, and
// digs its crater.
void spawnExplosion(int owner, float x, float y, float size);
// Every ball record inactive (match start).
void clearKiBalls();
void updateKiBalls();
void updateExplosions();
// Counters for tests and statistics.
int activeKiBallCount();
int liveExplosionCount();
