// The three big attacks: the Kame beam, the Spirit bomb and the aura blast,
// with their explosion timers and the explosion records a host sends.
//
// Everything here runs inside Player::update (match/update.cpp), in the
// order the update calls it; rates are per tick and applied per frame
// through framesPerTick.
#include <cstdio>
#include <cstring>

#include "content/sound.h"
#include "core/frame.h"
#include "core/pool.h"
#include "match/combat.h"
#include "match/player.h"
#include "net/net.h"
#include "net/sync.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

// Turns a per-tick rate into the amount for one frame, so framesPerTick frames together add the
// full rate. For example, with framesPerTick 2, perTick(0.2f) adds 0.1 each frame.
static inline float perTick(float rate) { return (float)(rate / framesPerTick); }
static inline bool sideKey(const Player& p) { return p.keyLeft || p.keyRight; }
static inline bool anyDirection(const Player& p) { return p.keyLeft || p.keyRight || p.keyUp || p.keyDown; }
// Maps 1 to 2 and every other index to 1, giving the opponent of fighter 1 or 2.
static inline int otherOf(int index) { return index == 1 ? 2 : 1; }

// ---- explosion records ---------------------------------------------------------------

bool isJoiningSide() { return netActive && netSide == 2; }

// The record itself is net/sync.cpp's; false when its send failed (the
// network game has then ended and this fighter's update stops).
bool sendExplosionRecord(int attacker, int kind) { return sendExplosion(attacker, kind); }

// ---- Kame beam ---------------------------------------------------------------------------

void updateBeamCharge(Player& p, int index) {
    // Released means Attack2 is up or no side key is held. Releasing only the side key while still
    // holding Attack2 counts too.
    bool released = !p.keyAttack2 || !sideKey(p);
    // 1. letting go of a fired beam bursts its head
    if (p.beamX != p.x && p.beamCharge >= 0.02f && released) {
        // The head is away from the fighter only while a beam is out. Letting go then bursts it
        // with 400 sparks and throws away the whole charge.
        p.beamCharge = 0;
        spawnSparks(index, p.beamX, p.y, 400);
        playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION1);
    }
    // 2.
    if (released) p.beamX = p.x;
    // 3. charging on the spot
    if (p.keyAttack2 && !anyDirection(p) && !p.keyKi && p.ki > 0) {
        // Charging costs 2 ki per tick and adds 0.02 charge per tick, up to power*0.1+0.1. At that
        // ceiling the ki refund cancels the cost, so holding a full charge is free. With power 1
        // the ceiling is 0.2, reached after 10 ticks, where the ratio is 1.
        p.ki -= perTick(2);
        p.aimHold = 0;
        p.beamCharge += perTick(0.02f);
        float ceiling = p.power * 0.1f + 0.1f;
        if (p.beamCharge > ceiling) {
            p.beamCharge = ceiling;
            p.ki += perTick(2);
        }
        p.beamChargeRatio = p.beamCharge / 0.2f;
        p.beamX = p.x;
    }
    // 4.
    if (!p.keyAttack2) {
        // Letting go of Attack2 entirely drops any charge, fired or not.
        p.beamX = p.x;
        p.beamCharge = 0;
    }
}

// The beam blast at (bx, by): sets the fighter's impact explosion and digs.
static void startBeamBlast(Player& p, float bx, float by) {
    // The blast time is counted down by 8 per tick in updateExplosionTimers, so 360 lasts 45
    // ticks. The size is read from beamCharge, so callers must call this before zeroing the
    // charge. A charge of 0.2 gives size 3.
    p.beamBlastX = bx;
    p.beamBlastY = by;
    p.beamBlastTime = 360;
    p.beamBlastSize = p.beamCharge * 15;
}

// Dig only decides whether the hole is painted. The blast, debris, shake and the fighter's return
// to STATE_FREE happen either way. A blast size of 3 gives 600 debris pieces and a hole of radius
// 5.4.
void beamHitsGround(int attacker, bool dig) {
    Player& p = players[attacker];
    playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION3);
    p.state = STATE_FREE;
    startBeamBlast(p, p.beamX, p.y);
    screenShake = 0.1f;
    p.beamCharge = 0;
    if (dig) paintDisc(p.beamBlastX, p.beamBlastY, p.beamBlastSize * 1.8f, 0, 0, 0, 0);
    spawnDebris(attacker, (int)(p.beamBlastSize * 200), p.beamBlastX, p.beamBlastY);
    p.beamX = p.x;
}

