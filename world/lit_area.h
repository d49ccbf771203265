// Where the ground lights can show.
//
// The lights pass adds its glows only where the frame marked the stencil: the
// solid ground with its smoothing edge, the debris pieces, the fighters and
// their corpse pieces. A light of a ki ball in open air covers hundreds of
// thousands of pixels that all fail the stencil; this coarse map of the marked
// parts lets the pass cut each light down to the part that can show before
// anything is drawn.
//
// The map is a grid of cells over the level and a margin around it. Ground
// cells come from the terrain's pixels whenever rows of it reach the playfield
// texture; the moving marks are put down by the world pass every frame. Every
// mark is generous (ground cells grow by one cell on every side), so a light
// is never cut where it could show.
#pragma once
#include <cstdint>

enum {
    LIT_CELL_PIXELS = 16,                    // level pixels per cell side
    LIT_MARGIN = 8,                          // cells around the level on every side
    LIT_CELLS = 512 / LIT_CELL_PIXELS + 2 * LIT_MARGIN
};

// Reads rows [row0, row1) of the level shown (512 x 512 RGBA) into the ground
// cells; a null picture clears them.
void markLitRows(const uint8_t* rgba512, int row0, int row1);
// Start of a frame's world pass: the moving marks of the last frame go.
void clearLitMarks();
// Something drawn into the stencil this frame covers the world box.
void markLitBox(float x0, float y0, float x1, float y1);
// The part of the world box (x0, y0)-(x1, y1) that can be lit, as out = {x0,
// y0, x1, y1}; false when no part of it can. A side of the answer that
// reaches the outermost cells stretches to the box's side.
bool litBounds(float x0, float y0, float x1, float y1, float out[4]);
// The same box cut finer: row of cells by row of cells, the part of each row
// from its first to its last lit cell, rows with the same part merged. Writes
// up to `most` boxes {x0, y0, x1, y1} (the last one then takes in all the
// rest) and returns how many; 0 when nothing of the box can be lit.
int litPieces(float x0, float y0, float x1, float y1, float pieces[][4], int most);
// A row of the level's cells (0 .. 31 across and up) as runs of cells
// {first, last} that the ground reaches, grown by one cell, left to right:
// the ground picture needs drawing only there (up to `most` runs, the last
// one then taking in the rest, so with one the row's whole span; 0 for a row
// with no ground near it).
int groundCellRuns(int cellRow, int runs[][2], int most);
