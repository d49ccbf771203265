// The arena's counting, on a small scripted match: damage, kills, the time
// of the first of each, and the stretches without progress (stuck).
#include <gtest/gtest.h>

#include "tools/arena/arena.h"

TEST(ArenaTally, CountsAScriptedMatch) {
    ArenaTally t;
    arenaTallyStart(t, true, false);  // side B is the idle stand-in: never stuck
    // every 0.5 s: A closes in from 5 to 2 over the first 3 s, then hovers
    // without getting closer; at 16 s it hurts B by 10, at 20 s it kills B,
    // who is away until 22 s and then stands at 4.
    for (int f = 0; f <= 60; f++) {
        double now = f * 0.5;
        ArenaSample s[2] = {{0, 0, 150, 0, false}, {5, 0, 150, 0, false}};
        s[1].x = now < 3 ? (float)(5 - now) : 2.0f;
        if (now >= 16) s[1].health = 140;
        if (now >= 20) {
            s[0].kills = 1;
            s[1].health = 150;
            s[1].away = now < 22;
            s[1].x = 4;
        }
        arenaTallyFrame(t, now, s);
    }
    arenaTallyEnd(t, 30);
    const ArenaSideStats& a = t.side[0];
    const ArenaSideStats& b = t.side[1];
    EXPECT_DOUBLE_EQ(a.damage, 10);       // the respawn's health is not damage
    EXPECT_DOUBLE_EQ(a.firstDamage, 16);
    EXPECT_EQ(a.kills, 1);
    EXPECT_DOUBLE_EQ(a.firstKill, 20);
    // from 3 s (the last step closer) to 16 s: 13 s, one stuck stretch;
    // from 22 s to the end: 8 s, none
    EXPECT_EQ(a.stuck, 1);
    EXPECT_DOUBLE_EQ(a.longestStuck, 13);
    EXPECT_EQ(b.stuck, 0);
    EXPECT_DOUBLE_EQ(b.damage, 0);
    EXPECT_DOUBLE_EQ(b.firstDamage, -1);
    EXPECT_EQ(b.kills, 0);
}

TEST(ArenaTally, AStretchCountsOncePerTenSeconds) {
    ArenaTally t;
    arenaTallyStart(t, true, true);
    for (int f = 0; f <= 250; f++) {  // 25 s at 10 frames a second, nobody moves
        ArenaSample s[2] = {{0, 0, 150, 0, false}, {3, 0, 150, 0, false}};
        arenaTallyFrame(t, f * 0.1, s);
    }
    arenaTallyEnd(t, 25);
    EXPECT_EQ(t.side[0].stuck, 2);
    EXPECT_EQ(t.side[1].stuck, 2);
    EXPECT_NEAR(t.side[0].longestStuck, 25, 1e-9);
}

TEST(ArenaTally, KindNames) {
    const char* names[] = {"easy", "normal", "hard", "idle"};
    for (int k = 0; k < ARENA_KIND_COUNT; k++) {
        EXPECT_STREQ(arenaKindName(k), names[k]);
        EXPECT_EQ(arenaKindFromName(names[k]), k);
    }
    EXPECT_EQ(arenaKindFromName("Hard"), -1);
    EXPECT_EQ(arenaKindFromName(""), -1);
}
