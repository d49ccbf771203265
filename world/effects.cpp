// Particles of the world: blood, debris, sparks, smoke and rising motes, their
// motion, and the light list. Drawing lives in effects_draw.cpp.
#include "world/effects.h"

#include <cmath>

#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "ui/settings.h"
#include "world/terrain.h"

Particle bloodDrops[3][BLOOD_DROPS];
Particle debris[3][DEBRIS_PIECES];
Particle sparkBursts[3][SPARK_RECORDS];
Particle smoke[3][SMOKE_PUFFS];
EnergyMote risingEnergy[MOTE_SETS][MOTES_PER_SET];

int lightCount = 0;
float lightX[MAX_LIGHTS], lightY[MAX_LIGHTS];

// Steps of 0.01 a mote or puff may climb or sink looking for free air: the
// whole height of the play area and a little more. Nothing can loop forever
// on a level that is solid all the way up.
static const int MAX_FREE_STEPS = 1400;

static bool validFighter(int fighter) { return fighter == 1 || fighter == 2; }

static float tickScale() { return (float)(1.0 / framesPerTick); }

// Raises a point by 0.01 until it is in free air (bounded).
static void raiseUntilFree(float x, float* y) {
    for (int n = 0; n < MAX_FREE_STEPS && !isFree(x, *y); n++) *y += 0.01f;
}

// ---- blood ----------------------------------------------------------------------

// Direction of a blood spray (and of the pieces of a corpse) from the kind of
// the last hit.
void setBloodSpray(int fighter) {
    if (!validFighter(fighter)) return;
    Player& p = players[fighter];
    const Player& o = players[3 - fighter];
    p.bloodSprayX = 0;
    p.bloodSprayY = 0;
    float sideX = 0;  // 1 when the fighter is right of the opponent, -1 when left
    if (p.x > o.x) sideX = 1;
    else if (p.x < o.x) sideX = -1;
    switch (p.lastHitBy) {
    case 1:
    case 5:
        p.bloodSprayY = -0.1f;
        break;
    case 2:
        p.bloodSprayY = 0.051f;
        p.bloodSprayX = 0.08f * sideX;
        break;
    case 3:
        p.bloodSprayX = o.velX / 1.7f;
        p.bloodSprayY = o.velY / 1.7f;
        break;
    case 4:
        if (p.y - 0.8f > o.y) p.bloodSprayY = 0.051f;
        else if (p.y + 0.8f < o.y) p.bloodSprayY = -0.051f;
        p.bloodSprayX = 0.051f * sideX;
        break;
    default:
        break;
    }
}

void spawnBlood(int fighter, int count) {
    if (!validFighter(fighter)) {
        fighter = 1;
        count = 2;
    }
    if (count <= 0) return;
    if (count > BLOOD_DROPS) count = BLOOD_DROPS;
    setBloodSpray(fighter);
    Player& p = players[fighter];
    if (p.bloodNext < 0 || p.bloodNext + count > BLOOD_DROPS) p.bloodNext = 0;
    for (int i = p.bloodNext; i < p.bloodNext + count; i++) {
        Particle& d = bloodDrops[fighter][i];
        d.x = p.x;
        d.y = p.y;
        d.red = (uint8_t)(145 + randomInt(10));
        d.green = 0;
        d.blue = 0;
        d.level = currentLevel;
        d.vy = randomInt(1000) / 10000.0f - 0.05f;
        d.vx = randomInt(1000) / 10000.0f - 0.05f;
        // drops outside the disc of speeds are spent at once
        d.life = withinRadius(0, 0, 0.05f, d.vx, d.vy) ? 256.0f : 0.0f;
        d.vx -= p.bloodSprayX;
        d.vy -= p.bloodSprayY;
        d.size = randomInt(1000) / 25000.0f + 0.02f;
        d.angle = randomInt(180);
        d.spin = randomInt(6) - 3;
    }
    p.bloodNext += count;
}

