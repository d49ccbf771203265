// Damage, death, scoring and the big attacks: the steps of the fighter update
// that the combat module provides (match/damage.cpp, match/beam.cpp).
// Player::update (match/update.cpp) calls them in its phase order; every
// function takes the fighter being updated and its index (1 or 2), with
// `opponent` already set. Rates are per tick, applied per frame through
// framesPerTick.
#pragma once
#include <cstdint>

class Player;

// ---- phase 3: network game rules ---------------------------------------------
// In a network game, unless paused: deathmatch to 7, the "AI" setting follows
// netTestMode.
void applyNetworkMatchRules();

// ---- phase 4: key preprocessing ------------------------------------------------
// Stun: while knocked down and recovery < 90 the held keys are cleared;
// inputBlocked below recovery 60. Runs with the other key preprocessing.
void updateStun(Player& p, int index);

// ---- phase 6: match rules -------------------------------------------------------
// Deathmatch and capture win checks, flag pick-up, carrying and dropping.
void updateMatchRules(Player& p, int index);

// ---- phase 7: the big attacks, in this order within the phase -------------------
// Kame release burst, charge and attack2-up reset. Runs after the dash, before
// the vanish.
void updateBeamCharge(Player& p, int index);
// Aura blast growth and digging. Runs after the vanish.
void updateAuraBlast(Player& p, int index);
// Spirit bomb charge, launch and hovering above the opponent. Runs after the
// aura blast, before the ground scorch.
void updateSpiritCharge(Player& p, int index);
// Spirit bomb fall, hold, blast on the opponent or the ground, loss below -4.
// Runs after the push out of the ground. Returns false when an explosion
// record could not be sent: the update must end at once.
bool updateSpiritFlight(Player& p, int index);
// The firing Kame beam: carrying, pinning, ground impact, the hit, the clash,
// the head advance and the body angle. Runs last in the phase, after the arm
// tilt. Returns false when an explosion record could not be sent: the update
// must end at once.
bool updateBeam(Player& p, int index);
// The beam's two impacts, as the host applies them and as the joining side
// mirrors an explosion record (which does not dig: the host's digs arrive as
// paints). The attacker's beamCharge and beamX say where and how hard.
void beamHitsGround(int attacker, bool dig);
void beamHitsFighter(int attacker, bool dig);
// The Spirit bomb's two impacts, as the host applies them and as the joining
// side applies the host's impact records (which do not dig: the host's digs
// arrive as paint records).
void spiritHitsFighter(int attacker, bool dig);
void spiritHitsGround(int attacker, bool dig);

// ---- phase 8: timers -------------------------------------------------------------
// Corpse pieces move (with the "DISPBLOOD" setting on). With the aura particles.
void updateCorpseStep(Player& p, int index);
// Beam impact and Spirit blast explosion timers (smoke, shrinking, 8 per tick).
void updateExplosionTimers(Player& p, int index);

// ---- phase 9: after ki regeneration and exhaustion --------------------------------
// Knocked-down flight: soft contacts, crashes and craters, gravity, spin,
// getting up. In any other state the knock-back velocity is set to 0.
void updateKnockedDown(Player& p, int index);

// ---- phase 10: after the overdrive slow motion, before the melee -------------------
// The aura blast throws an opponent inside it.
void updateAuraBlastHit(Player& p, int index);

// ---- phase 11: right after flight, friction and collision ----------------------------
// Both fighters holding attack1 close together: bounce or lose.
void updateBodyClash(Player& p, int index);

// ---- phase 12: near the end of the update, in this order ------------------------------
// Limits of the play area; a knocked-down fighter stopped at a side changes
// the level. Runs before the vanish step of the phase.
void updateLevelBounds(Player& p, int index);
// Dead wait, parking, kill message and respawn; a knocked-down fighter's
// charges are cleared. Runs after the vanish step.
void updateDeadWait(Player& p, int index);

// ---- explosion records -------------------------------------------------------------
// The host of a network game tells the joining side about a big impact (kind
// 1 Spirit bomb on the fighter, 2 Spirit bomb on the ground, 3 beam on the
// fighter, 4 beam on the ground). Does nothing outside a network game and
// returns true; false after a failed send (the network game has been ended).
bool sendExplosionRecord(int attacker, int kind);
// True on the joining side of a network game: big impacts are not decided here.
bool isJoiningSide();
