// The computer opponent's rule list. Self is fighter 1, foe is fighter 2. The
// rules run in order every frame and a later rule overrides the keys an
// earlier one chose.
#include "world/ai.h"

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "world/projectiles.h"
#include "world/terrain.h"
#include "ui/settings.h"

int32_t aiShooting = 0, aiModeTimer = 0, aiShots = 0, aiCloseCount = 0, aiMeleeTimer = 0;
int32_t aiEvadeTimer = 0, aiRechargeTimer = 0;
int32_t aiShotLimit = 0;
uint8_t aiRapidFire = 0;
int32_t aiCalmTimer = 0, aiTapCount = 0;
float aiBlastWait = 0;
int32_t aiBeamHold = 0, aiChargeCount = 0;

namespace {

struct Keys {
    Player& p;
    void releaseAll() {
        p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
        p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
    }
    void releaseDirections() { p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0; }
    // Holds exactly the given keys.
    void set(bool up, bool down, bool left, bool right, bool a1, bool a2, bool ki) {
        p.keyUp = up;
        p.keyDown = down;
        p.keyLeft = left;
        p.keyRight = right;
        p.keyAttack1 = a1;
        p.keyAttack2 = a2;
        p.keyKi = ki;
    }
    void setUpAttack2() { set(true, false, false, false, false, true, false); }
    void setUpKi() { set(true, false, false, false, false, false, true); }
    void setAttack2Ki() { set(false, false, false, false, false, true, true); }
    void setUpDown() { set(true, true, false, false, false, false, false); }
    void setAttack2() { set(false, false, false, false, false, true, false); }
    void setDownAttack2() { set(false, true, false, false, false, true, false); }
};

bool foeWithin(const Player& self, const Player& foe, float r) {
    return withinRadius(foe.x, foe.y, r, self.x, self.y);
}

// Moves away from the foe on both axes.
void flee(Player& self, const Player& foe) {
    if (foe.x >= self.x) self.keyLeft = 1;
    if (foe.x <= self.x) self.keyRight = 1;
    if (foe.y >= self.y) self.keyDown = 1;
    if (foe.y <= self.y) self.keyUp = 1;
}

void closeIn(Player& self, Player& foe, Keys& k) {
    k.releaseAll();
    aiShots = 0;
    if (foe.x < self.x) self.keyLeft = 1;
    if (foe.x > self.x) self.keyRight = 1;
    if (withinRadius(self.x, self.y, self.auraBlastPower, foe.x, foe.y)) {
        if (self.overdrive == 0) aiCloseCount += 1;
        if (foe.y > self.y) self.keyUp = 1;
        if (foe.y < self.y) self.keyDown = 1;
    } else {
        aiCloseCount = 0;
        float h = foe.y - (self.auraBlastPower - 0.1f);
        if (self.y > h) self.keyDown = 1;
        if (self.y < h) self.keyUp = 1;
    }
    if (!isFree(self.x + self.velX, self.y + self.velY)) aiCloseCount = 11;
    if (aiCloseCount > 2 && self.y < foe.y) {
        if (!foe.knockedDown) aiEvadeTimer = (int32_t)(8 * framesPerTick);
        aiCloseCount = 0;
    }
    if (aiCloseCount > 5 && self.y >= foe.y) {
        if (!foe.knockedDown) aiEvadeTimer = (int32_t)(8 * framesPerTick);
        aiCloseCount = 0;
    }
    if (self.overdrive == 0 && foeWithin(self, foe, fighterSize * 3)) {
        if (randomInt((int)(framesPerTick * 3)) == 1) self.keyAttack1 = 1;
        aiCloseCount = 0;
        if (!isFree(foe.x, foe.y - fighterSize)) {
            aiShooting = 1;
            aiModeTimer = -120;
        }
        aiMeleeTimer = randomInt(6);
    }
    if (self.overdrive == 1) {
        if (foe.y > self.y) self.keyUp = 1;
        if (foe.y < self.y) self.keyDown = 1;
        if (foeWithin(self, foe, fighterSize * 4.5f)) {
            k.releaseDirections();
            self.keyAttack1 = 1;
            if (foeWithin(self, foe, fighterSize * 1.5f)) self.keyAttack1 = 0;
            aiCloseCount = 0;
            aiMeleeTimer = randomInt(6);
        }
    }
    if (self.state == STATE_KNOCKED) k.releaseAll();
}

void shoot(Player& self, Player& foe, Keys& k) {
    k.releaseAll();
    if (!foeWithin(self, foe, fighterSize * 3)) self.keyAttack1 = 1;
    if (foeWithin(self, foe, 1.8f)) flee(self, foe);
    if ((!aiRapidFire && self.kiBallCharge > randomInt(4) / 10.0f + 0.5f) ||
        (aiRapidFire && self.kiBallCharge > randomInt(3) / 10.0f + 0.1f)) {
        aiShots += 1;
        k.releaseAll();  // letting go of attack1 fires the ball
    }
}

// Throws the charged Spirit bomb down onto a knocked-down foe high above.
void spiritBombRule(Player& self, Player& foe, Keys& k) {
    if (self.spiritSize > 1 && foe.y > 5.5f && self.ki > 24 && aiRechargeTimer == 0 &&
        !self.spiritLaunched && foe.knockedDown)
        k.setDownAttack2();
}

// Aims the beam so that its head meets the knocked-down foe where he falls.
void beamAim(Player& self, Player& foe, Keys& k) {
    k.setAttack2();
    float px = foe.x, py = foe.y, vy = foe.knockVY;
    int n = 0;
    // A fall prediction bounded by the level: a foe that never comes down
    // below self is not followed forever.
    while (py >= self.y && foe.knockedDown && n < 100000) {
        n += 1;
        px += (float)(foe.knockVX / framesPerTick);
        py += (float)(vy / framesPerTick);
        vy -= (float)(0.006 / framesPerTick);
    }
    int m = 0;
    float head = self.beamX;
    float step = (float)(0.2 / framesPerTick);
    if (self.x > foe.x) {
        while (px < head && m < 100000) {
            m += 1;
            head -= step;
        }
    } else {
        while (px > head && m < 100000) {
            m += 1;
            head += step;
        }
    }
    if (m + 2 < n) return;  // the beam would arrive too early
    if (foe.x >= self.x) self.keyRight = 1;
    if (foe.x < self.x) self.keyLeft = 1;
    aiBeamHold = 30;
}

void runRules(Player& self, Player& foe, Keys& k) {
    // 3, 4: fresh keys, timers
    k.releaseAll();
    aiShooting = 0;
    if (aiCalmTimer > 0) aiCalmTimer -= 1;
    if (aiMeleeTimer > 0) aiMeleeTimer -= 1;
    if (aiRechargeTimer > 0) aiRechargeTimer -= 1;
    if (aiMeleeTimer == 0) self.meleeLatch = 0;
    if (aiModeTimer > 0) aiModeTimer -= 1;
    else if (aiModeTimer < 0) aiModeTimer += 1;

    // 5-10: choose the mode
    if (!foeWithin(self, foe, 1.5f) && self.ki > 50) aiShooting = 1;
    if (aiModeTimer < 0) aiShooting = 1;
    if (aiModeTimer > 0) aiShooting = 0;
    if (aiShots > aiShotLimit) {
        aiShots = 0;
        aiShooting = 0;
        aiModeTimer = 120;
        aiRapidFire = randomInt(2) == 1;
        aiShotLimit = aiRapidFire ? randomInt(10) + 10 : randomInt(5) + 2;
    }
    if (foeWithin(self, foe, 1)) aiRechargeTimer = 0;
    if (aiEvadeTimer > 0) aiEvadeTimer -= 1;
    if (gameMode == 1 && flagHolder == 1) aiShooting = 1;

    // 11, 12
    if (aiShooting == 0) closeIn(self, foe, k);
    else shoot(self, foe, k);

    // 13: match a stronger foe's power
    if (!foeWithin(self, foe, 1) && foe.power > self.power && self.ki > 4 && aiCalmTimer == 0) {
        if (self.power >= 0.9f && !self.transformed && self.ki > 33) {
            k.releaseAll();
            int t = aiTapCount;
            aiTapCount = t + 1;
            if (t == 0) self.keyKi = 1;
            if (aiTapCount == 4) {
                self.keyKi = 1;
                aiTapCount = 0;
            }
        } else {
            k.setUpKi();
        }
    }
    // 14: mimic the foe charging
    if (foe.keyAttack2 && foe.keyUp && !foe.keyKi && aiCalmTimer == 0) k.setUpAttack2();
    // 15: answer a beam
    if (foe.keyAttack2 && !foe.keyKi && !foe.keyUp && self.ki > 20 &&
        withinRadius(self.x, foe.y, 6 * foe.beamCharge, self.x, self.y)) {
        k.setAttack2();
        if (withinRadius(self.x, foe.y, 6 * self.beamCharge, self.x, self.y)) {
            uint8_t left = foe.keyLeft, right = foe.keyRight;
            self.keyRight = left;
            self.keyLeft = right;
            if (self.beamCharge > 0.18f) {
                if (self.x < foe.x) self.keyRight = 1;
                if (self.x > foe.x) self.keyLeft = 1;
            }
        }
    }
    // 16-18: recharge
    if (self.ki < 5 && !foeWithin(self, foe, 2)) aiRechargeTimer = 1000;
    if (self.ki > self.power * 100 + 50 && aiRechargeTimer > 50) aiRechargeTimer = 50;
    if (aiRechargeTimer > 0) {
        k.setUpAttack2();
        if (foeWithin(self, foe, 2)) {
            k.releaseAll();
            flee(self, foe);
        }
    }
    // 19: evade
    if (aiEvadeTimer > 0 && self.ki > 5) k.setAttack2Ki();
    // 20, 21: dodge a Spirit bomb or a beam
    if (foe.spiritLaunched &&
        withinRadius(foe.spiritX, foe.spiritY, foe.spiritSize * 1.5f, self.x, self.y) &&
        !self.vanished && self.state < STATE_KNOCKED)
        k.setUpDown();
    if (foe.state == STATE_BEAM &&
        withinRadius(foe.beamX, foe.y, foe.beamCharge * 7.5f, self.x, self.y) && !self.vanished &&
        self.state < STATE_KNOCKED)
        k.setUpDown();
    // 22
    if (self.vanished) k.releaseAll();
    // 23
    spiritBombRule(self, foe, k);
    // 24: a long aura blast of the foe
    if (foe.auraBlast > 0 && aiRechargeTimer == 0) {
        aiBlastWait += (float)(1 / framesPerTick);
        if (aiBlastWait >= 10) {
            if (self.spiritSize < 2.5f) k.setUpAttack2();
            else k.setUpKi();
        }
    } else {
        aiBlastWait = 0;
    }
    // 25: own ball close to the foe
    if (ballAlert > 0) {
        k.setAttack2Ki();
        ballAlert -= 1;
    }
    // 26: knocked down: get up when the recovery allows
    if (self.state == STATE_KNOCKED) {
        k.releaseAll();
        if (self.recovery >= 91) self.keyAttack1 = 1;
    }
    // 27
    if (self.y < foe.y && foe.knockedDown && self.ki > 5 && self.overdrive == 0) k.setAttack2();
    // 28: beam aim at a falling foe
    if (self.beamCharge > 0 && foe.knockedDown && aiBeamHold == 0) beamAim(self, foe, k);
    // 29
    spiritBombRule(self, foe, k);
    // 30: keep pushing a beam that hurts the foe
    if (foe.beamHoldTime > 0) {
        k.releaseAll();
        self.keyAttack2 = 1;
        if (foe.x < self.x) self.keyLeft = 1;
        else self.keyRight = 1;
    }
    // 31
    if (aiBeamHold > 0) {
        k.releaseAll();
        self.keyAttack2 = 1;
        if (foe.x >= self.x) self.keyRight = 1;
        else self.keyLeft = 1;
        aiBeamHold -= 1;
    }
    // 32: the foe is away: charge
    if ((foe.deadTime > 0 || foe.vanished) && aiRechargeTimer == 0) {
        if (self.ki <= 20 || self.power >= 1) k.setUpAttack2();
        else k.setUpKi();
    }
    // 33: a long charge ends in a calm spell
    if (self.keyUp && (self.keyKi || self.keyAttack2) && aiRechargeTimer == 0) {
        aiChargeCount += 1;
        if (aiChargeCount > 150) {
            k.releaseAll();
            if (foe.deadTime == 0) {
                self.keyDown = 1;
                self.keyKi = 1;
            }
            aiChargeCount = 0;
            aiShooting = 0;
            aiModeTimer = 120;
            aiCalmTimer = 120;
        }
    }
    // 34: capture mode, the flag lies free
    if (gameMode == 1 && flagHolder == 0) {
        k.releaseAll();
        if (self.x > flagX) self.keyLeft = 1;
        if (self.x < flagX) self.keyRight = 1;
        if (self.y > flagY) self.keyDown = 1;
        if (self.y < flagY) self.keyUp = 1;
        if (!isFree(self.x + self.velX, self.y + self.velY)) aiEvadeTimer = 5;
        if (aiEvadeTimer > 0) {
            k.setAttack2Ki();
            aiEvadeTimer -= 1;
        }
    }
    // 35, 36
    if (!self.keyAttack2) self.beamCharge = 0;
    if (self.keyLeft) self.facing = 1;
    if (self.keyRight) self.facing = -1;
}

// 37: the ki-use flag (boost) with its looping sound on channel 2.
void updateKiUse(Player& self, Player& foe) {
    self.boosted = 0;
    if (aiShooting == 0 && foeWithin(self, foe, 1)) self.boosted = 1;
    if (foe.boosted == 1) {
        if (aiShooting == 0) self.boosted = 1;
        if (self.keyAttack2) self.boosted = 0;
        if (ballAlert > 0) self.boosted = 1;
        if (foe.deadTime > 0) self.boosted = 0;
        if (self.knockedDown) self.boosted = 0;
    }
    if (aiRechargeTimer > 0) self.boosted = 0;
    if (self.ki < 45) self.boosted = 0;
    if (self.boosted == 0) stopSound(2);
    else startLoop(2, SND_KIUSE);
}

}  // namespace

