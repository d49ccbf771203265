// The live terrain: queries, painting, the edge geometry and the band upload.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "content/levels.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "world/terrain.h"

namespace {

enum { kLevels = 3 };
std::vector<uint8_t> livePixels[kLevels], pristinePixels[kLevels];

// World point at the middle of computed row `row` and column `col`; the
// pixel tested there is (col, row - 1).
float worldX(int col) { return (col + 0.5f) / 512.0f * 12.0f - 6.0f; }
float worldY(int row) { return (float)((row + 0.5) / 512.0 * 12.0 - 2.1); }

uint8_t* pixel(int level, int col, int row) { return &livePixels[level][((size_t)row * 512 + col) * 4]; }

// Levels whose pixels are all (r, g, b, alpha); the terrain starts clean.
void makeLevels(uint8_t alpha, uint8_t r = 100, uint8_t g = 80, uint8_t b = 60) {
    installFakeSeam();
    netActive = 0;
    netConnected = 0;
    netSide = 1;
    paintPending = 0;
    levelCount = kLevels;
    for (int i = 0; i < kLevels; i++) {
        livePixels[i].assign(LEVEL_BYTES, 0);
        pristinePixels[i].assign(LEVEL_BYTES, 0);
        for (int p = 0; p < 512 * 512; p++) {
            uint8_t* q = &livePixels[i][(size_t)p * 4];
            q[0] = r;
            q[1] = g;
            q[2] = b;
            q[3] = alpha;
        }
        levelPixels[i] = livePixels[i].data();
        levelPristine[i] = pristinePixels[i].data();
    }
    currentLevel = 0;
    terrainChanged = 0;
    uploadPending = 0;
    dirtyRowMin = 512;
    dirtyRowMax = 0;
    lastTerrainUpload = 0;
    std::memset(edgeCellDrawn, 0, sizeof edgeCellDrawn);
    std::memset(edgeGrid, 0, sizeof edgeGrid);
}

// Solid (alpha 255) pixels over columns [c0, c1] and rows [r0, r1].
void fill(int level, int c0, int c1, int r0, int r1, uint8_t alpha = 255) {
    for (int c = c0; c <= c1; c++)
        for (int r = r0; r <= r1; r++) pixel(level, c, r)[3] = alpha;
}

void rebuildAll() {
    rebuildEdgeCells(0, 0, 511, 511, currentLevel);
    buildEdgeLists(1, 510, 1, 510);
}

float gridY(int r) { return (float)r / 512.0f * 12.0f - 2.1f; }
float gridX(int c) { return (float)c / 512.0f * 12.0f - 6.0f; }

}  // namespace

// ---- queries ---------------------------------------------------------------------

