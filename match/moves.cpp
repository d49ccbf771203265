// The fighter's moves: key preprocessing, ki, power, transformation, boost and
// overdrive, the ki ball, the close strike, the grab, and the visual and
// sound bookkeeping of a fighter.
#include "match/moves.h"

#include <cmath>

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/movement.h"
#include "match/player.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/projectiles.h"
#include "world/terrain.h"

float beamScroll[3] = {0, 0, 0};

namespace {

// Rates are per tick; a frame gets rate / framesPerTick of them.
inline float perFrame(float ratePerTick) { return (float)(ratePerTick / framesPerTick); }

void clearHeldKeys(Player& p) {
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

// A tumble spins at least 15 degrees per tick either way.
float tumbleFrom(float speed) {
    float t = speed * 200;
    if (t <= 0 && t > -15) t = -15;
    if (t > 0 && t < 15) t = 15;
    return t;
}

// The opponent's distance as the camera measures it (plus 1). Before the
// camera has measured anything it is 0; it never divides below 1.
float safeOpponentDistance(const Player& p) {
    return p.opponentDistance < 1 ? 1.0f : p.opponentDistance;
}

int opponentIndexOf(int index) { return index == 1 ? 2 : 1; }

// Turns the fighter toward the opponent for a ki ball.
void aimAtOpponent(Player& p, const Player& o) {
    p.targetAngle = 0;
    p.facing = 1;
    if (p.x < o.x) {
        p.targetAngle = 180;
        p.facing = -1;
    }
    p.targetAngle += std::atan2(p.y - o.y, p.x - o.x) * DEGREES_PER_RADIAN;
    p.bodyAngle = angleToInt(p.targetAngle);
    p.aimAngle = p.targetAngle;
}

}  // namespace

float kiCeiling(const Player& p) {
    float c = p.power * 150 + 50;
    return c > KI_CEILING_MAX ? KI_CEILING_MAX : c;
}

void updateAuraColour(Player& p) {
    const float* c = p.auraColour;
    if (p.transformed) c = p.power < TOP_AURA_POWER ? p.auraColourSsj : p.auraColourSsj3;
    for (int i = 0; i < 3; i++) p.auraColourNow[i] = c[i];
}

void preprocessKeys(Player& p, int index) {
    if (p.knockedDown && p.recovery < 90) clearHeldKeys(p);
    if (grabEnabled && p.keyAttack1 && p.keyAttack2) p.grabActive = 1;
    // attack1 wins: below this the two attack keys are never held together
    if (p.keyAttack1) p.keyAttack2 = 0;
    if (p.keyAttack2) p.keyAttack1 = 0;
    if (settings.showParticles) updateSmoke(index);
}

// The input sets state 1 or 3 between frames; here every move state falls
// back to free and the moves of this frame set 2, 3, 5 or 8 again while
// their keys are held. A tumble ends by itself when it falls below -1.6.
void normaliseState(Player& p) {
    if (p.state < STATE_KNOCKED) p.state = STATE_FREE;
    else if (p.state == STATE_KNOCKED && p.y < -1.6f) p.state = STATE_FREE;
    if (p.knockedDown) p.state = STATE_KNOCKED;
}

void updateAttack1Edge(Player& p) {
    if (p.keyAttack1 && p.attack1Latch == 0) {
        p.targetAngle = 0;
        p.kiBallCharge += 0.05f;
        p.attack1Latch = 1;
    }
    if (!p.keyAttack1) {
        p.attack1Latch = 0;
        p.targetAngle = 0;
    }
    if (p.keyAttack1 && p.state == STATE_FREE) p.state = STATE_CHARGE_BALL;
}

void updateGrab(Player& p) {
    Player& o = *p.opponent;
    if (!grabEnabled || !p.grabActive || o.overdrive) return;
    p.kiBallCharge = 0;
    float top = p.power * 0.06f + 0.04f;
    if (top > TOP_SPEED_CAP) top = TOP_SPEED_CAP;
    float g = top * 3 / safeOpponentDistance(p);
    if (p.keyKi) p.grabActive = 0;  // ends the grab from the next frame on
    if (!p.keyAttack1) p.grabFired = 0;
    if (p.keyAttack1 && !p.grabFired && randomInt(3) == 1) {  // the throw
        p.ki -= GRAB_THROW_COST;
        o.state = STATE_KNOCKED;
        o.knockedDown = 1;
        if (p.keyUp) o.knockVY += g;
        if (p.keyDown) o.knockVY -= g;
        if (p.keyLeft) o.knockVX -= g;
        if (p.keyRight) o.knockVX += g;
        if (o.recovery < 50) o.recovery = 50;
        o.tumbleSpeed = tumbleFrom(o.knockVX);
        p.grabFired = 1;
    }
    float carry = perFrame(g);
    if (p.keyUp) o.y += carry;
    if (p.keyDown) o.y -= carry;
    if (p.keyLeft) o.x -= carry;
    if (p.keyRight) o.x += carry;
}

void updateScorch(Player& p) {
    if (p.burnCounter > 0) p.burnCounter -= 1;
    if (p.burnCounter > 10) paintDisc(p.x, p.y, (p.burnCounter - 10) / 15.0f, 0, 0, 0, 0);
}

void updateArmTilt(Player& p) {
    if (p.keyAttack1 && !p.keyKi) p.attackTilt += perFrame(15);
    if (p.keyAttack2 && !p.keyKi) p.attackTilt += perFrame(15);
    if (p.attackTilt > 90) p.attackTilt = 90;
    if (!p.keyAttack1 && !p.keyAttack2) {
        p.attackTilt -= perFrame(15);
        if (p.attackTilt < 0) p.attackTilt = 0;
    }
}

void updateAuraParticles(Player& p, int index) {
    const Player& o = *p.opponent;
    float radius;
    int refill = 0;
    if (p.keyAttack2 && !p.keyKi) {
        bool sideways = p.keyLeft || p.keyRight;
        if (o.state == STATE_BEAM && withinRadius(p.beamX, p.y, p.beamCharge * 5, o.beamX, o.y)) {
            radius = p.beamCharge * 23;  // two beams pushing against each other
        } else if (!sideways) {
            radius = p.beamCharge < 0.2f ? p.beamCharge : 0.2f;
        } else {
            radius = p.beamCharge * 15;
            refill = 1;
        }
    } else if (p.keyAttack2) {
        radius = p.auraBlast;
    } else if (p.keyUp && p.keyKi && p.power > TOP_AURA_POWER) {
        radius = fighterSize * 5;
    } else {
        radius = p.kiBallCharge / 3;
    }
    updateChargeSparks(index, radius, refill);
}

void updateEffectTimers(Player& p, int index) {
    if (p.hitFlash > 0) p.hitFlash -= perFrame(16);
    p.flickerPhase += 1;
    if (p.flickerPhase > 2) p.flickerPhase = 0;
    beamScroll[index] += perFrame(0.1f);
    if (beamScroll[index] > 1) beamScroll[index] = 0;
}

void updateKi(Player& p) {
    if (!p.boosted && !(p.keyKi && p.keyUp)) p.ki += perFrame(p.power * 0.2f + 0.2f);
    float ceiling = kiCeiling(p);
    if (p.ki > ceiling) p.ki = ceiling;
    p.kiMax = ceiling;
    if (p.ki <= 0) {  // exhaustion: the fighter tumbles as if hit
        p.ki = 0;
        p.state = STATE_KNOCKED;
        p.boosted = 0;
        p.knockedDown = 1;
        p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
        p.kiBallCharge = 0;
        p.beamCharge = 0;
        if (p.transformed) {
            p.transformed = 0;
            p.power = p.power / 2;
        }
    }
}

void updateOverdriveSlowMotion(Player& p) {
    if (!p.overdrive) return;
    float slow = p.power * 3 + 1;
    if (slow > 4) slow = 4;
    if (slowFactor < slow) slowFactor = slow;
}

void updateMelee(Player& p, int index) {
    Player& o = *p.opponent;
    // In overdrive the fighter lunges at a near opponent.
    if (p.overdrive && withinRadius(o.x, o.y, fighterSize * 8, p.x, p.y) && p.keyAttack1 && !p.meleeLatch &&
        !withinRadius(o.x, o.y, fighterSize, p.x, p.y)) {
        float d = safeOpponentDistance(p);
        p.velX = -(p.x - o.x) / d;
        p.velY = -(p.y - o.y) / d;
    }
    if (!p.vanished && withinRadius(o.x, o.y, fighterSize * 2.4f, p.x, p.y) && p.keyAttack1 && !p.meleeLatch &&
        isFree(o.x, o.y - 0.05f)) {
        p.hitFlashX = o.x;
        p.hitFlashY = o.y;
        p.hitFlash = 300;
        playSound(SOUND_ANY_CHANNEL, SND_HIT);
        o.power = o.power / 1.005f;
        p.ki -= STRIKE_COST;
        // A stronger opponent standing is knocked down only one time in four.
        bool wasDown = o.knockedDown != 0;
        if (!(o.power > p.power) || wasDown || randomInt(4) == 2) {
            spawnBlood(opponentIndexOf(index), 25);
            o.lastHitBy = 3;
            o.health -= wasDown ? p.power * 4 : p.power * 20;
            o.state = STATE_KNOCKED;
            o.knockedDown = 1;
            o.knockVY = p.velY * 1.2f;
            o.knockVX = p.velX * 1.2f;
            o.tumbleSpeed = tumbleFrom(p.velX);
        } else {
            o.velY = 2 * p.velY;
            o.velX = 2 * p.velX;
        }
        p.state = STATE_FREE;
        p.meleeLatch = 1;
    }
    if (!p.keyAttack1) p.meleeLatch = 0;
}

// The overdrive clock runs before the power-up and the burst, and a tumbling
// or dead fighter loses its overdrive at once: so a burst that overdraws the
// ki leaves the ki negative at the end of the frame, and the next frame's ki
// step exhausts the fighter instead of the overdrive propping its ki up.
void updatePowerMoves(Player& p, int index) {
    bool able = !p.knockedDown && !(p.deadTime > 0);
    if (!able) {
        p.overdriveTime = 0;
        p.overdrive = 0;
    }
    if (p.overdriveTime > 0) {
        p.overdriveTime -= perFrame(1);
        if (p.ki < 10) p.ki = 10;
        p.boosted = 1;
    }
    if (p.overdriveTime <= 0 && p.overdrive) {
        playSound(SOUND_ANY_CHANNEL, SND_BOOST);
        p.overdrive = 0;
    }
    if (able && p.keyKi && p.keyUp && !p.keyAttack2) {  // power-up
        p.power += perFrame(POWER_UP_GAIN);
        if (p.auraSize < 0.8f) p.auraSize += perFrame(0.1f);
        p.health += perFrame(0.2f);
        if (p.health > 150) p.health = 150;
        p.state = STATE_POWER_UP;
        p.ki -= perFrame(0.5f);
        p.burnCounter += 2;
        if (p.burnCounter > 50) p.burnCounter = 50;
        // Powering up inside the own falling Spirit bomb absorbs it.
        if (p.spiritLaunched && withinRadius(p.spiritX, p.spiritY, p.spiritSize / 1.5f, p.x, p.y)) {
            p.spiritLaunched = 0;
            slowRequest = 20;
            playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION2);
            p.spiritBlastX = p.spiritX;
            p.spiritBlastY = p.spiritY;
            p.spiritBlastSize = p.spiritSize * 2.2f;
            p.spiritBlastTime = 400;
            p.power = p.power * 1.5f;
            p.ki = (p.power * 150 + 50) / 1.8f;
            p.auraSize = 0.8f;
            p.overdrive = 1;
            intensity += 100;
            p.overdriveTime = 30;
            p.burnCounter = 30;
            playSound(SOUND_ANY_CHANNEL, SND_TIER);
            p.spiritSize = 0;
        }
    }
    if (able && p.keyKi && p.keyDown && !p.keyAttack2 && !p.overdrive && p.ki > BURST_MIN_KI) {  // burst
        spawnSparks(index, p.x, p.y, 25);
        p.ki -= BURST_COST;
        if (p.ki < 0) p.health -= p.ki;  // the deficit is added to health
        playSound(SOUND_ANY_CHANNEL, SND_TIER);
        p.overdriveTime = 90;
        p.burnCounter = 30;
        p.overdrive = 1;
    }
    // Two presses of ki alone within 0.2 s transform, and the same again
    // turns back. The time stamp is renewed on every frame the key is held.
    if (able && p.keyKi && !p.keyAttack2) {
        double now = simSeconds();
        double gap = now - p.prevKiPressTime;
        p.kiPressTime = p.prevKiPressTime = now;
        if (p.kiKeyLatch == 0 && gap < KI_DOUBLE_TAP && p.ki > TRANSFORM_MIN_KI && p.burnCounter == 0) {
            p.transformed = !p.transformed;
            if (!p.transformed) {
                p.power = p.power / 2;
            } else {
                playSound(SOUND_ANY_CHANNEL, SND_TIER);
                p.power = p.power * 2;
                p.ki -= TRANSFORM_COST;
                p.burnCounter = 50;
                p.boosted = 0;
                p.auraSize = 0.8f;
                screenShake = 0.1f;
            }
        }
        p.kiKeyLatch = 1;
    }
    if (!p.keyKi || p.keyAttack2) p.kiKeyLatch = 0;
}