// ---- strengths ------------------------------------------------------------------------------

uint8_t aiArena = 0;
int32_t aiArenaLevel[3] = {-1, -1, -1};

const char* aiLevelName(int level) {
    switch (level) {
        case AI_EASY: return "easy";
        case AI_HARD: return "hard";
        default: return "normal";
    }
}

namespace {

// The rule list's counters, one copy per computer fighter when both are
// played by the computer (the arena); the game's one computer uses the
// globals directly.
struct RuleMemory {
    int32_t shooting, modeTimer, shots, closeCount, meleeTimer, evadeTimer, rechargeTimer;
    int32_t shotLimit, calmTimer, tapCount, beamHold, chargeCount;
    uint8_t rapidFire;
    float blastWait;
};
RuleMemory ruleMemory[3];

void loadRuleMemory(const RuleMemory& m) {
    aiShooting = m.shooting; aiModeTimer = m.modeTimer; aiShots = m.shots; aiCloseCount = m.closeCount;
    aiMeleeTimer = m.meleeTimer; aiEvadeTimer = m.evadeTimer; aiRechargeTimer = m.rechargeTimer;
    aiShotLimit = m.shotLimit; aiCalmTimer = m.calmTimer; aiTapCount = m.tapCount; aiBeamHold = m.beamHold;
    aiChargeCount = m.chargeCount; aiRapidFire = m.rapidFire; aiBlastWait = m.blastWait;
}
void saveRuleMemory(RuleMemory& m) {
    m.shooting = aiShooting; m.modeTimer = aiModeTimer; m.shots = aiShots; m.closeCount = aiCloseCount;
    m.meleeTimer = aiMeleeTimer; m.evadeTimer = aiEvadeTimer; m.rechargeTimer = aiRechargeTimer;
    m.shotLimit = aiShotLimit; m.calmTimer = aiCalmTimer; m.tapCount = aiTapCount; m.beamHold = aiBeamHold;
    m.chargeCount = aiChargeCount; m.rapidFire = aiRapidFire; m.blastWait = aiBlastWait;
}

// The rule list for fighter `index`: with the ball alert (which the ki-ball
// update raises for fighter 1's balls only) and the ki-use flag.
void runRuleList(int index) {
    Player& self = players[index];
    Player& foe = players[3 - index];
    Keys k{self};
    k.releaseAll();
    if (!paused && slowRequest == 0 && self.deadTime == 0) runRules(self, foe, k);
    updateKiUse(self, foe);
}

// Easy: the same rule list, but its keys reach the fighter only 0.45 s after
// it decided them, now and then it loses the thread for a moment and only
// flies about, and it powers up half as much. The delay line is kept in simulation time, so it is the
// same at any frame rate.
constexpr double EASY_DELAY = 0.45;
constexpr int EASY_LINE = 256;
struct EasyMind {
    double at[EASY_LINE];
    uint8_t keys[EASY_LINE];
    int head, count;
    double dazeUntil, nextDaze;
};
EasyMind easyMinds[3];

uint8_t packKeys(const Player& p) {
    return (uint8_t)(p.keyUp | p.keyDown << 1 | p.keyLeft << 2 | p.keyRight << 3 | p.keyAttack1 << 4 |
                     p.keyAttack2 << 5 | p.keyKi << 6);
}
void unpackKeys(Player& p, uint8_t k) {
    p.keyUp = k & 1;
    p.keyDown = k >> 1 & 1;
    p.keyLeft = k >> 2 & 1;
    p.keyRight = k >> 3 & 1;
    p.keyAttack1 = k >> 4 & 1;
    p.keyAttack2 = k >> 5 & 1;
    p.keyKi = k >> 6 & 1;
}

void runEasy(int index) {
    Player& self = players[index];
    EasyMind& m = easyMinds[index];
    float beamCharge = self.beamCharge;
    int32_t facing = self.facing;
    runRuleList(index);
    uint8_t decided = packKeys(self);
    double now = simSeconds();
    // the delay line: the newest decision at least EASY_DELAY old is played
    m.head = (m.head + 1) % EASY_LINE;
    m.at[m.head] = now;
    m.keys[m.head] = decided;
    if (m.count < EASY_LINE) m.count++;
    uint8_t played = 0;
    for (int i = 0; i < m.count; i++) {
        int slot = (m.head - i + EASY_LINE) % EASY_LINE;
        if (m.at[slot] <= now - EASY_DELAY) {
            played = m.keys[slot];
            break;
        }
    }
    // lapses of attention: one chance in three every 1.5 s, for 0.8 s it
    // only flies, attacking and charging nothing
    if (now >= m.nextDaze) {
        m.nextDaze = now + 1.5;
        if (randomInt(2) == 0) m.dazeUntil = now + 0.8;
    }
    if (now < m.dazeUntil && !self.knockedDown) played &= 0x0F;
    // and it powers up only half as much as the rule list would
    if ((played & 0x41) == 0x41 && (int)(now * 2) % 2 == 0) played &= ~0x40;
    unpackKeys(self, played);
    // what the rule list did to the fighter from its own keys, redone for the
    // keys that are really held
    self.beamCharge = self.keyAttack2 ? beamCharge : 0;
    self.facing = facing;
    if (self.keyLeft) self.facing = 1;
    if (self.keyRight) self.facing = -1;
}

}  // namespace

