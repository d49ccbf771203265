// Damage, death and scoring: the stun, the knocked-down flight with its
// crashes, the body clash, the scaling of all damage by power, death with its
// corpse, the dead wait and respawn, the two match modes, and the change of
// level through a side of the field.
#include "match/damage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/levels.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/combat.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

WarpStreak warpStreaks[WARP_STREAK_COUNT];
double levelChangeStepTime = 0;
int32_t matchWinner = 0;

static inline float perTick(float rate) { return (float)(rate / framesPerTick); }
// Any index other than 1 maps to 1, so callers must pass 1 or 2.
static inline int otherOf(int index) { return index == 1 ? 2 : 1; }

static void clearKeys(Player& p) {
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

// Raises y by 0.01 until the point is free; the level top is always free.
static void raiseUntilFree(float x, float& y) {
    // The cap of 2000 steps limits the rise to 20 units, so the loop ends even where no free point
    // is found.
    for (int n = 0; n < 2000 && !isFree(x, y); n++) y += 0.01f;
}

// A null name becomes an empty string, so the %s of the kill message always gets a valid string.
static const char* nameOf(const Player& p) { return p.name ? p.name : ""; }

// ---- network game rules (phase 3) ------------------------------------------------------

void applyNetworkMatchRules() {
    // These values are written on every update, so they override the menu's mode, limit and
    // opponent choice for as long as the network game runs.
    if (!netActive || paused) return;
    gameMode = 0;
    fragLimit = 7;
    settings.computerOpponent = netTestMode;
}

// ---- stun (phase 4) ---------------------------------------------------------------------

void updateStun(Player& p, int) {
    // The two thresholds give two stages. At recovery 75 the keys are cleared but inputBlocked
    // stays 0. Below 60 the keys are cleared and input is also blocked.
    if (p.knockedDown && p.recovery < 90) clearKeys(p);
    if (p.knockedDown && p.recovery < 60) {
        p.inputBlocked = 1;
        clearKeys(p);
    } else {
        p.inputBlocked = 0;
    }
}

// ---- match rules (phase 6) ----------------------------------------------------------------

static void dropFlag(bool toCentre) {
    flagHolder = 0;
    if (toCentre) {
        flagX = 0;
        flagY = 0;
    }
}

// Mode 0 is deathmatch: the first fighter whose kills reach fragLimit wins. Mode 1 is capture:
// with fragLimit 7, a fighter needs holdTime 70, which at 0.04 per tick takes 1750 ticks of
// carrying.
void updateMatchRules(Player& p, int index) {
    if (gameMode == 0) {
        if (p.kills >= fragLimit && !matchOver) {
            matchOver = 1;
            matchWinner = index;
        }
        return;
    }
    if (gameMode != 1 || matchOver) return;
    if (p.holdTime >= fragLimit * 10) {
        matchOver = 1;
        matchWinner = index;
        return;
    }
    // The health at pick-up is stored, so any later loss of health counts as being hurt and sends
    // the flag back.
    if (flagHolder == 0 && withinRadius(flagX, flagY, 0.2f, p.x, p.y) && !p.knockedDown && p.deadTime == 0) {
        p.flagHealth = p.health;
        flagHolder = index;
    }
    if (flagHolder != index) return;
    if (p.deadTime > 0) dropFlag(true);             // dead: back to the centre
    else if (p.health < p.flagHealth) dropFlag(true);  // hurt: back to the centre
    else if (p.knockedDown) dropFlag(false);         // knocked down: where it was carried
    else {
        flagX = p.x;
        flagY = p.y;
        p.holdTime += perTick(0.04f);
    }
}

// ---- corpses (phase 8) -------------------------------------------------------------------

void updateCorpseStep(Player&, int index) {
    // With blood display off, corpse pieces stay where they are.
    if (settings.showBlood) updateCorpses(index);
}

// ---- knocked-down flight (phase 9) ----------------------------------------------------------

void updateKnockedDown(Player& p, int index) {
    if (p.state != STATE_KNOCKED) {
        p.knockVX = 0;
        p.knockVY = 0;
        return;
    }
    // The opponent's power sets the crash damage, and its overdrive speeds up getting up.
    const Player& o = players[otherOf(index)];
    // 1.
    backdropAlpha = 0.3f;
    p.burnCounter = 0;
    p.grabActive = 0;
    // 2. free flight
    if (isFree(p.x + p.knockVX, p.y + p.knockVY)) {
        p.y += perTick(p.knockVY);
        p.x += perTick(p.knockVX);
    } else {
        // The speed s decides which case applies. Velocities (0.3, 0.4) give s 0.5, which is above
        // 0.25 and so counts as a crash.
        float s = std::sqrt(p.knockVX * p.knockVX + p.knockVY * p.knockVY);
        if (s <= 0.25f) {
            // 3a. a soft contact bounces back, and may end the fall
            p.y += perTick(p.knockVY / 1.5f);
            p.x += perTick(p.knockVX / 1.5f);
            // Only the x velocity reverses sign. Both components drop to two thirds.
            p.knockVX = -p.knockVX / 1.5f;
            p.knockVY = p.knockVY / 1.5f;
            p.tumbleSpeed = -p.tumbleSpeed;
            playSound(SOUND_ANY_CHANNEL, SND_HIT);
            // If the point two velocity steps ahead is also solid, the fighter has come to rest
            // and stands up.
            if (!isFree(p.x + 2 * p.knockVX, p.y + 2 * p.knockVY)) {
                p.state = STATE_FREE;
                p.boosted = 0;
                screenShake = 0.05f;
                p.knockedDown = 0;
                p.getUpPose = 1;
            } else {
                spawnSparks(index, p.x, p.y, 5);
            }
        } else {
            // 3b. a crash digs a crater and flies on through it
            p.lastHitBy = 5;
            screenShake = 0.05f;
            p.knockedDown = 0;
            playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION3);
            // With opponent power 5, 40 damage is capped to 30. With s 0.5, the crater radius is
            // 6.25, capped to 3, and 625 debris pieces are spawned.
            float damage = o.power * 8;
            p.health -= damage < 30 ? damage : 30;
            float radius = (s - 0.25f) * 25;
            paintDisc(p.x, p.y, radius < 3 ? radius : 3, 0, 0, 0, 0);
            spawnDebris(index, (int)((s - 0.25f) * 2500), p.x, p.y);
            // The fighter moves a third of its velocity here, not scaled per tick, and carries on
            // through the crater just dug.
            p.y += p.knockVY / 3;
            p.x += p.knockVX / 3;
            p.knockVX /= 1.05f;
            p.knockVY /= 1.05f;
        }
    }
    // 4. gravity
    p.knockVY -= perTick(0.006f);
    // 5. spin
    p.tumbleAngle -= perTick(p.tumbleSpeed);
    if (p.tumbleAngle < 0) p.tumbleAngle = 355;
    if (p.tumbleAngle > 355) p.tumbleAngle = 0;
    p.targetAngle = p.tumbleAngle;
    // 6.
    p.vanished = 0;
    p.boosted = 0;
    // 7. getting up
    if (p.deadTime == 0) {
        // At 1.2 per tick, recovery passes 90 after 75 ticks. It takes half as long while the
        // opponent is in overdrive. Holding attack1 after that gets up boosted with 15 extra ki.
        p.recovery += perTick(o.overdrive ? 2.4f : 1.2f);
        if (p.recovery > 90 && p.keyAttack1) {
            slowRequest = 20;
            playSound(SOUND_ANY_CHANNEL, SND_BOOST);
            p.state = STATE_FREE;
            p.knockedDown = 0;
            p.ki += 15;
            p.boosted = 1;
            p.recovery = 0;
        }
    }
}

