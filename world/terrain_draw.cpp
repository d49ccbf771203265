// The terrain's front end: row uploads into the playfield texture, and the
// outline and smoothing lists drawn by the world pass.
#include <GL/gl.h>

#include <cstddef>

#include "core/app.h"
#include "core/seam.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "ui/settings.h"
#include "world/terrain.h"

// Replaces rows [row0, row1) over the full width: the source rows are
// contiguous, so one sub-image call does it.
static void uploadTerrainRowsGl(const uint8_t* rgba512, int row0, int row1) {
    // the edge lists are rebuilt right after an upload: give them the shared
    // vertex buffer before the first one is built
    adoptOutlineBuffer(outlineVertices);
    if (!rgba512) return;
    if (row0 < 0) row0 = 0;
    if (row1 > 512) row1 = 512;
    if (row1 <= row0) return;
    glBindTexture(GL_TEXTURE_2D, playfieldTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row0, 512, row1 - row0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba512 + (size_t)row0 * 2048);
}

// The lists live in client memory and are drawn straight from it; all the
// front end has to do is make sure the outline sits in the shared vertex buffer.
static void terrainGeometryChangedGl() { adoptOutlineBuffer(outlineVertices); }

void installTerrainFrontEnd() {
    seam.uploadTerrainRows = uploadTerrainRowsGl;
    seam.terrainGeometryChanged = terrainGeometryChangedGl;
    adoptOutlineBuffer(outlineVertices);
}

void drawSmoothingTriangles() {
    if (smoothingCount <= 0) return;
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 5 * sizeof(float), &smoothingVertices[0][0]);
    glColorPointer(3, GL_FLOAT, 5 * sizeof(float), &smoothingVertices[0][2]);
    glDrawArrays(GL_TRIANGLES, 0, smoothingCount);
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
    // the outline's vertex pointer is the baseline between drawers
    if (terrainOutline) glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
}

// The outline's lines whose columns can reach into the window, as a range of
// the list (its lines go column by column). The whole list when the window's
// edges cannot be placed on the field.
static void visibleOutline(const float* m, float width, int* first, int* count) {
    *first = 0;
    *count = outlineCount;
    float left, right, y;
    if (!fieldToWindow(m, -6, 0, &left, &y) || !fieldToWindow(m, 6, 0, &right, &y) || !(right > left)) return;
    // window x to grid column, one pixel and half the line's width beyond
    // each side, and eight columns more for the ends of a slid corner
    float columnsPerPixel = 512.0f / (right - left), reach = width / 2 + 2;
    float c0 = (-reach - left) * columnsPerPixel - 9, c1 = (windowWidth + reach - left) * columnsPerPixel + 9;
    int a = c0 <= 0 ? 0 : (c0 >= EDGE_GRID ? EDGE_GRID : (int)c0);
    int b = c1 <= 0 ? 0 : (c1 >= EDGE_GRID ? EDGE_GRID : (int)c1 + 1);
    if (b < a) b = a;
    *first = outlineColumnStart[a];
    *count = outlineColumnStart[b] - outlineColumnStart[a];
}

// Black lines of the given width along the ground's edge, in the translation
// the caller set (the play field's, nudged by a hundredth). Only the lines
// that can touch the window go to the renderer, in their order.
enum { SHOWN_BATCH = 4096 };  // lines
static float shownLines[SHOWN_BATCH * 2][2];

void drawTerrainOutline(float width) {
    adoptOutlineBuffer(outlineVertices);
    if (!settings.drawOutlines || !terrainOutline || outlineCount <= 0) return;
    float m[16], ox, oy, ax, ay, bx, by;
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    int first, count;
    visibleOutline(m, width, &first, &count);
    if (count <= 0) return;
    glLineWidth(width);
    glEnableClientState(GL_VERTEX_ARRAY);
    bool placed = fieldToWindow(m, 0.01f, -0.01f, &ox, &oy) &&
                  fieldToWindow(m, 1.01f, -0.01f, &ax, &ay) && fieldToWindow(m, 0.01f, 0.99f, &bx, &by);
    if (!placed) {
        glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
        glDrawArrays(GL_LINES, first, count);
        return;
    }
    // the field's plane goes to the window by a scale and a shift: a line is
    // left out when its box, grown by half its width and a pixel for the
    // smoothing, lies beside the window
    float sx = ax - ox, sy = by - oy, reach = width / 2 + 2;
    float left = -reach, right = (float)windowWidth + reach, bottom = -reach, top = (float)windowHeight + reach;
    glVertexPointer(2, GL_FLOAT, 0, shownLines);
    int shown = 0;
    const float* v = terrainOutline + (size_t)first * OUTLINE_STRIDE_FLOATS;
    for (int i = 0; i < count; i += 2, v += 2 * OUTLINE_STRIDE_FLOATS) {
        float x0 = ox + v[0] * sx, y0 = oy + v[1] * sy;
        float x1 = ox + v[OUTLINE_STRIDE_FLOATS] * sx, y1 = oy + v[OUTLINE_STRIDE_FLOATS + 1] * sy;
        if ((x0 < left && x1 < left) || (x0 > right && x1 > right) || (y0 < bottom && y1 < bottom) ||
            (y0 > top && y1 > top))
            continue;
        shownLines[shown * 2][0] = v[0];
        shownLines[shown * 2][1] = v[1];
        shownLines[shown * 2 + 1][0] = v[OUTLINE_STRIDE_FLOATS];
        shownLines[shown * 2 + 1][1] = v[OUTLINE_STRIDE_FLOATS + 1];
        if (++shown == SHOWN_BATCH) {
            glDrawArrays(GL_LINES, 0, shown * 2);
            shown = 0;
        }
    }
    if (shown > 0) glDrawArrays(GL_LINES, 0, shown * 2);
    // the outline's vertex pointer is the baseline between drawers
    glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
}
