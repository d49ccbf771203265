// The live terrain: the world-to-pixel mapping and its queries, the restoring of
// every level at match start, painting, the edge grid with its outline and
// smoothing lists, and the throttled band upload to the playfield texture.
#include "world/terrain.h"
#include "world/lit_area.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/levels.h"
#include "core/frame.h"
#include "core/pool.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "net/repair.h"

uint8_t terrainChanged = 1, uploadPending = 0;
uint8_t terrainPixelsAltered = 1;
uint32_t terrainShapeChanges = 0;
int32_t dirtyRowMin = 0, dirtyRowMax = 0;
double lastTerrainUpload = 0;

uint8_t paintPending = 0;
PendingPaint pendingPaint = {};

EdgeCell edgeGrid[EDGE_GRID][EDGE_GRID];
uint8_t edgeCellDrawn[EDGE_GRID][EDGE_GRID];
float* terrainOutline = nullptr;
int32_t outlineCount = 0;
int32_t outlineColumnStart[EDGE_GRID + 1];
float smoothingVertices[SMOOTHING_CAPACITY][5];
int32_t smoothingCount = 0;

namespace {

const long kBufferEnd = 0xFFFFC;  // 1,048,572: offsets at or past it are out of bounds
const int kEdgeSolidAlpha = 251;  // the edge geometry's own, stricter solidity
const int kMaxSlide = 7;          // a slide that would take this step is undone

// The live pixels of the current level, or null while no level is loaded.
uint8_t* currentPixels() {
    if (currentLevel < 0 || currentLevel >= levelCount || currentLevel >= MAX_LEVELS) return nullptr;
    return levelPixels[currentLevel];
}

// Column of a world x, single precision, truncated toward zero. Values far
// outside the field are held to +-4096 so the conversion never overflows.
int columnOf(float x) {
    float c = (x + 6.0f) / 12.0f * 512.0f;
    if (!(c > -4096.0f)) return -4096;  // NaN lands here too
    if (c > 4096.0f) return 4096;
    return (int)c;
}

// Row of a world y, double precision, truncated toward zero, held to +-4096.
int rowOf(float y) {
    double r = ((double)y + 2.1) / 12.0 * 512.0;
    if (!(r > -4096.0)) return -4096;
    if (r > 4096.0) return 4096;
    return (int)r;
}

// Without any level loaded the field is a bare floor with its top at y -1.9,
// so a headless run without content still has ground to stand on.
bool bareFloorFree(float y) { return y > -1.9f; }

inline float gridX(int c) { return (float)c / 512.0f * 12.0f - 6.0f; }
inline float gridY(int r) { return (float)r / 512.0f * 12.0f - 2.1f; }

// Grid point of each corner, relative to the cell.
const int kCornerGridDc[4] = {0, 0, 1, 1};
const int kCornerGridDr[4] = {0, 1, 1, 0};

// The corner slides: for each missing corner, two slides in this order. Step k
// copies corner `take` of cell (c + tdc*k + tc0, r + tdr*k + tr0) while that
// corner is solid and cell (c + edc*k + ec0, r + edr*k + er0) is not drawn.
struct Slide {
    int moving, take;
    int tc0, tdc, tr0, tdr;  // cell whose corner is taken
    int ec0, edc, er0, edr;  // cell that must be empty
};
const Slide kSlides[4][2] = {
    // missing 0: corner 1 left along grid row r+1; corner 3 down along column c+1
    {{1, 3, 0, -1, 1, 0, 0, -1, -1, 0}, {3, 1, 1, 0, 0, -1, -1, 0, 0, -1}},
    // missing 1: corner 0 left along row r; corner 2 up along column c+1
    {{0, 2, 0, -1, -1, 0, 0, -1, 1, 0}, {2, 0, 1, 0, 0, 1, -1, 0, 0, 1}},
    // missing 2: corner 1 up along column c; corner 3 right along row r
    {{1, 3, -1, 0, 0, 1, 1, 0, 0, 1}, {3, 1, 0, 1, -1, 0, 0, 1, 1, 0}},
    // missing 3: corner 0 down along column c; corner 2 right along row r+1
    {{0, 2, -1, 0, 0, -1, 1, 0, 0, -1}, {2, 0, 0, 1, 1, 0, 0, 1, -1, 0}},
};

inline bool insideGrid(int c, int r) { return c >= 0 && c < EDGE_GRID && r >= 0 && r < EDGE_GRID; }

void straightenCell(int c, int r) {
    EdgeCell& cell = edgeGrid[c][r];
    int missing = cell.missingCorner;
    if (missing < 0 || missing > 3) return;
    for (const Slide& s : kSlides[missing]) {
        EdgeCorner before = cell.corners[s.moving];
        for (int k = 1;; k++) {
            int tc = c + s.tc0 + s.tdc * k, tr = r + s.tr0 + s.tdr * k;
            int ec = c + s.ec0 + s.edc * k, er = r + s.er0 + s.edr * k;
            // outside the grid: not drawn, no solid corner, so the slide stops
            if (!insideGrid(tc, tr) || !edgeGrid[tc][tr].corners[s.take].solid) break;
            if (insideGrid(ec, er) && edgeCellDrawn[ec][er]) break;
            if (k == kMaxSlide) {
                cell.corners[s.moving] = before;
                break;
            }
            cell.corners[s.moving] = edgeGrid[tc][tr].corners[s.take];
        }
    }
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Makes sure the outline list has somewhere to go.
float* outlineBuffer() {
    if (!terrainOutline)
        terrainOutline = (float*)poolAlloc((size_t)OUTLINE_CAPACITY * OUTLINE_STRIDE_FLOATS * sizeof(float));
    return terrainOutline;
}

inline void addOutline(float* out, float x0, float y0, float x1, float y1) {
    if (outlineCount > OUTLINE_CAPACITY - 2) return;  // full: the rest is left out
    float* v = out + (size_t)outlineCount * OUTLINE_STRIDE_FLOATS;
    v[0] = x0;
    v[1] = y0;
    v[2] = 0;
    v[OUTLINE_STRIDE_FLOATS + 0] = x1;
    v[OUTLINE_STRIDE_FLOATS + 1] = y1;
    v[OUTLINE_STRIDE_FLOATS + 2] = 0;
    outlineCount += 2;
}

// The painting shared by paintDisc and applyRemotePaint (everything after the
// network gate).
void paintPixels(float x, float y, float radius, int red, int green, int blue, int alpha) {
    terrainChanged = 1;
    int column = columnOf(x);
    int row = rowOf(y);
    float rr = radius * 11.0f;
    int R = (rr > 1024.0f) ? 1024 : (rr > 0.0f ? (int)rr : 0);  // NaN gives 0
    if (R < 1) R = 1;

    if (row + R + 2 > dirtyRowMax) dirtyRowMax = row + R + 2;
    if (row - R - 2 < dirtyRowMin) dirtyRowMin = row - R - 2;

    uint8_t* pixels = currentPixels();
    if (pixels) {
        // clip to 0 < i < 512, 0 < j < 512 before the loop, then the per-pixel tests
        int i0 = column - R + 1 < 1 ? 1 : column - R + 1;
        int i1 = column + R - 1 > 511 ? 511 : column + R - 1;
        int j0 = row - R + 1 < 1 ? 1 : row - R + 1;
        int j1 = row + R - 1 > 511 ? 511 : row + R - 1;
        bool setColour = red + green + blue != 0;
        bool setAlpha = alpha >= 0;
        float cx = (float)column * 1000.0f, cy = (float)row * 1000.0f, reach = (float)R * 900.0f;
        for (int i = i0; i <= i1; i++) {
            for (int j = j0; j <= j1; j++) {
                long offset = (long)j * 2048 + (long)i * 4 - 2048;
                if (offset <= 0 || offset >= kBufferEnd) continue;
                if (!withinRadius(cx, cy, reach, (float)i * 1000.0f, (float)j * 1000.0f)) continue;
                uint8_t* p = pixels + offset;
                if (setColour) {
                    if (p[0] != (uint8_t)red || p[1] != (uint8_t)green || p[2] != (uint8_t)blue)
                        terrainPixelsAltered = 1;
                    p[0] = (uint8_t)red;
                    p[1] = (uint8_t)green;
                    p[2] = (uint8_t)blue;
                }
                if (setAlpha) {
                    if (p[3] != (uint8_t)alpha) terrainPixelsAltered = 1;
                    p[3] = (uint8_t)alpha;
                }
            }
        }
        // the network's ground repair keeps checksums of the changed regions
        // (pixel rows j - 1 for the rows j painted)
        groundChanged(&groundSync, i0, j0 - 1, i1 + 1, j1, nowSeconds());
    }
    rebuildEdgeCells(column - R - 2, row - R - 2, column + R + 2, row + R + 2, currentLevel);
}

}  // namespace

// ---- queries -------------------------------------------------------------------------

// The lookup itself, inlined into isFree, the field's busiest question.
static inline __attribute__((always_inline)) long pixelOffsetOf(float x, float y) {
    int column = clampInt(columnOf(x), 0, 511);
    int row = rowOf(y);
    long offset = (long)row * 2048 + (long)column * 4 - 2048;
    if (offset <= 0 || offset >= kBufferEnd) return -1;  // as unsigned: 0 or past the end
    return offset;
}

long terrainPixelOffset(float x, float y) { return pixelOffsetOf(x, y); }

bool isFree(float x, float y) {
    if (y > 9.0f) return true;
    if (y < -2.1) return false;
    const uint8_t* pixels = currentPixels();
    if (!pixels) return bareFloorFree(y);
    long offset = pixelOffsetOf(x, y);
    if (offset < 0) return false;
    return pixels[offset + 3] == 0;
}

bool withinRadius(float ax, float ay, float radius, float bx, float by) {
    float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy) <= radius;
}