// ---- body clash (phase 11) -----------------------------------------------------------------

void updateBodyClash(Player& p, int index) {
    const Player& o = players[otherOf(index)];
    // Each fighter runs this step for itself, so both keys must be held and only a fighter still
    // standing can bounce or lose.
    if (!(p.keyAttack1 && o.keyAttack1) || p.knockedDown) return;
    if (!withinRadius(p.x, p.y, fighterSize * 3, o.x, o.y)) return;
    // With powers 1 and 1.1, both fighters bounce apart. A fighter loses only to more than 1.2
    // times its own power, for example 1 against 1.3.
    if (o.power <= p.power * 1.2f) {
        p.velX = o.x <= p.x ? 0.4f : -0.4f;
        slowRequest = 2;
    } else {
        p.knockedDown = 1;
        p.state = STATE_KNOCKED;
        // The loser flies off with the winner's velocity.
        p.knockVX = o.velX;
        p.knockVY = o.velY;
        p.health -= 20;
        slowRequest = 6;
    }
}

// ---- limits of the field and the level change (phase 12) ---------------------------------------

// Knocked out through a side: both fighters go to the neighbouring level.
static void changeLevel(Player& p, int side) {
    players[1].x = -1;
    players[2].x = 1;
    p.state = STATE_FREE;
    p.knockedDown = 0;
    // At least one level is counted. Going left from level 0 wraps to count - 1, and going right
    // from the last level wraps to 0.
    int count = levelCount > 0 ? levelCount : 1;
    if (count > MAX_LEVELS) count = MAX_LEVELS;
    if (side < 0) {
        currentLevel -= 1;
        if (currentLevel < 0) currentLevel = count - 1;
    } else {
        currentLevel += 1;
        if (currentLevel >= count) currentLevel = 0;
    }
    terrainChanged = 1;
    showLevel();
    levelChangeFrames = 50;
    // These codes are the ones updateLevelChange reads to move the streaks.
    levelChangeDirection = side < 0 ? 8 : 16;
    // The first countdown step of the transition comes at least 0.01 s after the change.
    levelChangeStepTime = simSeconds();
}