void updateSparksAndLimits(Player& p, int index) {
    p.tint[0] = 1;
    p.tint[1] = 1;
    p.tint[2] = 0.8f - p.power / 2;
    if (p.power > SPARKS_POWER) {
        if (frameCounter % 3 != 0) generateBolts(index);
        if (p.sparkTimer == 0) {
            p.sparkTimer = randomInt(5);
            if (!p.knockedDown) playSound(SOUND_ANY_CHANNEL, SND_ELEC);
        } else if (p.sparkTimer == 1) {
            p.sparkTimer = -randomInt(18);
        } else if (p.sparkTimer > 1) {
            p.sparkTimer -= 1;
        } else {
            p.sparkTimer += 1;
        }
        p.tint[0] = 1;
        p.tint[1] = 0.9f;
        p.tint[2] = 0;
    }
    if (p.power < POWER_FLOOR) p.power = POWER_FLOOR;
    if (!uncappedPower) {
        if (!p.transformed && p.power > POWER_CEILING) p.power = POWER_CEILING;
        if (p.transformed && p.power > POWER_CEILING * 2) p.power = POWER_CEILING * 2;
    }
    if (p.auraSize > 0.4f) p.auraSize -= perFrame(0.05f);
    if (p.power >= SPARKS_POWER && p.auraSize < 0.5f) p.auraSize = 0.5f;
    if (p.power >= TOP_AURA_POWER && p.auraSize < 0.6f) p.auraSize = 0.6f;
    if (p.auraSize < 0) p.auraSize = 0;
    if (p.knockedDown || p.deadTime > 0 || p.spiritLaunched || p.beamBlastTime >= 1 || p.spiritBlastTime >= 1)
        backdropAlpha = 0.3f;
}

