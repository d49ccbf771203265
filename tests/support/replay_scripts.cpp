#include "tests/support/replay_scripts.h"

#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/settings.h"
#include "world/projectiles.h"

const char* const replayScriptNames[SCRIPT_COUNT] = {"duel", "computer", "sides", "hard"};
double scriptClock = 1000.0;
double scriptFpsOverride = 0;

namespace {

enum : uint8_t {
    A1 = 1 << KEY_ATTACK1, A2 = 1 << KEY_ATTACK2, KI = 1 << KEY_KI, UP = 1 << KEY_UP,
    DOWN = 1 << KEY_DOWN, LEFT = 1 << KEY_LEFT, RIGHT = 1 << KEY_RIGHT
};

// Player `player` holds `keys` from `start` for `length` seconds (seconds
// from the first recorded frame; the warm-up takes the first 3).
struct Hold {
    float start, length;
    uint8_t player, keys;
};

// Every big attack, on both sides, with time between them for the ki to come
// back: ki balls, power-up, the Kame beam against the Spirit bomb, close
// strikes, aura blasts, dash, vanish, burst, transformation, grab; a pause
// and the function keys in between. Each ki release switches the boost, so
// a held ki is followed by a tap that switches it back.
const Hold kDuel[] = {
    // player 1
    {3.5f, 0.7f, 1, A1},       {5.0f, 3.0f, 1, KI | UP},  {8.3f, 0.05f, 1, KI},     {9.0f, 2.8f, 1, A2},
    {10.6f, 1.2f, 1, RIGHT},   {14.0f, 1.0f, 1, RIGHT},   {15.0f, 0.1f, 1, A1},     {15.3f, 0.1f, 1, A1},
    {15.6f, 0.1f, 1, A1},      {18.0f, 0.08f, 1, LEFT},   {18.14f, 0.08f, 1, LEFT}, {23.0f, 0.9f, 1, RIGHT},
    {24.3f, 0.9f, 1, A1},      {26.0f, 0.3f, 1, UP | DOWN}, {28.0f, 0.3f, 1, KI | DOWN}, {28.6f, 0.05f, 1, KI},
    {32.0f, 0.06f, 1, KI},     {32.14f, 0.06f, 1, KI},    {34.0f, 1.5f, 1, A2 | KI}, {35.8f, 0.05f, 1, KI},
    {37.0f, 1.0f, 1, A1 | A2},
    // player 2
    {22.0f, 0.06f, 2, KI},     {22.14f, 0.06f, 2, KI},    // a double tap: transformation
    {4.5f, 0.5f, 2, A1},       {5.0f, 3.0f, 2, KI | UP},  {8.3f, 0.05f, 2, KI},     {9.0f, 2.6f, 2, A2},
    {9.0f, 2.0f, 2, UP},       {11.0f, 0.6f, 2, DOWN},    {13.5f, 1.5f, 2, A2 | KI}, {15.3f, 0.05f, 2, KI},
    {23.0f, 1.2f, 2, LEFT},    {24.5f, 0.4f, 2, A1},      {27.0f, 2.0f, 2, KI | UP}, {29.3f, 0.05f, 2, KI},
    {30.0f, 0.3f, 2, UP | DOWN}, {33.0f, 3.0f, 2, A2},    {34.5f, 1.2f, 2, LEFT},   {38.0f, 0.3f, 2, KI | DOWN},
    {38.6f, 0.05f, 2, KI},
};
// A level change through a side (level 5, whose right side is open high
// up): player 2 flies up and over to the right edge and powers up there
// until his ki runs out; the exhausted fighter tumbles at the edge and both
// fly on to the next level.
const Hold kSides[] = {
    {3.5f, 6.5f, 2, UP | RIGHT}, {10.2f, 9.0f, 2, KI | UP}, {3.5f, 0.5f, 1, UP},
};

struct Script {
    const Hold* holds;
    int holdCount;
    float length;     // seconds
    float repeatFrom; // the pattern from here to its end repeats in longer runs
    int c1, c2, level, computer;
    int aiLevel;      // the computer's strength
    double fps, jitter;  // frames a second and the spread of a frame's time (s)
    float pauseAt, pauseLength;  // the Enter key pauses (0: never)
};
const Script kScripts[SCRIPT_COUNT] = {
    {kDuel, (int)(sizeof kDuel / sizeof kDuel[0]), 42, 3.5f, 0, 1, 0, 0, 1, 60, 0.0015, 20, 1.5f},
    {nullptr, 0, 40, 3.5f, 2, 3, 2, 1, 1, 100, 0.002, 0, 0},
    {kSides, (int)(sizeof kSides / sizeof kSides[0]), 24, 3.5f, 1, 0, 5, 0, 1, 50, 0.001, 0, 0},
    // the hard computer against the same flying, firing human, on a level with hills
    {nullptr, 0, 40, 3.5f, 4, 1, 3, 1, 2, 75, 0.002, 0, 0},
};

// The scripts' own random numbers, so the game's generator is left alone.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    double unit() { return (next() & 0xFFFF) / 65536.0; }
};

