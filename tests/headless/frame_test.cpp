#include <gtest/gtest.h>

#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"

TEST(Time, FramesPerTickIsThreeAtSixtyFps) {
    installFakeSeam();
    firstRunLoading = 0;
    slowFactor = 1;
    runFrames(2, 1.0 / 60);
    EXPECT_NEAR(framesPerTick, 3.0, 1e-6);
}