void updateLevelBounds(Player& p, int) {
    // Only a fighter that is not knocked down is held under 6.6, so a knocked-down one can fly
    // above it.
    if (p.y > 6.6f && !p.knockedDown) p.y = 6.6f;
    int side = 0;
    if (p.x <= -5.8f) {
        p.x = -5.8f;
        side = -1;
    } else if (p.x >= 5.8f) {
        p.x = 5.8f;
        side = 1;
    }
    // Reaching a side while knocked down changes the level, but only outside warmup and with
    // transitions enabled.
    if (side != 0 && p.state == STATE_KNOCKED && warmup == 0 && transitionEnabled) changeLevel(p, side);
    // Hitting the floor at -2.01 ends a knock-down the same way a soft landing does.
    if (p.y < -2.01f) {
        p.y = -2.01f;
        if (p.state == STATE_KNOCKED) {
            p.state = STATE_FREE;
            p.boosted = 0;
            screenShake = 0.05f;
            p.knockedDown = 0;
        }
    }
}

// ---- dead wait and respawn (phase 12, after the vanish) ------------------------------------------

static void respawn(Player& p) {
    p.state = STATE_FREE;
    // The fighter is placed at random across the field, then raised out of solid ground.
    p.x = randomInt(100) / 100.0f * 12 - 6;
    p.y = randomInt(100) / 100.0f * 4 - 2;
    raiseUntilFree(p.x, p.y);
    p.velX = p.velY = 0;
    p.knockVX = p.knockVY = 0;
    p.knockedDown = 0;
    p.overdrive = 0;
    p.beamCharge = 0;
    p.kiBallCharge = 0;
    clearKeys(p);
    if (p.transformed) {
        p.transformed = 0;
        // Losing the transformation on respawn halves the power.
        p.power = p.power / 2;
    }
    // With power 2 the fighter gets 350 ki. Power 7 would give 1100, which is capped to 999.
    // kiBefore is set to the same value, so applyDamageScaling counts no ki spent on the respawn
    // frame.
    float ki = p.power * 150 + 50;
    if (ki > 999) ki = 999;
    p.ki = ki;
    p.kiBefore = ki;
}

void updateDeadWait(Player& p, int index) {
    if (p.deadTime > 0) {
        // The whole trail is collapsed onto the parked position, so no after-image is drawn.
        for (int t = 0; t < 40; t++) {
            p.trail[t][0] = p.x;
            p.trail[t][1] = p.y;
        }
        backdropAlpha = 0.3f;
        // A death sets deadTime to 75 ticks. While it stays above 0, the fighter is parked at y
        // 1000 and the kill message is refreshed. On the tick it reaches 0, the fighter respawns
        // with health 150.
        p.deadTime -= perTick(1);
        if (p.deadTime < 0) p.deadTime = 0;
        p.health = 150;
        if (p.deadTime > 0) {
            p.state = STATE_DEAD;
            p.x = 0;
            p.y = 1000;
            if (messageLine)
                std::snprintf(messageLine, 180, "%s killed %s!", nameOf(players[otherOf(index)]), nameOf(p));
            messageTime = 50;
        } else {
            respawn(p);
        }
    }
    // Knocked-down fighters lose every charge in progress, whether dead or not.
    if (p.knockedDown) {
        p.auraBlast = 0;
        p.kiBallCharge = 0;
        p.beamCharge = 0;
    }
}

// ---- frame steps ------------------------------------------------------------------------------

