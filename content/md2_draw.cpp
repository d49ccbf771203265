// renderModel: draws the vertex buffer that updateModel filled, cel shaded
// through the 1D shade ramp on texture unit 0 (indexed by each corner's light
// value) times the skin on texture unit 1, then, with OUTLINE on, edged with
// black silhouette lines. Starts from and returns to the baseline GL state.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "content/md2.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "ui/settings.h"

// The outline pass draws the edges of the triangles facing the viewer in
// the pass's own sense (the mesh's far side, as its outer faces wind the
// other way); of those only the ones on the rim of the filled figure can
// show, since the fill lies in front of every other one. So only the rim is
// sent: an edge between a drawn and a culled triangle, or an edge of a drawn
// triangle with no neighbour. The lines look just as the whole set would,
// without thousands of hidden wide smooth lines for the renderer to set up.
static uint8_t triangleDrawn[MD2_MAX_TRIANGLES];
static GLuint rimCorners[2 * 3 * MD2_MAX_TRIANGLES];

// The model's matrix times the projection: model space to clip space.
static float toClip[16];

static void findClipMatrix(const Md2Model* model) {
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const float* mv = model->modelview;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float v = 0;
            for (int k = 0; k < 4; k++) v += projection[k * 4 + r] * mv[c * 4 + k];
            toClip[c * 4 + r] = v;
        }
}