TEST(TerrainQuery, EdgeCasesOfTheMapping) {
    makeLevels(255);  // everything solid
    struct Case {
        const char* what;
        float x, y;
        bool free;
    } cases[] = {
        {"above 9.0 over solid top rows", 0.0f, 9.05f, true},
        {"just below 9.0 on solid ground", 0.0f, 8.95f, false},
        {"below -2.1", 0.0f, -2.2f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isFree(c.x, c.y), c.free) << c.what;

    makeLevels(0);  // everything empty: only the buffer's bounds are solid
    struct Case2 {
        const char* what;
        float x, y;
        bool free;
    } empty[] = {
        {"row 0 (offset negative)", worldX(200), worldY(0), false},
        {"row 0, last column", worldX(511), worldY(0), false},
        {"first pixel of the buffer: row 1, column 0", worldX(0), worldY(1), false},
        {"row 1, column 1", worldX(1), worldY(1), true},
        {"middle of the field", 0.0f, 3.0f, true},
        {"below -2.1 on empty ground", 0.0f, -2.15f, false},
    };
    for (const Case2& c : empty) EXPECT_EQ(isFree(c.x, c.y), c.free) << c.what;
    // the last pixel (row 512 of the mapping, column 511) lies above y 9.0, where
    // isFree never looks: the colour query shows it is out of bounds
    EXPECT_EQ(terrainPixelOffset(worldX(511), worldY(512)), -1);
    EXPECT_EQ(terrainPixelOffset(worldX(510), worldY(512)), 1048568);
}

TEST(TerrainQuery, SidewaysOutsideTheFieldTheEdgeColumnContinues) {
    makeLevels(0);
    fill(0, 0, 0, 100, 100);        // left edge column solid on pixel row 100
    fill(0, 511, 511, 200, 200);    // right edge column solid on pixel row 200
    for (float x : {-6.5f, -20.0f, -1e30f, -INFINITY}) {
        EXPECT_FALSE(isFree(x, worldY(101))) << x;
        EXPECT_TRUE(isFree(x, worldY(102))) << x;
    }
    for (float x : {6.0f, 7.0f, 1e30f, INFINITY}) {
        EXPECT_FALSE(isFree(x, worldY(201))) << x;
        EXPECT_TRUE(isFree(x, worldY(150))) << x;
    }
    EXPECT_FALSE(isFree(NAN, NAN));
    uint8_t r = 7, g = 7, b = 7;
    terrainColourAt(0, 1e30f, &r, &g, &b);  // far above the buffer: unchanged
    EXPECT_EQ(r + g + b, 21);
    terrainColourAt(0, 3.0f, &r, &g, &b);
    EXPECT_EQ(r, 100);
    EXPECT_EQ(g, 80);
    EXPECT_EQ(b, 60);
}

TEST(TerrainQuery, WithinRadiusCountsTheExactRadius) {
    struct Case {
        float ax, ay, r, bx, by;
        bool within;
    } cases[] = {
        {0, 0, 5, 3, 4, true},        // distance exactly 5
        {0, 0, 4.999f, 3, 4, false},
        {1, 1, 0, 1, 1, true},        // the same point, radius 0
        {-2, 0, 0.5f, -2, -0.5f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(withinRadius(c.ax, c.ay, c.r, c.bx, c.by), c.within);
}

// ---- painting ---------------------------------------------------------------------

TEST(TerrainPaint, RadiusZeroChangesOnlyTheCentre) {
    makeLevels(255);
    int col = 200, row = 300;
    paintDisc(worldX(col), worldY(row), 0.0f, 0, 0, 0, 0);
    int changed = 0;
    for (int c = 0; c < 512; c++)
        for (int r = 0; r < 512; r++) changed += pixel(0, c, r)[3] == 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pixel(0, col, row - 1)[3], 0);  // one row below the computed one
    EXPECT_TRUE(isFree(worldX(col), worldY(row)));
}

TEST(TerrainPaint, RadiusOneDigsWithinNinePointNinePixels) {
    makeLevels(255);
    int col = 250, row = 250;
    paintDisc(worldX(col), worldY(row), 1.0f, 0, 0, 0, 0);  // R = 11
    int changed = 0, wrong = 0;
    for (int c = 230; c < 270; c++) {
        for (int r = 230; r < 270; r++) {
            bool dug = pixel(0, c, r)[3] == 0;
            float d = std::sqrt((float)((c - col) * (c - col) + (r + 1 - row) * (r + 1 - row)));
            changed += dug;
            wrong += dug != (d <= 9.9f);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(changed, 300);
}

TEST(TerrainPaint, KeepColourAndKeepAlpha) {
    makeLevels(255, 100, 80, 60);
    float x = worldX(100), y = worldY(100);
    paintDisc(x, y, 0.5f, 0, 0, 0, 0);  // dig, colour kept
    const uint8_t* p = pixel(0, 100, 99);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 80);
    paintDisc(x, y, 0.5f, 150, 0, 0, -1);  // stain, solidity kept
    EXPECT_EQ(p[0], 150);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 0);
    EXPECT_TRUE(isFree(x, y));
}

TEST(TerrainPaint, RemotePaintReddishOnlyStains) {
    struct Case {
        int r, g, b;
        uint8_t alphaAfter;
    } cases[] = {
        {150, 0, 0, 0},      // blood: stains only, the air stays air
        {150, 120, 0, 255},  // not reddish enough: builds ground
        {101, 99, 99, 0},
        {100, 0, 0, 255},    // red must be above 100
    };
    for (const Case& c : cases) {
        makeLevels(0);
        applyRemotePaint(worldX(300), worldY(300), 0.3f, c.r, c.g, c.b, 255);
        const uint8_t* p = pixel(0, 300, 299);
        EXPECT_EQ(p[3], c.alphaAfter) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(p[0], c.r);
    }
}

TEST(TerrainPaint, NetworkGate) {
    // the joining side never digs on its own, but still marks a change
    makeLevels(255);
    rebuildAll();
    netActive = 1;
    netConnected = 1;
    netSide = 2;
    uint8_t drawnBefore = edgeCellDrawn[250][250];
    paintDisc(worldX(250), worldY(250), 2.0f, 0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 250, 249)[3], 255);
    EXPECT_EQ(edgeCellDrawn[250][250], drawnBefore);
    EXPECT_EQ(terrainChanged, 1);
    EXPECT_EQ(paintPending, 0);

    // the host keeps one waiting record and drops paints while it waits
    netSide = 1;
    paintDisc(worldX(100), worldY(100), 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 100, 99)[3], 0);
    ASSERT_EQ(paintPending, 1);
    EXPECT_FLOAT_EQ(pendingPaint.x, worldX(100));
    EXPECT_FLOAT_EQ(pendingPaint.radius, 0.5f);
    EXPECT_EQ(pendingPaint.alpha, 0);
    paintDisc(worldX(400), worldY(400), 0.5f, 0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 400, 399)[3], 255);
    EXPECT_FLOAT_EQ(pendingPaint.x, worldX(100));
    netActive = 0;
    netConnected = 0;
    paintPending = 0;
}