void applyDamageScaling() {
    bool net = netActive && netConnected;
    int local = netSide == 2 ? 2 : 1;
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        if (net && i != local) {
            p.health = p.healthBefore;
            continue;
        }
        // For example, health going from 150 to 120 with power 2.1 gives 30 / 3 = 10 damage, so
        // health ends at 140. A gain in health gives a negative damageTaken, which is scaled in
        // the same way.
        p.damageTaken = (p.healthBefore - p.health) / (p.power + 0.9f);
        if (p.damageTaken > 99) p.damageTaken = 99;
        // Ki spent adds to the intensity, and a small ki gain (under 0.05) lowers it slightly. A
        // larger gain is ignored, and the intensity never goes below 0.
        if (p.kiBefore - p.ki > -0.05f) {
            intensity += p.kiBefore - p.ki;
            if (intensity < 0) intensity = 0;
        }
        // Health is rebuilt from healthBefore, so all of the frame's damage must already be
        // applied, and checkDeaths must see the scaled result.
        p.health = p.healthBefore - p.damageTaken;
        if (p.health < 0) p.health = 0;
    }
}

void addCorpse(int index) {
    Player& p = players[index];
    if (p.corpseCount < 0) p.corpseCount = 0;
    if (p.corpseCount >= CORPSE_LIMIT) {
        // full: the oldest gives way, the list stays oldest first
        std::memmove(&p.corpses[0], &p.corpses[1], sizeof(CorpseEntry) * (CORPSE_LIMIT - 1));
        p.corpseCount = CORPSE_LIMIT - 1;
    }
    CorpseEntry& c = p.corpses[p.corpseCount];
    for (int k = 0; k < 4; k++) {
        c.pieceX[k] = p.x;
        c.pieceY[k] = p.y;
        c.angle[k] = (float)randomInt(355);
    }
    c.level = currentLevel;
    // setBloodSpray fills bloodSprayX and bloodSprayY. Each of the four pieces then starts near
    // that spray, scattered by a small random offset.
    setBloodSpray(index);
    for (int k = 0; k < 4; k++) {
        c.velX[k] = p.bloodSprayX + (randomInt(1000) / 10000.0f - 0.05f);
        c.velY[k] = p.bloodSprayY + (randomInt(1000) / 10000.0f - 0.05f);
    }
    p.corpseCount += 1;
}

// Index 0 is unused.
int32_t deathsSeen[3] = {0, 0, 0};

void checkDeaths() {
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        // deadTime 75 is set at death, so a fighter already in its dead wait is not counted again.
        if (!(p.health <= 0) || hosting || matchOver || warmup != 0 || p.deadTime > 0) continue;
        spawnBlood(i, 100);
        players[otherOf(i)].kills += 1;
        deathsSeen[i] += 1;
        p.deadTime = 75;
        addCorpse(i);
    }
}

void updateLevelChange() {
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.hitFlash = 0;
        p.beamBlastTime = 0;
        p.spiritBlastTime = 0;
        // Trail entries 1 to 39 follow the fighter, so no after-image stretches across the two
        // levels.
        for (int t = 1; t < 40; t++) {
            p.trail[t][0] = p.x;
            p.trail[t][1] = p.y;
        }
    }
    double now = simSeconds();
    // The countdown drops by at most one per 0.01 s of simulation time. The 50 frames set by
    // changeLevel therefore last at least 0.5 s, whatever the frame rate.
    if (now > levelChangeStepTime + 0.01) {
        levelChangeFrames -= 1;
        levelChangeStepTime = now;
    }
    if (levelChangeFrames < 0) levelChangeFrames = 0;
    for (int s = 0; s < WARP_STREAK_COUNT; s++) {
        WarpStreak& w = warpStreaks[s];
        // Streaks start zeroed, so size 0 renews each one on the first call. After that, a streak
        // is renewed once it leaves the band |x| <= 5.
        if (w.size < 0.3f || w.x > 5 || w.x < -5) {
            w.size = randomInt(100) / 150.0f + 0.3f;
            w.x = randomInt(1200) / 100.0f - 6;
            w.y = randomInt(1200) / 100.0f - 2;
            w.kind = randomInt(7) + 3;
            w.shade1 = randomInt(100) / 100.0f;
            w.shade2 = randomInt(100) / 100.0f;
        }
        // Any other direction value leaves the streaks standing still.
        if (levelChangeDirection == 8) w.x += w.size;
        else if (levelChangeDirection == 16) w.x -= w.size;
    }
}