void terrainColourAt(float x, float y, uint8_t* red, uint8_t* green, uint8_t* blue) {
    const uint8_t* pixels = currentPixels();
    if (!pixels) return;
    long offset = terrainPixelOffset(x, y);
    if (offset < 0) return;
    if (red) *red = pixels[offset];
    if (green) *green = pixels[offset + 1];
    if (blue) *blue = pixels[offset + 2];
}

// ---- level management ---------------------------------------------------------------

// Sends the whole current level to the playfield texture and rebuilds its
// edge geometry: the shared tail of resetLevels and showLevel.
static void showWholeLevel() {
    uint8_t* pixels = currentPixels();
    if (pixels) seam.uploadTerrainRows(pixels, 0, 512);
    markLitRows(pixels, 0, 512);
    rebuildEdgeCells(0, 0, 511, 511, currentLevel);
    buildEdgeLists(1, 510, 1, 510);
    terrainShapeChanges++;
    seam.terrainGeometryChanged();
}

void resetLevels() {
    std::printf("Resetting %i levels.\n", levelCount);
    if (levelCount > 0) {
        for (int i = 0; i < levelCount && i < MAX_LEVELS; i++) {
            if (levelPixels[i] && levelPristine[i]) std::memcpy(levelPixels[i], levelPristine[i], 512 * 512 * 4);
        }
        showWholeLevel();
        terrainChanged = 1;
        terrainPixelsAltered = 1;
        groundChangedAll(&groundSync, nowSeconds());
    }
    std::printf("\tlevel reset done!\n");
}