// Clears the depth the model will test against: only across the window
// pixels the model can reach (its corners' bounding box, grown by the outline
// lines' width and their smoothing), so each model still starts from a clean
// depth of its own without paying for a clear of the whole window. Nothing
// else in the frame reads depth. A model reaching behind the eye clears the
// whole window as before.
static void clearDepthUnder(const Md2Model* model, int count) {
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    const float* m = toClip;
    const float* v = model->vertices;
    float x0 = 2, y0 = 2, x1 = -2, y1 = -2;
    bool whole = count <= 0;
    for (int i = 0; i < count && !whole; i++) {
        const float* p = v + (size_t)i * 6;
        float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
        if (!(w > 1e-6f)) {
            whole = true;
            break;
        }
        x /= w;
        y /= w;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
    if (whole || !(x1 >= x0) || !(y1 >= y0)) {
        glClear(GL_DEPTH_BUFFER_BIT);
        return;
    }
    const float margin = 4;  // window pixels beyond the corners: outline lines of width 2, smoothed
    float left = view[0] + (x0 + 1) * 0.5f * view[2] - margin, right = view[0] + (x1 + 1) * 0.5f * view[2] + margin;
    float bottom = view[1] + (y0 + 1) * 0.5f * view[3] - margin, top = view[1] + (y1 + 1) * 0.5f * view[3] + margin;
    float viewRight = (float)(view[0] + view[2]), viewTop = (float)(view[1] + view[3]);
    if (right < view[0] || top < view[1] || left > viewRight || bottom > viewTop) return;  // nothing on screen
    if (left < view[0]) left = (float)view[0];
    if (bottom < view[1]) bottom = (float)view[1];
    if (right > viewRight) right = viewRight;
    if (top > viewTop) top = viewTop;
    int ix = (int)left, iy = (int)bottom;
    glScissor(ix, iy, (int)right + 1 - ix, (int)top + 1 - iy);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Each triangle's facing as the renderer decides it (counter-clockwise on
// screen is front): 1 front, 0 back, 2 crossing the eye's plane; and whether
// it is certain, that is the triangle is not so thin that a rounding could
// turn it (or it covers no pixel anyway).
static uint8_t facingCertain[MD2_MAX_TRIANGLES];
static GLushort fillCorners[MD2_MAX_VERTICES];
static_assert(MD2_MAX_VERTICES <= 65536, "corner numbers fit 16 bits");

static void findFacing(const Md2Model* model, int triangles) {
    const float* m = toClip;
    const float* v = model->vertices;
    // a tenth of a pixel in the -1..1 square
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    float pixels = view[2] > 0 && view[3] > 0 ? (float)view[2] * (float)view[3] : 1.0f;
    const float thin = 4.0f / pixels / 10;
    for (int t = 0; t < triangles; t++) {
        float sx[3], sy[3];
        bool behind = false;
        for (int k = 0; k < 3; k++) {
            const float* p = v + (size_t)(3 * t + k) * 6;
            float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
            if (!(w > 1e-6f)) behind = true;
            sx[k] = x / w;
            sy[k] = y / w;
        }
        float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        // a triangle crossing the eye's plane: its edges all go (the renderer clips them)
        triangleDrawn[t] = behind ? 2 : area > 0 ? 1 : 0;
        facingCertain[t] = !behind && std::fabs(area) > thin;
    }
}

// The corners of the triangles the fill can draw: every one but those
// certainly facing front, which the fill culls. The renderer would shade
// their corners and set each up only to throw it away; the rest go in
// their own order, so the picture is the same.
static int fillTriangles(int triangles) {
    int n = 0;
    for (int t = 0; t < triangles; t++) {
        if (triangleDrawn[t] == 1 && facingCertain[t]) continue;
        fillCorners[n++] = (GLushort)(3 * t);
        fillCorners[n++] = (GLushort)(3 * t + 1);
        fillCorners[n++] = (GLushort)(3 * t + 2);
    }
    return n;
}

// The rim: edges between a drawn and a culled triangle of the outline pass.
static void drawSilhouetteEdges(const Md2Model* model, int triangles) {
    int n = 0;
    const std::vector<int32_t>& e = model->edges;
    for (size_t i = 0; i + 4 <= e.size(); i += 4) {
        int t1 = e[i + 2], t2 = e[i + 3];
        if (t1 < 0 || t1 >= triangles || t2 >= triangles) continue;
        int d1 = triangleDrawn[t1], d2 = t2 >= 0 ? triangleDrawn[t2] : 0;
        bool draw = t2 < 0 ? d1 != 0 : (d1 == 2 || d2 == 2 || (d1 != 0) != (d2 != 0));
        if (!draw || n + 2 > (int)(sizeof rimCorners / sizeof rimCorners[0])) continue;
        rimCorners[n++] = (GLuint)e[i];
        rimCorners[n++] = (GLuint)e[i + 1];
    }
    if (n > 0) glDrawElements(GL_LINES, n, GL_UNSIGNED_INT, rimCorners);
}

void renderModel(Md2Model* model, int skinSlot) {
    if (!model) return;
    // The lighting of the next update reads the light sprites of this front end.
    modelLightCount = &lightCount;
    modelLightX = lightX;
    modelLightY = lightY;

    // 1. The buffer, and the matrix its normals will be turned by.
    const GLsizei stride = 6 * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, model->vertices);
    glGetFloatv(GL_MODELVIEW_MATRIX, model->modelview);
    if (!activeTextureArb || !clientActiveTextureArb || model->vertexCount <= 0) return;
    int count = model->vertexCount > MD2_MAX_VERTICES ? MD2_MAX_VERTICES : model->vertexCount;

    // 2. Front faces are culled: the mesh's outer faces wind clockwise.
    glEnable(GL_CULL_FACE);
    glEnable(spriteTransparency);
    findClipMatrix(model);
    findFacing(model, count / 3);
    clearDepthUnder(model, count);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glCullFace(GL_FRONT);

    // 3. Unit 0: the shade ramp by light value. Unit 1: the skin.
    glDisable(GL_TEXTURE_2D);
    activeTextureArb(GL_TEXTURE0_ARB);
    clientActiveTextureArb(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, shadeRamp);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, stride, model->vertices + 5);
    activeTextureArb(GL_TEXTURE1_ARB);
    clientActiveTextureArb(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    bindTexture(skinSlot);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, model->vertices + 3);

    // 4. The filled mesh, pulled towards the viewer so the outline pass can
    //    only win where nothing of the mesh lies in front.
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, -1000);
    int fill = fillTriangles(count / 3);
    if (fill > 0) glDrawElements(GL_TRIANGLES, fill, GL_UNSIGNED_SHORT, fillCorners);

    // 5. Back to one texture unit.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    clientActiveTextureArb(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    activeTextureArb(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    activeTextureArb(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_1D);

    // 6. The outline: the hidden side's edges, which pass the depth test only
    //    at the silhouette.
    if (settings.drawOutlines) {
        glPolygonMode(GL_FRONT, GL_LINE);
        glLineWidth(2);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POLYGON_SMOOTH);
        glStencilFunc(GL_ALWAYS, ~0, ~0u);
        glCullFace(GL_BACK);
        glColor3f(0, 0, 0);
        drawSilhouetteEdges(model, count / 3);
    }

    // 7. The baseline again.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_SMOOTH);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glVertexPointer(3, GL_FLOAT, stride, outlineVertices);  // the baseline vertex array
}
