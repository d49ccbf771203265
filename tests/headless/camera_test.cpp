// The camera: centred between the fighters, zoomed by their distance, held
// inside the level.
#include <gtest/gtest.h>

#include "match/player.h"
#include "render/camera.h"

namespace {
// Puts fighters 1 and 2 at the given points; a nonzero deadTime makes the camera treat that
// fighter as dead.
void place(float x1, float y1, float x2, float y2, float dead1 = 0, float dead2 = 0) {
    players[1].x = x1;
    players[1].y = y1;
    players[2].x = x2;
    players[2].y = y2;
    players[1].deadTime = dead1;
    players[2].deadTime = dead2;
}
}  // namespace

// Far apart, the zoom reaches -5.6 and both limits are 0, so the camera is pinned at (0, -2.3).
// The horizontal gap of 20 gives a distance of 21, one more than the gap.
TEST(CameraView, FarApartSeesTheWholeLevel) {
    place(-10, 0, 10, 0);
    updateCamera();
    EXPECT_FLOAT_EQ(cameraZoom, -5.6f);
    EXPECT_FLOAT_EQ(cameraLimitX, 0);
    EXPECT_FLOAT_EQ(cameraLimitY, 0);
    EXPECT_FLOAT_EQ(cameraX, 0);
    EXPECT_FLOAT_EQ(cameraY, -2.3f);
    EXPECT_FLOAT_EQ(players[1].opponentDistance, 21);
    EXPECT_FLOAT_EQ(players[2].opponentDistance, 21);
}

TEST(CameraView, SamePointIsNearest) {
    place(0.5f, 2.0f, 0.5f, 2.0f);
    updateCamera();
    // With both fighters on one point, the expected zoom is 11/12 * 8.2 - 5.7, about 1.8167. The
    // camera is the negated position, and cameraY -2.0 still lies within cameraLimitY of -2.3.
    float e = 11.0f / 12.0f;
    EXPECT_NEAR(cameraZoom, e * 8.2f - 5.7f, 1e-5);  // about 1.82
    EXPECT_NEAR(cameraZoom, 1.8167f, 1e-3);
    EXPECT_NEAR(cameraLimitX, 4.0333f, 1e-3);
    EXPECT_NEAR(cameraLimitY, 3.025f, 1e-3);
    EXPECT_FLOAT_EQ(cameraX, -0.5f);
    EXPECT_FLOAT_EQ(cameraY, -2.0f);
}

TEST(CameraView, VerticalDistanceCountsMore) {
    place(0, 0, 0, 3);
    updateCamera();
    // A vertical gap of 3 is weighed by 1.333 and then 1 is added, so height counts for more than
    // the same gap across.
    EXPECT_NEAR(players[1].opponentDistance, 3 * 1.333f + 1, 1e-4);
}

// A dead fighter is left out and the camera centres on the other one; with both dead it takes
// fighter 1. Between (0, 0.5) and (1, 1.5) the midpoint is (0.5, 1.0), which gives the camera
// (-0.5, -1.0).
TEST(CameraView, FollowsTheLivingFighter) {
    struct Case {
        float dead1, dead2;
        float expectX, expectY;
    } cases[] = {
        {0, 0, -0.5f, -1.0f},  // both alive: between them
        {30, 0, -1.0f, -1.5f}, // player 1 dead: player 2 alone
        {0, 30, 0.0f, -0.5f},  // player 2 dead: player 1 alone
        {30, 30, 0.0f, -0.5f}, // both: player 1
    };
    for (const Case& c : cases) {
        place(0, 0.5f, 1, 1.5f, c.dead1, c.dead2);
        updateCamera();
        EXPECT_FLOAT_EQ(cameraX, c.expectX) << c.dead1 << " " << c.dead2;
        EXPECT_FLOAT_EQ(cameraY, c.expectY) << c.dead1 << " " << c.dead2;
    }
    // Back to the origin, so the next test does not start from these positions.
    place(0, 0, 0, 0);
}

TEST(CameraView, HeldInsideTheLevel) {
    // close together near the top-right corner: the pan stops at the limits
    place(5.5f, 8.5f, 5.6f, 8.6f);
    updateCamera();
    // The pan stops at -cameraLimitX across and at cameraLimitY below -2.3.
    EXPECT_FLOAT_EQ(cameraX, -cameraLimitX);
    EXPECT_FLOAT_EQ(cameraY, -cameraLimitY - 2.3f);
    place(0, 0, 0, 0);
}

TEST(CameraView, PointDistance) {
    EXPECT_FLOAT_EQ(pointDistance(0, 0, 3, 4), 5);
    EXPECT_FLOAT_EQ(pointDistance(-1, -1, -1, -1), 0);
}