double clockNow() { return scriptClock; }

// The computer match's human: a new combination of keys every 0.2 to 1.2 s.
uint8_t randomKeys(Lcg& r) {
    static const uint8_t kMoves[] = {LEFT,      RIGHT,      UP,         DOWN,        A1,       A1 | LEFT,
                                     A2,        A2 | RIGHT, A2 | LEFT,  A2 | UP,     A2 | DOWN, KI | UP,
                                     KI | DOWN, A2 | KI,    A1 | A2,    UP | DOWN,   0,        LEFT | UP};
    return kMoves[r.next() % (sizeof kMoves)];
}

uint8_t wantedKeys(const Script& sc, int player, double t) {
    double length = sc.length;
    if (t >= length && sc.holds) {
        double span = length - sc.repeatFrom;
        t = sc.repeatFrom + std::fmod(t - sc.repeatFrom, span);
    }
    uint8_t keys = 0;
    for (int i = 0; i < sc.holdCount; i++) {
        const Hold& h = sc.holds[i];
        if (h.player == player && t >= h.start && t < h.start + h.length) keys |= h.keys;
    }
    return keys;
}

// Presses and releases what changed, as the key handlers would: a press is
// ignored while the fighter is stunned, a release always arrives.
void applyKeys(uint8_t held[3], int player, uint8_t wanted) {
    for (int slot = 0; slot < 7; slot++) {
        uint8_t bit = (uint8_t)(1 << slot);
        if ((wanted & bit) && !(held[player] & bit)) {
            if (!players[player].inputBlocked && !paused) pressAction(player, slot);
        } else if (!(wanted & bit) && (held[player] & bit)) {
            releaseAction(player, slot);
        }
    }
    held[player] = wanted;
}

void note(ScriptCoverage& c, uint8_t prev[3][8], int& prevBalls, int& prevLevelChange, uint8_t& prevRunning) {
    int balls = activeKiBallCount();
    if (balls > prevBalls) c.kiBalls += balls - prevBalls;
    prevBalls = balls;
    if (levelChangeFrames > 0 && prevLevelChange == 0) c.levelChanges++;
    prevLevelChange = levelChangeFrames;
    if (!gameRunning && prevRunning) c.pauses++;
    prevRunning = gameRunning;
    c.kills = players[1].kills + players[2].kills;
    for (int i = 1; i <= 2; i++) {
        const Player& p = players[i];
        uint8_t now[8] = {(uint8_t)(p.state == STATE_BEAM), p.spiritLaunched, (uint8_t)(p.auraBlast > 0),
                          p.grabActive,  p.transformed,  p.overdrive, p.vanished, 0};
        int* counts[7] = {&c.beams, &c.spiritBombs, &c.auraBlasts, &c.grabs, &c.transforms, &c.bursts, &c.vanishes};
        for (int k = 0; k < 7; k++) {
            if (now[k] && !prev[i][k]) (*counts[k])++;
            prev[i][k] = now[k];
        }
    }
}

}  // namespace

bool loadReplayContent() {
    seamInstallNull();
    seam.clock = clockNow;
    if (firstRunLoading) {
        frameUpdating = 0;
        updateFrame();  // the first frame loads everything
    }
    return firstRunLoading == 0;
}