TEST(TerrainPaint, BorderAndWildInputAreClipped) {
    makeLevels(255);
    struct Case {
        float x, y, radius;
    } cases[] = {
        {-6.0f, -2.1f, 3}, {6.0f, 9.9f, 3}, {-100, 50, 3}, {0, 0, 1e9f}, {NAN, 0, 1}, {0, 0, NAN}, {0, 0, -5},
    };
    for (const Case& c : cases) paintDisc(c.x, c.y, c.radius, 0, 0, 0, 0);
    // column 0 and pixel row 511 are never changed
    for (int r = 0; r < 512; r++) EXPECT_EQ(pixel(0, 0, r)[3], 255);
    for (int c = 0; c < 512; c++) EXPECT_EQ(pixel(0, c, 511)[3], 255);
}

// ---- edge geometry -------------------------------------------------------------------

TEST(TerrainEdges, TwoCornerCellsDrawNothing) {
    makeLevels(0);
    fill(0, 200, 200, 100, 300);  // a line one pixel wide: every cell sees two corners
    fill(0, 300, 400, 150, 150);  // and one pixel high
    rebuildAll();
    EXPECT_EQ(edgeCellDrawn[199][200], 0);
    EXPECT_EQ(edgeCellDrawn[200][200], 0);
    EXPECT_EQ(outlineCount, 0);
    EXPECT_EQ(smoothingCount, 0);
}

TEST(TerrainEdges, StraightTopEdgeGivesOneSegmentPerCellAndNoTriangles) {
    makeLevels(0);
    const int top = 200;
    fill(0, 0, 511, 0, top);
    rebuildAll();
    int cells = 0;
    for (int c = 0; c < 512; c++) cells += edgeCellDrawn[c][top] != CELL_NOT_DRAWN;
    int segments = 0;
    float edgeY = gridY(top + 1);
    for (int v = 0; v < outlineCount; v += 2) {
        const float* a = terrainOutline + (size_t)v * OUTLINE_STRIDE_FLOATS;
        const float* b = a + OUTLINE_STRIDE_FLOATS;
        if (a[1] == edgeY && b[1] == edgeY) segments++;
    }
    EXPECT_GT(cells, 400);
    EXPECT_EQ(segments, cells);
    EXPECT_EQ(smoothingCount, 0);
}

// The outline's column index: the ranges follow each other through the whole
// list, and every line of a column has both ends within eight columns of it
// (the drawing leaves out the columns beside the window by it).
TEST(TerrainEdges, ColumnRangesCoverTheOutlineAndHoldTheirLines) {
    makeLevels(0);
    fill(0, 0, 511, 0, 120);
    for (int c = 20; c < 490; c += 37) fill(0, c, c + 11 + c % 7, 121, 130 + (c * 13) % 40);  // steps
    for (int k = 0; k < 30; k++) fill(0, 300 + k, 300 + k, 200 + k, 320 - k);  // a slope
    fill(0, 100, 140, 300, 300 + 6);  // a floating ledge, thin
    rebuildAll();
    ASSERT_GT(outlineCount, 200);
    EXPECT_EQ(outlineColumnStart[0], 0);
    EXPECT_EQ(outlineColumnStart[EDGE_GRID], outlineCount);
    int checked = 0;
    for (int c = 0; c < EDGE_GRID; c++) {
        ASSERT_LE(outlineColumnStart[c], outlineColumnStart[c + 1]) << c;
        for (int v = outlineColumnStart[c]; v < outlineColumnStart[c + 1]; v++, checked++) {
            float x = terrainOutline[(size_t)v * OUTLINE_STRIDE_FLOATS];
            EXPECT_GE(x, gridX(c - 8)) << "column " << c;
            EXPECT_LE(x, gridX(c + 9)) << "column " << c;
        }
    }
    EXPECT_EQ(checked, outlineCount);
}

