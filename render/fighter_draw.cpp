// drawFighter: one fighter with everything that hangs on him, drawn between
// the ground and the lights of the frame: charge effects, aura, body (MD2
// models or the flat polygon figure), beam, aura blast, Spirit bomb,
// lightning and the remains of the fighters he killed.
//
// Every world point goes through the play-field translation (x + cameraX,
// y + screenShake + cameraY, cameraZoom - 5); sprites through drawSprite.
// Texturing is on between the pieces; a piece that draws untextured switches
// it back on when it is done.
#include <GL/gl.h>

#include <cstring>

#include "content/md2.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/movement.h"  // angleToInt
#include "match/moves.h"  // beamScroll
#include "match/player.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/fighter_draw.h"
#include "render/fighter_shapes.h"
#include "render/gl_state.h"
#include "ui/settings.h"
#include "world/effects_draw.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

namespace {

const int SLOT_OLD_AURA = 6;        // the old aura's three frames at rest
const int SLOT_OLD_AURA_FLYING = 18; // and in flight

const float SKIN[3] = {0.98f, 0.86f, 0.96f};
const float HAIR_GREEN[3] = {0, 0.5f, 0};
const float OVERDRIVE_RED[3] = {1, 0.13f, 0.13f};

void placeAt(float x, float y) {
    glLoadIdentity();
    glTranslatef(x + cameraX, y + screenShake + cameraY, cameraZoom - 5);
}

void placeCamera() {
    glLoadIdentity();
    glTranslatef(cameraX, screenShake + cameraY, cameraZoom - 5);
}

// Lines thinner than this are not drawn by every driver; a width of zero or
// below is an error.
void lineWidth(float w) { glLineWidth(w < 0.5f ? 0.5f : w); }

bool steering(const Player& p) { return p.keyUp || p.keyDown || p.keyLeft || p.keyRight; }

// ---- the polygon figure ------------------------------------------------------------

// A fan of triangles from the fan centre (cx, cy) and, with outlines on, a
// black closed line around it (drawn outside the stencil marking).
void drawShapeVariant(int s, float cx, float cy, int v) {
    if (s < 0 || s >= FIGURE_SHAPES || v < 0 || v >= FIGURE_VARIANTS) return;
    int n = figurePointCount[s][v];
    if (n < 2) return;
    const float (*pts)[2] = figurePoints[s][v];
    const float k = fighterSize / 15;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; i++) {
        int j = i == 0 ? n - 1 : i - 1;
        glVertex2f(pts[i][0] * k, pts[i][1] * k);
        glVertex2f(pts[j][0] * k, pts[j][1] * k);
        glVertex2f(cx * k, cy * k);
    }
    glEnd();
    if (!settings.drawOutlines) return;
    GLboolean stencil = glIsEnabled(GL_STENCIL_TEST);
    glDisable(GL_STENCIL_TEST);
    glColor3f(0, 0, 0);
    lineWidth(2 - (5 - cameraZoom) / 5);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < n; i++) glVertex2f(pts[i][0] * k, pts[i][1] * k);
    glEnd();
    if (stencil) glEnable(GL_STENCIL_TEST);
}

// Hand and sleeve; variant 0 hangs from the shoulder, variant 1 is raised.
void drawArm(const Player& p, int v) {
    glColor3fv(SKIN);
    if (v == 0) drawShapeVariant(SHAPE_HAND, 0, -5, 0);
    else drawShapeVariant(SHAPE_HAND, -6, 6.5f, 1);
    glColor3fv(p.playerColour);
    if (v == 0) drawShapeVariant(SHAPE_SLEEVE, 0, 0, 0);
    else drawShapeVariant(SHAPE_SLEEVE, -4, 3.25f, 1);
}

void setHairColour(const Player& p) {
    if (p.transformed) glColor3fv(p.tint);
    else glColor3fv(HAIR_GREEN);
}

// Moves the figure to the fighter, turned by his body angle and to his facing.
void placeFigure(float x, float y, int bodyAngle, int facing) {
    placeAt(x, y);
    glRotatef((float)bodyAngle, 0, 0, 1);
    glTranslatef(0, -0.02f, 0);
    if (facing == -1) glRotatef(180, 0, 1, 0);
}

// ---- the models ----------------------------------------------------------------------