void showLevel() {
    terrainChanged = 1;
    terrainPixelsAltered = 1;
    groundChangedAll(&groundSync, nowSeconds());
    showWholeLevel();
}

void uploadTerrainBand() {
    uploadTime = 0;
    if (terrainChanged) {
        terrainChanged = 0;
        uploadPending = 1;
    }
    double now = nowSeconds();
    if (!(uploadPending && lastTerrainUpload + 0.07 < now)) return;
    if (dirtyRowMax > 512) dirtyRowMax = 512;
    if (dirtyRowMin < 0) dirtyRowMin = 0;
    uint8_t* pixels = currentPixels();
    if (pixels && dirtyRowMax - dirtyRowMin > 0) {
        seam.uploadTerrainRows(pixels, dirtyRowMin, dirtyRowMax);
        markLitRows(pixels, dirtyRowMin, dirtyRowMax);
    }
    dirtyRowMax = 0;
    dirtyRowMin = 512;
    buildEdgeLists(1, 510, 1, 510);
    // painting over pixels that already had the paint's values (a fighter
    // burning the air around him) sends and builds the same terrain again
    if (terrainPixelsAltered) terrainShapeChanges++;
    terrainPixelsAltered = 0;
    seam.terrainGeometryChanged();
    lastTerrainUpload = nowSeconds();
    uploadPending = 0;
    // the next frame takes this out of its frame time, so a slow upload does not
    // make the world jump
    uploadTime = lastTerrainUpload - now;
    if (uploadTime < 0) uploadTime = 0;
}

