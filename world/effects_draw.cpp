// Drawing of the world's particles, the sprite routine every entity uses, and
// the filling of the light list by light sprites.
#include <GL/gl.h>

#include <cmath>

#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/effects_buffer_draw.h"
#include "render/gl_state.h"
#include "content/textures.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/effects_draw.h"

// Places texture slot `slot` in the play field: the camera translation, a turn
// of `angle` degrees, a half turn about the vertical axis when mirror is -1,
// and the unit quad of the slot scaled by `size`. Colour and blending are the
// caller's. A light sprite also records its position for the model lighting.
void drawSprite(int slot, float x, float y, float size, float angle, int mirror) {
    if (slot == SLOT_LIGHT) addLight(x, y);
    if (slot < 0 || slot >= MAX_TEXTURES) return;
    if (gatheringEffects) {
        // the turned square's reach along either axis
        float a = angle * 3.14159265f / 180.0f;
        float r = std::fabs(size) * (std::fabs(std::cos(a)) + std::fabs(std::sin(a)));
        coverEffectsBox(x - r, y - r, x + r, y + r);
    }
    glLoadIdentity();
    glTranslatef(x + cameraX, y + screenShake + cameraY, cameraZoom - 5);
    glRotatef(angle, 0, 0, 1);
    if (mirror == -1) glRotatef(180, 0, 1, 0);
    glScalef(size, size, 0);
    int n = spriteOutlineCount[slot];
    if (textureLists[slot] == 0 || n < 3 || !glIsEnabled(GL_TEXTURE_2D)) {
        callTextureList(slot);  // untextured: the whole square
        return;
    }
    // the slot's unit quad maps texture (u, v) to (2u - 1, 2v - 1)
    bindTexture(slot);
    glBegin(GL_POLYGON);
    for (int k = 0; k < n; k++) {
        const float* t = spriteOutline[slot][k];
        glTexCoord2f(t[0], t[1]);
        glVertex2f(2 * t[0] - 1, 2 * t[1] - 1);
    }
    glEnd();
}

// ---- sprite batches -----------------------------------------------------------------

static int batchSlot = -1;
// Sprites smaller than this (world size) cover so few pixels that the
// outline's three quads cost the renderer more in setting up than they save
// in pixels: they go as one triangle (or the whole square).
static float smallSprite = 0;
// The part of the play field the window shows at the sprites' depth (world
// units, the play field's translation applies), a little widened: a sprite
// wholly outside it gives no pixel, so it is not handed to the renderer at
// all (ki balls of the far row, blood and debris thrown above the view).
static bool cullSprites = false;
static float seenX0, seenY0, seenX1, seenY1;

static void findSeenPart() {
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    float ex = cameraX, ey = screenShake + cameraY, ez = cameraZoom - 5;
    // only a projection that keeps x and y apart and divides by the depth
    // alone (as the play field's does) maps a rectangle of the field to one
    // of the window
    float w = m[11] * ez + m[15];
    cullSprites = m[3] == 0 && m[7] == 0 && m[1] == 0 && m[4] == 0 && m[0] > 0 && m[5] > 0 && w > 1e-6f;
    if (!cullSprites) return;
    // window x from -1 to 1: m0 (x + ex) + m8 ez + m12 = -w .. w; y alike
    float marginX = 0.02f * w / m[0], marginY = 0.02f * w / m[5];
    seenX0 = (-w - m[8] * ez - m[12]) / m[0] - ex - marginX;
    seenX1 = (w - m[8] * ez - m[12]) / m[0] - ex + marginX;
    seenY0 = (-w - m[9] * ez - m[13]) / m[5] - ey - marginY;
    seenY1 = (w - m[9] * ez - m[13]) / m[5] - ey + marginY;
}

// A batch gathers its corners here and hands them to the renderer in one
// call from client arrays when it ends (or fills up): far less work per
// sprite than a corner at a time.
enum { BATCH_CORNERS = 12288 };
static float batchPlace[BATCH_CORNERS][2], batchTexture[BATCH_CORNERS][2], batchColours[BATCH_CORNERS][4];
static int batchCorners = 0;
static GLenum batchMode = GL_QUADS;
static float batchColour[4] = {1, 1, 1, 1};

static void flushBatch() {
    if (batchCorners <= 0) return;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, batchPlace);
    glTexCoordPointer(2, GL_FLOAT, 0, batchTexture);
    glColorPointer(4, GL_FLOAT, 0, batchColours);
    glDrawArrays(batchMode, 0, batchCorners);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // the baseline vertex array again
    glVertexPointer(3, GL_FLOAT, OUTLINE_VERTEX_BYTES, outlineVertices);
    batchCorners = 0;
}

