#include "tools/arena/arena.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "replay/replay.h"
#include "ui/settings.h"
#include "world/ai.h"
#include "world/projectiles.h"
#include "world/terrain.h"

static const char* const kKindNames[ARENA_KIND_COUNT] = {"easy", "normal", "hard", "idle"};

const char* arenaKindName(int kind) { return kind >= 0 && kind < ARENA_KIND_COUNT ? kKindNames[kind] : "?"; }

int arenaKindFromName(const char* name) {
    for (int k = 0; k < ARENA_KIND_COUNT; k++)
        if (!std::strcmp(name, kKindNames[k])) return k;
    return -1;
}

// ---- the tally ---------------------------------------------------------------------------------

void arenaTallyStart(ArenaTally& t, bool watchA, bool watchB) {
    t = ArenaTally{};
    t.watch[0] = watchA;
    t.watch[1] = watchB;
    for (auto& s : t.side) {
        s.firstDamage = -1;
        s.firstKill = -1;
    }
}

// A stretch without progress ends (at progress, or when a fighter leaves the field).
static void closeStretch(ArenaTally& t, int i, double now) {
    double length = now - t.progressAt[i];
    t.stuckCounted[i] = 0;
    if (t.watch[i] && length > t.side[i].longestStuck) {
        t.side[i].longestStuck = length;
        t.side[i].longestStuckEnd = now;
    }
}

void arenaTallyFrame(ArenaTally& t, double now, const ArenaSample s[2]) {
    if (!t.started) {
        t.started = true;
        for (int i = 0; i < 2; i++) {
            t.prev[i] = s[i];
            t.progressAt[i] = now;
            t.closest[i] = 1e9f;
        }
    }
    bool onField = !s[0].away && !s[1].away && !t.prev[0].away && !t.prev[1].away;
    float distance = std::hypot(s[0].x - s[1].x, s[0].y - s[1].y);
    for (int i = 0; i < 2; i++) {
        int foe = 1 - i;
        ArenaSideStats& me = t.side[i];
        bool hurt = false;
        if (onField && s[foe].health < t.prev[foe].health) {
            me.damage += t.prev[foe].health - s[foe].health;
            if (me.firstDamage < 0) me.firstDamage = now;
            hurt = true;
        }
        if (s[i].kills > me.kills) {
            me.kills = s[i].kills;
            if (me.firstKill < 0) me.firstKill = now;
            hurt = true;
        }
        // progress: hurting the foe, or getting closer than ever since the last progress
        if (!onField) {
            closeStretch(t, i, now);
            t.progressAt[i] = now;
            t.closest[i] = 1e9f;
        } else if (hurt || distance < t.closest[i] - ARENA_CLOSER_BY) {
            closeStretch(t, i, now);
            t.progressAt[i] = now;
            t.closest[i] = distance;
        } else if (t.watch[i] && now - t.progressAt[i] > ARENA_STUCK_SECONDS * (t.stuckCounted[i] + 1)) {
            me.stuck++;  // the next count needs another whole stretch
            t.stuckCounted[i]++;
        }
    }
    t.prev[0] = s[0];
    t.prev[1] = s[1];
    t.lastTime = now;
}

void arenaTallyEnd(ArenaTally& t, double now) {
    for (int i = 0; i < 2; i++) closeStretch(t, i, now);
}

// ---- the runner ------------------------------------------------------------------------------

static double arenaClock = REPLAY_START_TIME;
static double readArenaClock() { return arenaClock; }

bool arenaLoad(const char* runFolder, char* why, int whySize) {
    std::string levelFile = std::string(runFolder) + "/data/levels/level0.tga";
    if (access(levelFile.c_str(), R_OK) != 0 || chdir(runFolder) != 0) {
        std::snprintf(why, whySize, "no game content in %s (give the run folder with -C)", runFolder);
        return false;
    }
    seamInstallNull();
    seam.clock = readArenaClock;
    if (firstRunLoading) {
        frameUpdating = 0;
        updateFrame();  // the first frame loads everything
    }
    if (firstRunLoading || levelCount <= 0) {
        std::snprintf(why, whySize, "the game's content did not load");
        return false;
    }
    return true;
}

