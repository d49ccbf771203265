// A fighter's own effects and their per-frame motion. Drawing lives in
// fighter_effects_draw.cpp and render/fighter_draw.cpp.
#include "world/fighter_effects.h"

#include <cmath>

#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "ui/settings.h"
#include "world/terrain.h"

ChargeSpark chargeSparks[3][CHARGE_SPARKS];
ChargeMote chargeMotes[CHARGE_MOTES];
float boltPoints[3][BOLTS][BOLT_POINTS][2];
FlameParticle boostFlame[3][FLAME_PARTICLES];

static bool validFighter(int fighter) { return fighter == 1 || fighter == 2; }

static float tickScale() { return (float)(1.0 / framesPerTick); }

// ---- charge sparks ----------------------------------------------------------------

// Match start: every spark at the centre with a small random velocity.
void resetChargeSparks(int fighter) {
    if (!validFighter(fighter)) return;
    for (int i = 0; i < CHARGE_SPARKS; i++) {
        ChargeSpark& s = chargeSparks[fighter][i];
        s.x = 0;
        s.y = 0;
        s.vy = randomInt(100) / 1000.0f - 0.05f;
        s.vx = randomInt(100) / 1000.0f - 0.05f;
        if (s.vx + s.vy == 0) {
            s.vx = 0.01f;
            s.vy = 0.01f;
        }
        s.size = 0.01f;
    }
}

// Sparks fly out from the charging point and restart at it once they leave a
// fifth of the radius; refill keeps them all at full size.
void updateChargeSparks(int fighter, float radius, int refill) {
    if (!validFighter(fighter)) return;
    float scale = tickScale();
    for (int i = 0; i < CHARGE_SPARKS_USED; i++) {
        ChargeSpark& s = chargeSparks[fighter][i];
        s.y += s.vy * scale;
        s.x += s.vx * scale;
        if (s.size > 2 * radius) s.size = 2 * radius;
        if (!withinRadius(0, 0, radius / 5, s.x, s.y) || s.size == 0) {
            s.x = 0;
            s.y = 0;
            s.vy = randomInt(100) / 1000.0f - 0.05f;
            s.vx = randomInt(100) / 1000.0f - 0.05f;
            s.size = 2 * radius;
        }
        if (refill == 1) s.size = 2 * radius;
    }
}

// ---- charge motes -------------------------------------------------------------------

// Motes stream into the centre from anywhere in the unit disc in 20 to 40
// ticks; a start outside the disc is respawned on the next frame.
void updateChargeMotes() {
    float scale = tickScale();
    for (int i = 0; i < CHARGE_MOTES; i++) {
        ChargeMote& m = chargeMotes[i];
        m.y += m.vy * scale;
        m.x += m.vx * scale;
        if (withinRadius(8, 8, fighterSize * 2, m.x + 8, m.y + 8) ||
            !withinRadius(8, 8, 1, m.x + 8, m.y + 8)) {
            m.x = randomInt(2000) / 1000.0f - 1;
            m.y = randomInt(2000) / 1000.0f - 1;
            m.vy = -m.y / (randomInt(20) + 20);
            m.vx = -m.x / (randomInt(20) + 20);
            m.size = randomInt(100) / 700.0f + 0.1f;
        }
    }
}

// ---- bolts --------------------------------------------------------------------------

