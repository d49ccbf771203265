// Sprites drawn over only the visible part of their picture (the outline made
// at upload) must show exactly what the whole square shows: colour and
// stencil marks, for soft round pictures and for busy ones, turned, mirrored,
// blended normally and additively, one by one and in batches.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "render/effects_buffer_draw.h"
#include "render/light_buffer_draw.h"
#include "render/small_picture_draw.h"
#include "tests/window/own_window.h"
#include "world/effects_draw.h"

namespace {

const int W = 400, H = 300;
bool openWindow() { return openOwnWindow(W, H, 92, 95, "sprite outlines"); }

// A backdrop of colour bands so that blending shows, and a clear stencil.
void backdrop() {
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor4f(0.2f, 0.6f, 0.3f, 1);
    glVertex3f(-20, -20, -10);
    glVertex3f(20, -20, -10);
    glColor4f(0.7f, 0.1f, 0.5f, 1);
    glVertex3f(20, 20, -10);
    glVertex3f(-20, 20, -10);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

struct Shot {
    std::vector<uint8_t> colour, stencil;
};

Shot readShot() {
    glFinish();
    Shot s;
    s.colour.resize((size_t)W * H * 4);
    s.stencil.resize((size_t)W * H);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, s.colour.data());
    glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.stencil.data());
    return s;
}

// The whole square through the slot's display list, placed as sprites are.
void squareSprite(int slot, float x, float y, float size, float angle, int mirror) {
    glLoadIdentity();
    glTranslatef(x + cameraX, y + screenShake + cameraY, cameraZoom - 5);
    glRotatef(angle, 0, 0, 1);
    if (mirror == -1) glRotatef(180, 0, 1, 0);
    glScalef(size, size, 0);
    callTextureList(slot);
}

struct Case {
    float x, y, size, angle;
    int mirror;
    float alpha;
    bool additive, stencil;
};

const Case CASES[] = {
    {0, 0, 1.5f, 0, 0, 1, false, false},    {0.3f, -0.2f, 0.7f, 37, -1, 0.6f, false, true},
    {-1, 0.5f, 3, 200, 1, 2.5f, true, true}, {1.2f, 1, 0.2f, -75, 0, 0.3f, true, false},
    {0, 0, 6, 15, -1, 0.9f, false, false},
    // small enough to go as one triangle around the outline (a few pixels)
    {0.4f, 0.3f, 0.07f, 0, 0, 1, false, true},  {-0.6f, -0.4f, 0.05f, 130, -1, 0.8f, false, false},
    {0.9f, -0.7f, 0.09f, 290, 1, 0.5f, true, true},
};

// Largest channel difference and the number of differing stencil values.
void compare(const Shot& a, const Shot& b, int* colourDiff, int* stencilDiff) {
    *colourDiff = 0;
    *stencilDiff = 0;
    for (size_t i = 0; i < a.colour.size(); i++) {
        int d = std::abs(a.colour[i] - b.colour[i]);
        if (d > *colourDiff) *colourDiff = d;
    }
    for (size_t i = 0; i < a.stencil.size(); i++) *stencilDiff += a.stencil[i] != b.stencil[i];
}

// One picture of an additive light over the backdrop, drawn by `draw`.
template <class Draw>
Shot additiveShot(Draw draw) {
    backdrop();
    glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0.6f, 0.8f, 1, 0.7f);
    draw();
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    return readShot();
}