// Spin, motion and the gravity that grows with the particle's size; kills a
// particle of another level. Returns false when the particle is not alive.
static inline __attribute__((always_inline)) bool moveFallingParticle(Particle& d, float scale) {
    if (d.level != currentLevel) d.life = 0;
    if (d.life <= 0) return false;
    d.angle += d.spin;
    d.x -= d.vx * scale;
    d.y -= d.vy * scale;
    d.vy += d.size / 0.02f * 0.006f * scale;
    return true;
}

void updateBlood() {
    if (!settings.showBlood) return;
    float scale = tickScale();
    for (int f = 1; f <= 2; f++) {
        for (int i = 0; i < BLOOD_DROPS; i++) {
            Particle& d = bloodDrops[f][i];
            if (!moveFallingParticle(d, scale)) continue;
            if (d.y < -2) d.life = 0;
            if (!isFree(d.x, d.y)) {
                paintDisc(d.x, d.y, 0.4f, d.red, d.green, d.blue, -1);  // a stain
                d.life = 0;
            }
        }
    }
}

// ---- debris ---------------------------------------------------------------------

void spawnDebris(int fighter, int count, float x, float y) {
    if (!validFighter(fighter) || count <= 0) return;
    if (count > DEBRIS_PIECES) count = DEBRIS_PIECES;
    Player& p = players[fighter];
    if (p.debrisNext < 0 || p.debrisNext + count > DEBRIS_PIECES) p.debrisNext = 0;
    float k = count / 200.0f;  // a bigger burst throws faster and wider
    for (int i = p.debrisNext; i < p.debrisNext + count; i++) {
        Particle& d = debris[fighter][i];
        d.x = x;
        d.y = y;
        d.vy = -(randomInt(1000) / 4000.0f) * k;
        d.vx = k * (randomInt(1000) / 5000.0f - 0.1f);
        d.life = 0;
        d.level = currentLevel;
        if (!withinRadius(0, 0, count / 2000.0f, d.vx, (d.vy + 0.1f) / 1.2f)) continue;
        d.red = d.green = d.blue = 0;  // outside the level: no colour, nothing thrown
        terrainColourAt(x + d.vx, y + d.vy, &d.red, &d.green, &d.blue);
        // a piece of empty (black) air is not thrown
        if (d.red + d.green + d.blue > 5) d.life = 256;
        d.size = randomInt(1000) / 25000.0f + 0.02f;
        d.angle = randomInt(180);
        d.spin = randomInt(6) - 3;
    }
    p.debrisNext += count;
}

void updateDebris() {
    if (!settings.showBlood) return;
    float scale = tickScale();
    for (int f = 1; f <= 2; f++) {
        for (int i = 0; i < DEBRIS_PIECES; i++) {
            Particle& d = debris[f][i];
            if (!moveFallingParticle(d, scale)) continue;
            if (d.y < -2) {
                paintDisc(d.x, d.y, 0.4f, d.red, d.green, d.blue, 255);
                d.life = 0;
            }
            if (!isFree(d.x, d.y)) {
                // the ground grows where debris lands
                paintDisc(d.x, d.y, randomInt(10) / 33.0f + 0.1f, d.red, d.green, d.blue, 255);
                d.life = 0;
            }
        }
    }
}

// ---- sparks -----------------------------------------------------------------------

void spawnSparks(int fighter, float x, float y, int count) {
    if (!validFighter(fighter)) return;
    if (count < 0) count = 0;
    if (count > SPARK_RECORDS) count = SPARK_RECORDS;
    players[fighter].sparkCount = count;  // a new burst replaces the previous one
    for (int i = 0; i < count; i++) {
        Particle& s = sparkBursts[fighter][i];
        s.x = x;
        s.y = y;
        do {
            s.vy = randomInt(1000) / 10000.0f - 0.05f;
            s.vx = randomInt(1000) / 10000.0f - 0.05f;
        } while (!withinRadius(0, 0, 0.05f, s.vx, s.vy));
        s.life = 60;
        s.size = randomInt(1000) / 5000.0f;
    }
}