void beamHitsFighter(int attacker, bool dig) {
    int victim = otherOf(attacker);
    Player& p = players[attacker];
    Player& o = players[victim];
    o.beamHoldTime = 0;
    playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION3);
    p.state = STATE_FREE;
    // The damage is charge*500*power, taken before the charge is zeroed below. A charge of 0.2 at
    // power 1 takes 100 health.
    o.health -= p.beamCharge * 500 * p.power;
    o.state = STATE_KNOCKED;
    o.knockedDown = 1;
    o.lastHitBy = 2;
    spawnBlood(victim, 150);
    o.knockVY = 0.051f;
    // Pushes the victim horizontally away from the attacker.
    o.knockVX = o.x < p.x ? -0.08f : 0.08f;
    spawnSparks(attacker, o.x, o.y, 40);
    startBeamBlast(p, o.x, o.y);
    // Each beam hit divides the victim's power by 1.15.
    o.power = o.power / 1.15f;
    p.beamCharge = 0;
    slowRequest = 30;
    p.beamX = p.x;
    if (dig) paintDisc(p.beamBlastX, p.beamBlastY, p.beamBlastSize * 1.8f, 0, 0, 0, 0);
}

// Returns false only when an explosion record could not be sent; the fighter's update then stops.
bool updateBeam(Player& p, int index) {
    int oppIndex = otherOf(index);
    Player& o = players[oppIndex];
    // 5.
    if (!withinRadius(p.beamX, p.y, p.beamCharge * 7, o.x, o.y)) o.beamHoldTime = 0;
    if (!sideKey(p)) p.beamX = p.x;

    // 6. firing
    if (p.keyAttack2 && sideKey(p) && p.beamCharge >= 0.02f) {
        p.state = STATE_BEAM;
        if (!p.beamSoundLatch) {
            playSound(SOUND_ANY_CHANNEL, SND_KAME);
            p.beamSoundLatch = 1;
        }
        // The caught opponent is pinned to the head and gains 1 hold per tick. Reaching |x| of 5.8
        // sets the hold to 20, so the hit check below fires in this same call.
        if (withinRadius(p.beamX, p.y, p.beamCharge * 6, o.x, o.y)) {
            // carried on the head, pinned at the side
            if (o.beamHoldTime < 5) {
                o.beamHoldTime += perTick(1);
                o.x = p.beamX;
                o.y = p.y;
                o.knockVX = 0;
                o.knockVY = 0;
                o.lastHitBy = 2;
                if (o.x >= 5.8f || o.x <= -5.8f) o.beamHoldTime = 20;
                paintDisc(p.beamX, p.y, p.beamCharge * 20, 0, 0, 0, 0);
            }
        } else if (!isFree(p.beamX, p.y) && p.beamCharge > 0 && !isJoiningSide()) {
            // the head meets the ground
            if (!sendExplosionRecord(index, 4)) return false;
            // Only the host side resolves the ground hit. It sends record kind 4 before applying
            // it, and a failed send stops the update before anything changes.
            beamHitsGround(index, true);
        }
        // This is checked even when the opponent is no longer inside the catch radius. A hold of 5
        // or more, or the 20 from the edge, triggers the hit, sent as kind 3.
        if (o.beamHoldTime >= 5 && !isJoiningSide()) {
            // the hit
            if (!sendExplosionRecord(index, 3)) return false;
            beamHitsFighter(index, true);
        }
        // the clash of two beams: the weaker head is pushed back
        if (o.state == STATE_BEAM && withinRadius(p.beamX, p.y, p.beamCharge * 5, o.beamX, o.y)) {
            // When two heads clash, the weaker head moves back 0.3 against its 0.2 advance, so it
            // retreats 0.1 per tick. Equal charges stall the head, and the stronger head keeps its
            // normal advance.
            if (p.facing == 1) {
                if (p.beamCharge < o.beamCharge) {
                    p.beamX += perTick(0.3f);
                    o.beamX -= perTick(0.1f);
                } else if (p.beamCharge == o.beamCharge) {
                    p.beamX += perTick(0.2f);
                }
            } else if (p.facing == -1) {
                if (p.beamCharge < o.beamCharge) {
                    p.beamX -= perTick(0.3f);
                    o.beamX += perTick(0.1f);
                } else if (p.beamCharge == o.beamCharge) {
                    p.beamX -= perTick(0.2f);
                }
            }
            // A clash drains 0.5 ki per tick from each firing fighter and jitters the screen shake
            // around zero.
            p.ki -= perTick(0.5f);
            screenShake = randomInt(100) / 1000.0f - 0.05f;
        }
        // the head advances
        if (p.facing == 1) p.beamX -= perTick(0.2f);
        else if (p.facing == -1) p.beamX += perTick(0.2f);
    } else {
        p.beamSoundLatch = 0;
    }

    // 7.
    if (p.keyAttack2 && p.beamBlastTime > 0 && (p.keyLeft != 0) != (p.keyRight != 0)) p.bodyAngle = 0;
    return true;
}