// Two zig-zag bolts over a fighter at high power, rebuilt from scratch each
// time; no point strays more than a quarter of the fighter's size from his
// vertical axis.
void generateBolts(int fighter) {
    if (!validFighter(fighter)) return;
    const float s = fighterSize;
    const float limit = std::fabs(s) / 4;
    for (int b = 0; b < BOLTS; b++) {
        float (*pts)[2] = boltPoints[fighter][b];
        float x = 0, y = 0;
        for (int tries = 0; tries < 100; tries++) {
            x = randomInt(100) / 100.0f * s * 0.5f - s * 0.25f;
            y = randomInt(100) / 100.0f * s - s * 0.5f;
            if (withinRadius(0, 0, s, x, y)) break;
        }
        if (x > limit) x = limit;
        if (x < -limit) x = -limit;
        pts[0][0] = x;
        pts[0][1] = y;
        int heading = x >= 0 ? randomInt(180) : randomInt(180) + 180;
        for (int k = 1; k < BOLT_POINTS; k++) {
            float angle = (float)(heading + randomInt(160) - 80) * 3.14159265f / 180.0f;
            float step = randomInt(100) / 100.0f * 0.02f;
            x = pts[k - 1][0] + std::cos(angle) * step;
            y = pts[k - 1][1] + std::sin(angle) * step;
            if (x < -limit) x = -limit;
            if (x > limit) x = limit;
            pts[k][0] = x;
            pts[k][1] = y;
        }
    }
}

// ---- boost flame --------------------------------------------------------------------

void updateBoostFlame(int fighter) {
    if (!validFighter(fighter)) return;
    Player& p = players[fighter];
    float scale = tickScale();

    // The flame points along the body, straight up while powering up, and
    // trails behind a fighter in flight.
    p.flameAngle = p.state == STATE_POWER_UP ? 0.0f : (float)p.bodyAngle;
    bool steering = p.keyUp || p.keyDown || p.keyLeft || p.keyRight;
    if (steering && p.state != STATE_POWER_UP) p.flameAngle -= 180;

    for (int i = 0; i < FLAME_PARTICLES; i++) {
        FlameParticle& f = boostFlame[fighter][i];
        f.x += f.vx * scale;
        f.y += f.vy * scale;
        f.offsetX = f.radius;
        f.offsetY = 0;
        f.radius += f.heat * scale;
        f.heat -= 0.007f * scale;
        f.vx = 0;
        f.vy = 0.04f * f.speed;  // the flame rises along its own axis
        f.speed += 0.04f * scale;
        if (f.speed > 0.9f) f.speed = 0.9f;
        f.glow += 0.02f * scale;
        if (f.radius < 0.01f || !(f.radius == f.radius)) {
            f.radius = 0.09f;
            f.glow = 0.01f;
            f.x = 0;
            f.y = 0;
            f.speed = randomInt(100) / 100.0f;
            f.heat = randomInt(100) / 4000.0f + 0.02f;
        }
    }
}

// ---- corpse pieces --------------------------------------------------------------------

// The pieces of the corpses lying on the current level fall, bounce off the
// ground and tumble. Models leave no pieces, so nothing moves then.
void updateCorpses(int fighter) {
    if (!validFighter(fighter) || settings.useModels) return;
    Player& p = players[fighter];
    float scale = tickScale();
    int n = p.corpseCount;
    if (n > 50) n = 50;
    for (int c = 0; c < n; c++) {
        CorpseEntry& e = p.corpses[c];
        if (e.level != currentLevel) continue;
        for (int k = 0; k < 4; k++) e.velY[k] -= 0.006f * scale;
        for (int k = 0; k < 4; k++)
            if (e.pieceY[k] < -2.4f) e.velX[k] = e.velY[k] = 0;  // the floor
        for (int k = 0; k < 4; k++) {
            if (isFree(e.pieceX[k] + e.velX[k], e.pieceY[k] + e.velY[k])) {
                e.angle[k] -= 15 * scale;
                if (e.angle[k] < 0) e.angle[k] = 355;
            } else {
                e.velX[k] = -e.velX[k] / 1.5f;
                e.velY[k] = e.velY[k] / 1.5f;
                if (!isFree(e.pieceX[k] + e.velX[k], e.pieceY[k] + e.velY[k]))
                    e.velX[k] = e.velY[k] = 0;  // stuck until gravity frees it
            }
        }
        for (int k = 0; k < 4; k++) {
            e.pieceX[k] += e.velX[k] * scale;
            e.pieceY[k] += e.velY[k] * scale;
        }
    }
}