static void putCorner(float x, float y, float s, float t) {
    float* p = batchPlace[batchCorners];
    float* q = batchTexture[batchCorners];
    float* c = batchColours[batchCorners];
    p[0] = x;
    p[1] = y;
    q[0] = s;
    q[1] = t;
    c[0] = batchColour[0];
    c[1] = batchColour[1];
    c[2] = batchColour[2];
    c[3] = batchColour[3];
    batchCorners++;
}

// Room for `corners` more in the batch, drawing what it holds when full.
static void makeRoom(int corners) {
    if (batchCorners + corners > BATCH_CORNERS) flushBatch();
}

void spriteColour(float r, float g, float b, float a) {
    batchColour[0] = r;
    batchColour[1] = g;
    batchColour[2] = b;
    batchColour[3] = a;
}

// A small sprite of a picture whose outline keeps clear of the picture's
// edges goes as one triangle around the outline instead of two around the
// square: the renderer pays mostly per triangle for a sprite of a few pixels,
// and every pixel the triangle adds beyond the outline reads only texels of
// alpha 0 (past the edges, the clamped edge texels), which neither the alpha
// test nor the blending lets through. Texture coordinates of its corners, or
// none when the picture reaches an edge.
static float smallTriangle[3][2];
static bool smallTriangleFits = false;

static void findSmallTriangle(int slot) {
    int n = spriteOutlineCount[slot];
    smallTriangleFits = n >= 4 && n <= 8;
    if (!smallTriangleFits) return;
    // the legs along the outline's left and bottom sides, the long side
    // along its upper right diagonal (x + y at most)
    float minX = 1, minY = 1, maxS = 0;
    for (int k = 0; k < n; k++) {
        const float* t = spriteOutline[slot][k];
        if (!(t[0] > 0 && t[0] < 1 && t[1] > 0 && t[1] < 1)) smallTriangleFits = false;
        minX = std::fmin(minX, t[0]);
        minY = std::fmin(minY, t[1]);
        maxS = std::fmax(maxS, t[0] + t[1]);
    }
    smallTriangle[0][0] = minX;
    smallTriangle[0][1] = minY;
    smallTriangle[1][0] = maxS - minY;
    smallTriangle[1][1] = minY;
    smallTriangle[2][0] = minX;
    smallTriangle[2][1] = maxS - minX;
}

static bool startBatch(int slot, GLenum mode) {
    if (slot < 0 || slot >= MAX_TEXTURES || textureLists[slot] == 0) return false;
    batchSlot = slot;
    batchMode = mode;
    batchCorners = 0;
    findSmallTriangle(slot);
    // the colour set before the batch is its first colour
    glGetFloatv(GL_CURRENT_COLOR, batchColour);
    // pixels per world unit at the sprites' depth (45 degrees of view over the window's height)
    float depth = 5 - cameraZoom;
    float perUnit = depth > 0.01f ? windowHeight / (0.82843f * depth) : 1e6f;
    // (gathered in the half-size picture of the soft effects, pixels are twice as large)
    if (gatheringEffects) perUnit /= EFFECTS_SCALE;
    smallSprite = 8 / perUnit;  // 16 pixels across
    findSeenPart();
    glLoadIdentity();
    glTranslatef(cameraX, screenShake + cameraY, cameraZoom - 5);
    bindTexture(slot);
    return true;
}

bool beginSprites(int slot) { return startBatch(slot, GL_TRIANGLES); }

