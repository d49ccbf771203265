// drawFrame: the display callback. It updates the game, then draws one frame:
// the play field (or the level-change streaks right after a level change),
// then the overlays that may lie over any screen, then swaps the buffers.
//
// Every drawer starts from and returns to the baseline state made at start-up:
// depth function always, spriteTransparency on, alpha test greater than 0,
// stencil test off, normal blending, the vertex array on.
#include <GL/freeglut.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include "content/levels.h"
#include "content/md2.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/damage.h"
#include "match/player.h"
#include "net/netcheck.h"
#include "world/projectiles.h"
#include "render/backdrop_cache.h"
#include "render/backdrop_draw.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/effects_buffer_draw.h"
#include "render/quads_draw.h"
#include "render/frontend.h"
#include "render/gl_state.h"
#include "render/light_buffer_draw.h"
#include "ui/replays.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/effects_draw.h"
#include "world/lit_area.h"
#include "world/terrain.h"

namespace {

// Translation of the play field: every world item is placed at
// (x + cameraX, y + screenShake + cameraY, cameraZoom - 5).
void toField(float dx = 0, float dy = 0) {
    glLoadIdentity();
    glTranslatef(cameraX + dx, screenShake + cameraY + dy, cameraZoom - 5);
}

void quad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// A picture centred on the world point, with texturing off: a plain square.
void untexturedSprite(int slot, float x, float y, float size) {
    glDisable(GL_TEXTURE_2D);
    drawSprite(slot, x, y, size, 0, 0);
    glEnable(GL_TEXTURE_2D);
}

void drawWarpStreaks() {
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    glDisable(GL_TEXTURE_2D);
    glEnable(spriteTransparency);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < WARP_STREAK_COUNT; i++) {
        const WarpStreak& s = warpStreaks[i];
        glLineWidth((float)(s.kind > 0 ? s.kind : 1));
        glColor4f(0, 0, s.shade1, 1);
        glBegin(GL_LINES);
        glVertex2f(s.x, s.y);
        glVertex2f(s.x + 10 * s.size, s.y);
        glEnd();
    }
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
    glDisable(spriteTransparency);
    glEnable(GL_TEXTURE_2D);
}

void colour(const float* rgb, float alpha) { glColor4f(rgb[0], rgb[1], rgb[2], alpha); }

// Additive lights that show only where the stencil was marked: the ground,
// the smoothing triangles, the debris, the fighters and their corpse pieces.
// Each light is cut to the part of it that can reach a mark (world/lit_area.h)
// before it is drawn; the stencil still decides pixel by pixel. Additive
// light adds up the same in any order, so all of them go as one batch.
void markMovingLitThings() {
    clearLitMarks();
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        // the figure, or the model as far as its corners reach (and the
        // placement's small lift), in any pose
        float reach = 0.8f;
        for (const Md2Model* m : {p.model, p.modelSsj}) {
            if (!settings.useModels || !m) continue;
            float r = modelReach(m) + 0.3f;
            if (r > reach) reach = r;
        }
        markLitBox(p.x - reach, p.y - reach, p.x + reach, p.y + reach);
        int n = p.corpseCount > 50 ? 50 : p.corpseCount;
        for (int c = 0; c < n; c++) {
            const CorpseEntry& e = p.corpses[c];
            if (e.level != currentLevel) continue;
            for (int k = 0; k < 4; k++) markLitBox(e.pieceX[k] - 1, e.pieceY[k] - 1, e.pieceX[k] + 1, e.pieceY[k] + 1);
        }
        for (const Particle& d : debris[f]) {
            if (d.life <= 0) continue;
            float r = d.size * 1.5f + 0.05f;
            markLitBox(d.x - r, d.y - r, d.x + r, d.y + r);
        }
    }
}

// Some hit spark of either fighter still shows.
bool liveHitSparks() {
    for (int f = 1; f <= 2; f++) {
        int n = players[f].sparkCount;
        if (n > SPARK_RECORDS) n = SPARK_RECORDS;
        for (int i = 0; i < n; i++)
            if (sparkBursts[f][i].life > 0) return true;
    }
    return false;
}

