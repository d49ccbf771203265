// Drawing of the world's particles, the sprite routine every entity uses, and
// the filling of the light list by light sprites.
#include <GL/gl.h>

#include "core/frame.h"
#include "match/player.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "content/textures.h"
#include "ui/settings.h"
#include "world/effects.h"

// Places texture slot `slot` in the play field: the camera translation, a turn
// of `angle` degrees, a half turn about the vertical axis when mirror is -1,
// and the unit quad of the slot scaled by `size`. Colour and blending are the
// caller's. A light sprite also records its position for the model lighting.
void drawSprite(int slot, float x, float y, float size, float angle, int mirror) {
    if (slot == SLOT_LIGHT) addLight(x, y);
    if (slot < 0 || slot >= MAX_TEXTURES) return;
    glLoadIdentity();
    glTranslatef(x + cameraX, y + screenShake + cameraY, cameraZoom - 5);
    glRotatef(angle, 0, 0, 1);
    if (mirror == -1) glRotatef(180, 0, 1, 0);
    glScalef(size, size, 0);
    callTextureList(slot);
}

// Half the drops (parity 0) pass behind the fighter, the other half in front.
void drawBlood(int fighter, int parity) {
    if (fighter < 1 || fighter > 2 || !settings.showBlood) return;
    for (int i = parity & 1; i < BLOOD_DROPS; i += 2) {
        const Particle& d = bloodDrops[fighter][i];
        if (d.life <= 0) continue;
        glColor3f(d.red / 255.0f, d.green / 255.0f, d.blue / 255.0f);
        drawSprite(SLOT_BLOOD, d.x, d.y, d.size, (float)d.angle, 0);
    }
    glEnable(spriteTransparency);
}

// Right after the ground: a dark rim, then the piece itself marked in the
// stencil so the ground lights fall on it too.
void drawDebris() {
    if (!settings.showBlood) return;
    glDisable(spriteTransparency);
    for (int f = 1; f <= 2; f++) {
        for (int i = 0; i < DEBRIS_PIECES; i++) {
            const Particle& d = debris[f][i];
            if (d.life <= 0) continue;
            glColor3f(0, 0, 0);
            drawSprite(SLOT_BLOOD, d.x, d.y, d.size * 1.3f, (float)d.angle, 0);
            glEnable(GL_STENCIL_TEST);
            glColor3f(d.red / 255.0f, d.green / 255.0f, d.blue / 255.0f);
            drawSprite(SLOT_BLOOD, d.x, d.y, d.size, (float)d.angle, 0);
            glDisable(GL_STENCIL_TEST);
        }
    }
    glEnable(spriteTransparency);
}

void drawSparks() {
    for (int f = 1; f <= 2; f++) {
        int n = players[f].sparkCount;
        if (n > SPARK_RECORDS) n = SPARK_RECORDS;
        for (int i = 0; i < n; i++) {
            const Particle& s = sparkBursts[f][i];
            glColor4f(1, 1, 1, s.life / 20);
            if (s.life > 0) drawSprite(SLOT_ENERGYPARTICLE, s.x, s.y, s.size, 0, 0);
        }
    }
    glColor4f(1, 1, 1, 1);
}

void drawSmoke(int fighter) {
    if (fighter < 1 || fighter > 2 || !settings.showParticles) return;
    for (int i = 0; i < SMOKE_PUFFS; i++) {
        const Particle& puff = smoke[fighter][i];
        if (puff.life <= 0) continue;
        glColor4f(0.1f, 0.1f, 0.1f, puff.life / 20);
        drawSprite(SLOT_SMOKE, puff.x, puff.y, puff.size, (float)puff.angle, 0);
    }
    glColor4f(1, 1, 1, 1);
}

static void drawMoteSet(int set) {
    for (int i = 0; i < MOTES_PER_SET; i++) {
        const EnergyMote& m = risingEnergy[set][i];
        drawSprite(SLOT_BLOOD, m.x, m.y, m.size, spinAngle, 0);
    }
}

// The world's motes while the battle is fierce (the frame drawing's pass).
void drawRisingEnergy() {
    if (intensity > 80) drawMoteSet(0);
}

// Each fighter's motes while he charges a Spirit bomb with the rising effect.
void drawFighterRisingEnergy() {
    glColor4f(1, 1, 1, 1);
    for (int f = 1; f <= 2; f++) {
        const Player& p = players[f];
        if (p.state == STATE_SPIRIT && p.beamSwitches[SW_SPIRITDRAWUPEFF]) drawMoteSet(f);
    }
}
