// Fighter movement: flight, friction, collision, dash, vanish, push-out, body
// angle, trail, limits and the animation choice.
#include "match/movement.h"

#include <cmath>

#include "content/md2.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "world/terrain.h"

namespace {

bool anyDirection(const Player& p) { return p.keyUp || p.keyDown || p.keyLeft || p.keyRight; }
bool anyAction(const Player& p) { return p.keyAttack1 || p.keyAttack2 || p.keyKi; }
bool anyKey(const Player& p) { return anyDirection(p) || anyAction(p); }

// The push-out and the searches for a free place rise by 0.01 at a time;
// above y 9 the level is always free, so no search needs more than the height
// of the level plus the distance a dash can go below the floor.
constexpr int RISE_STEPS_MAX = 1500;

void riseUntilFree(float x, float& y, float below) {
    for (int i = 0; i < RISE_STEPS_MAX && !isFree(x, y - below); i++) y += 0.01f;
}

// Starts `name` on both models unless a model already plays it or one of the
// named follow-ups.
void requestAnimation(Player& p, const char* name, const char* followUp = nullptr) {
    Md2Model* models[2] = {p.model, p.modelSsj};
    for (int i = 0; i < 2; i++) {
        Md2Model* m = models[i];
        if (!m) continue;
        if (i == 1 && m == models[0]) continue;
        if (isAnimation(m, name)) continue;
        if (followUp && isAnimation(m, followUp)) continue;
        setAnimation(m, name);
    }
}

}  // namespace

float topSpeed(const Player& p) {
    float top = p.power * 0.06f + 0.04f;
    if (top > TOP_SPEED_CAP) top = TOP_SPEED_CAP;
    if (p.boosted) top *= BOOST_SPEED_FACTOR;
    return top;
}

void stepModel(Player& p) {
    if (paused) return;
    Md2Model* m = (p.transformed && p.power >= 4.9f) ? p.modelSsj : p.model;
    if (m) updateModel(m, p.x, p.y, p.drawSize);
}

void updateFacing(Player& p) {
    if (p.keyLeft) p.facing = 1;
    if (p.keyRight) p.facing = -1;
}

// A dash needs a press, a release and a press again within 0.2 s. The time
// stamp is renewed on every frame a direction is held, so the gap measured on
// a new press is the time since the previous press ended; dashLatch makes
// only the first frame of a press count, and dashArmed remembers which
// directions the previous press held.
void updateDash(Player& p) {
    bool dirs = anyDirection(p);
    if (dirs && !anyAction(p) && !p.knockedDown) {
        double now = simSeconds();
        double gap = now - p.prevDirPressTime;
        p.dirPressTime = p.prevDirPressTime = now;
        if (gap < DASH_WINDOW && p.dashLatch == 0) {
            p.dashLatch = 1;
            const uint8_t held[4] = {p.keyUp, p.keyDown, p.keyLeft, p.keyRight};
            const float dx[4] = {0, 0, -DASH_DISTANCE, DASH_DISTANCE};
            const float dy[4] = {DASH_DISTANCE, -DASH_DISTANCE, 0, 0};
            for (int d = 0; d < 4; d++) {
                if (!held[d] || !p.dashArmed[d]) continue;
                p.x += dx[d];
                p.y += dy[d];
                p.ki -= DASH_COST;
                p.boosted = 0;
                playSound(SOUND_ANY_CHANNEL, SND_ZANZOKEN);
            }
            for (int d = 0; d < 4; d++) p.dashArmed[d] = 0;
        }
    }
    if (!dirs) p.dashLatch = 0;
    if (dirs) {
        p.dashLatch = 1;
        if (anyAction(p)) {
            for (int d = 0; d < 4; d++) p.dashArmed[d] = 0;
        } else {
            p.dashArmed[0] = p.keyUp;
            p.dashArmed[1] = p.keyDown;
            p.dashArmed[2] = p.keyLeft;
            p.dashArmed[3] = p.keyRight;
        }
    }
}