// ---- Spirit bomb -------------------------------------------------------------------------

void updateSpiritCharge(Player& p, int index) {
    Player& o = players[otherOf(index)];
    // 1. charging high above the opponent
    if (p.keyAttack2 && p.keyUp && !p.spiritLaunched && p.state == STATE_FREE && !p.knockedDown &&
        p.deadTime == 0) {
        // Charging cancels overdrive and grows the bomb by 0.03 per tick, capped at 3, which takes
        // 100 ticks from zero.
        p.overdrive = 0;
        p.overdriveTime = 0;
        p.state = STATE_SPIRIT;
        p.spiritY = p.spiritSize + 9.6f;
        p.spiritSize += perTick(0.03f);
        if (p.spiritSize > 3) p.spiritSize = 3;
        intensity -= perTick(2);
        updateRisingEnergy(index);
    }
    // 2. launch
    if (p.keyAttack2 && p.keyDown && !p.spiritLaunched && p.ki > 25 && p.state == STATE_FREE &&
        p.spiritSize >= 1) {
        // Launching needs a bomb of size at least 1 (34 ticks of charging from zero) and more than
        // 25 ki, yet it takes 70.
        p.ki -= 70;
        p.spiritLaunched = 1;
    }
    // 3. until launched it follows the opponent
    if (!p.spiritLaunched) {
        // Until launch the bomb tracks the opponent's x and its size-dependent height. After
        // launch x is fixed and only y falls.
        p.spiritX = o.x;
        p.spiritY = p.spiritSize + 9.6f;
    }
}

// The Spirit blast at the bomb; the bomb is gone afterwards.
static void spiritBlast(Player& p, int index) {
    // The blast is 2.2 times the bomb, so a full bomb of 3 gives 6.6. It lasts 400, which is 50
    // ticks at 8 per tick. Callers zero spiritSize only after using it for intensity and sparks.
    p.spiritLaunched = 0;
    playSound(SOUND_ANY_CHANNEL, SND_EXPLOSION2);
    p.spiritBlastX = p.spiritX;
    p.spiritBlastY = p.spiritY;
    p.spiritBlastSize = p.spiritSize * 2.2f;
    p.spiritBlastTime = 400;
}

void spiritHitsFighter(int attacker, bool dig) {
    int victim = otherOf(attacker);
    Player& p = players[attacker];
    Player& o = players[victim];
    o.spiritHoldTime = 0;
    slowRequest = 20;
    spiritBlast(p, attacker);
    // The damage is size*50, so 150 for a full bomb. The victim is knocked straight down.
    o.health -= p.spiritSize * 50;
    intensity += p.spiritSize * 10;
    o.knockVX = 0;
    o.knockVY = -0.1f;
    o.knockedDown = 1;
    o.state = STATE_KNOCKED;
    o.power = o.power / 1.19f;
    o.lastHitBy = 1;
    spawnBlood(victim, 200);
    spawnSparks(attacker, p.spiritBlastX, p.spiritBlastY, 50);
    p.spiritSize = 0;
    screenShake = 0.1f;
    if (dig) paintDisc(p.spiritBlastX, p.spiritBlastY, p.spiritBlastSize * 1.5f, 0, 0, 0, 0);
}

void spiritHitsGround(int attacker, bool dig) {
    Player& p = players[attacker];
    spiritBlast(p, attacker);
    intensity += p.spiritSize * 10;
    spawnSparks(attacker, p.spiritBlastX, p.spiritBlastY, 50);
    p.spiritSize = 0;
    screenShake = 0.1f;
    if (dig) paintDisc(p.spiritBlastX, p.spiritBlastY, p.spiritBlastSize * 1.5f, 0, 0, 0, 0);
}