void renderActiveModel(const Player& p) {
    int skin = 0;
    Md2Model* m = drawnModel(p, &skin);
    if (m) renderModel(m, skin);
}

void placeModel(const Player& p, float x, float y, int bodyAngle, int facing, bool lean) {
    placeAt(x, y);
    if (lean) glRotatef(facing == 1 ? -90.0f : 90.0f, 0, 0, 1);  // leaning into the flight
    glRotatef((float)bodyAngle, 0, 0, 1);
    glTranslatef(0, -0.1f, 0);
    if (lean) glTranslatef(0, 0.05f, 0);
    glRotatef(-90, 0, 1, 0);
    if (facing == -1) glRotatef(180, 0, 1, 0);
}

// ---- flames ----------------------------------------------------------------------------

// The flame tongues of every second boost flame particle from `first` on
// (below 57): two triangles per particle from its base on the axis through
// the middle point to either tip. The alphas are those of the base, the
// middle and the tips; a negative middle alpha keeps the colour of the
// vertex before it.
void flameTongues(int index, int first, float S, const float c[3], float aBase, float aMid,
                  float aTip) {
    glBegin(GL_TRIANGLES);
    for (int i = first; i < 57; i += 2) {
        const FlameParticle& f = boostFlame[index][i];
        float cx = f.x, cy = f.y, ox = f.offsetX, oy = f.offsetY;
        float base = (cy / 1.5f - f.glow) * S;
        if (base < 0) base = 0;
        glColor4f(c[0], c[1], c[2], aBase);
        glVertex2f(0, base);
        glColor4f(c[0], c[1], c[2], aMid < 0 ? aBase : aMid);
        glVertex2f(cx / 1.5f * S, cy / 1.5f * S);
        glColor4f(c[0], c[1], c[2], aTip);
        glVertex2f((cx + ox) * S, (cy + oy) * S);
        glColor4f(c[0], c[1], c[2], aBase);
        glVertex2f(0, base);
        glVertex2f(cx / 1.5f * S, cy / 1.5f * S);  // keeps the base's colour
        glColor4f(c[0], c[1], c[2], aTip);
        glVertex2f((cx - ox) * S, (cy - oy) * S);
    }
    glEnd();
}

// The lines around the aura's tongues: from each tip to the base and to the
// middle point, first the tips on one side, then the other.
void flameLines(int index, int first, float S, const float c[3]) {
    glBegin(GL_LINES);
    for (int side = 1; side >= -1; side -= 2) {
        for (int i = first; i < 57; i += 2) {
            const FlameParticle& f = boostFlame[index][i];
            float cx = f.x, cy = f.y;
            float tx = (cx + side * f.offsetX) * S, ty = (cy + side * f.offsetY) * S;
            float base = (cy / 1.5f - f.glow) * S;
            if (base < 0) base = 0;
            glColor4f(c[0], c[1], c[2], 0.2f);
            glVertex2f(tx, ty);
            glColor4f(c[0], c[1], c[2], 0);
            glVertex2f(0, base);
            glColor4f(c[0], c[1], c[2], 0.2f);
            glVertex2f(tx, ty);
            glColor4f(c[0], c[1], c[2], 0);
            glVertex2f(cx / 1.5f * S, cy / 1.5f * S);
        }
    }
    glEnd();
}

// ---- charge effects --------------------------------------------------------------------

// The first 40 charge sparks around (cx, cy) with the colour already set.
void drawChargeSparksAt(const Player& p, int index, int slot, float cx, float cy) {
    if (!beginSprites(slot)) return;
    for (int i = 0; i < CHARGE_SPARKS_USED; i++) {
        const ChargeSpark& s = chargeSparks[index][i];
        addSprite(cx + s.x, cy + s.y, s.size / 5, p.targetAngle, p.facing);
    }
    endSprites();
}