void startVanish(Player& p) {
    if (p.keyLeft || p.keyRight || !p.keyUp || !p.keyDown || anyAction(p)) return;
    if (p.vanished || p.ki <= VANISH_MIN_KI) return;
    playSound(SOUND_ANY_CHANNEL, SND_ZANZOKEN);
    p.ki = p.ki / 2;
    p.vanished = 1;
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
}

// The feet are half a fighter below the centre.
void pushOutOfGround(Player& p) { riseUntilFree(p.x, p.y, fighterSize / 2); }

void updateFlight(Player& p) {
    if (p.grabActive || (p.state != STATE_FREE && p.state != STATE_CHARGE_BALL)) return;
    float top = topSpeed(p);
    float accel = top / 4;  // per frame, not per tick
    p.targetAngle = 0;
    if (p.keyLeft) {
        if (p.velX > -top) p.velX -= accel;
        p.targetAngle = 90;
    }
    if (p.keyRight) {
        if (p.velX < top) p.velX += accel;
        p.targetAngle = -90;
    }
    if (p.keyDown) {
        if (p.velY > -top) p.velY -= accel;
        if (!p.keyLeft && !p.keyRight) p.targetAngle = -180;
    }
    if (p.keyUp) {
        if (p.velY < top) p.velY += accel;
    }
    // A push above the top speed (a hit) is worked off by accel per frame.
    if (p.velY < -top) p.velY += accel;
    if (p.velY > top) p.velY -= accel;
    if (p.velX < -top) p.velX += accel;
    if (p.velX > top) p.velX -= accel;
}

// Each sub-step looks ahead from the position reached so far, first by 1/100
// of the velocity and at the end by the whole of it, and moves 1/100 of the
// frame's way only while that point is free. In overdrive the fighter moves
// in real time while the world around it is slowed down.
void moveWithCollision(Player& p) {
    if (p.keyAttack2 || p.keyKi) return;
    double perTick = p.overdrive ? realFramesPerTick : framesPerTick;
    float stepX = (float)(p.velX / perTick / 100);
    float stepY = (float)(p.velY / perTick / 100);
    for (int k = 100; k >= 1; k--) {
        if (isFree(p.x + p.velX / k, p.y + p.velY / k)) {
            p.y += stepY;
            p.x += stepX;
        }
    }
}

void applyFriction(Player& p) {
    bool sideways = p.keyLeft || p.keyRight;
    bool upDown = p.keyUp || p.keyDown;
    if (p.velX != 0 && !sideways && !isFree(p.x, p.y + p.velY - fighterSize / 2)) p.velX = p.velX / 1.2f;
    float air = (float)(0.2 / framesPerTick + 1);
    if (p.velX != 0 && !sideways) p.velX = p.velX / air;
    if (p.velY != 0 && !upDown) p.velY = p.velY / air;
    if (std::fabs(p.velX) < 0.01f && !sideways) p.velX = 0;
    if (std::fabs(p.velY) < 0.01f && !upDown) p.velY = 0;
    if (p.state == STATE_SPIRIT || p.state == STATE_KNOCKED) {
        p.velX = 0;
        p.velY = 0;
    }
    // The lean grows with the steepness of the flight (the ratio, not its angle).
    if (p.state == STATE_FREE && p.velX * p.velY != 0) p.targetAngle += (p.velY / p.velX) * DEGREES_PER_RADIAN;
}

// The body turns back slowly only when all keys are released; while keys are
// held it snaps to the target.
void updateBodyAngle(Player& p) {
    float t = (float)(10.0 / framesPerTick);
    if (p.bodyAngle > p.targetAngle && p.bodyAngle <= 128) p.bodyAngle = angleToInt(p.bodyAngle - t);
    if (p.bodyAngle > p.targetAngle && p.bodyAngle > 128) p.bodyAngle = angleToInt(p.bodyAngle + t);
    if (p.bodyAngle < p.targetAngle && p.bodyAngle <= 128) p.bodyAngle = angleToInt(p.bodyAngle + t);
    if (p.bodyAngle < p.targetAngle && p.bodyAngle > 128) p.bodyAngle = angleToInt(p.bodyAngle - t);
    if (p.bodyAngle < 0) p.bodyAngle = 359;
    if (p.bodyAngle > 359) p.bodyAngle = 0;
    if (std::fabs(p.targetAngle - (float)p.bodyAngle) <= 10 || anyKey(p)) p.bodyAngle = angleToInt(p.targetAngle);
}