// Way 0: the whole square; 1: drawSprite; 2: a batch of two, the second a
// little to the right over the first; 3: the same two as whole squares.
void drawCase(const Case& c, int slot, int way) {
    backdrop();
    glBlendFunc(GL_SRC_ALPHA, c.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    if (c.stencil) glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColor4f(0.9f, 0.8f, 0.4f, c.alpha);
    if (way == 0 || way == 3) {
        squareSprite(slot, c.x, c.y, c.size, c.angle, c.mirror);
        if (way == 3) squareSprite(slot, c.x + 0.01f, c.y, c.size, c.angle, c.mirror);
    } else if (way == 1) {
        drawSprite(slot, c.x, c.y, c.size, c.angle, c.mirror);
    } else if (beginSprites(slot)) {
        addSprite(c.x, c.y, c.size, c.angle, c.mirror);
        addSprite(c.x + 0.01f, c.y, c.size, c.angle, c.mirror);
        endSprites();
    }
    glDisable(GL_STENCIL_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

TEST(DrawSpriteOutline, ShowsWhatTheWholeSquareShows) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    const char* files[] = {"./data/graphics/smoke.tga", "./data/graphics/explosion.tga",
                           "./data/graphics/light.tga", "./data/graphics/kiball.tga",
                           "./data/graphics/blood.tga", "./data/graphics/hit.tga",
                           "./data/graphics/energyparticle.tga"};
    for (const char* file : files) {
        int slot = loadTexture(file);
        ASSERT_GE(slot, 0) << file;
        ASSERT_TRUE(spriteOutlineCount[slot] == 4 || spriteOutlineCount[slot] == 8) << file;
        for (const Case& c : CASES) {
            for (int way = 1; way <= 2; way++) {
                drawCase(c, slot, way == 1 ? 0 : 3);
                Shot reference = readShot();
                drawCase(c, slot, way);
                Shot outlined = readShot();
                int colourDiff, stencilDiff;
                compare(reference, outlined, &colourDiff, &stencilDiff);
                EXPECT_LE(colourDiff, 1) << file << " size " << c.size << " way " << way;
                EXPECT_EQ(stencilDiff, 0) << file << " size " << c.size << " way " << way;
            }
        }
    }
}

TEST(DrawSpriteOutline, SoftRoundPicturesCoverLessThanTheSquare) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int slot = loadTexture("./data/graphics/smoke.tga");
    ASSERT_GE(slot, 0);
    int n = spriteOutlineCount[slot];
    double area = 0;  // shoelace, in texture units (the square is 1)
    for (int k = 0; k < n; k++) {
        const float* a = spriteOutline[slot][k];
        const float* b = spriteOutline[slot][(k + 1) % n];
        area += a[0] * b[1] - b[0] * a[1];
    }
    EXPECT_GT(area / 2, 0.2);
    EXPECT_LT(area / 2, 0.75);
}

TEST(DrawSpriteOutline, UntexturedSpriteIsStillTheWholeSquare) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int slot = loadTexture("./data/graphics/smoke.tga");
    ASSERT_GE(slot, 0);
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    Case c{0, 0, 1, 0, 0, 1, false, true};
    backdrop();
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    squareSprite(slot, c.x, c.y, c.size, 0, 0);
    Shot reference = readShot();
    backdrop();
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    drawSprite(slot, c.x, c.y, c.size, 0, 0);
    Shot outlined = readShot();
    glEnable(GL_TEXTURE_2D);
    int colourDiff, stencilDiff;
    compare(reference, outlined, &colourDiff, &stencilDiff);
    EXPECT_EQ(colourDiff, 0);
}

// The light pass draws additive lights only on the stencil marks with the
// alpha test off: an additive light of alpha 0 adds nothing, so the picture and
// the marks are the same as with the test on.
TEST(DrawSpriteOutline, LightsWithoutTheAlphaTestShowTheSame) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int slot = loadTexture("./data/graphics/light.tga");
    ASSERT_GE(slot, 0);
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    Shot shots[2];
    for (int alphaTest = 0; alphaTest <= 1; alphaTest++) {
        backdrop();
        // marks: a band across the middle
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.3f, 0.3f, 0.3f, 1);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex3f(-9, -1, -5);
        glVertex3f(9, -1, -5);
        glVertex3f(9, 1.5f, -5);
        glVertex3f(-9, 1.5f, -5);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        if (alphaTest) glEnable(GL_ALPHA_TEST);
        else glDisable(GL_ALPHA_TEST);
        glColor4f(0.5f, 0.7f, 1, 0.5f);
        squareSprite(slot, 0.5f, 0.2f, 3, 10, 1);
        glColor4f(1, 0.4f, 0.2f, 1);
        squareSprite(slot, -1.5f, 0, 1.2f, 0, -1);
        glEnable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        shots[alphaTest] = readShot();
    }
    int colourDiff, stencilDiff;
    compare(shots[0], shots[1], &colourDiff, &stencilDiff);
    EXPECT_EQ(colourDiff, 0);
    EXPECT_EQ(stencilDiff, 0);
}