// Three fading spikes turning about (x, y).
void drawChargeSpikes(float x, float y, float angle, float length, const float c[4]) {
    glShadeModel(GL_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    placeAt(x, y);
    glRotatef(angle, 0, 0, 1);
    for (int i = 0; i < 3; i++) {
        glRotatef(120, 0, 0, 1);
        glBegin(GL_TRIANGLES);
        glColor4f(c[0], c[1], c[2], 0.5f);
        glVertex2f(0, 0);
        glColor4f(c[0], c[1], c[2], 0);
        glVertex2f(-length / 8, length);
        glVertex2f(length / 8, length);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}

// The Kame charge at the hands: only for the facing of this step (1 before
// the body, -1 after it), while attack2 is held alone with ki left.
void drawBeamCharge(Player& p, int index, int facingStep) {
    if (!p.keyAttack2 || steering(p) || p.ki <= 0 || p.keyKi || p.facing != facingStep) return;
    bool left = p.facing == 1;
    float u = left ? 0.03f : -0.03f, v = -0.03f;
    if (std::strcmp(lastAnimationName, "kamech") == 0) {
        // the hands follow the charging animation
        bool ssj = p.transformed && p.power >= 4.9f;
        Md2Model* m = ssj ? p.modelSsj : p.model;
        float s = m ? m->progress : 0;
        u = left ? s * 0.1f - 0.07f : 0.07f - s * 0.1f;
        v = ssj ? 0.03f - s * 0.03f : 0.03f - s * 0.06f;
    }
    if (p.beamSwitches[SW_KAMEDRAWTHINGIE])
        drawChargeSpikes(p.x + u, p.y + v, left ? spinAngle : -spinAngle, p.beamCharge * 4,
                         p.beamStartColour);
    glColor4f(p.beamStartColour[0], p.beamStartColour[1], p.beamStartColour[2], 0.5f);
    if (p.beamSwitches[SW_KAMEDRAWCHARGEBALL])
        drawChargeSparksAt(p, index, SLOT_ENERGYPARTICLE, p.x + u, p.y + v);
}

// ---- the beam ------------------------------------------------------------------------------

void drawBeamStart(const Player& p, int index) {
    placeAt(p.x, p.y);
    glRotatef(p.facing == 1 ? 90.0f : -90.0f, 0, 0, 1);
    float S = p.beamChargeRatio * 3;
    glScalef(S, S, 1);
    glTranslatef(0, fighterSize / 0.15f * 0.06f, 0);
    glDisable(GL_TEXTURE_2D);
    flameTongues(index, 0, 1, p.beamStartColour, 0.7f, 0.7f, 0.7f);
    glEnable(GL_TEXTURE_2D);
}

void drawBeam(Player& p, int index) {
    bool left = p.facing == 1;
    // the head stays at least 0.5 away from the hands (the frame update's
    // settleDrawnPoses keeps it so; the picture only follows)
    float headX = p.beamX;
    if (left) {
        if (headX > p.x - 0.5f) headX = p.x - 0.5f;
    } else {
        if (headX < p.x + 0.5f) headX = p.x + 0.5f;
    }
    if (p.beamSwitches[SW_KAMEDRAWSTART]) drawBeamStart(p, index);

    glColor4f(p.beamColour[0], p.beamColour[1], p.beamColour[2], 1);
    glEnable(GL_TEXTURE_2D);
    if (p.beamBodySlot >= 0 && p.beamBodySlot < MAX_TEXTURES) bindTexture(p.beamBodySlot);
    placeCamera();
    if (p.beamSwitches[SW_KAMEDRAWBEAM]) {
        float c = p.beamCharge, s = beamScroll[index];
        float tail = left ? p.x - 1.5f * c : p.x + 1.5f * c;
        glBegin(GL_QUADS);
        glTexCoord2f(1 + s, 0);
        glVertex2f(tail, p.y - c);
        glTexCoord2f(s, 0);
        glVertex2f(headX, p.y - c);
        glTexCoord2f(s, 1);
        glVertex2f(headX, p.y + c);
        glTexCoord2f(1 + s, 1);
        glVertex2f(tail, p.y + c);
        glEnd();
    }
    drawSprite(p.beamHeadSlot, headX, p.y, p.beamCharge * 10,
               p.beamSwitches[SW_KAMEROTATE] ? spinAngle : 0, p.facing);
    glColor4fv(p.beamParticleColour);
    if (p.beamSwitches[SW_KAMEDRAWPARTICLE])
        drawChargeSparksAt(p, index, p.beamParticleSlot, headX, p.y);
}

// ---- speed streaks, lightning, corpses ---------------------------------------------------

void drawSpeedStreaks(const Player& p) {
    const float* c = p.overdrive ? OVERDRIVE_RED : p.auraColourNow;
    glDisable(GL_TEXTURE_2D);
    lineWidth(10);
    placeCamera();
    glBegin(GL_LINES);
    for (int i = 0; i < 39; i++) {
        float dx = p.trail[i + 1][0] - p.trail[i][0], dy = p.trail[i + 1][1] - p.trail[i][1];
        if (dx * dx + dy * dy > 0.36f) continue;
        glColor4f(c[0], c[1], c[2], i / 40.0f * 0.5f);
        glVertex2f(p.trail[i][0], p.trail[i][1]);
        glVertex2f(p.trail[i + 1][0], p.trail[i + 1][1]);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void drawLightning(const Player& p, int index) {
    placeAt(p.x, p.y);
    glRotatef(p.flameAngle, 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.95f, 0.95f, 1, 1);
    float d = players[1].opponentDistance;
    for (int b = 0; b < BOLTS; b++) {
        lineWidth(b == 0 ? 2 - d / 8 : 3 - d / 4);
        glBegin(GL_LINES);
        for (int i = 0; i < BOLT_POINTS - 1; i++) {
            glVertex2fv(boltPoints[index][b][i]);
            glVertex2fv(boltPoints[index][b][i + 1]);
        }
        glEnd();
    }
    glLineWidth(1);
    glEnable(GL_TEXTURE_2D);
}

// The pieces of this fighter's earlier deaths on the current level: head,
// two arms and the torso, each turning about its own middle.
void drawCorpses(const Player& p) {
    int n = p.corpseCount;
    if (n > 50) n = 50;
    const float k = fighterSize / 15;
    glEnable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    for (int c = 0; c < n; c++) {
        const CorpseEntry& e = p.corpses[c];
        if (e.level != currentLevel) continue;
        placeAt(e.pieceX[0], e.pieceY[0]);
        glRotatef(e.angle[0], 0, 0, 1);
        glTranslatef(0, -9 * k, 0);
        glColor3fv(HAIR_GREEN);
        drawShapeVariant(SHAPE_HAIR, 0, 10, 0);
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FACE, 0, 6, 0);
        glColor3f(0, 0, 0);
        drawShapeVariant(SHAPE_EYE, -1, 8, 0);
        for (int a = 1; a <= 2; a++) {
            placeAt(e.pieceX[a], e.pieceY[a]);
            glRotatef(e.angle[a], 0, 0, 1);
            glTranslatef(0, 3 * k, 0);
            drawArm(p, 0);
        }
        placeAt(e.pieceX[3], e.pieceY[3]);
        glRotatef(e.angle[3], 0, 0, 1);
        glTranslatef(0, 1.5f * k, 0);
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FEET, 0, 0, 0);
        glColor3fv(p.playerColour);
        drawShapeVariant(SHAPE_TORSO, 0, 0, 0);
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_STENCIL_TEST);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

// ---- shapes, bodies and the aura ------------------------------------------------------------

void drawShape(int shape, float cx, float cy, int variant) { drawShapeVariant(shape, cx, cy, variant); }

// The normal pose.
void drawBody(float x, float y, int bodyAngle, int facing, int index) {
    if (index < 1 || index > 2) return;
    Player& p = players[index];
    if (drawsModel(p)) {
        glEnable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        bool lean = steering(p) && !p.keyAttack1 && !p.keyAttack2 && !p.keyKi;
        placeModel(p, x, y, bodyAngle, facing, lean);
        glEnable(GL_TEXTURE_2D);
        renderActiveModel(p);
        glDisable(GL_STENCIL_TEST);
        return;
    }
    if (p.drawnSsj) return;  // only one pose per frame
    p.drawnNormal = 1;
    if (!p.boosted) glEnable(GL_STENCIL_TEST);
    if (p.beamHoldTime + p.spiritHoldTime <= 0) {
        placeFigure(x, y, bodyAngle, facing);
        glDisable(GL_TEXTURE_2D);
        const float shoulder = fighterSize / 2.2f * 0.3f;
        bool aiming = p.keyAttack2 || p.aimHold > 0;
        if (p.state == STATE_CHARGE_BALL || p.state == STATE_BEAM || aiming) {
            glPushMatrix();  // the rear arm
            glTranslatef(0, shoulder, 0);
            glRotatef(-(p.attackTilt - 8), 0, 0, 1);
            drawArm(p, 0);
            glPopMatrix();
        }
        setHairColour(p);
        drawShapeVariant(SHAPE_HAIR, 0, 10, hairVariant(p.transformed, p.power, 0));
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FEET, 0, 0, 0);
        glColor3fv(p.playerColour);
        drawShapeVariant(SHAPE_TORSO, 0, 0, 0);
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FACE, 0, 6, 0);
        glColor3f(0, 0, 0);
        drawShapeVariant(SHAPE_EYE, -1, 8, 0);
        glPushMatrix();  // the front arm
        glTranslatef(0, shoulder, 0);
        bool raised = p.state == STATE_BEAM || aiming;
        glRotatef(raised ? -(p.attackTilt + 8) : -p.attackTilt, 0, 0, 1);
        drawArm(p, 0);
        glPopMatrix();
        glEnable(GL_TEXTURE_2D);
    }
    if (!p.boosted) glDisable(GL_STENCIL_TEST);
    glColor4f(1, 1, 1, 1);
}

// The second pose: attacking or charging, both arms raised (lowered with the
// mirror switch off).
void drawBodyPose(float x, float y, int bodyAngle, int facing, int index, int mirror) {
    if (index < 1 || index > 2) return;
    Player& p = players[index];
    if (drawsModel(p)) {
        glEnable(GL_STENCIL_TEST);
        glColor4f(1, 1, 1, 1);
        placeModel(p, x, y, bodyAngle, facing, false);
        glEnable(GL_TEXTURE_2D);
        renderActiveModel(p);
        glDisable(GL_STENCIL_TEST);
        return;
    }
    if (p.drawnNormal) return;  // only one pose per frame
    p.drawnSsj = 1;
    if (!p.boosted) glEnable(GL_STENCIL_TEST);
    if (p.beamHoldTime + p.spiritHoldTime <= 0) {
        placeFigure(x, y, bodyAngle, facing);
        glDisable(GL_TEXTURE_2D);
        setHairColour(p);
        drawShapeVariant(SHAPE_HAIR, 0, 10, hairVariant(p.transformed, p.power, 1));
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FEET, 0, 0, 0);
        glColor3fv(p.playerColour);
        drawShapeVariant(SHAPE_TORSO, 0, 0, 0);
        glColor3fv(SKIN);
        drawShapeVariant(SHAPE_FACE, 0, 6, 1);
        glColor3f(0, 0, 0);
        drawShapeVariant(SHAPE_EYE, -1, 8, 0);
        glPushMatrix();
        glScalef(-1, 1, 1);
        glColor3f(0, 0, 0);
        drawShapeVariant(SHAPE_EYE, -1, 8, 0);
        glPopMatrix();
        glPushMatrix();  // both arms
        if (!mirror) {
            glTranslatef(0, -fighterSize / 2.2f * 0.3f, 0);
            glRotatef(180, 1, 0, 0);
        }
        drawArm(p, 1);
        glScalef(-1, 1, 1);
        drawArm(p, 1);
        glPopMatrix();
        glEnable(GL_TEXTURE_2D);
    }
    if (!p.boosted) glDisable(GL_STENCIL_TEST);
    glColor4f(1, 1, 1, 1);
}

