// Ki balls and explosions: the pools, spawning and the per-frame update.
#include "world/projectiles.h"

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/terrain.h"

// The ki ball pool. A record with active 0 is free for reuse, and the update and drawing loops
// skip it.
KiBall kiBalls[KI_BALL_COUNT];
Explosion explosions[EXPLOSION_COUNT];
// 0 while idle. updateKiBalls sets it to 3 when a ball nears fighter 2, and puts it back to 0 once
// that fighter stands within 2 of the ball's firing point.
uint8_t ballAlert = 0;

// Every burst plays the same sample on any free channel.
static void playBurst() { playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION1); }

// A linear scan for the first free record. Trail points start on the muzzle with size 0, so they
// draw nothing until updateTrail refills them. Any owner other than 2 becomes 1, so
// players[b.owner] is always a fighter.
void spawnKiBall(float size, float vx, float vy, float x, float y, float angle, int mirror, int owner) {
    for (int i = 0; i < KI_BALL_COUNT; i++) {
        KiBall& b = kiBalls[i];
        if (b.active != 0) continue;
        b.active = 1;
        b.size = size;
        b.vx = vx;
        b.vy = vy;
        b.x = x;
        b.y = y;
        b.startX = x;
        b.startY = y;
        b.angle = (int32_t)angle;
        b.mirror = mirror;
        b.owner = owner == 2 ? 2 : 1;
        // updateKiBalls drops the ball on the first frame currentLevel differs from this stamp.
        b.level = currentLevel;
        for (int t = 0; t < KI_BALL_TRAIL; t++) {
            b.trail[t][0] = x;
            b.trail[t][1] = y;
            b.trail[t][2] = 0;
        }
        return;
    }
}

