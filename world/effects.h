// Particles: blood, debris, sparks, smoke, rising motes, and the light list.
//
// Blood, debris, sparks and smoke are rings owned by one fighter each (index 1
// and 2; row 0 stays empty); each ring's "next" index lives in the fighter
// record (bloodNext, debrisNext, smokeNext; sparkCount for the current spark
// burst). The rising motes are three sets: set 0 belongs to the world (high
// battle intensity), set i to fighter i (Spirit bomb charge). Nothing here is
// sent over the network: the network step starts the same effects locally.
//
// Order in a frame: the fighter update spawns and runs updateSmoke; the frame
// update runs updateBlood/updateDebris (only while DISPBLOOD is on),
// updateSparks and, above intensity 80, updateRisingEnergy(0); the drawing
// passes then draw what is alive and fill the light list with every light
// sprite, which the model lighting reads during the next frame's update.
#pragma once
#include <cstdint>

// ---- one particle: blood drops, debris pieces, sparks and smoke puffs share it ----
struct Particle {
    float life;            // alive while above 0
    float pushX, pushY;    // extra velocity from being pushed (smoke), per tick
    uint8_t red, green, blue;
    int32_t angle;         // drawing rotation, degrees
    int32_t spin;          // added to angle every update
    float x, y;            // world units
    float vx, vy;          // per tick; blood and debris move by -vx, -vy
    float size;            // drawing scale; gravity of blood and debris; smoke radius
    int32_t level;         // currentLevel at the spawn (blood, debris)
};

// A mote of energy that rises through the air.
struct EnergyMote {
    float x, y;
    float rise;            // rise speed per tick
    float size;
};

enum {
    BLOOD_DROPS = 1200,    // per fighter
    DEBRIS_PIECES = 600,
    SPARK_RECORDS = 400,
    SMOKE_PUFFS = 200,
    MOTE_SETS = 3,
    MOTES_PER_SET = 1200,
    MAX_LIGHTS = 500,
};

// ---- the pools (whole run; rings emptied at match start) ------------------------
extern Particle bloodDrops[3][BLOOD_DROPS];
extern Particle debris[3][DEBRIS_PIECES];
extern Particle sparkBursts[3][SPARK_RECORDS];
extern Particle smoke[3][SMOKE_PUFFS];
extern EnergyMote risingEnergy[MOTE_SETS][MOTES_PER_SET];

// ---- the light list: positions of the light sprites drawn since the last clearing ----
// The model lighting (content/md2.cpp) reads it; the front end fills it through drawSprite.
extern int lightCount;
extern float lightX[MAX_LIGHTS], lightY[MAX_LIGHTS];

// ---- spawning ---------------------------------------------------------------------
void spawnBlood(int fighter, int count);
void spawnDebris(int fighter, int count, float x, float y);
void spawnSparks(int fighter, float x, float y, int count);
void spawnSmoke(int fighter, float x, float y, float size);
void resetRisingEnergy();
void resetFighterEffects(int fighter);   // empties the smoke, blood and debris rings

// ---- updating ---------------------------------------------------------------------
void updateBlood();
void updateDebris();
void updateSparks();
void updateSmoke(int fighter);
void updateRisingEnergy(int set);

// ---- services ---------------------------------------------------------------------
void setBloodSpray(int fighter);
void addLight(float x, float y);
void clearLights();

// Counters for the curious (debug output, benchmarks): live entries of a pool.
int liveBloodDrops(int fighter);
int liveDebrisPieces(int fighter);
int liveSmokePuffs(int fighter);