// A light cut to a box (the lights pass cuts each light to where it can show)
// shows inside the box exactly what the whole light shows there, and nothing
// outside it: the same as the whole light drawn through a scissor of the box.
TEST(DrawSpriteOutline, LightCutToABoxShowsWhatTheWholeLightShowsThere) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    // the view at depth 5: half of it is 5 tan(22.5 degrees) high, 4/3 of that wide
    const float halfH = 5 * std::tan(22.5f * 3.14159265f / 180), halfW = halfH * 4 / 3;
    auto worldX = [&](int px) { return (px / (W / 2.0f) - 1) * halfW; };
    auto worldY = [&](int py) { return (py / (H / 2.0f) - 1) * halfH; };
    struct Cut {
        const char* file;
        float x, y, size, angle;
        int mirror;
        int box[4];  // window pixels: x0, y0, x1, y1
    };
    const Cut cuts[] = {
        {"./data/graphics/light.tga", 0.2f, 0.1f, 1.5f, 0, 1, {150, 100, 260, 200}},
        {"./data/graphics/light.tga", -0.5f, 0.3f, 2.0f, 33, -1, {0, 0, 180, 160}},        // a corner
        {"./data/graphics/light.tga", 0.0f, 0.0f, 0.8f, 0, 0, {190, 140, 400, 300}},       // from the middle out
        {"./data/graphics/explosion.tga", 0.4f, -0.2f, 1.2f, 120, 1, {220, 60, 330, 290}},  // a band
    };
    for (const Cut& c : cuts) {
        int slot = loadTexture(c.file);
        ASSERT_GE(slot, 0) << c.file;
        Shot shots[2];
        shots[0] = additiveShot([&] {
            glEnable(GL_SCISSOR_TEST);
            glScissor(c.box[0], c.box[1], c.box[2] - c.box[0], c.box[3] - c.box[1]);
            drawSprite(slot, c.x, c.y, c.size, c.angle, c.mirror);
            glDisable(GL_SCISSOR_TEST);
        });
        shots[1] = additiveShot([&] {
            const float clip[4] = {worldX(c.box[0]), worldY(c.box[1]), worldX(c.box[2]), worldY(c.box[3])};
            EXPECT_TRUE(beginSpriteTriangles(slot));
            addClippedSprite(c.x, c.y, c.size, c.angle, c.mirror, clip);
            endSprites();
        });
        int colourDiff, stencilDiff, lit = 0;
        compare(shots[0], shots[1], &colourDiff, &stencilDiff);
        EXPECT_LE(colourDiff, 2) << c.file << " at " << c.x << "," << c.y;
        // and the cut light did show something
        backdrop();
        Shot plain = readShot();
        for (size_t i = 0; i < plain.colour.size(); i++) lit += plain.colour[i] != shots[1].colour[i];
        EXPECT_GT(lit, 1000) << c.file;
    }
}

