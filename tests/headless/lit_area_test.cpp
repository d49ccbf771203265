// The coarse map of where the ground lights can show: ground cells from the
// level's pixels (grown by one cell), moving marks for one frame, and the
// cut of a light's box to the marked part of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "world/lit_area.h"

namespace {

const float CELL = 12.0f / 32;

// A level of air with a solid block of pixels (columns c0..c1, rows r0..r1, rows from the bottom).
std::vector<uint8_t> levelWithBlock(int c0, int c1, int r0, int r1) {
    std::vector<uint8_t> px(512 * 512 * 4, 0);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) px[((size_t)r * 512 + c) * 4 + 3] = 255;
    return px;
}

float columnX(int c) { return -6 + c * 12.0f / 512; }
float rowY(int r) { return -2.1f + r * 12.0f / 512; }

}  // namespace

TEST(LitArea, GroundCellsGrowByOneCellAndCutTheBox) {
    clearLitMarks();
    // one solid pixel in the middle of cell (16, 16): pixels 256..271 hold it
    std::vector<uint8_t> px = levelWithBlock(260, 260, 260, 260);
    markLitRows(px.data(), 0, 512);
    float out[4];
    // a box over the whole level comes back as cells 15..17 on both axes
    ASSERT_TRUE(litBounds(-6, -2.1f, 6, 9.9f, out));
    EXPECT_NEAR(out[0], columnX(240), 1e-4);
    EXPECT_NEAR(out[2], columnX(288), 1e-4);
    EXPECT_NEAR(out[1], rowY(240), 1e-4);
    EXPECT_NEAR(out[3], rowY(288), 1e-4);
    // a box inside the lit cells stays as it is
    ASSERT_TRUE(litBounds(columnX(250), rowY(250), columnX(270), rowY(270), out));
    EXPECT_FLOAT_EQ(out[0], columnX(250));
    EXPECT_FLOAT_EQ(out[3], rowY(270));
    // two cells away: nothing to light
    EXPECT_FALSE(litBounds(columnX(300), rowY(300), columnX(400), rowY(400), out));
    // the box's corners may come in any order
    EXPECT_TRUE(litBounds(columnX(270), rowY(270), columnX(250), rowY(250), out));
    // the ground picture is needed on cell rows 15..17, across cells 15..17
    int span[1][2];
    for (int r = 0; r < 32; r++) EXPECT_EQ(groundCellRuns(r, span, 1) == 1, r >= 15 && r <= 17) << "row " << r;
    ASSERT_EQ(groundCellRuns(16, span, 1), 1);
    EXPECT_EQ(span[0][0], 15);
    EXPECT_EQ(span[0][1], 17);
    EXPECT_EQ(groundCellRuns(-1, span, 1), 0);
    EXPECT_EQ(groundCellRuns(32, span, 1), 0);
    // digging the pixel away (the rows sent again) leaves nothing
    px[((size_t)260 * 512 + 260) * 4 + 3] = 0;
    markLitRows(px.data(), 255, 265);
    EXPECT_FALSE(litBounds(-6, -2.1f, 6, 9.9f, out));
}

TEST(LitArea, MovingMarksLastOneFrame) {
    markLitRows(nullptr, 0, 512);  // no level: no ground
    clearLitMarks();
    float out[4];
    EXPECT_FALSE(litBounds(-3, -1, 3, 5, out));
    markLitBox(0.2f, 1.0f, 0.3f, 1.1f);  // a debris piece
    ASSERT_TRUE(litBounds(-3, -1, 3, 5, out));
    EXPECT_LE(out[0], 0.2f);
    EXPECT_GE(out[2], 0.3f);
    EXPECT_LE(out[1], 1.0f);
    EXPECT_GE(out[3], 1.1f);
    EXPECT_LE(out[2] - out[0], 2 * CELL + 1e-4f);  // the cell or two it touches, no more
    clearLitMarks();
    EXPECT_FALSE(litBounds(-3, -1, 3, 5, out));
}

TEST(LitArea, FarOutsideTheLevelAndBadBoxes) {
    markLitRows(nullptr, 0, 512);
    clearLitMarks();
    float out[4];
    // a fighter far above the level marks the top cells; a light up there
    // is kept whole above the map rather than cut away
    markLitBox(-0.5f, 20, 0.5f, 21);
    ASSERT_TRUE(litBounds(-1, 18, 1, 40, out));
    EXPECT_FLOAT_EQ(out[3], 40);
    // boxes of no number are never lit
    EXPECT_FALSE(litBounds(NAN, 0, 1, 1, out));
    EXPECT_FALSE(litBounds(0, 0, 1, NAN, out));
    // rows outside the picture are ignored
    std::vector<uint8_t> px = levelWithBlock(0, 511, 0, 511);
    markLitRows(px.data(), -50, 0);
    markLitRows(px.data(), 512, 600);
    clearLitMarks();
    EXPECT_FALSE(litBounds(-6, -2.1f, 6, 9.9f, out));
    markLitRows(px.data(), 0, 512);
    EXPECT_TRUE(litBounds(-6, -2.1f, 6, 9.9f, out));
    markLitRows(nullptr, 0, 512);
}

