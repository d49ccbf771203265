// The terrain's front end: row uploads into the playfield texture, and the
// outline and smoothing lists drawn by the world pass.
#include <GL/gl.h>

#include <cstddef>

#include "core/seam.h"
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

// Black lines along the ground's edge, in the translation the caller set.
void drawTerrainOutline() {
    adoptOutlineBuffer(outlineVertices);
    if (!settings.drawOutlines || !terrainOutline || outlineCount <= 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
    glDrawArrays(GL_LINES, 0, outlineCount);
}