void updateSparks() {
    float scale = tickScale();
    for (int f = 1; f <= 2; f++) {
        int n = players[f].sparkCount;
        if (n > SPARK_RECORDS) n = SPARK_RECORDS;
        for (int i = 0; i < n; i++) {
            Particle& s = sparkBursts[f][i];
            s.x -= s.vx * 3 * scale;
            s.y -= s.vy * 3 * scale;
            if (!isFree(s.x - s.vx, s.y - s.vy)) {  // bounce
                s.vx = -s.vx;
                s.vy = -s.vy;
            }
            if (s.life > 0) s.life -= 3 * scale;
            if (s.size > 0) s.size -= 0.01f * scale;
            else s.size = 0;
        }
    }
}

// ---- smoke ------------------------------------------------------------------------

// Smoke is made at a rate of its own: the clock counts ticks and is compared
// with the frames per tick, so at 20 frames per second every call makes puffs
// and at 60 about every 6th or 7th.
void spawnSmoke(int fighter, float x, float y, float size) {
    if (!validFighter(fighter)) return;
    Player& p = players[fighter];
    p.smokeClock += tickScale();
    if (!(p.smokeClock > framesPerTick - 1)) return;
    int n = randomInt(2) + 1;
    float s = size >= 0.3f ? size : 0.3f;
    if (p.smokeNext < 0 || p.smokeNext + n > SMOKE_PUFFS) p.smokeNext = 0;
    for (int i = p.smokeNext; i < p.smokeNext + n; i++) {
        Particle& puff = smoke[fighter][i];
        puff.vx = randomInt(1000) / 100000.0f - 0.005f;
        puff.vy = randomInt(1000) / 25000.0f;
        puff.x = x;
        puff.y = y - s / 4;
        puff.size = s / 2;
        puff.angle = randomInt(255);
        puff.spin = randomInt(6) - 3;
        puff.life = (float)randomInt(50);
    }
    p.smokeNext += n;
    p.smokeClock = 0;
}

// Pushes a puff away from the point (cx, cy).
static void pushAway(Particle& puff, float cx, float cy, float scale) {
    puff.pushX += (cx - puff.x) * scale * -0.5f;
    puff.pushY += (cy - puff.y) * scale * -0.5f;
}

void updateSmoke(int fighter) {
    if (!validFighter(fighter) || !settings.showParticles) return;
    float scale = tickScale();
    for (int i = 0; i < SMOKE_PUFFS; i++) {
        Particle& puff = smoke[fighter][i];
        puff.pushX /= 2;
        puff.pushY /= 2;
        if (puff.life <= 0) continue;
        puff.angle += puff.spin;
        if (puff.angle < 0) puff.angle = 355;
        if (puff.angle > 355) puff.angle = 0;

        // smoke rises only in free air
        puff.x += (puff.pushX + puff.vx) * scale;
        if (isFree(puff.x, puff.y)) puff.y += (puff.pushY + puff.vy) * scale;

        // inside the ground: sink to the first free point, then creep toward
        // the more open side
        if (!isFree(puff.x, puff.y)) {
            for (int n = 0; n < MAX_FREE_STEPS && !isFree(puff.x, puff.y) && !(puff.y < -2); n++)
                puff.y -= 0.01f;
            int left = 0, right = 0;
            for (int j = 0; j < 40; j++) {
                if (isFree(puff.x - 0.03f * j, puff.y)) left++;
                if (isFree(puff.x + 0.03f * j, puff.y)) right++;
            }
            if (left > right) puff.vx = -0.03f;
            if (right > left) puff.vx = 0.03f;
        }

        puff.life -= scale;
        puff.size += 0.01f * scale;

        // fighters, beams and charging auras blow the smoke about
        for (int f = 1; f <= 2; f++) {
            const Player& p = players[f];
            if (std::fabs(p.velX) + std::fabs(p.velY) > 0) {
                if (withinRadius(p.x, p.y, puff.size, puff.x, puff.y)) {
                    puff.pushX += p.velX / 3;
                    puff.pushY += p.velY / 3;
                }
            } else if (p.knockedDown) {
                if (withinRadius(p.x, p.y, puff.size, puff.x, puff.y)) {
                    puff.pushX += p.knockVX / 3;
                    puff.pushY += p.knockVY / 3;
                }
            }
            if (p.keyKi && p.keyUp && withinRadius(p.x, p.y, fighterSize * 4, puff.x, puff.y))
                pushAway(puff, p.x, p.y, scale);
            if (p.state == STATE_BEAM && withinRadius(p.beamX, p.y, fighterSize * 3, puff.x, puff.y))
                pushAway(puff, p.beamX, p.y, scale);
        }
    }
}