bool lightBatch = false;  // the light picture's batch is open
bool lightsGathered = false;  // the lights go into the small picture (render/light_buffer_draw.h)

void litSprite(const float* rgb, float alpha, float x, float y, float size, float angle, int mirror) {
    addLight(x, y);
    if (!lightBatch) return;  // no picture in the light slot: nothing to draw
    float reach = std::fabs(size) * (angle != 0 ? 1.4143f : 1.0f);
    float pieces[16][4];
    int n = litPieces(x - reach, y - reach, x + reach, y + reach, pieces, 16);
    if (n == 0) return;
    spriteColour(rgb[0], rgb[1], rgb[2], alpha);
    if (!lightsGathered) {
        for (int i = 0; i < n; i++) addClippedSprite(x, y, size, angle, mirror, pieces[i]);
        return;
    }
    // Gathered, the light goes into the small picture once, cut only to the
    // box around its pieces, and the stretch covers just the pieces: what
    // lies between them in the small picture is never laid over the window
    // (or, next to a piece, only where no stencil mark is near), so the
    // picture is the same for far fewer triangles.
    float box[4] = {pieces[0][0], pieces[0][1], pieces[0][2], pieces[0][3]};
    for (int i = 0; i < n; i++) {
        box[0] = std::fmin(box[0], pieces[i][0]);
        box[1] = std::fmin(box[1], pieces[i][1]);
        box[2] = std::fmax(box[2], pieces[i][2]);
        box[3] = std::fmax(box[3], pieces[i][3]);
        coverLightBox(pieces[i][0], pieces[i][1], pieces[i][2], pieces[i][3]);
    }
    addClippedSprite(x, y, size, angle, mirror, box);
}

void drawLights() {
    // A blended additive light of alpha 0 adds nothing and the stencil keeps
    // its marks either way, so the alpha test changes nothing here; without it
    // the renderer may drop the pixels outside the marks before shading them.
    bool alphaTest = glIsEnabled(GL_ALPHA_TEST) && glIsEnabled(GL_BLEND);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glEnable(GL_TEXTURE_2D);
    markMovingLitThings();
    lightsGathered = beginLightBuffer();
    // drawn straight, the lights need the kept field's marks from the start
    if (!lightsGathered) layFieldMarks(nullptr);
    lightBatch = beginSpriteTriangles(SLOT_LIGHT);
    for (int i = 0; i < KI_BALL_COUNT; i++) {
        const KiBall& b = kiBalls[i];
        if (b.active != 1) continue;
        int owner = b.owner == 2 ? 2 : 1;
        litSprite(players[owner].auraColourNow, 0.5f, b.x, b.y, b.size * 7, (float)b.angle, b.mirror);
    }
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        if (p.boosted || p.state == STATE_POWER_UP) litSprite(p.auraColourNow, 0.3f, p.x, p.y, 3, 0, 1);
        if (p.spiritLaunched)
            litSprite(p.spiritLightColour, 1, p.spiritX, p.spiritY, p.spiritSize * 5, 0, 1);
        if (p.state == STATE_BEAM) litSprite(p.beamLightColour, 0.7f, p.beamX, p.y, p.beamCharge * 100, 0, 0);
        if (p.beamBlastTime > 0)
            litSprite(p.beamExplosionColour, p.beamBlastTime / 300.0f, p.beamBlastX, p.beamBlastY,
                      p.beamBlastSize * 5, 0, 1);
    }
    // an explosion lights the ground while it lives, fading with its life
    for (int i = 0; i < EXPLOSION_COUNT; i++) {
        const Explosion& e = explosions[i];
        if (e.life <= 0) continue;
        int owner = e.owner == 2 ? 2 : 1;
        litSprite(players[owner].auraColourNow, e.life / 255.0f, e.x, e.y, e.size * 3, 0, 1);
    }
    if (lightBatch) endSprites();
    lightBatch = false;
    if (lightsGathered) endLightBuffer();
    lightsGathered = false;
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alphaTest) glEnable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, 1);
}