// ---- painting --------------------------------------------------------------------------

void paintDisc(float x, float y, float radius, int red, int green, int blue, int alpha) {
    terrainChanged = 1;
    if (netActive) {
        // the joining side digs only what the host sends
        if (netSide == 2) return;
        // the host paints at most one disc per send and drops the others
        if (paintPending) return;
        pendingPaint.x = x;
        pendingPaint.y = y;
        pendingPaint.radius = radius;
        pendingPaint.red = (uint8_t)red;
        pendingPaint.green = (uint8_t)green;
        pendingPaint.blue = (uint8_t)blue;
        pendingPaint.alpha = (uint8_t)alpha;
        pendingPaint.keepsAlpha = alpha < 0 ? 1 : 0;
        paintPending = 1;
    }
    paintPixels(x, y, radius, red, green, blue, alpha);
}

void applyRemotePaint(float x, float y, float radius, int red, int green, int blue, int alpha) {
    // a record carries alpha as an unsigned byte: reddish paints (blood) only stain
    if (red > 100 && green < 100 && blue < 100) alpha = -1;
    paintPixels(x, y, radius, red, green, blue, alpha);
}

void applyExactPaint(float x, float y, float radius, int red, int green, int blue, int alpha) {
    paintPixels(x, y, radius, red, green, blue, alpha);
}

// ---- edge geometry -----------------------------------------------------------------------

void rebuildEdgeCells(int x0, int y0, int x1, int y1, int level) {
    x0 = clampInt(x0, 4, 506);
    y0 = clampInt(y0, 4, 506);
    x1 = clampInt(x1, 4, 506);
    y1 = clampInt(y1, 4, 506);
    const uint8_t* pixels =
        (level >= 0 && level < levelCount && level < MAX_LEVELS) ? levelPixels[level] : nullptr;

    // first pass: which corners are solid
    for (int c = x0; c <= x1 - 2; c++) {
        for (int r = y0; r <= y1 - 2; r++) {
            EdgeCell& cell = edgeGrid[c][r];
            int solidCount = 0;
            // corners 0..3 sample pixels (c, r-1), (c, r), (c+1, r), (c+1, r-1)
            const uint8_t* below = pixels ? pixels + ((size_t)(r - 1) * 512 + c) * 4 : nullptr;
            const uint8_t* sample[4] = {below, below ? below + 2048 : nullptr, below ? below + 2052 : nullptr,
                                        below ? below + 4 : nullptr};
            for (int k = 0; k < 4; k++) {
                EdgeCorner& corner = cell.corners[k];
                const uint8_t* p = sample[k];
                if (!p || p[3] < kEdgeSolidAlpha) {
                    corner.solid = 0;
                    cell.missingCorner = k;
                } else {
                    corner.solid = 1;
                    corner.x = gridX(c + kCornerGridDc[k]);
                    corner.y = gridY(r + kCornerGridDr[k]);
                    corner.red = p[0];
                    corner.green = p[1];
                    corner.blue = p[2];
                    solidCount++;
                }
            }
            cell.full = solidCount == 4 ? 1 : 0;
            edgeCellDrawn[c][r] = solidCount == 4 ? CELL_FULL : (solidCount == 3 ? CELL_THREE_CORNERS : CELL_NOT_DRAWN);
        }
    }
    // second pass: three-corner cells straighten their diagonal
    for (int c = x0; c <= x1 - 2; c++) {
        for (int r = y0; r <= y1 - 2; r++) {
            if (edgeCellDrawn[c][r] == CELL_THREE_CORNERS) straightenCell(c, r);
        }
    }
}

