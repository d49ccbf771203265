// The live terrain of the current level: queries, painting, edge geometry and
// the throttled upload of changed rows.
//
// World frame: x to the right, y up; the level covers x -6..6 and y -2.1..9.9,
// 512 pixels for 12 units. A world point (x, y) maps to column
// trunc((x + 6) / 12 * 512) (single precision) and row
// trunc((y + 2.1) / 12 * 512) (double precision), and the pixel tested is the
// one in that column of the row BELOW (row - 1). Every query and every paint
// uses this one mapping, so what the fighters bump into is what gets dug.
//
// Data flow: paintDisc changes the live pixels of the current level at once
// (collisions see a crater in the same frame) and rebuilds the edge cells of
// the painted square; the frame update's last step, uploadTerrainBand, sends
// the changed band of rows to the playfield texture and rebuilds the outline
// and smoothing lists from the cells, at most every 0.07 s.
#pragma once
#include <cstdint>

// ---- upload bookkeeping --------------------------------------------------------
extern uint8_t terrainChanged;          // pixels changed or another level shown
extern uint8_t terrainPixelsAltered;    // a pixel took another value since the last upload
extern uint32_t terrainShapeChanges;    // uploads and rebuilds that changed the drawn terrain
extern uint8_t uploadPending;           // a band upload is due
extern int32_t dirtyRowMin, dirtyRowMax;  // changed rows [min, max); empty = 512, 0
extern double lastTerrainUpload;        // clock time of the last band upload

// ---- the host's waiting paint record (sent and cleared by the network step) -----
struct PendingPaint {
    float x, y, radius;
    uint8_t red, green, blue, alpha;
    uint8_t keepsAlpha;  // painted with a negative alpha (a stain): alpha is 255 on the wire
};
extern uint8_t paintPending;            // host: a paint record waits to be sent
extern PendingPaint pendingPaint;

// ---- edge geometry ---------------------------------------------------------------
// One corner of a cell: the pixel it samples is solid for the edge geometry when
// its alpha is 251 or more (a stricter test than the collision queries). The
// colour is kept as the pixel's bytes and becomes byte / 255 in the smoothing
// list; with the position that keeps a corner at 12 bytes, so a crater's cell
// rebuild writes half the memory it otherwise would.
struct EdgeCorner {
    uint8_t solid;
    uint8_t red, green, blue;  // the pixel's colour (set only when solid)
    float x, y;                // world position (set only when solid)
};
// One cell of the 512 x 512 grid. Whether a cell is drawn (three or four solid
// corners) is kept apart in edgeCellDrawn, so that the list builder scans a
// 256 KB table and reads a cell record only where an edge is.
struct EdgeCell {
    int32_t full;             // 1: four solid corners, 0: three (when drawn)
    int32_t missingCorner;    // index of the last corner found not solid
    EdgeCorner corners[4];    // 0 (c,r), 1 (c,r+1), 2 (c+1,r+1), 3 (c+1,r)
};
// edgeCellDrawn values: not drawn, drawn with three solid corners, drawn full.
enum { CELL_NOT_DRAWN = 0, CELL_THREE_CORNERS = 1, CELL_FULL = 2 };
enum { EDGE_GRID = 512, OUTLINE_CAPACITY = 1310720, SMOOTHING_CAPACITY = 50000 };
enum { OUTLINE_STRIDE_FLOATS = 6 };     // 24-byte vertices: x, y, z, then unused

extern EdgeCell edgeGrid[EDGE_GRID][EDGE_GRID];      // [column][row]
extern uint8_t edgeCellDrawn[EDGE_GRID][EDGE_GRID];  // [column][row], CELL_* values

// Outline: pairs of points, one black line per pair. The buffer is the front
// end's `outlineVertices` once it has adopted it (adoptOutlineBuffer); headless
// runs get one from the memory pool on first use.
extern float* terrainOutline;
extern int32_t outlineCount;            // vertices, never above OUTLINE_CAPACITY
// Where each grid column's lines start in the outline list (vertex index):
// the lines of column c are [outlineColumnStart[c], outlineColumnStart[c + 1]).
// A line's ends lie within eight columns of its own.
extern int32_t outlineColumnStart[EDGE_GRID + 1];
// Smoothing triangles: (x, y, red, green, blue) per vertex, three per triangle.
extern float smoothingVertices[SMOOTHING_CAPACITY][5];
extern int32_t smoothingCount;          // vertices, never above SMOOTHING_CAPACITY

// ---- queries -------------------------------------------------------------------------
// True where the level pixel under the world point is empty. Above y 9.0: free;
// below -2.1: solid; the first and last pixel of the buffer and the lowest row:
// solid. Sideways outside the field (column outside 0..511) the level's edge
// column continues outward: the query answers as for the nearest edge pixel of
// the same row, so nothing ever reads outside the pixel buffer.
bool isFree(float x, float y);
bool withinRadius(float ax, float ay, float radius, float bx, float by);
// Copies the red, green and blue bytes of the pixel under the point; out of
// bounds the outputs are left unchanged.
void terrainColourAt(float x, float y, uint8_t* red, uint8_t* green, uint8_t* blue);

// ---- level management ---------------------------------------------------------------
void resetLevels();      // every level's live pixels = its pristine copy; upload; edges
void showLevel();        // after currentLevel changed: upload all of it at once; edges
void uploadTerrainBand();// the frame update's last step (throttled to 0.07 s)

// ---- painting and edge geometry --------------------------------------------------------
void paintDisc(float x, float y, float radius, int red, int green, int blue, int alpha);
void applyRemotePaint(float x, float y, float radius, int red, int green, int blue, int alpha);
// A paint from a host that said how its alpha reads (a negative alpha keeps
// it): painted exactly as the host painted it, with no guessing from the colour.
void applyExactPaint(float x, float y, float radius, int red, int green, int blue, int alpha);
void rebuildEdgeCells(int x0, int y0, int x1, int y1, int level);
void buildEdgeLists(int x0, int x1, int y0, int y1);

// Points the outline list at the front end's vertex buffer (copying what is
// already built); does nothing for a null buffer or the one in use.
void adoptOutlineBuffer(float* buffer);

// The pixel under a world point as a byte offset into a level buffer (row - 1
// of the computed row), or -1 when the point lies outside the buffer. The
// column is held to 0..511 (see isFree).
long terrainPixelOffset(float x, float y);