// The slot's outline placed as drawSprite's translation, turn, mirror and
// scale would place it, as triangles: an octagon as three quads (v0-v3,
// v0 v3 v4 v7, v4-v7) of two each, a small sprite as the one triangle around
// its outline, or the whole square with the display list's corners.
void addSprite(float x, float y, float size, float angle, int mirror) {
    static const float square[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    // the quads v0-v3, v0 v3 v4 v7 and v4-v7 of an octagon, each as two triangles
    static const int octagonTriangles[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 7, 4, 5, 6, 4, 6, 7};
    static const int rectTriangles[6] = {0, 1, 2, 0, 2, 3};
    static const int oneTriangle[3] = {0, 1, 2};
    float c = size, s = 0;
    if (angle != 0) {
        float a = angle * 3.14159265f / 180.0f;
        c = std::cos(a) * size;
        s = std::sin(a) * size;
    }
    float m = mirror == -1 ? -1.0f : 1.0f;  // the half turn about the vertical axis
    int n = (batchSlot >= 0 && batchSlot < MAX_TEXTURES) ? spriteOutlineCount[batchSlot] : 0;
    bool small = std::fabs(size) < smallSprite;
    if (small) n = smallTriangleFits ? 3 : 0;
    const float(*pts)[2] = n == 3 ? smallTriangle : n >= 4 ? spriteOutline[batchSlot] : square;
    const int* order = n == 8 ? octagonTriangles : n == 3 ? oneTriangle : rectTriangles;
    int count = n == 8 ? 18 : n == 3 ? 3 : 6;
    makeRoom(count);
    int first = batchCorners;
    for (int i = 0; i < count; i++) {
        const float* t = pts[order[i]];
        float u = (2 * t[0] - 1) * m, v = 2 * t[1] - 1;
        putCorner(x + c * u - s * v, y + s * u + c * v, t[0], t[1]);
    }
    // the box of the corners themselves
    float x0 = batchPlace[first][0], x1 = x0, y0 = batchPlace[first][1], y1 = y0;
    for (int i = first + 1; i < batchCorners; i++) {
        x0 = std::fmin(x0, batchPlace[i][0]);
        x1 = std::fmax(x1, batchPlace[i][0]);
        y0 = std::fmin(y0, batchPlace[i][1]);
        y1 = std::fmax(y1, batchPlace[i][1]);
    }
    if (cullSprites && (x1 < seenX0 || x0 > seenX1 || y1 < seenY0 || y0 > seenY1)) {
        batchCorners = first;  // wholly outside the window
        return;
    }
    // Nothing of the sprite is drawn outside its corners' box; a turned
    // square's reach would cover up to twice the tiles of the window
    // (explosion clouds, smoke). A sprite of size 0 draws nothing.
    if (gatheringEffects && (x1 > x0 || y1 > y0)) coverEffectsBox(x0, y0, x1, y1);
}

void endSprites() {
    flushBatch();
    // the current colour ends as the batch's last, as if each had been set one by one
    glColor4fv(batchColour);
}

bool beginSpriteTriangles(int slot) { return startBatch(slot, GL_TRIANGLES); }

// The slot's outline placed as addSprite places it, cut to the world box
// clip = {x0, y0, x1, y1} (texture coordinates follow the cut, so what is
// left shows exactly what the whole sprite shows there), as a fan of
// triangles.
void addClippedSprite(float x, float y, float size, float angle, int mirror, const float clip[4]) {
    static const float square[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    float c = size, s = 0;
    if (angle != 0) {
        float a = angle * 3.14159265f / 180.0f;
        c = std::cos(a) * size;
        s = std::sin(a) * size;
    }
    float m = mirror == -1 ? -1.0f : 1.0f;
    int n = (batchSlot >= 0 && batchSlot < MAX_TEXTURES) ? spriteOutlineCount[batchSlot] : 0;
    const float(*pts)[2] = n >= 4 ? spriteOutline[batchSlot] : square;
    if (n < 4) n = 4;
    // x, y, u, v per point; each cut by a box side adds at most one point
    enum { MAX_POINTS = 8 + 4 };
    float poly[2][MAX_POINTS][4];
    int count = 0;
    for (int i = 0; i < n && i < 8; i++) {
        const float* t = pts[i];
        float u = (2 * t[0] - 1) * m, v = 2 * t[1] - 1;
        float* q = poly[0][count++];
        q[0] = x + c * u - s * v;
        q[1] = y + s * u + c * v;
        q[2] = t[0];
        q[3] = t[1];
    }
    int from = 0;
    for (int side = 0; side < 4 && count > 0; side++) {
        int axis = side & 1;                 // 0: x, 1: y
        float limit = clip[side];
        bool keepAbove = side < 2;           // x0, y0: keep what lies above the limit
        int kept = 0;
        float(*in)[4] = poly[from];
        float(*out)[4] = poly[from ^ 1];
        for (int i = 0; i < count; i++) {
            const float* a = in[i];
            const float* b = in[(i + 1) % count];
            float da = keepAbove ? a[axis] - limit : limit - a[axis];
            float db = keepAbove ? b[axis] - limit : limit - b[axis];
            if (da >= 0 && kept < MAX_POINTS) {
                for (int k = 0; k < 4; k++) out[kept][k] = a[k];
                kept++;
            }
            if ((da >= 0) != (db >= 0) && kept < MAX_POINTS) {
                float t = da / (da - db);
                for (int k = 0; k < 4; k++) out[kept][k] = a[k] + (b[k] - a[k]) * t;
                out[kept][axis] = limit;  // exactly on the side, so pieces cut along it meet without a seam
                kept++;
            }
        }
        count = kept;
        from ^= 1;
    }
    const float(*p)[4] = poly[from];
    if (count >= 3) makeRoom(3 * (count - 2));
    for (int i = 1; i + 1 < count; i++) {
        const int corners[3] = {0, i, i + 1};
        for (int k : corners) putCorner(p[k][0], p[k][1], p[k][2], p[k][3]);
    }
}

// Half the drops (parity 0) pass behind the fighter, the other half in front.
void drawBlood(int fighter, int parity) {
    if (fighter < 1 || fighter > 2 || !settings.showBlood) return;
    // The drops need no depth: the depth function is "always" outside the
    // models, and each model clears the depth of its own box before it
    // draws, so what the drops would write is never read (spared per pixel).
    bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    if (depthTest) glDisable(GL_DEPTH_TEST);
    if (beginSprites(SLOT_BLOOD)) {
        for (int i = parity & 1; i < BLOOD_DROPS; i += 2) {
            const Particle& d = bloodDrops[fighter][i];
            if (d.life <= 0) continue;
            spriteColour(d.red / 255.0f, d.green / 255.0f, d.blue / 255.0f, 1);
            addSprite(d.x, d.y, d.size, (float)d.angle, 0);
        }
        endSprites();
    }
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glEnable(spriteTransparency);
}

// Right after the ground: dark rims, then the pieces themselves marked in the
// stencil so the ground lights fall on them too. (All rims go first, so a
// piece's rim never covers another piece.)
void drawDebris() {
    if (!settings.showBlood) return;
    glDisable(spriteTransparency);
    if (beginSprites(SLOT_BLOOD)) {
        spriteColour(0, 0, 0, 1);
        for (int f = 1; f <= 2; f++)
            for (const Particle& d : debris[f])
                if (d.life > 0) addSprite(d.x, d.y, d.size * 1.3f, (float)d.angle, 0);
        endSprites();
        glEnable(GL_STENCIL_TEST);
        beginSprites(SLOT_BLOOD);
        for (int f = 1; f <= 2; f++)
            for (const Particle& d : debris[f]) {
                if (d.life <= 0) continue;
                spriteColour(d.red / 255.0f, d.green / 255.0f, d.blue / 255.0f, 1);
                addSprite(d.x, d.y, d.size, (float)d.angle, 0);
            }
        endSprites();
        glDisable(GL_STENCIL_TEST);
    }
    glEnable(spriteTransparency);
}

void drawSparks() {
    if (beginSprites(SLOT_ENERGYPARTICLE)) {
        for (int f = 1; f <= 2; f++) {
            int n = players[f].sparkCount;
            if (n > SPARK_RECORDS) n = SPARK_RECORDS;
            for (int i = 0; i < n; i++) {
                const Particle& s = sparkBursts[f][i];
                if (s.life <= 0) continue;
                spriteColour(1, 1, 1, s.life / 20);
                addSprite(s.x, s.y, s.size, 0, 0);
            }
        }
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}

void drawSmoke(int fighter) {
    if (fighter < 1 || fighter > 2 || !settings.showParticles) return;
    if (beginSprites(SLOT_SMOKE)) {
        for (const Particle& puff : smoke[fighter]) {
            if (puff.life <= 0) continue;
            spriteColour(0.1f, 0.1f, 0.1f, puff.life / 20);
            addSprite(puff.x, puff.y, puff.size, (float)puff.angle, 0);
        }
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}

static void drawMoteSet(int set) {
    if (!beginSprites(SLOT_BLOOD)) return;
    for (const EnergyMote& m : risingEnergy[set]) addSprite(m.x, m.y, m.size, spinAngle, 0);
    endSprites();
}

// The world's motes while the battle is fierce (the frame drawing's pass).
void drawRisingEnergy() {
    if (intensity > 80) drawMoteSet(0);
}

// Either kind of rising motes shows this frame.
bool risingEnergyShows() {
    if (intensity > 80) return true;
    for (int f = 1; f <= 2; f++)
        if (players[f].state == STATE_SPIRIT && players[f].beamSwitches[SW_SPIRITDRAWUPEFF]) return true;
    return false;
}

// Each fighter's motes while he charges a Spirit bomb with the rising effect.
void drawFighterRisingEnergy() {
    glColor4f(1, 1, 1, 1);
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        if (p.state == STATE_SPIRIT && p.beamSwitches[SW_SPIRITDRAWUPEFF]) drawMoteSet(f);
    }
}