void drawBigHits() {
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        if (p.beamBlastTime > 0) {
            float t = (float)p.beamBlastTime;
            colour(p.beamExplosionColour, t / 600);
            drawSprite(p.beamExplosionSlot, p.beamBlastX, p.beamBlastY, t, t, 1);
            drawSprite(p.beamExplosionSlot, p.beamBlastX, p.beamBlastY, t, -t, 1);
        }
        if (p.spiritBlastTime > 0) {
            colour(p.spiritExplosionColour, p.spiritBlastTime / 300.0f);
            untexturedSprite(SLOT_BLOOD, 0, 0, 24);  // a flash over the whole view
        }
        if (p.hitFlash > 0) {
            glColor4f(1, 1, 1, p.hitFlash / 200);
            drawSprite(SLOT_HIT, p.hitFlashX, p.hitFlashY, 4 - p.hitFlash / 100, spinAngle, 1);
        }
    }
    glColor4f(1, 1, 1, 1);
}

// The ground picture over the level (-6..6 across, -3..9 up before the
// pass's lift of 0.9), drawn row of cells by row of cells and only across the
// runs of cells near ground (world/lit_area.h): the rest is air the alpha
// test would throw away anyway, after the renderer had paid for every pixel
// of it. (One span from the first to the last such cell of a row would take
// in all the air between two islands.)
const int CELL_ROWS = 512 / LIT_CELL_PIXELS;
enum { MOST_RUNS = 16 };  // runs of cells per row drawn apart (more go as one)
void drawGroundRows() {
    int runs[MOST_RUNS][2];
    glBegin(GL_QUADS);
    for (int r = 0; r < CELL_ROWS; r++) {
        int n = groundCellRuns(r, runs, MOST_RUNS);
        float t0 = (float)r / CELL_ROWS, t1 = (float)(r + 1) / CELL_ROWS;
        float y0 = -3 + 12 * t0, y1 = -3 + 12 * t1;
        for (int i = 0; i < n; i++) {
            float s0 = (float)runs[i][0] / CELL_ROWS, s1 = (float)(runs[i][1] + 1) / CELL_ROWS;
            float x0 = -6 + 12 * s0, x1 = -6 + 12 * s1;
            glTexCoord2f(s0, t1);
            glVertex2f(x0, y1);
            glTexCoord2f(s1, t1);
            glVertex2f(x1, y1);
            glTexCoord2f(s1, t0);
            glVertex2f(x1, y0);
            glTexCoord2f(s0, t0);
            glVertex2f(x0, y0);
        }
    }
    glEnd();
}

// Everything the field drawn before anything that moves (backdrop, terrain
// outline, smoothing triangles, ground) depends on.
FieldView currentFieldView() {
    FieldView v;
    v.backdrop = currentBackdropView();
    v.terrainShapes = terrainShapeChanges;
    v.level = currentLevel;
    v.outlines = settings.drawOutlines ? 1 : 0;
    v.movingBetween = risingEnergyShows() ? 1 : 0;
    return v;
}

// The state the field's drawing leaves behind, for a field laid from the
// kept one: the play field's translation lifted for the ground, its texture
// bound, blending on, the usual alpha test, the stencil test off.
void afterLaidField() {
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (smoothingCount > 0) glShadeModel(GL_FLAT);
    if (terrainOutline) glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);
    glEnable(spriteTransparency);
    glDepthFunc(GL_ALWAYS);
    glLineWidth(1);
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_TEXTURE_2D);
    toField(0, 0.9f);
    glBindTexture(GL_TEXTURE_2D, playfieldTexture);
    glEnable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
}