TEST(TerrainEdges, ThreeCornerCellGivesDiagonalAndOneTriangle) {
    makeLevels(0);
    fill(0, 250, 251, 250, 250);
    fill(0, 251, 251, 249, 249);  // cell (250, 250) misses corner 0 only
    rebuildAll();
    ASSERT_EQ(edgeCellDrawn[250][250], 1);
    EXPECT_EQ(edgeGrid[250][250].full, 0);
    EXPECT_EQ(edgeGrid[250][250].missingCorner, 0);
    EXPECT_EQ(smoothingCount, 3);
}

TEST(TerrainEdges, SlidesStopAtTheirSixthStepAndAreUndoneAtTheSeventh) {
    // Cell (c, r) misses corner 0: pixel row r is solid from column c - L to
    // c + 30, pixel row r - 1 only from c + 1. Corner 1 slides left along grid
    // row r + 1 while row r stays solid beneath it.
    const int c = 250, r = 250;
    struct Case {
        int L;
        int expectedGridColumn;
    } cases[] = {
        {0, c}, {3, c - 3}, {5, c - 5}, {6, c}, {20, c},
    };
    for (const Case& k : cases) {
        makeLevels(0);
        fill(0, c - k.L, c + 30, r, r);
        fill(0, c + 1, c + 30, r - 1, r - 1);
        rebuildAll();
        const EdgeCell& cell = edgeGrid[c][r];
        ASSERT_EQ(edgeCellDrawn[c][r], 1);
        ASSERT_EQ(cell.missingCorner, 0);
        EXPECT_FLOAT_EQ(cell.corners[1].x, gridX(k.expectedGridColumn)) << "L = " << k.L;
        EXPECT_FLOAT_EQ(cell.corners[1].y, gridY(r + 1));
        EXPECT_FLOAT_EQ(cell.corners[3].x, gridX(c + 1));  // the other slide has nowhere to go
        EXPECT_FLOAT_EQ(cell.corners[3].y, gridY(r));
    }
}

TEST(TerrainEdges, ListsNeverPassTheirCapacity) {
    makeLevels(0);
    // two thirds of all cells see exactly three solid corners: far more
    // triangles than the smoothing list holds
    for (int cc = 0; cc < 512; cc++)
        for (int rr = 0; rr < 512; rr++)
            if ((cc + rr) % 3 != 0) pixel(0, cc, rr)[3] = 255;
    rebuildAll();
    EXPECT_LE(outlineCount, (int)OUTLINE_CAPACITY);
    EXPECT_LE(smoothingCount, (int)SMOOTHING_CAPACITY);
    EXPECT_GT(smoothingCount, (int)SMOOTHING_CAPACITY - 3);
    EXPECT_EQ(smoothingCount % 3, 0);
    EXPECT_EQ(outlineCount % 2, 0);
}

// ---- upload and levels ------------------------------------------------------------------

TEST(TerrainUpload, TwoCratersFarApartGiveOneBand) {
    makeLevels(255);
    advanceClock(1.0);
    uploadTerrainBand();  // settle: nothing pending
    fake.uploads.clear();
    advanceClock(1.0);
    paintDisc(worldX(100), worldY(10), 0.3f, 0, 0, 0, 0);
    paintDisc(worldX(300), worldY(500), 0.3f, 0, 0, 0, 0);
    uploadTerrainBand();
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_LE(fake.uploads[0].first, 9);
    EXPECT_GE(fake.uploads[0].second, 500);
    EXPECT_LE(fake.uploads[0].second, 512);
    EXPECT_EQ(dirtyRowMin, 512);
    EXPECT_EQ(dirtyRowMax, 0);
    EXPECT_EQ(uploadPending, 0);
}

TEST(TerrainUpload, ThrottledToOncePerSeventyMilliseconds) {
    makeLevels(255);
    advanceClock(1.0);
    paintDisc(0, 0, 0.3f, 0, 0, 0, 0);
    uploadTerrainBand();
    fake.uploads.clear();
    paintDisc(1, 1, 0.3f, 0, 0, 0, 0);
    advanceClock(0.05);
    uploadTerrainBand();
    EXPECT_TRUE(fake.uploads.empty());
    EXPECT_EQ(uploadPending, 1);
    advanceClock(0.03);
    uploadTerrainBand();
    EXPECT_EQ(fake.uploads.size(), 1u);
    EXPECT_EQ(uploadPending, 0);
}

