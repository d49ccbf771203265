// The hard computer's judgement in small scripted cases: it holds its next
// ball while a live blast on the way would swallow it, and a foe behind a
// wall of ground from the floor to the top of the field is reached anyway
// (it digs on purpose).
#include <gtest/gtest.h>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "world/ai.h"
#include "world/projectiles.h"
#include "world/terrain.h"

namespace {

// Fighter 1 is the hard computer, fighter 2 nobody.
void hardAgainstNobody() {
    startArenaMatch();
    aiArena = 1;
    aiArenaLevel[1] = AI_HARD;
    aiArenaLevel[2] = -1;
}

// Frames (of `frames`) in which the hard computer held attack 1, with a
// blast kept alive between it and its foe when `blast` is set.
int framesShooting(bool blast, int frames) {
    hardAgainstNobody();
    grabEnabled = 0;  // balls only
    placeFighter(1, 0, 2);
    placeFighter(2, 1.6f, 2);
    players[1].ki = 60;
    int shooting = 0;
    for (int f = 0; f < frames; f++) {
        if (blast) {
            Explosion& e = explosions[0];
            e.life = 200;  // as if a ball had just burst into it
            e.x = 1.2f;
            e.y = 2;
            e.size = 1.5f;
            e.owner = 1;
        }
        runFrames(1, 1.0 / 60);
        shooting += players[1].keyAttack1 != 0;
    }
    aiArena = 0;
    grabEnabled = 1;
    return shooting;
}

}  // namespace

TEST(HardComputer, HoldsItsBallWhileABlastWouldSwallowIt) {
    // in ball range with a clear line it shoots (well within a second) ...
    EXPECT_GT(framesShooting(false, 40), 3);
    // ... but not into a live blast, which would only grow from the ball
    EXPECT_EQ(framesShooting(true, 40), 0);
}

TEST(HardComputer, DigsThroughAWallToItsFoe) {
    hardAgainstNobody();
    // a wall of ground from the floor to above the top of the field
    arenaWall(currentLevel, -0.25f, 0.25f, 9.5f);
    placeFighter(1, -2, 0);
    placeFighter(2, 2, 0);
    ASSERT_FALSE(isFree(0, 0));
    float health = players[2].health;
    bool through = false;
    int f = 0;
    for (; f < 30 * 60 && !through; f++) {
        runFrames(1, 1.0 / 60);
        players[2].x = 2;  // the foe stays where he is
        players[2].y = 0;
        through = players[2].health < health - 5 || players[1].x > 0.25f;
    }
    aiArena = 0;
    EXPECT_TRUE(through) << "after " << f / 60.0 << " s still at " << players[1].x << ", " << players[1].y;
}