// ---- rising motes -------------------------------------------------------------------

static void seedMote(EnergyMote& m, float y, bool findFreeAir) {
    m.y = y;
    m.x = randomInt(1000) / 1000.0f * 18 - 9;
    if (findFreeAir) raiseUntilFree(m.x, &m.y);
    m.rise = randomInt(100) / 1000.0f + 0.003f;
    m.size = randomInt(100) / 6000.0f;
}

void resetRisingEnergy() {
    for (int s = 0; s < MOTE_SETS; s++)
        for (int i = 0; i < MOTES_PER_SET; i++)
            seedMote(risingEnergy[s][i], randomInt(1000) / 1000.0f * 12 - 2, true);
}

void updateRisingEnergy(int set) {
    if (set < 0 || set >= MOTE_SETS) return;
    float scale = tickScale();
    for (int i = 0; i < MOTES_PER_SET; i++) {
        EnergyMote& m = risingEnergy[set][i];
        m.y += m.rise * scale;
        if (!paused) raiseUntilFree(m.x, &m.y);  // motes slide up over the ground
        if (m.y > 10.7f || !(m.y == m.y)) seedMote(m, -2, !paused);
    }
}

// ---- rings at match start -------------------------------------------------------------

void resetFighterEffects(int fighter) {
    if (!validFighter(fighter)) return;
    for (int i = 0; i < SMOKE_PUFFS; i++) smoke[fighter][i].life = 0;
    for (int i = 0; i < BLOOD_DROPS; i++) bloodDrops[fighter][i].life = 0;
    for (int i = 0; i < DEBRIS_PIECES; i++) debris[fighter][i].life = 0;
    Player& p = players[fighter];
    p.smokeNext = 0;
    p.bloodNext = 0;
    p.debrisNext = 0;
}

// ---- lights -----------------------------------------------------------------------------

// The 500th and later lights of one frame all land on the last entry.
void addLight(float x, float y) {
    if (lightCount < 0 || lightCount >= MAX_LIGHTS) lightCount = MAX_LIGHTS - 1;
    lightX[lightCount] = x;
    lightY[lightCount] = y;
    lightCount += 1;
    if (lightCount >= MAX_LIGHTS) lightCount = MAX_LIGHTS - 1;
}

void clearLights() { lightCount = 0; }

// ---- counters ----------------------------------------------------------------------------

static int countLive(const Particle* ring, int n) {
    int live = 0;
    for (int i = 0; i < n; i++)
        if (ring[i].life > 0) live++;
    return live;
}

int liveBloodDrops(int fighter) {
    return validFighter(fighter) ? countLive(bloodDrops[fighter], BLOOD_DROPS) : 0;
}
int liveDebrisPieces(int fighter) {
    return validFighter(fighter) ? countLive(debris[fighter], DEBRIS_PIECES) : 0;
}
int liveSmokePuffs(int fighter) {
    return validFighter(fighter) ? countLive(smoke[fighter], SMOKE_PUFFS) : 0;
}