bool recordScriptedMatch(int which, const char* path, double seconds, ScriptCoverage* coverage) {
    if (which < 0 || which >= SCRIPT_COUNT || !loadReplayContent()) return false;
    const Script& sc = kScripts[which];
    double length = seconds > 0 ? seconds : sc.length;

    // the menu: settings, the level, "play game"
    settings.computerOpponent = sc.computer;
    settings.aiLevel = sc.aiLevel;
    settings.showBlood = 1;
    settings.showParticles = 1;
    settings.useModels = 1;
    settings.startDelay = 60;
    fighterSize = 0.15f;
    netActive = netConnected = 0;
    gameMode = 0;
    fragLimit = 22;
    transitionEnabled = 1;
    grabEnabled = 1;
    gameRunning = 1;
    freezeRequest = 0;
    frameUpdating = 0;
    currentLevel = sc.level;
    players[1].characterIndex = sc.c1;
    players[2].characterIndex = sc.c2;
    menuPlayGame();
    // both pick the character under their cursor
    pressAction(1, KEY_ATTACK1);
    pressAction(2, KEY_ATTACK1);
    scriptClock += 1.0 / 60;
    updateFrame();
    releaseAction(1, KEY_ATTACK1);
    releaseAction(2, KEY_ATTACK1);
    if (selectingCharacters || !replayBeginRecording(path)) return false;

    Lcg pace{12345u + (uint32_t)which}, human{777u + (uint32_t)which};
    uint8_t held[3] = {0, 0, 0};
    uint8_t humanKeys = 0;
    double humanUntil = 0;
    ScriptCoverage c = {};
    uint8_t prev[3][8] = {};
    int prevBalls = 0, prevLevelChange = 0;
    uint8_t prevRunning = 1;
    double t = 0, nextStats = 1;
    bool pausedByScript = false;
    while (t < length) {
        // the keys
        if (sc.holds) {
            for (int i = 1; i <= 2; i++)
                if (!(sc.computer && i == 1)) applyKeys(held, i, wantedKeys(sc, i, t));
        } else if (t >= 3.5) {
            if (t >= humanUntil) {
                humanKeys = randomKeys(human);
                humanUntil = t + 0.2 + human.unit();
            }
            applyKeys(held, 2, humanKeys);
        }
        // the pause key (Enter) and, while paused, the function keys
        if (sc.pauseAt > 0 && !pausedByScript && t >= sc.pauseAt && t < sc.pauseAt + sc.pauseLength) {
            onKeyUp(KEY_CODE_ENTER, 0, 0);
            pausedByScript = true;
        } else if (pausedByScript && t >= sc.pauseAt + sc.pauseLength) {
            onKeyUp(KEY_CODE_ENTER, 0, 0);
            pausedByScript = false;
            onSpecialUp(SPECIAL_F6, 0, 0);  // grabbing off ...
        }
        if (sc.pauseAt > 0 && t >= sc.pauseAt + sc.pauseLength + 2 && !grabEnabled) {
            onSpecialUp(SPECIAL_F6, 0, 0);  // ... and on again
            onSpecialUp(SPECIAL_F3, 0, 0);  // the flat figures
        }
        if (t >= nextStats) {  // the one-second statistics tick clears the frame counter
            frameCounter = 0;
            nextStats += 1;
        }
        // the frame's time: the pace with its jitter and now and then a hitch
        double dt = 1.0 / (scriptFpsOverride > 0 ? scriptFpsOverride : sc.fps) + (pace.unit() - 0.5) * 2 * sc.jitter;
        if (pace.next() % 200 == 0) dt += 0.03;
        scriptClock += dt;
        t += dt;
        if (!frameUpdating) updateFrame();
        note(c, prev, prevBalls, prevLevelChange, prevRunning);
        c.frames++;
    }
    for (int i = 1; i <= 2; i++) applyKeys(held, i, 0);
    if (coverage) *coverage = c;
    bool saved = replayEndRecording();
    settings.useModels = 1;
    settings.aiLevel = 1;
    grabEnabled = 1;
    return saved;
}

bool replayFileMatches(const char* path, uint32_t* frames, char* why, int whySize) {
    char local[200];
    if (!why) {
        why = local;
        whySize = sizeof local;
    }
    if (!loadReplayContent() || !replayStartPlayback(path, nullptr, why, whySize)) return false;
    while (replayPlaybackStep()) {
    }
    if (frames) *frames = replayFramesPlayed();
    return replayPlaybackMatches();
}
