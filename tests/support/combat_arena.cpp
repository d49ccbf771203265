/*
 * Builds a small test world inside the game's own globals. startArenaMatch installs the fake seam,
 * fills each pristine level buffer with a flat floor, copies it into the live buffer, points the
 * game's level tables at both, sets the match flags and calls resetPlay. It then quiets effects
 * and pairs the two fighters as opponents. arenaWall, placeFighter and setHeldKeys shape the scene
 * afterwards; a wall drawn before startArenaMatch is lost because the buffers are refilled.
 * timesPlayed relies on startArenaMatch mapping sample i to handle i.
 */
#include "tests/support/combat_arena.h"

#include <cstdint>
#include <cstring>

#include "content/levels.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/projectiles.h"

// With pixelY, rows 0 to 24 lie below this height and are solid: row 24 sits at about -1.502 and
// row 25 at about -1.479.
const float arenaFloorY = -1.5f;

// One 512 by 512 RGBA image per level; the game edits the live copy while the pristine copy keeps
// the untouched terrain.
static uint8_t arenaLive[ARENA_LEVELS][512 * 512 * 4];
static uint8_t arenaPristine[ARENA_LEVELS][512 * 512 * 4];
// Indexed by player number, so entry 0 is unused.
static char arenaNames[3][180] = {"", "Tenkai", "Vorn"};
static char arenaMessage[180];

// World point of the pixel (column, row) of the level buffers: the terrain
// reads row r of the buffer for world rows r + 1.
static float pixelY(int row) { return (row + 1.5f) / 512.0f * 12.0f - 2.1f; }
// Columns span world x from about -5.988 at column 0 to 5.988 at column 511.
static float pixelX(int column) { return (column + 0.5f) / 512.0f * 12.0f - 6.0f; }

static void fillLevel(uint8_t* px) {
    for (int r = 0; r < 512; r++) {
        bool solid = pixelY(r) < arenaFloorY;
        for (int c = 0; c < 512; c++) {
            uint8_t* p = px + ((long)r * 512 + c) * 4;
            p[0] = 120;
            p[1] = 90;
            p[2] = 60;
            // Only alpha differs between ground and air: 255 below the floor, 0 above.
            p[3] = solid ? 255 : 0;
        }
    }
}

// Writes both copies so the wall survives anything that restores live terrain from pristine; level
// must be below ARENA_LEVELS, and both x bounds are inclusive.
void arenaWall(int level, float x0, float x1, float top) {
    for (int r = 0; r < 512; r++) {
        if (pixelY(r) >= top) continue;
        for (int c = 0; c < 512; c++) {
            float x = pixelX(c);
            if (x < x0 || x > x1) continue;
            arenaLive[level][((long)r * 512 + c) * 4 + 3] = 255;
            arenaPristine[level][((long)r * 512 + c) * 4 + 3] = 255;
        }
    }
}

void arenaQuiet() {
    for (int i = 0; i < EXPLOSION_COUNT; i++) explosions[i].life = 0;
    clearKiBalls();
    slowRequest = 0;
    slowFactor = 1;
    screenShake = 0;
}

void placeFighter(int i, float x, float y) {
    Player& p = players[i];
    p.x = x;
    p.y = y;
    p.velX = p.velY = 0;
    p.knockVX = p.knockVY = 0;
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
    for (int t = 0; t < 40; t++) {
        p.trail[t][0] = x;
        p.trail[t][1] = y;
    }
}

int timesPlayed(int sample) {
    int n = 0;
    // The comparison adds 1 for each logged play whose handle matches.
    for (auto& e : fake.played) n += e.second == soundSamples[sample];
    return n;
}

void startArenaMatch() {
    installFakeSeam();
    for (int l = 0; l < ARENA_LEVELS; l++) {
        fillLevel(arenaPristine[l]);
        std::memcpy(arenaLive[l], arenaPristine[l], sizeof arenaLive[l]);
        levelPixels[l] = arenaLive[l];
        levelPristine[l] = arenaPristine[l];
    }
    levelCount = ARENA_LEVELS;
    // the fake seam's sample handles: sample i is handle i
    for (int i = 0; i < SND_COUNT; i++) soundSamples[i] = i;
    firstRunLoading = 0;
    paused = 0;
    gameRunning = 1;
    freezeRequest = 0;
    selectingCharacters = 0;
    settings.computerOpponent = 0;
    settings.showBlood = 1;
    settings.showParticles = 1;
    netActive = 0;
    netConnected = 0;
    hosting = 0;
    levelChangeFrames = 0;
    currentLevel = 0;
    gameMode = 0;
    fragLimit = 7;
    transitionEnabled = 1;
    grabEnabled = 1;
    // An existing message buffer is kept.
    if (!messageLine) messageLine = arenaMessage;
    for (int i = 1; i <= 2; i++) players[i].name = arenaNames[i];
    resetPlay();
    // Cleared after resetPlay so the match runs at once, whatever resetPlay left in them.
    warmup = 0;
    matchOver = 0;
    arenaQuiet();
    for (int i = 1; i <= 2; i++) {
        // Each fighter's opponent is the other one.
        players[i].opponent = &players[i == 1 ? 2 : 1];
        players[i].recovery = 0;
        players[i].bloodNext = 0;
    }
    frameStart = fake.now;  // the next frame of 0.05 s is exactly one tick
    uploadTime = 0;
}

void setHeldKeys(Player& p, const uint8_t keys[7]) {
    p.keyUp = keys[0];
    p.keyDown = keys[1];
    p.keyLeft = keys[2];
    p.keyRight = keys[3];
    p.keyAttack1 = keys[4];
    p.keyAttack2 = keys[5];
    p.keyKi = keys[6];
}