// The lights pass may cut one light into several pieces (rows of the map of
// where lights can show); pieces that meet, T-junctions included, show the
// light as one whole: no seam, nothing added twice.
TEST(DrawSpriteOutline, LightInPiecesShowsAsOneWhole) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    int slot = loadTexture("./data/graphics/light.tga");
    ASSERT_GE(slot, 0);
    const float x = 0.15f, y = -0.1f, size = 1.4f, angle = 25;
    const float r = size * 1.4143f;
    // three pieces: two side by side below, one across above them
    const float pieces[3][4] = {{x - r, y - r, x + 0.13f, y + 0.37f},
                                {x + 0.13f, y - r, x + r, y + 0.37f},
                                {x - r, y + 0.37f, x + r, y + r}};
    Shot shots[2];
    shots[0] = additiveShot([&] { drawSprite(slot, x, y, size, angle, 1); });
    shots[1] = additiveShot([&] {
        EXPECT_TRUE(beginSpriteTriangles(slot));
        for (const auto& p : pieces) addClippedSprite(x, y, size, angle, 1, p);
        endSprites();
    });
    int colourDiff, stencilDiff;
    compare(shots[0], shots[1], &colourDiff, &stencilDiff);
    EXPECT_LE(colourDiff, 2);
}

// The lights pass gathers its lights in a small picture and stretches it over
// where they reached: the marks cut it at full resolution as before, and the
// soft light shows within a few steps of what the lights drawn straight into
// the window show, overlapping and overbright ones included. The switch puts
// the straight drawing back.
TEST(DrawSpriteOutline, LightsGatheredSmallShowWhatTheyShowDrawnStraight) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int slot = loadTexture("./data/graphics/light.tga");
    ASSERT_GE(slot, 0);
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    int oldWidth = windowWidth, oldHeight = windowHeight;
    windowWidth = W;
    windowHeight = H;
    struct Light {
        float x, y, size, angle;
        int mirror;
        float rgba[4];
        float clip[4];
    };
    const Light lights[] = {
        {0.5f, 0.2f, 3, 10, 1, {0.5f, 0.7f, 1, 0.5f}, {-2.5f, -1.2f, 3.5f, 2}},
        {-1.5f, 0, 1.2f, 0, -1, {1, 0.4f, 0.2f, 1}, {-2.7f, -1.2f, -0.3f, 1.2f}},
        {-1.2f, 0.1f, 1.5f, 33, 1, {1, 1, 1, 1}, {-2.8f, -1.5f, 0.3f, 0.8f}},  // over the last: too bright
        {2, -0.5f, 0.4f, 0, 1, {0.2f, 1, 0.3f, 0.8f}, {1.6f, -0.9f, 2.4f, -0.1f}},
    };
    Shot shots[2];
    for (int gathered = 0; gathered <= 1; gathered++) {
        backdrop();
        // marks: a band across the middle and a small patch
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.3f, 0.3f, 0.3f, 1);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex3f(-9, -1, -5);
        glVertex3f(9, -1, -5);
        glVertex3f(9, 0.6f, -5);
        glVertex3f(-9, 0.6f, -5);
        glVertex3f(1.8f, 0.9f, -5);
        glVertex3f(2.1f, 0.9f, -5);
        glVertex3f(2.1f, 1.3f, -5);
        glVertex3f(1.8f, 1.3f, -5);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_ALPHA_TEST);
        gatherLightsSmall = gathered == 1;
        bool small = beginLightBuffer();
        EXPECT_EQ(small, gathered == 1);
        ASSERT_TRUE(beginSpriteTriangles(slot));
        for (const Light& l : lights) {
            spriteColour(l.rgba[0], l.rgba[1], l.rgba[2], l.rgba[3]);
            addClippedSprite(l.x, l.y, l.size, l.angle, l.mirror, l.clip);
            if (small) coverLightBox(l.clip[0], l.clip[1], l.clip[2], l.clip[3]);
        }
        endSprites();
        if (small) endLightBuffer();
        gatherLightsSmall = true;
        glEnable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        shots[gathered] = readShot();
    }
    windowWidth = oldWidth;
    windowHeight = oldHeight;
    int colourDiff, stencilDiff;
    compare(shots[0], shots[1], &colourDiff, &stencilDiff);
    EXPECT_LE(colourDiff, 8);
    EXPECT_EQ(stencilDiff, 0);
    // the lights did show, and only on the marks
    backdrop();
    Shot bare = readShot();
    int lit = 0, offMarks = 0;
    for (size_t i = 0; i < bare.stencil.size(); i++) {
        bool changed = false;
        for (int c = 0; c < 3; c++) changed = changed || shots[1].colour[i * 4 + c] != bare.colour[i * 4 + c];
        if (changed && shots[1].stencil[i] == 1) lit++;
        if (changed && shots[1].stencil[i] != 1) offMarks++;
    }
    EXPECT_GT(lit, 5000);
    EXPECT_EQ(offMarks, 0);
}