void updateComputerOpponent() { updateComputerOpponentFor(1); }

void updateComputerOpponentFor(int index) {
    if (index != 1 && index != 2) return;
    updateComputerFighter(index, settings.aiLevel);
}

void updateComputerFighter(int index, int level) {
    if (index != 1 && index != 2) return;
    if (level == AI_HARD) {
        updateHardOpponent(index);
        return;
    }
    // In the arena each computer fighter keeps its own counters, and the ball
    // alert belongs to fighter 1.
    uint8_t alert = ballAlert;
    if (aiArena) {
        loadRuleMemory(ruleMemory[index]);
        if (index == 2) ballAlert = 0;
    }
    if (level == AI_EASY) runEasy(index);
    else runRuleList(index);
    if (aiArena) {
        saveRuleMemory(ruleMemory[index]);
        if (index == 2) ballAlert = alert;
    }
}

void resetComputerOpponent() {
    for (int i = 0; i < 3; i++) {
        // the arena's per-fighter copies start every match afresh
        ruleMemory[i] = RuleMemory{};
        easyMinds[i] = EasyMind{};
    }
    resetHardOpponent();
    aiShooting = 0;
    aiModeTimer = 0;
    aiShots = 0;
    aiCloseCount = 0;
    aiMeleeTimer = 0;
    aiEvadeTimer = 0;
    aiRechargeTimer = 0;
}