int arenaLevelCount() { return levelCount; }

namespace {

// The stand-in stands on the ground below where it is. A respawn can put a
// fighter inside a column of ground that reaches the top of the play area
// (a person would fly out): the stand-in then stands on the nearest column
// with open air above the ground instead.
bool standable(float x, float* y) {
    float feet = fighterSize / 2;
    float h = *y;
    while (!isFree(x, h) && h < 9.9f) h += 0.01f;
    if (h > 6.5f) return false;
    while (h > -2.0f && isFree(x, h - feet - 0.01f)) h -= 0.01f;
    *y = h;
    return true;
}
}  // namespace

bool arenaStandsOnGround(float x, float y) {
    float feet = fighterSize / 2;
    return std::fabs(x) <= 5.8f && isFree(x, y) && !isFree(x, y - feet - 0.02f);
}

namespace {

void putOnGround(Player& p) {
    // (a respawn may fall a little beyond the sides: the field's bounds bring it in)
    p.x = std::fmin(std::fmax(p.x, -5.8f), 5.8f);
    float y = p.y;
    if (!standable(p.x, &y)) {
        for (float step = 0.1f; step < 12; step += 0.1f) {
            float x = p.x - step, y2 = -1.9f;
            if (x > -5.8f && standable(x, &y2)) {
                p.x = x;
                y = y2;
                break;
            }
            x = p.x + step;
            y2 = -1.9f;
            if (x < 5.8f && standable(x, &y2)) {
                p.x = x;
                y = y2;
                break;
            }
        }
    }
    p.y = y;
    p.velX = p.velY = 0;
    for (int t = 0; t < 40; t++) {
        p.trail[t][0] = p.x;
        p.trail[t][1] = p.y;
    }
}

// The arena's own numbers for the start positions, apart from the game's generator.
struct Lcg {
    uint32_t s;
    float unit() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8 & 0xFFFF) / 65536.0f;
    }
};

ArenaSample sampleOf(const Player& p) {
    ArenaSample s;
    s.x = p.x;
    s.y = p.y;
    s.health = p.health;
    s.kills = p.kills;
    s.away = p.deadTime > 0 || p.vanished || p.state == STATE_DEAD || levelChangeFrames > 0;
    return s;
}

}  // namespace