// Smoke, trails and explosions gathered in the half-size picture and laid
// over the window show what they show drawn one by one straight into it:
// overlapping, turned, mirrored, fading, one by one and in batches; and the
// window away from them stays exactly as it was.
TEST(DrawSpriteOutline, EffectsGatheredSmallShowWhatTheyShowDrawnStraight) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int smoke = loadTexture("./data/graphics/smoke.tga");
    int spark = loadTexture("./data/graphics/energyparticle.tga");
    int blast = loadTexture("./data/graphics/explosion.tga");
    ASSERT_GE(smoke, 0);
    ASSERT_GE(spark, 0);
    ASSERT_GE(blast, 0);
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    int oldWidth = windowWidth, oldHeight = windowHeight;
    windowWidth = W;
    windowHeight = H;
    Shot shots[2];
    for (int gathered = 0; gathered <= 1; gathered++) {
        backdrop();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gatherEffectsSmall = gathered == 1;
        bool small = beginEffectsBuffer();
        EXPECT_EQ(small, gathered == 1);
        ASSERT_TRUE(beginSprites(smoke));
        for (int i = 0; i < 30; i++) {
            spriteColour(0.1f, 0.1f, 0.1f, 0.2f + i / 40.0f);
            addSprite(-1.8f + i * 0.04f, -0.6f + (i % 5) * 0.1f, 0.3f + i * 0.01f, i * 23.0f, 0);
        }
        endSprites();
        glColor4f(1, 0.8f, 0.4f, 0.7f);
        drawSprite(blast, 0.4f, 0.1f, 1.1f, 40, 1);
        // a trail of glows, as large as a ki ball's
        ASSERT_TRUE(beginSprites(spark));
        for (int i = 0; i < 40; i++) {
            spriteColour(0.6f, 0.8f, 1, 1 - i / 50.0f);
            addSprite(-0.5f + i * 0.05f, 0.5f - i * 0.01f, 0.2f + (i % 4) * 0.03f, i * 9.0f, i % 2 ? 1 : -1);
        }
        endSprites();
        glColor4f(0.2f, 0.2f, 0.2f, 0.5f);
        drawSprite(smoke, 0.6f, -0.3f, 0.5f, -15, 1);
        if (small) endEffectsBuffer();
        gatherEffectsSmall = true;
        GLint source = 0, target = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &target);
        EXPECT_EQ(source, GL_SRC_ALPHA);  // the normal blending again
        EXPECT_EQ(target, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        shots[gathered] = readShot();
    }
    windowWidth = oldWidth;
    windowHeight = oldHeight;
    int colourDiff, stencilDiff;
    compare(shots[0], shots[1], &colourDiff, &stencilDiff);
    EXPECT_LE(colourDiff, 16);
    EXPECT_EQ(stencilDiff, 0);
    // the effects did show; far from them (the window's left and right
    // quarters) the gathered picture left the window as it was
    backdrop();
    Shot bare = readShot();
    int shown = 0, away = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            size_t i = ((size_t)y * W + x) * 4;
            bool changed = false;
            for (int c = 0; c < 3; c++) changed = changed || shots[1].colour[i + c] != bare.colour[i + c];
            if (changed) shown++;
            if (changed && (x < W / 8 || x >= W - W / 8)) away++;
        }
    EXPECT_GT(shown, 5000);
    EXPECT_EQ(away, 0);
}

