// The arena: computer fighters played against each other (or against a
// stand-in that does nothing on the ground) headless, through the game's own
// frame update with a fixed frame time, as fast as the machine allows.
//
// Two halves: the tally, which only watches what a match shows frame by
// frame (positions, health, kills) and counts, so a test can feed it a
// scripted case; and the runner, which plays the matches with the game.
#pragma once
#include <cstdint>

// Who plays a side: the computer's three strengths, or the idle stand-in.
enum ArenaKind { ARENA_EASY = 0, ARENA_NORMAL = 1, ARENA_HARD = 2, ARENA_IDLE = 3, ARENA_KIND_COUNT = 4 };
const char* arenaKindName(int kind);        // "easy", "normal", "hard", "idle"
int arenaKindFromName(const char* name);    // -1 when unknown

// After this long without getting closer to its foe or hurting it a
// fighter counts as stuck (and counts again after as long once more).
constexpr double ARENA_STUCK_SECONDS = 10.0;
// Getting closer means beating the closest distance since the last progress by this much.
constexpr float ARENA_CLOSER_BY = 0.25f;

// ---- the tally ---------------------------------------------------------------------------------
// What the tally sees of one fighter in one frame.
struct ArenaSample {
    float x, y;
    float health;
    int32_t kills;
    bool away;  // dead, vanished or between levels: not on the field
};
struct ArenaSideStats {
    int32_t kills;
    double damage;        // health taken from the foe while both were on the field
    double firstDamage;   // seconds into the match of the first damage dealt, -1 none
    double firstKill;     // seconds into the match of the first kill, -1 none
    int32_t stuck;        // stretches of ARENA_STUCK_SECONDS without progress
    double longestStuck;  // the longest stretch without progress, seconds
    double longestStuckEnd;  // seconds into the match when that stretch ended
};
struct ArenaTally {
    ArenaSideStats side[2];
    bool watch[2];        // count stuck stretches for this side (not for the idle stand-in)
    // internal
    bool started;
    double lastTime;
    ArenaSample prev[2];
    double progressAt[2];
    float closest[2];     // the distance at the last progress
    int32_t stuckCounted[2];  // stuck counts of the open stretch
};
void arenaTallyStart(ArenaTally& t, bool watchA, bool watchB);
// One frame at `seconds` into the match; s[0] is side A, s[1] side B.
void arenaTallyFrame(ArenaTally& t, double seconds, const ArenaSample s[2]);
// Closes the open stretches at the end of the match.
void arenaTallyEnd(ArenaTally& t, double seconds);

// ---- the runner ------------------------------------------------------------------------------
struct ArenaOptions {
    int kind[2] = {ARENA_HARD, ARENA_NORMAL};
    int fragLimit = 7;
    double maxSeconds = 600;   // a match that has not ended by then is stopped
    double fps = 60;           // fixed frame time 1 / fps
    bool sides = true;         // knocking out through a side changes the level, as in the game
    double trace = 0;          // above 0: a line about both fighters every `trace` seconds
};
struct ArenaMatch {
    int level, seed;
    int aIsFighter;            // 1 or 2: which fighter side A played
    ArenaTally tally;
    double seconds;            // simulated
    int64_t frames;
    bool ended;                // the frag limit was reached
    int winner;                // 0 side A, 1 side B, -1 a draw
    // the idle stand-in's comebacks (respawned, or arrived on the next
    // level) and how many of them left it anywhere but standing on the ground
    int32_t standInComebacks;
    int32_t standInAdrift;
};
// True when a fighter at (x, y) stands on the ground: free where it is, ground
// right under its feet.
bool arenaStandsOnGround(float x, float y);
// Loads the game's content from the run folder (made the working directory).
// False, with a line in `why`, when it cannot.
bool arenaLoad(const char* runFolder, char* why, int whySize);
int arenaLevelCount();
// Plays one match on `level` from seed `seed`.
void arenaPlayMatch(const ArenaOptions& o, int level, int seed, ArenaMatch* out);