void arenaPlayMatch(const ArenaOptions& o, int level, int seed, ArenaMatch* out) {
    ArenaMatch& m = *out;
    m = ArenaMatch{};
    m.level = level;
    m.seed = seed;
    m.aIsFighter = seed % 2 == 0 ? 1 : 2;
    int fighterOfSide[2] = {m.aIsFighter, 3 - m.aIsFighter};

    // the match as the menu starts it, without the warm-up and the select
    settings.computerOpponent = 1;  // the ki-ball update warns the computer of its own balls
    settings.showBlood = 0;         // blood, debris and smoke are only seen
    settings.showParticles = 0;
    netActive = netConnected = 0;
    hosting = 0;
    gameMode = 0;
    fragLimit = o.fragLimit;
    transitionEnabled = o.sides ? 1 : 0;
    grabEnabled = 1;
    warmup = 0;
    currentLevel = level;
    randomState = 1u + (uint32_t)seed * 2654435761u % 32749u;
    // Every match starts where a recorded match starts: the level's fresh
    // ground, every pool empty, both fighters and all counters as a match
    // starts them, the clock at its start. So a match plays the same
    // whatever ran before it.
    replayFreshStart();
    arenaClock = REPLAY_START_TIME;
    aiArena = 1;
    aiArenaLevel[0] = -1;
    for (int side = 0; side < 2; side++)
        aiArenaLevel[fighterOfSide[side]] = o.kind[side] == ARENA_IDLE ? -1 : o.kind[side];
    warmup = 0;
    matchOver = 0;
    slowRequest = 0;
    slowFactor = 1;
    if (seed > 0) {  // seed 0 keeps the game's own start positions
        Lcg r{(uint32_t)seed * 7919u + 17u};
        for (int i = 1; i <= 2; i++) {
            Player& p = players[i];
            p.x = r.unit() * 10 - 5;
            p.y = -1.8f;
            while (!isFree(p.x, p.y) && p.y < 9.9f) p.y += 0.01f;
        }
    }
    for (int side = 0; side < 2; side++)
        if (o.kind[side] == ARENA_IDLE) putOnGround(players[fighterOfSide[side]]);

    double dt = 1.0 / o.fps;
    arenaTallyStart(m.tally, o.kind[0] != ARENA_IDLE, o.kind[1] != ARENA_IDLE);
    frameStart = arenaClock;
    uploadTime = 0;
    // deadTime counts down in fractions of a tick: kept as it is, so the
    // last dead frame is seen however small what is left of it.
    float deadBefore[3] = {0, 0, 0};
    int32_t stateBefore[3] = {players[0].state, players[1].state, players[2].state};
    int32_t levelChangeBefore = 0;
    while (!matchOver && m.seconds < o.maxSeconds) {
        arenaClock += dt;
        frameUpdating = 0;
        updateFrame();
        m.frames++;
        m.seconds += dt;
        for (int side = 0; side < 2; side++) {
            Player& p = players[fighterOfSide[side]];
            // the stand-in, once respawned or moved to the next level, stands on the ground again
            bool respawned = deadBefore[fighterOfSide[side]] > 0 && p.deadTime <= 0;
            bool arrived = levelChangeBefore > 0 && levelChangeFrames == 0;
            if (o.kind[side] == ARENA_IDLE && (respawned || arrived)) putOnGround(p);
            // (a comeback as the field shows it, apart from the test above)
            bool back = (stateBefore[fighterOfSide[side]] == STATE_DEAD && p.state != STATE_DEAD) || arrived;
            if (o.kind[side] == ARENA_IDLE && back) {
                m.standInComebacks++;
                if (!arenaStandsOnGround(p.x, p.y)) m.standInAdrift++;
            }
            deadBefore[fighterOfSide[side]] = p.deadTime;
            stateBefore[fighterOfSide[side]] = p.state;
        }
        levelChangeBefore = levelChangeFrames;
        if (o.trace > 0 && std::fmod(m.seconds + 1e-9, o.trace) < dt) {
            std::fprintf(stderr, "%6.1f s", m.seconds);
            for (int side = 0; side < 2; side++) {
                const Player& p = players[fighterOfSide[side]];
                char keys[8] = "-------";
                const uint8_t held[7] = {p.keyUp, p.keyDown, p.keyLeft, p.keyRight, p.keyAttack1, p.keyAttack2, p.keyKi};
                for (int k = 0; k < 7; k++)
                    if (held[k]) keys[k] = "UDLR12K"[k];
                std::fprintf(stderr,
                             " | %s: (%5.2f %5.2f) health %5.1f ki %5.1f power %4.2f state %d%s%s hit by %d kills %d keys %s",
                             arenaKindName(o.kind[side]), p.x, p.y, p.health, p.ki, p.power, p.state,
                             p.transformed ? " T" : "", p.knockedDown ? " down" : "", p.lastHitBy, p.kills, keys);
                if (p.state == STATE_BEAM) std::fprintf(stderr, " beam head %.2f", p.beamX);
                if (o.kind[side] == ARENA_HARD) std::fprintf(stderr, " rule %d", hardOpponentRule(fighterOfSide[side]));
            }
            std::fprintf(stderr, "\n");
        }
        ArenaSample s[2] = {sampleOf(players[fighterOfSide[0]]), sampleOf(players[fighterOfSide[1]])};
        arenaTallyFrame(m.tally, m.seconds, s);
    }
    arenaTallyEnd(m.tally, m.seconds);
    m.ended = matchOver != 0;
    int ka = m.tally.side[0].kills, kb = m.tally.side[1].kills;
    m.winner = ka > kb ? 0 : kb > ka ? 1 : -1;
    aiArena = 0;
}