// A batch hands the renderer no sprite that lies wholly outside the window:
// sprites across the window's edges, a sliver of them inside or just
// outside, turned and mirrored, under a moved and zoomed camera, show what
// their whole squares drawn one by one show, colours and stencil marks.
TEST(DrawSpriteOutline, SpritesAcrossTheWindowsEdgesShowAsTheirWholeSquares) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    int slot = loadTexture("./data/graphics/blood.tga");
    ASSERT_GE(slot, 0);
    struct Camera {
        float x, y, zoom;
    };
    const Camera cameras[] = {{0, 0, 0}, {0.7f, -0.4f, 1.5f}, {-1.3f, 0.9f, -3}};
    for (const Camera& cam : cameras) {
        cameraX = cam.x;
        cameraY = cam.y;
        cameraZoom = cam.zoom;
        screenShake = 0;
        float m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        float depth = 5 - cameraZoom;
        // the window's edges in the play field at the sprites' depth
        float left = -depth / m[0] - cameraX, right = depth / m[0] - cameraX;
        float bottom = -depth / m[5] - cameraY, top = depth / m[5] - cameraY;
        struct Placed {
            float x, y, size, angle;
            int mirror;
        };
        std::vector<Placed> placed;
        const float offsets[] = {-0.9f, -0.3f, 0.3f, 0.75f, 0.95f, 1.2f, 3};  // in sizes, outwards
        int k = 0;
        for (float off : offsets) {
            float size = 0.1f + 0.05f * (k % 3), angle = 35.0f * k;
            int mirror = k % 2 ? -1 : 1;
            float along = -0.5f + 0.17f * k;
            placed.push_back({left - off * size, along, size, angle, mirror});
            placed.push_back({right + off * size, -along, size, angle, mirror});
            placed.push_back({along, bottom - off * size, size, angle, mirror});
            placed.push_back({-along, top + off * size, size, angle, mirror});
            k++;
        }
        Shot shots[2];
        for (int way = 0; way <= 1; way++) {
            backdrop();
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glColor4f(0.9f, 0.3f, 0.2f, 0.8f);
            if (way == 0) {
                for (const Placed& p : placed) squareSprite(slot, p.x, p.y, p.size, p.angle, p.mirror);
            } else {
                ASSERT_TRUE(beginSprites(slot));
                for (const Placed& p : placed) addSprite(p.x, p.y, p.size, p.angle, p.mirror);
                endSprites();
            }
            glDisable(GL_STENCIL_TEST);
            glColor4f(1, 1, 1, 1);
            shots[way] = readShot();
        }
        int colourDiff, stencilDiff;
        compare(shots[0], shots[1], &colourDiff, &stencilDiff);
        EXPECT_LE(colourDiff, 1) << "camera " << cam.x << " " << cam.y << " " << cam.zoom;
        EXPECT_EQ(stencilDiff, 0) << "camera " << cam.x << " " << cam.y << " " << cam.zoom;
        // the slivers did show: marks on every edge of the window
        int marked[4] = {0, 0, 0, 0};
        for (int y = 0; y < H; y++) {
            marked[0] += shots[1].stencil[(size_t)y * W] != 0;
            marked[1] += shots[1].stencil[(size_t)y * W + W - 1] != 0;
        }
        for (int x = 0; x < W; x++) {
            marked[2] += shots[1].stencil[x] != 0;
            marked[3] += shots[1].stencil[(size_t)(H - 1) * W + x] != 0;
        }
        for (int e = 0; e < 4; e++) EXPECT_GT(marked[e], 0) << "edge " << e << " camera zoom " << cam.zoom;
    }
    cameraX = cameraY = 0;
    cameraZoom = 0;
}

