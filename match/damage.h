// Damage, death, scoring and the level change: the frame-level steps that the
// frame update calls (core/frame.cpp), and the data the frame drawing shows.
// The per-fighter steps of the same module are in match/combat.h.
#pragma once
#include <cstdint>

// ---- frame steps -----------------------------------------------------------------
// Step 14.3: the health change of the frame is divided by (power + 0.9), at
// most 99; ki spent raises the battle intensity. In a network game only the
// local fighter is scaled; the remote one keeps its health of the frame start.
void applyDamageScaling();
// Step 14.6: deaths of both fighters (blood, the other's kill, the corpse).
// Deaths of each fighter this machine has seen since the match started
// (index 1 and 2); a network game takes the peer's kill counts only as far as
// these.
extern int32_t deathsSeen[3];
void checkDeaths();
// Step 15: the level transition, instead of the fighters.
void updateLevelChange();

// ---- the warp streaks of a level change ------------------------------------------------
// While levelChangeFrames > 0 the frame drawing (render/frame_draw.cpp) shows
// these streaks instead of the play field. Each is renewed when it gets too
// small or leaves |x| <= 5, and moves by its size every frame in the direction
// of the change (levelChangeDirection 8: toward +x, 16: toward -x).
enum { WARP_STREAK_COUNT = 1000 };
struct WarpStreak {
    float x, y;
    float size;        // 0.3 to about 0.97; also the step per frame
    int32_t kind;      // 3 to 10
    float shade1, shade2;  // 0 to 1 each
};
extern WarpStreak warpStreaks[WARP_STREAK_COUNT];
extern double levelChangeStepTime;  // simSeconds of the last streak frame counted

// ---- the end of a match ---------------------------------------------------------------
// The fighter (1 or 2) whose kills or flag time ended the match; 0 while none.
// The frame drawing shows "%s has won the match!" with its name while
// matchOver is set.
extern int32_t matchWinner;

// ---- corpses -------------------------------------------------------------------------
// A fighter's corpse list holds 50 entries, emptied only by resetPlay. A death
// with the list full reuses the oldest entry: the entries move down by one and
// the newest death takes the last place, so the list stays oldest first.
enum { CORPSE_LIMIT = 50 };
// Lays a corpse for fighter `index` where it stands (checkDeaths calls it).
void addCorpse(int index);