// Half 0 is the aura behind the body, half 1 the one in front of it.
void drawAura(int index, int half) {
    if (index < 1 || index > 2) return;
    const Player& p = players[index];
    bool shows = !paused && p.aimHold <= 0 && p.auraBlast < 0.01f &&
                 ((p.boosted && p.state <= 2) || p.state == STATE_POWER_UP);
    if (!shows) {
        glShadeModel(GL_FLAT);
        return;
    }
    glShadeModel(GL_SMOOTH);
    float S = fighterSize / 0.15f + (p.auraSize / 0.4f - 1);
    if (oldAura) {
        int frame = (int)p.flickerPhase;
        if (frame < 0 || frame > 2) frame = 0;
        if (steering(p) && !p.keyAttack1) {
            drawSprite(SLOT_OLD_AURA_FLYING + frame, p.x, p.y, S * p.auraSize, (float)p.bodyAngle, p.facing);
            glShadeModel(GL_FLAT);
            return;
        }
        drawSprite(SLOT_OLD_AURA + frame, p.x, p.y, S * p.auraSize, (float)p.bodyAngle, p.facing);
    }
    placeAt(p.x, p.y);
    glRotatef(p.flameAngle, 0, 0, 1);
    glTranslatef(0, -0.13f * S, 0);
    glDisable(GL_TEXTURE_2D);
    const float* c = p.overdrive ? OVERDRIVE_RED : p.auraColourNow;
    flameTongues(index, half & 1, S, c, 0, 0.2f, 0.2f);
    flameLines(index, half & 1, S, c);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
}