bool updateSpiritFlight(Player& p, int index) {
    int oppIndex = otherOf(index);
    Player& o = players[oppIndex];
    // 4.
    bool onBomb = withinRadius(p.spiritX, p.spiritY, p.spiritSize / 1.5f, o.x, o.y);
    if (!onBomb) o.spiritHoldTime = 0;
    // 5. the fall, carrying the opponent down with it
    if (p.spiritLaunched) {
        backdropAlpha = 0.3f;
        // The bomb falls 0.35 per tick. A full bomb starting at 12.6 passes -4 after 48 ticks if
        // it never hits anything.
        p.spiritY -= perTick(0.35f);
        // While carried, the opponent rides the bomb for up to 4 ticks of hold and loses 2 health
        // per tick, so about 8 in all before the blast.
        if (withinRadius(p.spiritX, p.spiritY, p.spiritSize / 1.5f, o.x, o.y) && o.spiritHoldTime < 4) {
            o.spiritHoldTime += perTick(1);
            o.x = p.spiritX;
            o.y = p.spiritY;
            o.lastHitBy = 1;
            o.health -= perTick(2);
            paintDisc(p.spiritX, p.spiritY, p.spiritSize * 2, 0, 0, 0, 0);
        }
    }
    // 6. the blast on the opponent
    if (o.spiritHoldTime >= 4 && !isJoiningSide()) {
        // The host sends record kind 1 before applying the hit. A failed send returns before the
        // bomb is used up.
        if (!sendExplosionRecord(index, 1)) return false;
        spiritHitsFighter(index, true);
    }
    // 7. the blast on the ground
    if (o.spiritHoldTime <= 0 && p.spiritSize > 0 && !isFree(p.spiritX, p.spiritY) && !isJoiningSide()) {
        // The ground blast, kind 2, needs a bomb that is carrying no one and sits on a point that
        // is not free.
        if (!sendExplosionRecord(index, 2)) return false;
        spiritHitsGround(index, true);
    }
    // 8. lost below the field
    if (p.spiritY < -4) {
        // A bomb below -4 vanishes without any blast.
        p.spiritLaunched = 0;
        p.spiritSize = 0;
    }
    return true;
}

// ---- explosion timers ----------------------------------------------------------------------

void updateExplosionTimers(Player& p, int index) {
    // The size shrinks 0.01 per tick but never below 0.3 while the timer runs. It becomes 0 only
    // when the time runs out.
    if (p.beamBlastTime >= 1) {
        backdropAlpha = 0.3f;
        spawnSmoke(index, p.beamBlastX, p.beamBlastY, p.beamBlastSize / 2);
        p.beamBlastTime = (int32_t)(p.beamBlastTime - 8 / framesPerTick);
        p.beamBlastSize -= perTick(0.01f);
        if (p.beamBlastSize < 0.3f) p.beamBlastSize = 0.3f;
        if (p.beamBlastTime <= 0) {
            p.beamBlastTime = 0;
            p.beamBlastSize = 0;
        }
    }
    if (p.spiritBlastTime >= 1) {
        backdropAlpha = 0.3f;
        spawnSmoke(index, p.spiritBlastX, p.spiritBlastY, p.spiritBlastSize / 2);
        p.spiritBlastTime = (int32_t)(p.spiritBlastTime - 8 / framesPerTick);
        p.spiritBlastSize -= perTick(0.01f);
        if (p.spiritBlastSize < 0.3f) p.spiritBlastSize = 0.3f;
        if (p.spiritBlastTime <= 0) {
            p.spiritBlastTime = 0;
            p.spiritBlastSize = 0;
        }
    }
}

// ---- aura blast ("charg2") ---------------------------------------------------------------------

void updateAuraBlast(Player& p, int index) {
    // The aura blast needs Attack2 with Ki, no Attack1, no direction, more than 5 ki and not being
    // knocked down. It grows 0.24 per tick up to power+1, capped at 2. With power 0.5 the top is
    // 1.5, reached on the 7th tick. Any other input drops it to 0.
    if (!anyDirection(p) && !p.keyAttack1 && p.keyAttack2 && p.keyKi && p.ki > 5 && !p.knockedDown) {
        // Charge sparks start only on the first frame of a charge.
        if (p.auraBlast == 0) updateChargeSparks(index, 0.1f, 0);
        p.ki -= perTick(1);
        float top = p.power + 1;
        if (top > 2) top = 2;
        p.auraBlast += perTick(0.24f);
        if (p.auraBlast > top) p.auraBlast = top;
        p.auraBlastPower = top * 0.6f;
        p.boosted = 0;
    } else {
        p.auraBlast = 0;
    }
    if (p.auraBlast > 0) paintDisc(p.x, p.y, p.auraBlast * 1.5f, 0, 0, 0, 0);
}

void updateAuraBlastHit(Player& p, int index) {
    Player& o = players[otherOf(index)];
    // The hit radius, 0.6 times the aura, is smaller than the painted disc. The knock scales with
    // distance: an opponent 1 to the right gets knockVX 0.2. An opponent already knocked down is
    // not hit again.
    if (p.auraBlast > 0 && withinRadius(p.x, p.y, p.auraBlast * 0.6f, o.x, o.y) && !o.knockedDown) {
        o.knockedDown = 1;
        o.state = STATE_KNOCKED;
        slowRequest = 10;
        spawnSparks(index, o.x, o.y, 25);
        o.knockVX = -(p.x - o.x) / 5;
        o.knockVY = -(p.y - o.y) / 4;
        playSound(SOUND_ANY_CHANNEL, SND_HIT);
    }
}