void spawnExplosion(int owner, float x, float y, float size) {
    int slot = -1;
    for (int i = 0; i < EXPLOSION_COUNT; i++) {
        if (!(explosions[i].life > 0)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) slot = randomInt(EXPLOSION_COUNT - 1);
    if (slot < 0 || slot >= EXPLOSION_COUNT) slot = 0;
    Explosion& e = explosions[slot];
    // The update takes 4 / framesPerTick a frame. At one frame per tick that is 50 frames of life,
    // and for the first 25 the explosion still swallows balls.
    e.life = 200;
    e.x = x;
    e.y = y;
    e.size = size;
    e.owner = owner == 2 ? 2 : 1;
    // Paint of zero colour with alpha 0 empties the pixels, and isFree treats alpha 0 as open. For
    // example, size 1.2 gives radius 1.0, which paintPixels turns into 11 pixels.
    paintDisc(x, y, size / 1.2f, 0, 0, 0, 0);
}

void clearKiBalls() {
    for (int i = 0; i < KI_BALL_COUNT; i++) kiBalls[i].active = 0;
}

int activeKiBallCount() {
    int n = 0;
    for (int i = 0; i < KI_BALL_COUNT; i++) n += kiBalls[i].active == 1;
    return n;
}

int liveExplosionCount() {
    int n = 0;
    for (int i = 0; i < EXPLOSION_COUNT; i++) n += explosions[i].life > 0;
    return n;
}

// Smoke puffs the ball flies through are pushed along by a quarter of its
// velocity (both fighters' rings).
static void pushSmoke(const KiBall& b) {
    for (int f = 1; f <= 2; f++) {
        for (int k = 0; k < SMOKE_PUFFS; k++) {
            Particle& puff = smoke[f][k];
            if (!(puff.life > 0)) continue;
            // The puff's own size is the reach, so large puffs catch balls from farther away.
            if (!withinRadius(b.x, b.y, puff.size, puff.x, puff.y)) continue;
            puff.pushX += b.vx / 4;
            puff.pushY += b.vy / 4;
        }
    }
}

// The hit on the target: a small ball needs the target's body to reach it,
// a big one (0.5 or more) reaches out by half its size and draws blood.
static void hitTarget(KiBall& b, Player& target, int targetIndex) {
    const Player& owner = players[b.owner];
    // A big ball tests the target's centre against half its own size. A small one needs to lie
    // within fighterSize of the target.
    bool big = b.size >= 0.5f;
    bool hit = big ? withinRadius(b.x, b.y, b.size / 2, target.x, target.y)
                   : withinRadius(target.x, target.y, fighterSize, b.x, b.y);
    if (!hit) return;
    playBurst();
    b.active = 0;
    if (big) {
        target.lastHitBy = 4;
        spawnBlood(targetIndex, 100);
    }
    if (owner.boosted == 1) target.health -= 5;
    // Damage is size times 50 for a big ball and times 40 for a small one, times the owner's
    // power. For example, size 0.5 with power 1 does 25, and size 0.4 does 16, plus 5 more when
    // the owner is boosted.
    target.health -= b.size * (big ? 50.0f : 40.0f) * owner.power;
    spawnExplosion(b.owner, target.x, target.y, b.size * 3);
    target.lastHitBy = 4;
    target.velX += b.vx * b.size * 3;
    target.velY += b.vy * b.size * 3;
}

// Four shifts drop the four oldest points and move the rest forward. The last four slots are then
// refilled one tick ahead of the ball, each jittered by about 0.05. All but the last point fade
// each frame.
static void updateTrail(KiBall& b) {
    for (int n = 0; n < 4; n++)
        for (int k = 1; k < KI_BALL_TRAIL; k++) {
            b.trail[k - 1][0] = b.trail[k][0];
            b.trail[k - 1][1] = b.trail[k][1];
            b.trail[k - 1][2] = b.trail[k][2];
        }
    float fade = (float)(0.05 / framesPerTick);
    for (int k = 0; k < KI_BALL_TRAIL - 1; k++)
        if (b.trail[k][2] > 0) b.trail[k][2] -= fade;
    for (int k = KI_BALL_TRAIL - 4; k < KI_BALL_TRAIL; k++) {
        float r1 = randomInt(100) / 1000.0f - 0.05f;
        float r2 = randomInt(100) / 1000.0f - 0.05f;
        b.trail[k][0] = b.x + b.vx + r1;
        b.trail[k][1] = b.y + b.vy + r2;
        b.trail[k][2] = b.size / 1.5f;
    }
}

void updateKiBalls() {
    for (int i = 0; i < KI_BALL_COUNT; i++) {
        KiBall& b = kiBalls[i];
        // 1. a level change takes the ball away without a trace
        if (b.level != currentLevel) b.active = 0;
        // 2.
        if (b.active != 1) continue;
        int targetIndex = b.owner == 1 ? 2 : 1;
        Player& target = players[targetIndex];
        Player& owner = players[b.owner];
        // Stores this ball's target in the shared otherIndex before the steps below run.
        otherIndex = targetIndex;
        // 3. every step below runs, even after one has ended the ball

        // 4. explosions swallow the ball, grow and hurt the target
        for (int e = 0; e < EXPLOSION_COUNT; e++) {
            Explosion& ex = explosions[e];
            // Only explosions above 100 life swallow balls. A swallowed ball refreshes the
            // explosion to 200, so it swallows again.
            if (!(ex.life > 100)) continue;
            if (!withinRadius(ex.x, ex.y, ex.size / 5, b.x, b.y)) continue;
            playBurst();
            b.active = 0;
            ex.life = 200;
            ex.size += b.size;
            if (ex.size > 6) ex.size = 6;
            ex.owner = b.owner;
            // Damage reaches only size/6, inside the swallowing radius of size/5. For example, at
            // size 6 that is 1.0 against 1.2.
            if (withinRadius(ex.x, ex.y, ex.size / 6, target.x, target.y))
                target.health -= b.size * 50 * owner.power;
            paintDisc(ex.x, ex.y, ex.size / 1.2f, 0, 0, 0, 0);
        }

        // 5. smoke
        pushSmoke(b);

        // 6. enemy balls: the smaller bursts, the larger wears down
        for (int j = 0; j < KI_BALL_COUNT; j++) {
            if (j == i) continue;
            KiBall& o = kiBalls[j];
            if (o.active != 1 || o.owner == b.owner) continue;
            if (!withinRadius(o.x, o.y, o.size, b.x, b.y)) continue;
            // Equal sizes burst neither ball; both lose 0.03 instead. When the smaller one bursts,
            // the larger one has shrunk that frame only if its record comes earlier.
            if (b.size < o.size) {
                playBurst();
                b.active = 0;
                spawnExplosion(b.owner, (b.x + o.x) / 2, (b.y + o.y) / 2, (b.size + o.size) * 1.5f);
            } else {
                b.size -= 0.03f;  // per frame
            }
        }

        // 7. move; off the field it simply vanishes
        b.x += (float)(b.vx / framesPerTick);
        b.y += (float)(b.vy / framesPerTick);
        if (b.x < -6 || b.x > 6 || b.y > 11 || b.y < -4) b.active = 0;

        // 8. the computer opponent's alert
        if (settings.computerOpponent && targetIndex == 2 && !target.knockedDown) {
            if (ballAlert == 0 && withinRadius(b.x, b.y, 2, target.x, target.y)) ballAlert = 3;
            if (ballAlert == 3 && withinRadius(b.startX, b.startY, 2, target.x, target.y)) ballAlert = 0;
        }

        // 9. the ground, one tick ahead
        float ax = b.x + b.vx, ay = b.y + b.vy;
        if (!isFree(ax, ay)) {
            playBurst();
            b.active = 0;
            // Ground bursts add up in the owner's blastSize, capped at 4. That gives up to 200
            // debris pieces; a size 0.5 ball adds 1.5.
            owner.blastSize += b.size * 3;
            if (owner.blastSize > 4) owner.blastSize = 4;
            spawnExplosion(b.owner, ax, ay, b.size * 3);
            spawnDebris(b.owner, (int)(50 * owner.blastSize), ax, ay);
        }

        // 10. the target's aura blast
        if (target.auraBlast > 0 && withinRadius(target.x, target.y, target.auraBlast * 0.6f, b.x, b.y)) {
            playBurst();
            b.active = 0;
            spawnExplosion(b.owner, ax, ay, b.size * 3);
        }

        // 11. the target's beam swallows the ball silently
        if (target.state == STATE_BEAM && withinRadius(target.beamX, target.y, target.beamCharge * 5, b.x, b.y))
            b.active = 0;

        // 12. the target
        hitTarget(b, target, targetIndex);

        // 13. the sparkling trail
        updateTrail(b);
    }
}

void updateExplosions() {
    for (int i = 0; i < EXPLOSION_COUNT; i++) {
        Explosion& e = explosions[i];
        if (!(e.life > 0)) continue;
        e.life -= (float)(4 / framesPerTick);
        // A live explosion puts out smoke on every frame.
        spawnSmoke(e.owner, e.x, e.y, e.size / 2);
        for (int s = 0; s < EXPLOSION_SPARKS; s++) {
            float* sp = e.sparks[s];
            sp[0] += (float)(sp[2] / framesPerTick);
            sp[1] += (float)(sp[3] / framesPerTick);
            if (sp[4] > 2 * e.size) sp[4] = 2 * e.size;
            // A spark is restarted at the centre when it leaves size/5 or has size 0. A fresh
            // record's zeroed sparks therefore all restart on its first update. The 3 × size
            // restart size is cut to 2 × size on the following frame.
            if (!withinRadius(0, 0, e.size / 5, sp[0], sp[1]) || sp[4] == 0) {
                sp[0] = 0;
                sp[1] = 0;
                sp[2] = randomInt(100) / 1000.0f - 0.05f;
                sp[3] = randomInt(100) / 1000.0f - 0.05f;
                sp[4] = 3 * e.size;
            }
        }
    }
}