// Painting what is already there (a fighter burning the air around him every
// frame) still sends its rows, but the drawn terrain stays as it was, so the
// picture of the field kept while it stands still stays good; only paint that
// gives a pixel another value counts as a change.
TEST(TerrainUpload, OnlyPaintThatChangesAPixelChangesTheDrawnTerrain) {
    makeLevels(255);
    advanceClock(1.0);
    uploadTerrainBand();
    float x = worldX(200), y = worldY(200);
    struct Step {
        const char* what;
        int red, green, blue, alpha;
        bool changes;
    } steps[] = {
        {"digging solid ground", 0, 0, 0, 0, true},
        {"digging the same hole again", 0, 0, 0, 0, false},
        {"staining it, solidity kept", 150, 0, 0, -1, true},
        {"the same stain again", 150, 0, 0, -1, false},
        {"filling it back", 0, 0, 0, 255, true},
        {"filling solid ground", 0, 0, 0, 255, false},
    };
    for (const Step& s : steps) {
        paintDisc(x, y, 0.5f, s.red, s.green, s.blue, s.alpha);
        advanceClock(0.1);
        fake.uploads.clear();
        uint32_t before = terrainShapeChanges;
        uploadTerrainBand();
        EXPECT_EQ(fake.uploads.size(), 1u) << s.what;
        EXPECT_EQ(terrainShapeChanges - before, s.changes ? 1u : 0u) << s.what;
    }
    // another level shown is always a change
    uint32_t before = terrainShapeChanges;
    showLevel();
    EXPECT_EQ(terrainShapeChanges - before, 1u);
}

TEST(TerrainUpload, ResetLevelsRestoresEveryLevel) {
    makeLevels(255);
    for (int i = 0; i < kLevels; i++) {
        // pristine: a striped picture different from the live pixels
        for (size_t p = 0; p < 512 * 512 * 4; p++) pristinePixels[i][p] = (uint8_t)(p * 7 + i);
    }
    for (int i = 0; i < kLevels; i++) {
        currentLevel = i;
        paintDisc(0, 2, 3, 0, 0, 0, 0);
    }
    currentLevel = 1;
    fake.uploads.clear();
    resetLevels();
    for (int i = 0; i < kLevels; i++)
        EXPECT_EQ(std::memcmp(levelPixels[i], levelPristine[i], 512 * 512 * 4), 0) << "level " << i;
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_EQ(fake.uploads[0], std::make_pair(0, 512));
    EXPECT_EQ(terrainChanged, 1);
}

TEST(TerrainUpload, LevelChangeUploadsAtOnce) {
    makeLevels(255);
    advanceClock(1.0);
    paintDisc(0, 0, 0.3f, 0, 0, 0, 0);
    uploadTerrainBand();  // the throttle is now closed for 0.07 s
    fake.uploads.clear();
    fill(1, 0, 511, 0, 511, 0);
    fill(1, 0, 511, 0, 100);
    currentLevel = 1;
    showLevel();
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_EQ(fake.uploads[0], std::make_pair(0, 512));
    EXPECT_EQ(terrainChanged, 1);
    EXPECT_GT(outlineCount, 0);  // the new level's edges are built at once
    EXPECT_TRUE(isFree(0, 5));
}

TEST(TerrainUpload, WithoutLevelsAFlatFloor) {
    installFakeSeam();
    levelCount = 0;
    currentLevel = 0;
    EXPECT_TRUE(isFree(0, 0));
    EXPECT_FALSE(isFree(0, -2.0f));
    paintDisc(0, 0, 1, 0, 0, 0, 0);  // nothing to paint, nothing breaks
    resetLevels();
    uploadTerrainBand();
}

namespace {
void slowUpload(const uint8_t*, int r0, int r1) {
    fake.uploads.push_back({r0, r1});
    advanceClock(0.02);  // the upload takes 20 ms of the frame
}
}  // namespace

TEST(TerrainUpload, UploadTimeComesOutOfTheNextFrame) {
    makeLevels(255);
    seam.uploadTerrainRows = slowUpload;
    advanceClock(1.0);
    uploadTerrainBand();
    paintDisc(0, 0, 0.3f, 0, 0, 0, 0);
    advanceClock(1.0);
    uploadTerrainBand();
    EXPECT_NEAR(uploadTime, 0.02, 1e-9);
    uploadTerrainBand();  // nothing due: the next frame's upload time is 0
    EXPECT_EQ(uploadTime, 0);
}
