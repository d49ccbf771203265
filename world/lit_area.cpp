/*
 * Keeps a coarse cell grid over the 12-unit-wide level that marks where there is anything to
 * light, and cuts query boxes down to those cells. markLitRows turns solid pixels of the level
 * picture into ground cells, then grows them by one cell; clearLitMarks and markLitBox add cells
 * under moving things. The queries read ground and marks together, so a frame's marks must be set
 * before they run.
 */
#include "world/lit_area.h"

#include <cmath>
#include <cstring>

namespace {

// A 512-pixel level row spans 12 world units, so one cell covers LIT_CELL_PIXELS of those pixels.
const float CELL = 12.0f / (512 / LIT_CELL_PIXELS);  // world units per cell side
const float LEFT = -6.0f, BOTTOM = -2.1f;             // the level's lower left corner

// [column][row]; row 0 at the bottom, as the level's rows run
uint8_t groundCells[LIT_CELLS][LIT_CELLS];  // a solid pixel in the cell
uint8_t groundWide[LIT_CELLS][LIT_CELLS];   // ground cells grown by one cell
uint8_t movingCells[LIT_CELLS][LIT_CELLS];

// Grid column of x, shifted by LIT_MARGIN and clamped to the grid: x = LEFT + 2.5 * CELL gives 2 +
// LIT_MARGIN, and anything left of the grid gives 0.
int cellColumn(float x) {
    float c = std::floor((x - LEFT) / CELL) + LIT_MARGIN;
    if (!(c > 0)) return 0;  // NaN lands here too
    if (c > LIT_CELLS - 1) return LIT_CELLS - 1;
    return (int)c;
}

int cellRow(float y) {
    float r = std::floor((y - BOTTOM) / CELL) + LIT_MARGIN;
    if (!(r > 0)) return 0;
    if (r > LIT_CELLS - 1) return LIT_CELLS - 1;
    return (int)r;
}

}  // namespace

// Picture rows row0 up to row1 have changed. Each cell row they touch is read again whole, and a
// cell is ground when any of its pixels has nonzero alpha; a null picture empties those cells.
// Growth reaches one cell, so the grown rows are rebuilt one row further on each side.
void markLitRows(const uint8_t* rgba512, int row0, int row1) {
    if (row0 < 0) row0 = 0;
    if (row1 > 512) row1 = 512;
    if (row1 <= row0) return;
    // whole cell rows: a changed row means its cell row is read again
    int cr0 = row0 / LIT_CELL_PIXELS, cr1 = (row1 + LIT_CELL_PIXELS - 1) / LIT_CELL_PIXELS;
    for (int cr = cr0; cr < cr1; cr++) {
        uint8_t solid[512 / LIT_CELL_PIXELS] = {};
        if (rgba512)
            for (int r = cr * LIT_CELL_PIXELS; r < (cr + 1) * LIT_CELL_PIXELS; r++) {
                const uint8_t* row = rgba512 + (long)r * 2048;
                for (int c = 0; c < 512; c++)
                    if (row[c * 4 + 3]) solid[c / LIT_CELL_PIXELS] = 1;
            }
        for (int cc = 0; cc < 512 / LIT_CELL_PIXELS; cc++)
            groundCells[cc + LIT_MARGIN][cr + LIT_MARGIN] = solid[cc];
    }
    // the grown cells of the rows read and their neighbours
    for (int r = cr0 + LIT_MARGIN - 1; r <= cr1 - 1 + LIT_MARGIN + 1; r++)
        for (int c = 0; c < LIT_CELLS; c++) {
            // A grown cell is lit when any cell of its 3 by 3 neighbourhood is ground.
            uint8_t lit = 0;
            for (int dc = -1; dc <= 1; dc++)
                for (int dr = -1; dr <= 1; dr++) {
                    int cc = c + dc, rr = r + dr;
                    if (cc >= 0 && cc < LIT_CELLS && rr >= 0 && rr < LIT_CELLS) lit |= groundCells[cc][rr];
                }
            groundWide[c][r] = lit;
        }
}

// Marks stay until cleared, so clearing belongs at the start of each frame's marking.
void clearLitMarks() { std::memset(movingCells, 0, sizeof movingCells); }

void markLitBox(float x0, float y0, float x1, float y1) {
    int c0 = cellColumn(x0 < x1 ? x0 : x1), c1 = cellColumn(x0 < x1 ? x1 : x0);
    int r0 = cellRow(y0 < y1 ? y0 : y1), r1 = cellRow(y0 < y1 ? y1 : y0);
    for (int c = c0; c <= c1; c++)
        for (int r = r0; r <= r1; r++) movingCells[c][r] = 1;
}