// ---- the whole fighter ---------------------------------------------------------------------------

void drawFighter(Player* player, int index) {
    if (!player || index < 1 || index > 2) return;
    Player& p = *player;
    const Player& o = players[3 - index];
    bool blood = settings.showBlood != 0;

    // 1. a grab shows the charge motes' shadow
    if (players[1].grabActive || players[2].grabActive) drawChargeShadow(index);

    // 2. the ki ball's charge sparks, unless the opponent is close
    glColor3fv(p.auraColourNow);
    if (p.state == STATE_CHARGE_BALL && !withinRadius(p.x, p.y, 5 * fighterSize, o.x, o.y))
        drawChargeSparksAt(p, index, SLOT_ENERGYPARTICLE, p.x, p.y);

    // 3. the drops that pass behind him
    if (blood) drawBlood(index, 0);

    // 4. speed streaks behind a boosting fighter
    if (p.aimHold <= 0 && !p.vanished && p.boosted && p.state < STATE_POWER_UP && p.auraBlast < 0.01f)
        drawSpeedStreaks(p);

    // 5. the beam charge of a fighter facing left lies behind him
    drawBeamCharge(p, index, 1);

    // 6. aura, back half
    glLineWidth(1);
    drawAura(index, 0);

    // 7. the body
    // a knocked-down fighter is shown at his target angle (settleDrawnPoses
    // has made it his body angle already)
    int bodyAngle = p.knockedDown ? angleToInt(p.targetAngle) : p.bodyAngle;
    if (p.state < STATE_POWER_UP || p.state == STATE_KNOCKED || p.state == STATE_BEAM) {
        if (p.auraBlast == 0) drawBody(p.x, p.y, bodyAngle, p.facing, index);
    } else {
        drawBodyPose(p.x, p.y, bodyAngle, p.facing, index, p.keyAttack2 ? 0 : 1);
    }

    // 8. aura, front half
    drawAura(index, 1);

    // 9. the beam charge of a fighter facing right lies in front of him
    drawBeamCharge(p, index, -1);

    // 10. remains of the earlier deaths, then the drops in front of him
    if (o.kills >= 1 && blood && !settings.useModels) drawCorpses(p);
    if (blood) drawBlood(index, 1);

    // 11. the beam
    bool oneSide = (p.keyLeft != 0) != (p.keyRight != 0);
    if (p.state == STATE_BEAM || (p.keyAttack2 && p.beamBlastTime >= 1 && oneSide)) drawBeam(p, index);

    // 12. the aura blast
    if (p.auraBlast > 0) {
        glColor4f(1, 1, 1, 1);
        drawSprite(SLOT_AG, p.x, p.y, p.auraBlast, spinAngle, 0);
        glColor4f(0.3f, 0.3f, 1, 1);
        drawChargeSparksAt(p, index, SLOT_ENERGYPARTICLE, p.x, p.y);
        drawBodyPose(p.x, p.y, p.bodyAngle, p.facing, index, 1);
        glColor4f(1, 1, 1, 1);
    }

    // 13. the Spirit bomb in flight
    glColor4f(1, 1, 1, 0.5f);
    if (p.spiritLaunched) {
        bool rotate = p.beamSwitches[SW_SPIRITROTATE] != 0;
        drawSprite(p.spiritSlot, p.spiritX, p.spiritY, p.spiritSize, rotate ? spinAngle : 0, 1);
        drawSprite(p.spiritSlot, p.spiritX, p.spiritY, p.spiritSize, rotate ? -spinAngle : 0, 1);
    }

    // 14. motes streaming into a fighter powering up hard
    glColor4f(1, 1, 1, 1);
    if (p.burnCounter >= 11 && p.state == STATE_POWER_UP) drawChargeMotes(index);

    // 15. lightning at high power
    if (p.power > 2.9f && p.sparkTimer >= 1 && !p.knockedDown) drawLightning(p, index);

    glColor4f(1, 1, 1, 1);
}