void drawWorld(bool windowCleared, FieldWay field) {
    Player& p1 = players[1];
    Player& p2 = players[2];

    // 1. state for the pass. Depth counts only inside a model, which clears
    // it, tests and writes it itself: around the fighters the depth test is
    // off and nothing writes depth (with the function always it changes
    // nothing on screen, and it spares the renderer a write per pixel)
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glColor4f(1, 1, 1, 1);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glDisable(GL_STENCIL_TEST);
    for (int f = 1; f <= 2; f++) players[f].drawnNormal = players[f].drawnSsj = 0;
    glEnable(spriteTransparency);

    // 2 - 8: the field, or the window as it was right after it, laid
    // whole with its stencil marks before the pass (drawFrame)
    if (field == FIELD_FROM_KEPT) {
        afterLaidField();
    } else {
        // 2. backdrop, dimmed while backdropAlpha is lowered (knock-downs, big blasts)
        glEnable(GL_TEXTURE_2D);
        toField();
        drawBackdrop(windowCleared);

        // 3. dimming while a fighter burns (player 2's wins when both apply)
        glColor4f(1, 1, 1, 1);
        if (p1.burnCounter > 10) {
            float g = 1.1f - p1.burnCounter / 50.0f;
            glColor4f(g, g, g, 1);
        }
        if (p2.burnCounter > 10) {
            float g = 1.1f - p2.burnCounter / 50.0f;
            glColor4f(g, g, g, 1);
        }
        if (terrainOutline) glVertexPointer(3, GL_FLOAT, OUTLINE_STRIDE_FLOATS * sizeof(float), terrainOutline);

        // 4, 5. rising motes
        if (intensity > 80) drawRisingEnergy();
        drawFighterRisingEnergy();

        // 6. terrain outline: thicker the nearer the camera
        glEnable(spriteTransparency);
        glDepthFunc(GL_ALWAYS);
        glDisable(GL_TEXTURE_2D);
        toField(0.01f, -0.01f);
        float nearness = 5 - cameraZoom;
        glColor4f(0, 0, 0, 1);
        if (settings.drawOutlines) drawTerrainOutline(12 - (nearness < 11 ? nearness : 11));
        glLineWidth(1);

        // 7. from here to the ground everything marks the stencil
        glEnable(GL_STENCIL_TEST);
        drawSmoothingTriangles();

        // 8. ground: opaque, only pixels with alpha above 0.9 show
        glAlphaFunc(GL_GREATER, 0.9f);
        glEnable(GL_TEXTURE_2D);
        toField(0, 0.9f);
        glBindTexture(GL_TEXTURE_2D, playfieldTexture);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        drawGroundRows();
        glEnable(GL_BLEND);
        glAlphaFunc(GL_GREATER, 0);
        glDisable(GL_STENCIL_TEST);
        if (field == FIELD_DRAW_AND_KEEP && !keepField()) cannotKeepField();
    }

    // 9. debris lies on the ground
    if (settings.showBlood) drawDebris();

    // 10. the battle's black fade
    if (fadeAlpha > 0.01f) {
        glLoadIdentity();
        glTranslatef(0, 0, -1);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0, 0, 0, fadeAlpha);
        quad(-12, -12, 12, 12);
    }

    // 11. the capture flag
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LINE_SMOOTH);
    glEnable(spriteTransparency);
    if (gameMode == 1) {
        glColor4f(1, 1, 0, 1);
        drawSprite(SLOT_ENERGYPARTICLE, flagX, flagY, 0.2f, spinAngle, 1);
        drawSprite(SLOT_ENERGYPARTICLE, flagX, flagY, 0.2f, -spinAngle, 1);
    }

    // 12. fighters; the light list starts empty for the light pass
    glColor4f(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    drawFighter(&players[1], 1);
    drawFighter(&players[2], 2);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    clearLights();

    // 13. lights
    drawLights();

    // 14. entities: the balls, then their trails, the sparks, the smoke and
    // the explosions. The soft ones are gathered small where they can be;
    // the hit sparks, tiny sharp stars, go straight into the window in
    // their place between the trails and the smoke.
    drawKiBalls();
    bool effectsGathered = beginEffectsBuffer();
    drawKiBallTrails();
    if (effectsGathered && liveHitSparks()) {
        endEffectsBuffer();
        drawSparks();
        effectsGathered = beginEffectsBuffer();
    } else {
        drawSparks();
    }
    if (settings.showParticles) drawSmoke(1);
    drawExplosions();
    if (settings.showParticles) drawSmoke(2);
    if (effectsGathered) endEffectsBuffer();

    // 15. big hits
    glEnable(GL_TEXTURE_2D);
    drawBigHits();

    // 16. overdrive tint
    if (p1.overdrive || p2.overdrive) {
        glColor4f(1, 0, 0, 0.1f);
        untexturedSprite(SLOT_BLOOD, 0, 0, 24);
        glColor4f(1, 1, 1, 1);
    }

    // 17. border masks hide everything outside the level rectangle
    toField();
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 1);
    quad(5.82f, 10.8f, 12, -2.1f);
    quad(-12, 10.8f, -5.87f, -2.1f);
    quad(-12, 14, 12, 9.5f);
    quad(-12, -2.1f, 12, -12);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);

    // 18. the kill picture while a fighter waits to respawn
    for (int f = 1; f <= 2; f++)
        if (players[f].state == STATE_DEAD) drawSprite(28, 0, 3, 2, 0, 1)  /* kill.tga */;

    // 19. HUD
    drawHud();
    glDepthMask(GL_TRUE);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