// Tightest box around the ground or marked cells inside the given box, clipped to that box; false
// when there are none or no area is left.
bool litBounds(float x0, float y0, float x1, float y1, float out[4]) {
    if (x1 < x0) { float t = x0; x0 = x1; x1 = t; }
    if (y1 < y0) { float t = y0; y0 = y1; y1 = t; }
    if (!(x1 >= x0) || !(y1 >= y0)) return false;  // NaN
    int c0 = cellColumn(x0), c1 = cellColumn(x1);
    int r0 = cellRow(y0), r1 = cellRow(y1);
    int minC = LIT_CELLS, maxC = -1, minR = LIT_CELLS, maxR = -1;
    for (int c = c0; c <= c1; c++)
        for (int r = r0; r <= r1; r++) {
            if (!groundWide[c][r] && !movingCells[c][r]) continue;
            if (c < minC) minC = c;
            if (c > maxC) maxC = c;
            if (r < minR) minR = r;
            if (r > maxR) maxR = r;
        }
    if (maxC < 0) return false;
    float bx0 = (minC - LIT_MARGIN) * CELL + LEFT, bx1 = (maxC + 1 - LIT_MARGIN) * CELL + LEFT;
    float by0 = (minR - LIT_MARGIN) * CELL + BOTTOM, by1 = (maxR + 1 - LIT_MARGIN) * CELL + BOTTOM;
    // A clamped border cell stands for all space past the grid, so that side reaches the query's
    // edge.
    if (minC == 0) bx0 = x0;
    if (maxC == LIT_CELLS - 1) bx1 = x1;
    if (minR == 0) by0 = y0;
    if (maxR == LIT_CELLS - 1) by1 = y1;
    out[0] = bx0 > x0 ? bx0 : x0;
    out[1] = by0 > y0 ? by0 : y0;
    out[2] = bx1 < x1 ? bx1 : x1;
    out[3] = by1 < y1 ? by1 : y1;
    return out[2] > out[0] && out[3] > out[1];
}

// Covers the lit cells inside the lit bounds with at most `most` boxes and returns how many. Each
// cell row gives one band, from its first to its last lit cell with the gaps filled.
int litPieces(float x0, float y0, float x1, float y1, float pieces[][4], int most) {
    float box[4];
    if (most < 1 || !litBounds(x0, y0, x1, y1, box)) return 0;
    int c0 = cellColumn(box[0]), c1 = cellColumn(box[2]);
    int r0 = cellRow(box[1]), r1 = cellRow(box[3]);
    int n = 0;
    int lastFirst = -1, lastEnd = -1;
    for (int r = r0; r <= r1; r++) {
        int first = -1, end = -1;
        for (int c = c0; c <= c1; c++)
            if (groundWide[c][r] || movingCells[c][r]) {
                if (first < 0) first = c;
                end = c;
            }
        if (first < 0) {
            lastFirst = -1;
            continue;
        }
        // the row's band, held inside the box (the outermost rows and columns reach out to it)
        float bx0 = (first - LIT_MARGIN) * CELL + LEFT, bx1 = (end + 1 - LIT_MARGIN) * CELL + LEFT;
        float by0 = (r - LIT_MARGIN) * CELL + BOTTOM, by1 = (r + 1 - LIT_MARGIN) * CELL + BOTTOM;
        if (first == c0 || bx0 < box[0]) bx0 = box[0];
        if (end == c1 || bx1 > box[2]) bx1 = box[2];
        if (r == r0 || by0 < box[1]) by0 = box[1];
        if (r == r1 || by1 > box[3]) by1 = box[3];
        if (!(bx1 > bx0 && by1 > by0)) continue;
        // Rows 3 and 4 both lit over columns 5 to 9 become one piece; an empty row between them
        // would keep them apart.
        if (n > 0 && first == lastFirst && end == lastEnd && pieces[n - 1][3] == by0) {
            pieces[n - 1][3] = by1;  // the same span as the row below: one piece
        } else if (n < most) {
            pieces[n][0] = bx0;
            pieces[n][1] = by0;
            pieces[n][2] = bx1;
            pieces[n][3] = by1;
            n++;
        } else {
            // out of room: the last piece grows to take this row in
            float* p = pieces[n - 1];
            if (bx0 < p[0]) p[0] = bx0;
            if (bx1 > p[2]) p[2] = bx1;
            p[3] = by1;
            // From now on every row grows the last piece, whatever its span.
            first = end = -2;  // never merge by span again
        }
        lastFirst = first;
        lastEnd = end;
    }
    return n;
}

// Runs of grown ground cells in one level cell row, as first and last columns without the margin:
// cells 2 to 4 and 7 give {2, 4} and {7, 7}, or {2, 7} when most is 1.
int groundCellRuns(int row, int runs[][2], int most) {
    const uint8_t(*cells)[LIT_CELLS] = groundWide;
    const int levelCells = 512 / LIT_CELL_PIXELS;
    if (row < 0 || row >= levelCells || most <= 0) return 0;
    int n = 0;
    for (int c = 0; c < levelCells;) {
        if (!cells[c + LIT_MARGIN][row + LIT_MARGIN]) {
            c++;
            continue;
        }
        int end = c;
        while (end + 1 < levelCells && cells[end + 1 + LIT_MARGIN][row + LIT_MARGIN]) end++;
        if (n == most) {
            runs[n - 1][1] = end;  // the last run takes in the rest
        } else {
            runs[n][0] = c;
            runs[n][1] = end;
            n++;
        }
        c = end + 1;
    }
    return n;
}
