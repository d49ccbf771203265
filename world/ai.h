// The computer opponent: when the "AI" setting is on it plays fighter 1 by
// deciding, once per frame, which of fighter 1's seven keys are held. The
// ordinary fighter update does the rest, exactly as for a person.
#pragma once
#include <cstdint>

// ---- opponent state ----------------------------------------------------------
// Reset at every match start:
extern int32_t aiShooting;      // 0 closing in, 1 shooting from a distance
extern int32_t aiModeTimer;     // >0 forces closing in, <0 forces shooting
extern int32_t aiShots;         // balls fired in the current burst
extern int32_t aiCloseCount;    // frames near the foe without striking
extern int32_t aiMeleeTimer;    // frames until meleeLatch is cleared again
extern int32_t aiEvadeTimer;    // frames of evasion left
extern int32_t aiRechargeTimer; // frames of recharging left
// Carried over from match to match:
extern int32_t aiShotLimit;     // balls per burst (the burst is aiShotLimit + 1)
extern uint8_t aiRapidFire;
extern int32_t aiCalmTimer;
extern int32_t aiTapCount;
extern float aiBlastWait;       // ticks the foe's aura blast has lasted
extern int32_t aiBeamHold;
extern int32_t aiChargeCount;
// The ball alert (3 when the computer's own ball comes within 2 of the foe) is
// written by the ki-ball update: `ballAlert` in world/projectiles.h.

// ---- strengths --------------------------------------------------------------------
// "AILEVEL" in the settings: easy is the rule list below made slower to react
// and sloppier, normal is the rule list itself, hard is a planner of its own
// (world/ai_hard.cpp) that finds its way through the ground.
enum AiLevel : int32_t { AI_EASY = 0, AI_NORMAL = 1, AI_HARD = 2, AI_LEVEL_COUNT = 3 };
const char* aiLevelName(int level);  // "easy", "normal", "hard"

// ---- several computer fighters at once (the headless arena) --------------------------
// While aiArena is set the "AI" setting is not asked: fighter i is played by
// the computer of strength aiArenaLevel[i], or by nobody when it is -1. Each
// computer fighter then keeps its own copy of the counters above.
extern uint8_t aiArena;
extern int32_t aiArenaLevel[3];

void updateComputerOpponent();
// The same rules for either fighter: on the joining side of a network test
// game (--nettest, or TOV_NETTEST) the computer plays the local fighter 2.
void updateComputerOpponentFor(int index);
void resetComputerOpponent();   // the counters a match start resets (every strength's)
// Plays fighter `index` (1 or 2) at strength `level` for this frame.
void updateComputerFighter(int index, int level);
// The hard computer (world/ai_hard.cpp).
void updateHardOpponent(int index);
void resetHardOpponent();
// Where the hard computer playing fighter `index` sees its foe this frame
// (the foe as he was a moment ago); false when that fighter has seen nothing yet.
bool hardOpponentSees(int index, float* x, float* y);
// The source line of the rule that chose the hard computer's keys this frame (tracing).
int hardOpponentRule(int index);