// ---- a test path: start a match without the menus, dig on request ---------------
// With TOV_AUTOSTART set in the environment the first frame after loading starts
// a match with the menu closed, and every SIGUSR1 digs a row of craters into the
// ground's surface. Used by the window tests of the play field.
volatile std::sig_atomic_t craterRequests = 0;
void onCraterSignal(int) { craterRequests = craterRequests + 1; }

void testPathStep() {
    static int state = 0;  // 0 not checked, 1 off, 2 waiting for the content, 3 running
    if (state == 0) {
        state = std::getenv("TOV_AUTOSTART") ? 2 : 1;
        if (state == 2) std::signal(SIGUSR1, onCraterSignal);
    }
    if (state == 1 || firstRunLoading || frameUpdating) return;
    if (state == 2) {
        state = 3;
        paused = 0;
        guiVisible = 0;
        resetPlay();
        warmup = 0;
    }
    while (craterRequests > 0) {
        craterRequests = craterRequests - 1;
        for (float x = -5; x <= 5; x += 1.25f) {
            float y = 8.9f;
            while (y > -2 && isFree(x, y)) y -= 0.05f;
            paintDisc(x, y, 1.5f, 0, 0, 0, 0);
        }
    }
}

}  // namespace

void drawFrame() {
    netCheckStart();
    double updateStart = nowSeconds(), updateCpu = threadSeconds();
    if (replayViewerBusy()) replayViewerFrame();
    else if (!frameUpdating) updateFrame();
    netCheckFrame(nowSeconds() - updateStart, threadSeconds() - updateCpu);
    testPathStep();
    glClearColor(0, 0, 0, 1);
    // The depth goes with the stencil: the two share their storage, and
    // clearing both is a plain fill where the stencil alone would have to
    // keep the depth beside it (nothing reads depth from an earlier frame:
    // each model clears its own). The colours need no clearing where the
    // world pass's backdrop covers the whole window opaquely, or is laid
    // over all of it from the picture kept while the view stands still.
    bool world = !paused && levelChangeFrames <= 0;
    // A field that stands still is laid from the kept one: its colours
    // cover the whole window, its marks go into the cleared stencil.
    FieldWay field = world ? fieldWay(currentFieldView()) : FIELD_DRAW;
    if (field == FIELD_FROM_KEPT) glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (field == FIELD_FROM_KEPT && !layKeptField()) {
        forgetKeptField();
        field = FIELD_DRAW;
    }
    if (field != FIELD_FROM_KEPT) {
        // (a refused blit left the stencil cleared already: clearing it again changes nothing)
        bool colours = !world || !backdropFillsWindow();
        glClear((colours ? GL_COLOR_BUFFER_BIT : 0) | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (!paused) {
            if (!world) drawWarpStreaks();
            else drawWorld(colours, field);
        }
    } else {
        drawWorld(false, field);
    }
    dropFieldMarks();
    drawOverlays();
    displayFrameCount++;
    glutSwapBuffers();
}