void updateTrail(Player& p) {
    double now = simSeconds();
    if (now > p.trailClock + TRAIL_STEP) {
        p.trailClock = now;
        for (int i = 0; i < 39; i++) {
            p.trail[i][0] = p.trail[i + 1][0];
            p.trail[i][1] = p.trail[i + 1][1];
        }
        if (!p.vanished && !(p.deadTime > 0)) {
            p.trail[39][0] = p.x;
            p.trail[39][1] = p.y;
        }
    }
    // No after-images unless boosted and flying freely.
    if (p.knockedDown || p.aimHold > 0 || p.deadTime > 0 || !p.boosted) {
        for (int i = 0; i < 40; i++) {
            p.trail[i][0] = p.x;
            p.trail[i][1] = p.y;
        }
    }
}

void updateVanished(Player& p) {
    if (!p.vanished) return;
    p.vanishFrames += 1;
    p.burnCounter = 0;
    p.x = 0;
    p.y = 1000;  // off the play area
    p.boosted = 0;
    if (p.vanishFrames > VANISH_FRAMES) {
        p.vanished = 0;
        playSound(SOUND_ANY_CHANNEL, SND_ZANZOKEN);
        p.x = randomInt(100) / 100.0f * 12 - 6;
        p.y = randomInt(100) / 100.0f * 12 - 2;
        riseUntilFree(p.x, p.y, 0);
        p.vanishFrames = 0;
    }
}

// The first two rows exclude the rest; after them every matching row is
// requested in turn, so a later row overrides an earlier one (a thrown ball
// with no key held asks for "flyidd" and then, the same frame, for "BB_fir").
void chooseAnimation(Player& p) {
    if (paused) return;
    if (p.knockedDown) {
        requestAnimation(p, "fallin");
        return;
    }
    if (p.getUpPose) {
        requestAnimation(p, "fallhi", "getup1");
        return;
    }
    bool action = anyAction(p);
    bool dirs = anyDirection(p);
    if (p.framesSinceShot >= 5 && !anyKey(p)) {
        if (!(p.model && isAnimation(p.model, "BB_fir"))) requestAnimation(p, "flyidd");
    }
    bool a1 = p.keyAttack1, a2 = p.keyAttack2, ki = p.keyKi;
    bool up = p.keyUp, down = p.keyDown, left = p.keyLeft, right = p.keyRight;
    if (dirs && !action) requestAnimation(p, "flyfas");
    if (p.framesSinceShot < 5 && !action && p.shotPose) requestAnimation(p, "mkfire");
    if (p.framesSinceShot >= 5 && a1 && !a2 && !ki) requestAnimation(p, "BB_cha", "BB_hol");
    if (p.framesSinceShot >= 5 && !action && p.shotPose) {
        requestAnimation(p, "BB_fir");
        p.shotPose = 0;
    }
    if (up && a2 && !a1 && !ki && !down && !left && !right) requestAnimation(p, "SBchar", "SBhold");
    if (up && ki && !a1 && !a2 && !down && !left && !right) requestAnimation(p, "charge");
    if (a2 && !a1 && !ki && !dirs) requestAnimation(p, "kamech", "kameho");
    if (a2 && !a1 && !ki && !up && !down && (left != right)) requestAnimation(p, "kamefi", "kamefh");
    if (a2 && ki && !a1 && !dirs) {
        p.targetAngle = 0;
        requestAnimation(p, "charg2");
    }
}

void settleDrawnPoses() {
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        if (p.knockedDown) p.bodyAngle = angleToInt(p.targetAngle);
        bool oneSide = (p.keyLeft != 0) != (p.keyRight != 0);
        if (p.state == STATE_BEAM || (p.keyAttack2 && p.beamBlastTime >= 1 && oneSide)) {
            if (p.facing == 1) {
                if (p.beamX > p.x - 0.5f) p.beamX = p.x - 0.5f;
            } else {
                if (p.beamX < p.x + 0.5f) p.beamX = p.x + 0.5f;
            }
        }
    }
}
