// The backdrop laid from the picture kept while the view stands still must
// show exactly the pixels the usual drawing shows, and never a stale view:
// after the camera moves, the screen shakes, the backdrop dims, the level
// changes, its picture is uploaded anew or the window changes size, the very
// next picture is the new view.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "render/backdrop_cache.h"
#include "render/backdrop_draw.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/small_picture_draw.h"
#include "tests/window/own_window.h"

namespace {

const int W = 400, H = 300;
const int SLOT_A = 45, SLOT_B = 46;

// A busy picture: a pixel's shift or a filtering change shows anywhere.
std::vector<uint8_t> picture(int seed, uint8_t alpha) {
    std::vector<uint8_t> px(512 * 512 * 4);
    uint32_t r = 12345u + (uint32_t)seed * 7919u;
    for (size_t i = 0; i < px.size(); i += 4) {
        r = r * 1103515245u + 12345u;
        size_t p = i / 4;
        px[i] = (uint8_t)(r >> 24);
        px[i + 1] = (uint8_t)((p % 512) / 2 + seed * 40);
        px[i + 2] = (uint8_t)((p / 512) / 2);
        px[i + 3] = alpha;
    }
    return px;
}

bool openWindow() {
    if (!openOwnWindow(W, H, 51, 59, "backdrop")) return false;
    static bool loaded = false;
    if (!loaded) {
        std::vector<uint8_t> a = picture(0, 255), b = picture(1, 255);
        seam.createTexture(SLOT_A, a.data(), 512, 512);
        seam.createTexture(SLOT_B, b.data(), 512, 512);
        loaded = true;
    }
    levelCount = 2;
    levelBackdropSlot[0] = SLOT_A;
    levelBackdropSlot[1] = SLOT_B;
    return true;
}

// The standing view: close enough that the backdrop covers the window.
void standingView() {
    currentLevel = 0;
    cameraX = -0.35f;
    cameraY = -2.3f;
    cameraZoom = 1.5f;
    screenShake = 0;
    backdropAlpha = 1;
}

// One frame's backdrop as the world pass draws it: the window cleared first
// (to red when the frame says the backdrop fills it, so that a pixel it
// leaves shows), then the backdrop; the picture read back.
std::vector<uint8_t> frame() {
    bool fills = backdropFillsWindow();
    glClearColor(fills ? 1.0f : 0.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();
    glTranslatef(cameraX, screenShake + cameraY, cameraZoom - 5);
    drawBackdrop(!fills);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glFinish();
    std::vector<uint8_t> px((size_t)windowWidth * windowHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The same frame drawn the usual way.
std::vector<uint8_t> usualFrame() {
    keepBackdropPicture = false;
    std::vector<uint8_t> px = frame();
    keepBackdropPicture = true;
    return px;
}

int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
    return n;
}

}  // namespace

TEST(BackdropWindow, KeptPictureShowsExactlyTheUsualPixels) {
    ASSERT_TRUE(openWindow());
    struct View {
        const char* what;
        std::function<void()> set;
    } views[] = {
        {"close, covering the window", [] {}},
        {"far, black around the backdrop", [] { cameraZoom = -5.6f; }},
        {"dimmed", [] { backdropAlpha = 0.3f; }},
        {"shaking", [] { screenShake = 0.05f; }},
        {"no alpha test, no blending", [] {
             glDisable(GL_ALPHA_TEST);
             glDisable(GL_BLEND);
         }},
    };
    // copied into the window by a blit where the driver has one, else laid as a quad
    for (bool blit : {true, false})
    for (const View& v : views) {
        keepBackdropByBlit = blit;
        standingView();
        glEnable(GL_ALPHA_TEST);
        glEnable(spriteTransparency);
        v.set();
        std::vector<uint8_t> usual = usualFrame();
        forgetKeptBackdrop();
        uint32_t laid = backdropFramesFromKept;
        for (int f = 0; f < 4; f++)
            EXPECT_EQ(differing(frame(), usual), 0) << v.what << ", frame " << f << (blit ? ", blit" : ", quad");
        EXPECT_EQ(backdropFramesFromKept, laid + 2) << v.what << ": the last two frames come from the kept picture";
    }
    keepBackdropByBlit = true;
    glEnable(GL_ALPHA_TEST);
    glEnable(spriteTransparency);
}

TEST(BackdropWindow, NextPictureAfterAChangeShowsTheNewView) {
    ASSERT_TRUE(openWindow());
    struct Change {
        const char* what;
        std::function<void()> apply, undo;
    } changes[] = {
        {"camera moves a little", [] { cameraX += 0.004f; }, [] {}},
        {"camera zooms", [] { cameraZoom -= 0.01f; }, [] {}},
        {"screen shakes", [] { screenShake = 0.02f; }, [] {}},
        {"backdrop dims", [] { backdropAlpha = 0.3f; }, [] {}},
        {"another level", [] { currentLevel = 1; }, [] {}},
        {"picture uploaded anew",
         [] {
             std::vector<uint8_t> c = picture(2, 255);
             seam.createTexture(SLOT_A, c.data(), 512, 512);
         },
         [] {
             std::vector<uint8_t> a = picture(0, 255);
             seam.createTexture(SLOT_A, a.data(), 512, 512);
         }},
        {"window smaller", [] { onReshape(W / 2, H / 2); }, [] { onReshape(W, H); }},
    };
    for (const Change& c : changes) {
        standingView();
        forgetKeptBackdrop();
        std::vector<uint8_t> before;
        uint32_t laid = backdropFramesFromKept;
        for (int f = 0; f < 3; f++) before = frame();
        ASSERT_EQ(backdropFramesFromKept, laid + 1) << c.what << ": the view was kept";
        c.apply();
        std::vector<uint8_t> usual = usualFrame();
        EXPECT_NE(differing(usual, before), 0) << c.what << ": the change shows";
        // the frame after the change, and once the new view is kept and laid
        laid = backdropFramesFromKept;
        for (int f = 0; f < 3; f++) EXPECT_EQ(differing(frame(), usual), 0) << c.what << ", frame " << f;
        EXPECT_EQ(backdropFramesFromKept, laid + 1) << c.what << ": the new view was kept";
        c.undo();
    }
}

// The kept field carries the window's colours and its stencil marks (shapes
// with slanted edges): laid into a window whose stencil was cleared, both
// come back exactly, the marks only where nothing marked the stencil since
// (later marks lie over the field's); a second keep of other content
// replaces them.
TEST(BackdropWindow, KeptFieldBringsBackColoursAndStencilMarks) {
    ASSERT_TRUE(openWindow());
    if (!fieldKeepable()) GTEST_SKIP() << "the driver cannot keep the field";
    auto triangles = [](int seed, int first, int count, int value) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_STENCIL_TEST);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilFunc(GL_ALWAYS, value, 0xFF);
        for (int i = first; i < first + count; i++) {
            float x = -0.9f + 0.3f * i, y = -0.8f + 0.1f * seed;
            glColor4f(0.15f * i, 1 - 0.1f * seed, 0.5f, 1);
            glBegin(GL_TRIANGLES);
            glVertex2f(x, y);
            glVertex2f(x + 0.5f, y + 0.2f);
            glVertex2f(x + 0.1f, y + 1.3f);
            glEnd();
        }
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    };
    auto read = [](GLenum format, int bytes) {
        glFinish();
        std::vector<uint8_t> px((size_t)windowWidth * windowHeight * bytes);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, windowWidth, windowHeight, format, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    auto clearAll = [](float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
    };
    for (int seed : {1, 2}) {
        // the field, then marks of 7 over part of it, as drawn
        clearAll(0.1f * seed, 0.2f, 0.3f);
        triangles(seed, 0, 4, 1);
        std::vector<uint8_t> fieldColours = read(GL_RGB, 3);
        ASSERT_TRUE(keepField());
        triangles(seed, 3, 3, 7);
        std::vector<uint8_t> colours = read(GL_RGB, 3), marks = read(GL_STENCIL_INDEX, 1);
        int ones = 0, sevens = 0;
        for (uint8_t m : marks) ones += m == 1, sevens += m == 7;
        ASSERT_GT(ones, windowWidth * windowHeight / 50) << "the field marked the stencil";
        ASSERT_GT(sevens, windowWidth * windowHeight / 50) << "later marks lie over it";
        // the same frame from the kept field: other colours cleared away
        clearAll(1, 0, 1);
        ASSERT_TRUE(layKeptField());
        EXPECT_EQ(differing(read(GL_RGB, 3), fieldColours), 0) << "seed " << seed << ": field colours";
        triangles(seed, 3, 3, 7);
        layFieldMarks(nullptr);
        EXPECT_EQ(differing(read(GL_RGB, 3), colours), 0) << "seed " << seed << ": colours";
        std::vector<uint8_t> laidMarks = read(GL_STENCIL_INDEX, 1);
        int wrong = 0;
        for (size_t i = 0; i < marks.size(); i++) wrong += laidMarks[i] != marks[i];
        EXPECT_EQ(wrong, 0) << "seed " << seed << ": stencil marks";
        dropFieldMarks();
    }
    // within a small picture's covered tiles only: the marks there, none elsewhere
    clearAll(0.1f, 0.2f, 0.3f);
    triangles(1, 0, 5, 1);
    std::vector<uint8_t> marks = read(GL_STENCIL_INDEX, 1);
    ASSERT_TRUE(keepField());
    static SmallPicture tiles;
    tiles.tile = 16;
    tiles.tilesAcross = (windowWidth + 15) / 16;
    tiles.tilesUp = (windowHeight + 15) / 16;
    for (int r = 0; r < tiles.tilesUp; r++)
        for (int c = 0; c < tiles.tilesAcross; c++) tiles.covered[r][c] = (r / 2 + c / 3) % 2;
    clearAll(0, 0, 0);
    ASSERT_TRUE(layKeptField());
    layFieldMarks(&tiles);
    std::vector<uint8_t> laidMarks = read(GL_STENCIL_INDEX, 1);
    int wrong = 0, inside = 0;
    for (int y = 0; y < windowHeight; y++)
        for (int x = 0; x < windowWidth; x++) {
            size_t i = (size_t)y * windowWidth + x;
            bool covered = tiles.covered[y / 16][x / 16] != 0;
            inside += covered && marks[i] == 1;
            wrong += laidMarks[i] != (covered ? marks[i] : 0);
        }
    EXPECT_GT(inside, windowWidth * windowHeight / 50);
    EXPECT_EQ(wrong, 0) << "marks within the covered tiles";
    dropFieldMarks();

    // marks of other values than 1 are not kept
    clearAll(0, 0, 0);
    triangles(1, 0, 2, 3);
    EXPECT_FALSE(keepField());
}