void updateChargeSound(Player& p, int index) {
    if (p.burnCounter < 3 || !p.keyKi) stopLoop(chargeChannel(index));
    else startLoop(chargeChannel(index), SND_USE);
}

void aimKiBall(Player& p) {
    const Player& o = *p.opponent;
    bool pointBlank = withinRadius(o.x, o.y, fighterSize * 5, p.x, p.y);
    if (!p.grabActive && p.state == STATE_CHARGE_BALL && p.ki > 0 && !pointBlank) {
        p.kiBallCharge += perFrame(0.05f);
        if (p.kiBallCharge > 1) p.kiBallCharge = 1;
        aimAtOpponent(p, o);
        p.aimHold = 10;
    }
    if (pointBlank) {  // no shots at point-blank range
        p.aimHold = 0;
        p.kiBallCharge = 0;
    }
    if (p.aimHold > 0) {
        p.attackTilt = 90;
        p.aimHold -= perFrame(1);
        aimAtOpponent(p, o);
    }
}

void releaseKiBall(Player& p, int index) {
    const Player& o = *p.opponent;
    if (!p.grabActive && !p.keyAttack1 && p.kiBallCharge > 0.1f &&
        !withinRadius(o.x, o.y, fighterSize * 5, p.x, p.y) && !p.knockedDown) {
        if (p.kiBallCharge < 0.2f) p.kiBallCharge = 0.2f;
        float spread = 0;
        if (p.kiBallCharge < 0.5f) spread = (randomInt(100) - 50) / 1000.0f;  // small balls wobble
        playSound(SOUND_ANY_CHANNEL, SND_FIRE);
        float a = p.aimAngle / DEGREES_PER_RADIAN;
        float dx = std::cos(a) * 0.6f + spread;
        float dy = std::sin(a) * 0.6f + spread;
        p.ki -= p.kiBallCharge * 15;
        float angle = (float)angleToInt(p.aimAngle);
        if (o.x > p.x) spawnKiBall(p.kiBallCharge, dx / 3, dy / 3, p.x, p.y, angle, -1, index);
        else if (o.x == p.x) spawnKiBall(p.kiBallCharge, dx / 3, -dy / 3, p.x, p.y, angle, 1, index);
        else spawnKiBall(p.kiBallCharge, -dx / 3, -dy / 3, p.x, p.y, angle, 1, index);
        p.shotPose = 1;
        p.framesSinceShot = 0;
        p.kiBallCharge = 0;
    } else if (p.framesSinceShot < 1000000) {
        p.framesSinceShot += 1;
    }
}

void updateSounds(Player& p, int index) {
    if (p.boosted && !p.knockedDown && p.ki > 0) startLoop(boostChannel(index), SND_KIUSE);
    else stopLoop(boostChannel(index));
    // Everything slows down with the game, except channel 6.
    setFrequency(SOUND_ALL_CHANNELS, (int)(22050 / slowFactor));
    setFrequency(6, 44100);
    setVolume(SOUND_ALL_CHANNELS, 200);
    setVolume(6, 250);
    bool dirs = p.keyUp || p.keyDown || p.keyLeft || p.keyRight;
    if (!p.keyKi && !dirs) p.boostSoundLatch = 0;
    if (!p.keyKi && !p.keyAttack1) p.boostSoundLatch = 0;
}