// A small picture gathered with normal blending, laid with its clear pixels
// dropped by the alpha test, gives the window exactly what laying all of it
// gives, and leaves the alpha test as it found it (on or off, its function).
TEST(DrawSpriteOutline, SmallPictureLaidWithoutItsClearPixelsShowsTheSame) {
    if (!openWindow()) GTEST_SKIP() << "no window of our own in this process";
    if (!smallPicturesUsable()) GTEST_SKIP() << "no framebuffer objects";
    int smoke = loadTexture("./data/graphics/smoke.tga");
    ASSERT_GE(smoke, 0);
    cameraX = cameraY = screenShake = 0;
    cameraZoom = 0;
    int oldWidth = windowWidth, oldHeight = windowHeight;
    windowWidth = W;
    windowHeight = H;
    typedef void (*BlendSeparate)(GLenum, GLenum, GLenum, GLenum);
    BlendSeparate blendSeparate = (BlendSeparate)glutGetProcAddress("glBlendFuncSeparate");
    if (!blendSeparate) GTEST_SKIP() << "no separate blending";
    static SmallPicture picture = {2, 16};
    ASSERT_TRUE(makeSmallPicture(picture));
    struct Way {
        bool dropClear, alphaTestOn;
        GLenum func;
        float ref;
    };
    const Way ways[] = {{false, true, GL_GREATER, 0}, {true, true, GL_GREATER, 0.9f}, {true, false, GL_LESS, 0.3f}};
    Shot shots[3];
    for (int w = 0; w < 3; w++) {
        const Way& way = ways[w];
        backdrop();
        glEnable(GL_BLEND);
        glAlphaFunc(GL_GREATER, 0);
        startCoveringSmallPicture(picture);
        drawIntoSmallPicture(&picture);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        // as the effects gather: the alpha keeps how much is covered
        blendSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ASSERT_TRUE(beginSprites(smoke));
        for (int i = 0; i < 12; i++) {
            spriteColour(0.2f + i / 20.0f, 0.3f, 0.9f - i / 20.0f, 0.1f + i / 15.0f);
            addSprite(-1.5f + i * 0.25f, (i % 3) * 0.4f - 0.4f, 0.2f + (i % 4) * 0.1f, i * 31.0f, 0);
        }
        endSprites();
        drawIntoSmallPicture(nullptr);
        // the whole window covered: the clear parts are laid too
        coverSmallPictureBox(picture, -100, -100, 100, 100, true);
        picture.layDropsClear = way.dropClear;
        glAlphaFunc(way.func, way.ref);
        if (way.alphaTestOn) glEnable(GL_ALPHA_TEST);
        else glDisable(GL_ALPHA_TEST);
        laySmallPicture(picture, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, way.alphaTestOn) << "way " << w;
        GLint func = 0;
        GLfloat ref = -1;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
        glGetFloatv(GL_ALPHA_TEST_REF, &ref);
        EXPECT_EQ((GLenum)func, way.func) << "way " << w;
        EXPECT_FLOAT_EQ(ref, way.ref) << "way " << w;
        glAlphaFunc(GL_GREATER, 0);
        glEnable(GL_ALPHA_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        shots[w] = readShot();
    }
    picture.layDropsClear = false;
    windowWidth = oldWidth;
    windowHeight = oldHeight;
    for (int w = 1; w < 3; w++) {
        int colourDiff, stencilDiff;
        compare(shots[0], shots[w], &colourDiff, &stencilDiff);
        EXPECT_EQ(colourDiff, 0) << "way " << w;
    }
    // the sprites did show through the picture
    backdrop();
    Shot bare = readShot();
    int changed = 0;
    for (size_t i = 0; i < bare.colour.size(); i++) changed += bare.colour[i] != shots[2].colour[i];
    EXPECT_GT(changed, 2000);
}
