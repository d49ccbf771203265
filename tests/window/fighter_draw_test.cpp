// The fighter drawing on a real OpenGL context (a window of our own on an
// Xvfb of our own): one pose per fighter and frame, the beam head kept away
// from the hands, and the sprite routine's mirror.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/characters.h"
#include "content/md2.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "match/player.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/fighter_draw.h"
#include "render/fighter_shapes.h"
#include "render/gl_state.h"
#include "tests/window/own_window.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/effects_draw.h"
#include "world/fighter_effects.h"

namespace {

const int W = 800, H = 600;

// Opens the shared window and builds the figure shapes only once per process, so later tests in
// the same run reuse them instead of building them again.
bool openWindow() {
    if (!openOwnWindow(W, H, 71, 79, "fighter drawing")) return false;
    static bool shapesBuilt = false;
    if (!shapesBuilt) buildFigureShapes();
    shapesBuilt = true;
    return true;
}

// Clears colour, depth and stencil to black, so two frames of the same drawing read back byte for
// byte equal and can be compared with ==.
void clearScreen() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// glFinish makes sure every queued draw has landed before the read; each RGBA row is W*4 bytes, a
// multiple of 4, so the default pack alignment reads it without padding.
std::vector<uint8_t> readScreen() {
    glFinish();
    std::vector<uint8_t> px((size_t)W * H * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Counts pixels within 29 steps of the colour on every channel, over columns x0 to x1-1 and all
// rows; for example (20, 10, 240) counts as blue (0, 0, 255), since its steps are 20, 10 and 15.
int countColour(const std::vector<uint8_t>& px, int r, int g, int b, int x0 = 0, int x1 = W) {
    int n = 0;
    for (int y = 0; y < H; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &px[((size_t)y * W + x) * 4];
            if (std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30) n++;
        }
    return n;
}

// A fighter standing at the origin, close to the camera.
void standAlone(int i) {
    // Resets the camera and everything that picks or changes the pose, so each part of a test
    // starts from the same plain figure.
    cameraX = cameraY = 0;
    cameraZoom = 4;
    screenShake = 0;
    paused = 0;
    fighterSize = 0.15f;
    Player& p = players[i];
    p.x = 0;
    p.y = 0;
    p.state = STATE_FREE;
    p.bodyAngle = 0;
    p.facing = 1;
    p.boosted = 0;
    p.transformed = 0;
    p.power = 0.1f;
    p.auraBlast = 0;
    p.aimHold = 0;
    p.beamHoldTime = p.spiritHoldTime = 0;
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
    // Clearing both drawn flags lets the first pose drawn after this call be the one that shows.
    p.drawnNormal = p.drawnSsj = 0;
    p.playerColour[0] = 0;
    p.playerColour[1] = 0;
    p.playerColour[2] = 1;
    // 3 - i is the other fighter (1 gives 2, 2 gives 1), moved to (5, 5) so it stays out of the
    // picture.
    players[3 - i].x = 5;
    players[3 - i].y = 5;
}

}  // namespace

TEST(EffectsDraw, OnlyThePoseDrawnFirstShowsInFigureMode) {
    ASSERT_TRUE(openWindow());
    setDefaultSettings();
    settings.useModels = 0;

    standAlone(1);
    clearScreen();
    drawBody(0, 0, 0, 1, 1);
    std::vector<uint8_t> normal = readScreen();
    EXPECT_GT(countColour(normal, 0, 0, 255), 200) << "the blue figure";
    EXPECT_TRUE(players[1].drawnNormal);

    standAlone(1);
    clearScreen();
    drawBody(0, 0, 0, 1, 1);
    // drawBody has already set drawnNormal, so this second pose must draw nothing and leave
    // drawnSsj unset.
    drawBodyPose(0, 0, 0, 1, 1, 1);
    EXPECT_FALSE(players[1].drawnSsj);
    EXPECT_TRUE(readScreen() == normal) << "the second pose was drawn over the first";

    standAlone(1);
    clearScreen();
    drawBodyPose(0, 0, 0, 1, 1, 1);
    std::vector<uint8_t> pose = readScreen();
    EXPECT_TRUE(players[1].drawnSsj);
    EXPECT_FALSE(pose == normal);
    // The reverse order: drawBodyPose drew first and set drawnSsj, so drawBody must draw nothing
    // and leave the picture unchanged.
    drawBody(0, 0, 0, 1, 1);
    EXPECT_FALSE(players[1].drawnNormal);
    EXPECT_TRUE(readScreen() == pose);
}

TEST(EffectsDraw, SpriteMirrorTurnsAboutTheVerticalAxis) {
    ASSERT_TRUE(openWindow());
    // a picture red on its left half, green on its right, in a free slot
    const int slot = 500;
    uint8_t img[8 * 8 * 4];
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint8_t* p = &img[(y * 8 + x) * 4];
            p[0] = x < 4 ? 255 : 0;
            p[1] = x < 4 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    // Nearest filtering keeps the red and green halves sharp. In the list, texture u runs from 0
    // to 1 as x runs from -1 to 1, so unmirrored the red half (u < 0.5) lands on the left.
    glGenTextures(1, &textureNames[slot]);
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, img);
    textureLists[slot] = glGenLists(1);
    glNewList(textureLists[slot], GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glEnd();
    glEndList();

    cameraX = cameraY = 0;
    cameraZoom = 0;
    screenShake = 0;
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);  // as the play field's pass has it
    // Mirrors 0 and 1 must both leave red on the left and no green there; only -1 turns the
    // picture so that all of its red lies right of the middle.
    for (int mirror : {0, 1, -1}) {
        SCOPED_TRACE(mirror);
        clearScreen();
        drawSprite(slot, 0, 0, 1, 0, mirror);
        std::vector<uint8_t> px = readScreen();
        int redLeft = countColour(px, 255, 0, 0, 0, W / 2), redRight = countColour(px, 255, 0, 0, W / 2, W);
        int greenLeft = countColour(px, 0, 255, 0, 0, W / 2);
        if (mirror == -1) {
            EXPECT_GT(redRight, 1000);
            EXPECT_EQ(redLeft, 0);
        } else {
            EXPECT_GT(redLeft, 1000);
            EXPECT_EQ(greenLeft, 0);
        }
    }

    // The particle pools' batches put the same picture in the same place.
    for (float angle : {0.0f, 30.0f, 200.0f})
        for (int mirror : {0, -1}) {
            SCOPED_TRACE(angle);
            SCOPED_TRACE(mirror);
            clearScreen();
            drawSprite(slot, 0.3f, -0.2f, 0.7f, angle, mirror);
            std::vector<uint8_t> one = readScreen();
            clearScreen();
            ASSERT_TRUE(beginSprites(slot));
            addSprite(0.3f, -0.2f, 0.7f, angle, mirror);
            endSprites();
            std::vector<uint8_t> batch = readScreen();
            int differ = 0, drawn = 0;
            for (size_t i = 0; i < one.size(); i += 4) {
                if (one[i] || one[i + 1]) drawn++;
                if (one[i] != batch[i] || one[i + 1] != batch[i + 1]) differ++;
            }
            EXPECT_GT(drawn, 10000);
            // Fewer than one differing pixel in fifty drawn ones is allowed; for example, 12000
            // drawn pixels allow at most 239 that differ.
            EXPECT_LT(differ, drawn / 50) << "only edge pixels may round differently";
        }
    EXPECT_FALSE(beginSprites(501));  // a slot without a picture draws nothing
}

// Both fighters drawn as models with their auras, the charge motes, blood,
// sparks, smoke and light sprites, frame after frame on llvmpipe at 800 x 600
// without a GL error, and both bodies show at the end. (How fast: the
// drawn-frame benchmark, bench/draw.)
TEST(EffectsDraw, ModelsWithAuraAndEffectsFrameAfterFrame) {
    ASSERT_TRUE(openWindow());
    setDefaultSettings();
    settings.useModels = 1;
    loadGraphics();
    loadCharacters();
    ASSERT_GE(characterCount, 2);
    selectCharacter(1, 0);
    selectCharacter(2, 1);
    ASSERT_TRUE(players[1].model && players[1].model->frameCount > 0);
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.x = i == 1 ? -0.4f : 0.4f;
        p.y = 2;
        p.facing = i == 1 ? -1 : 1;
        p.state = i == 1 ? STATE_FREE : STATE_POWER_UP;
        p.boosted = 1;
        p.keyLeft = i == 1;
        p.keyUp = p.keyKi = i == 2;
        p.auraSize = 0.6f;
        p.burnCounter = 20;
        p.power = 3.5f;
        p.transformed = 0;
        p.sparkTimer = 2;
        p.auraColourNow[0] = p.auraColour[0];
        p.auraColourNow[1] = p.auraColour[1];
        p.auraColourNow[2] = p.auraColour[2];
        setAnimation(p.model, "flyidd");
        resetFighterEffects(i);
        spawnBlood(i, 400);
        spawnSparks(i, p.x, p.y, 200);
        for (int n = 0; n < 20; n++) {
            p.smokeClock = 10;
            spawnSmoke(i, p.x + n * 0.05f, p.y - 0.3f, 0.4f);
        }
    }
    updateCamera();
    paused = 0;
    framesPerTick = 3;
    const int frames = 60;
    // glGetError returns one pending flag per call, so up to eight flags left by loading are
    // drained here; the check after the frames then sees only errors from drawing.
    for (int e = 0; e < 8 && glGetError() != GL_NO_ERROR; e++) {}  // what the set-up left
    for (int f = 0; f < frames; f++) {
        for (int i = 1; i <= 2; i++) {
            updateModel(players[i].model, players[i].x, players[i].y, players[i].drawSize);
            updateBoostFlame(i);
            generateBolts(i);
            updateSmoke(i);
        }
        updateChargeMotes();
        updateSparks();
        updateBlood();
        clearScreen();
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        // Without this reset, the flags set by the previous frame would make drawFighter skip the
        // body from the second frame on.
        for (int i = 1; i <= 2; i++) players[i].drawnNormal = players[i].drawnSsj = 0;
        drawFighter(&players[1], 1);
        drawFighter(&players[2], 2);
        clearLights();
        // The light sprites add their aura colour onto the picture; the usual alpha blending is
        // then restored before the sparks and smoke are drawn.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        for (int i = 1; i <= 2; i++) {
            glColor4f(players[i].auraColourNow[0], players[i].auraColourNow[1], players[i].auraColourNow[2], 0.3f);
            drawSprite(SLOT_LIGHT, players[i].x, players[i].y, 3, 0, 1);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        drawSparks();
        drawSmoke(1);
        drawSmoke(2);
        glutSwapBuffers();
    }
    glFinish();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // the frame shows both bodies: colour around each fighter
    clearScreen();
    drawFighter(&players[1], 1);
    drawFighter(&players[2], 2);
    std::vector<uint8_t> px = readScreen();
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
    EXPECT_GT(lit, 2000);
}
