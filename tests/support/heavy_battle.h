// A heavy battle kept at full load, for the benchmarks: every free ball
// record flies again (player 1's along one height, player 2's along another),
// the five explosions stay alive, blood and debris keep coming, player 1
// charges a ki ball and player 2 powers up.
#pragma once

struct BattleHeights {
    float explosions;  // world y of the explosions' row
    float fighters;    // world y of both fighters
};

// One frame's feeding; `frame` counts the frames fed so far.
void feedHeavyBattle(int frame, BattleHeights heights);