TEST(LitArea, PiecesFollowTheLitRowsAndMergeEqualOnes) {
    markLitRows(nullptr, 0, 512);
    clearLitMarks();
    float pieces[8][4];
    EXPECT_EQ(litPieces(-3, -1, 3, 5, pieces, 8), 0);
    // two marks far apart on different rows: two pieces, each about its mark
    markLitBox(-2.0f, 0.0f, -1.9f, 0.1f);
    markLitBox(2.0f, 3.0f, 2.1f, 3.1f);
    ASSERT_EQ(litPieces(-3, -1, 3, 5, pieces, 8), 2);
    EXPECT_LE(pieces[0][0], -2.0f);
    EXPECT_LT(pieces[0][2], 0.0f);
    EXPECT_LT(pieces[0][3], 1.0f);
    EXPECT_GE(pieces[1][2], 2.1f);
    EXPECT_GT(pieces[1][0], 0.0f);
    EXPECT_GT(pieces[1][1], 2.0f);
    // with room for one piece only, it takes in both marks
    ASSERT_EQ(litPieces(-3, -1, 3, 5, pieces, 1), 1);
    EXPECT_LE(pieces[0][0], -2.0f);
    EXPECT_GE(pieces[0][2], 2.1f);
    EXPECT_LE(pieces[0][1], 0.0f);
    EXPECT_GE(pieces[0][3], 3.1f);
    // a tall mark of one column: its rows all span the same, one piece, cut to the box
    clearLitMarks();
    markLitBox(0.5f, -0.5f, 0.6f, 2.5f);
    ASSERT_EQ(litPieces(-3, 0, 3, 2, pieces, 8), 1);
    EXPECT_FLOAT_EQ(pieces[0][1], 0);
    EXPECT_FLOAT_EQ(pieces[0][3], 2);
    EXPECT_LT(pieces[0][2] - pieces[0][0], 0.8f);
    clearLitMarks();
}

// The ground's runs of cells to draw: two solid blocks with air between them
// come as two runs, each grown by one cell, not as one span over the air.
TEST(LitArea, GroundRunsLeaveOutTheAirBetweenIslands) {
    clearLitMarks();
    // block A: cells 2..9 across, rows 4..9; block B: cells 20..27, rows 6..9
    std::vector<uint8_t> px = levelWithBlock(2 * 16, 10 * 16 - 1, 4 * 16, 10 * 16 - 1);
    for (int r = 6 * 16; r < 10 * 16; r++)
        for (int c = 20 * 16; c < 28 * 16; c++) px[((size_t)r * 512 + c) * 4 + 3] = 255;
    markLitRows(px.data(), 0, 512);
    int runs[8][2];
    struct Case {
        int row;
        std::vector<std::pair<int, int>> drawn;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {2, {}},
        {3, {{1, 10}}},
        {4, {{1, 10}}},
        {5, {{1, 10}, {19, 28}}},
        {9, {{1, 10}, {19, 28}}},
        {10, {{1, 10}, {19, 28}}},
        {11, {}},
        {31, {}},
    };
    for (const Case& k : cases) {
        int n = groundCellRuns(k.row, runs, 8);
        ASSERT_EQ(n, (int)k.drawn.size()) << "row " << k.row;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(runs[i][0], k.drawn[i].first) << "row " << k.row;
            EXPECT_EQ(runs[i][1], k.drawn[i].second) << "row " << k.row;
        }
    }
    // fewer runs than the row has: the last one takes in the rest
    ASSERT_EQ(groundCellRuns(6, runs, 1), 1);
    EXPECT_EQ(runs[0][0], 1);
    EXPECT_EQ(runs[0][1], 28);
    EXPECT_EQ(groundCellRuns(-1, runs, 8), 0);
    EXPECT_EQ(groundCellRuns(32, runs, 8), 0);
    // a pixel at the level's right edge: the run stops at the last cell
    px[((size_t)(20 * 16) * 512 + 511) * 4 + 3] = 255;
    markLitRows(px.data(), 20 * 16, 20 * 16 + 1);
    ASSERT_EQ(groundCellRuns(20, runs, 8), 1);
    EXPECT_EQ(runs[0][0], 30);
    EXPECT_EQ(runs[0][1], 31);
}
