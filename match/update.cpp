// Player::update: the per-frame behaviour of one fighter, phase by phase.
//
// The frame update runs it for fighter 1, then fighter 2, with `opponent`
// already pointing at the other record. The order of the thirteen phases is
// part of the game's feel: the keys are cleaned up before the computer
// opponent decides its own (so its keys act raw for one frame), the attacks
// start before the fighter is pushed out of the ground, ki is regenerated
// before the power moves spend it, and the fighter moves only after every
// move of the frame has decided whether it roots it. Movement lives in
// match/movement.cpp, the move set in match/moves.cpp, damage and the big
// attacks in the combat module (match/combat.h).
#include "match/player.h"

#include "core/frame.h"
#include "match/combat.h"
#include "match/movement.h"
#include "match/moves.h"
#include "net/net.h"
#include "net/netcheck.h"
#include "ui/settings.h"
#include "world/ai.h"
#include "world/fighter_effects.h"

void Player::update(int index) {
    if (!opponent) return;
    Player& p = *this;

    // 1. the model's animation (not while the menu is open)
    stepModel(p);

    // 2. housekeeping and the aura colour in effect
    if (slowFactor < 1) slowFactor = 1;
    otherIndex = index == 1 ? 2 : 1;
    updateAuraColour(p);

    // 3. a network game is always a deathmatch to 7
    applyNetworkMatchRules();

    // 4. key preprocessing, grab activation and smoke trail; stun; facing
    preprocessKeys(p, index);
    updateStun(p, index);
    updateFacing(p);

    // 5. the computer opponent plays fighter 1 by holding its keys (in a
    // network test game the local fighter, so fighter 2 on the joining side)
    int computerIndex = (netActive && netSide == 2) ? 2 : 1;
    if (aiArena) {
        if (aiArenaLevel[index] >= 0 && !selectingCharacters) updateComputerFighter(index, aiArenaLevel[index]);
    } else if (index == computerIndex && settings.computerOpponent == 1 && !selectingCharacters) {
        updateComputerOpponentFor(index);
    }
    // a long network check asks both fighters to hold still at its end
    if (soakHold) p.keyUp = p.keyDown = p.keyLeft = p.keyRight = p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;

    // 6. win checks and the capture flag
    updateMatchRules(p, index);

    // 7. the moves start: state from the keys, grab, dash, beam charge,
    // vanish, aura blast, Spirit bomb, scorch, push-out, bomb flight, arm
    // tilt, the firing beam
    normaliseState(p);
    updateAttack1Edge(p);
    updateGrab(p);
    updateDash(p);
    updateBeamCharge(p, index);
    startVanish(p);
    updateAuraBlast(p, index);
    updateSpiritCharge(p, index);
    updateScorch(p);
    pushOutOfGround(p);
    if (!updateSpiritFlight(p, index)) return;  // the network game has ended
    updateArmTilt(p);
    if (!updateBeam(p, index)) return;

    // 8. aura particles, corpses, explosion and effect timers
    updateAuraParticles(p, index);
    updateCorpseStep(p, index);
    updateExplosionTimers(p, index);
    updateEffectTimers(p, index);
    blastSize = 0;  // the ki balls of the next frame add their blasts again

    // 9. ki regeneration and exhaustion; the tumbling flight
    updateKi(p);
    updateKnockedDown(p, index);

    // 10. overdrive, aura blast hit, melee, power moves, sparks and limits
    updateOverdriveSlowMotion(p);
    updateAuraBlastHit(p, index);
    updateMelee(p, index);
    updatePowerMoves(p, index);
    updateSparksAndLimits(p, index);

    // 11. flight and collision; body clash; charge sound; ki ball aim,
    // boost flame, trail and release
    updateFlight(p);
    moveWithCollision(p);
    applyFriction(p);
    updateBodyAngle(p);
    updateBodyClash(p, index);
    updateChargeSound(p, index);
    aimKiBall(p);
    updateBoostFlame(index);
    updateTrail(p);
    releaseKiBall(p, index);

    // 12. play area and level change; vanish; death wait and respawn
    updateLevelBounds(p, index);
    updateVanished(p);
    updateDeadWait(p, index);

    // 13. sounds and the animation choice
    updateSounds(p, index);
    chooseAnimation(p);
}