void buildEdgeLists(int x0, int x1, int y0, int y1) {
    outlineCount = 0;
    smoothingCount = 0;
    // neighbours are read one cell around, so stay one cell inside the grid
    x0 = clampInt(x0, 1, 510);
    y0 = clampInt(y0, 1, 510);
    x1 = clampInt(x1, 1, 510);
    y1 = clampInt(y1, 1, 510);
    float* out = outlineBuffer();
    const float e = 0.01f;
    const float toUnit = 1.0f / 255.0f;
    for (int c = 0; c <= x0; c++) outlineColumnStart[c] = 0;
    for (int c = x0; c <= x1 - 2; c++) {
        outlineColumnStart[c] = outlineCount;
        const uint8_t* column = edgeCellDrawn[c];
        for (int r = y1 - 1; r >= y0 + 2; r--) {
            uint8_t state = column[r];
            if (state == CELL_NOT_DRAWN) continue;
            if (state == CELL_FULL) {
                // a full cell draws the sides that face an undrawn neighbour
                bool left = !edgeCellDrawn[c - 1][r], right = !edgeCellDrawn[c + 1][r];
                bool bottom = !column[r - 1], top = !column[r + 1];
                if (!(left || right || bottom || top)) continue;
                const EdgeCorner* k = edgeGrid[c][r].corners;
                if (left) addOutline(out, k[0].x, k[0].y - e, k[1].x, k[1].y + e);
                if (right) addOutline(out, k[2].x, k[2].y + e, k[3].x, k[3].y - e);
                if (bottom) addOutline(out, k[0].x - e, k[0].y, k[3].x + e, k[3].y);
                if (top) addOutline(out, k[2].x + e, k[2].y, k[1].x - e, k[1].y);
            } else {
                const EdgeCell& cell = edgeGrid[c][r];
                const EdgeCorner* k = cell.corners;
                if (cell.missingCorner == 0 || cell.missingCorner == 2)
                    addOutline(out, k[1].x, k[1].y, k[3].x, k[3].y);
                else
                    addOutline(out, k[0].x, k[0].y, k[2].x, k[2].y);
                if (smoothingCount > SMOOTHING_CAPACITY - 3) continue;  // full: no more triangles
                for (int n = 0; n < 4; n++) {
                    if (!k[n].solid) continue;
                    float* v = smoothingVertices[smoothingCount++];
                    v[0] = k[n].x;
                    v[1] = k[n].y;
                    v[2] = k[n].red * toUnit;
                    v[3] = k[n].green * toUnit;
                    v[4] = k[n].blue * toUnit;
                }
            }
        }
    }
    for (int c = x1 - 1 > x0 ? x1 - 1 : x0; c <= EDGE_GRID; c++) outlineColumnStart[c] = outlineCount;
}

void adoptOutlineBuffer(float* buffer) {
    if (!buffer || buffer == terrainOutline) return;
    if (terrainOutline && outlineCount > 0)
        std::memcpy(buffer, terrainOutline, (size_t)outlineCount * OUTLINE_STRIDE_FLOATS * sizeof(float));
    terrainOutline = buffer;
}
