// Drawing the ki balls and the explosions, from the world pass of the frame
// drawing (ki balls first), in the frame drawing's default blend state.
#include <GL/gl.h>

#include "core/frame.h"
#include "match/player.h"
#include "render/draw.h"
#include "world/effects_draw.h"
#include "world/projectiles.h"

// The balls, then their trails (drawKiBallTrails, each trail in its ball's
// colour), each as one batch: a hundred balls with twenty trail glows each
// would otherwise be two thousand separate drawing calls.
void drawKiBalls() {
    if (beginSprites(1)) {
        for (int i = 0; i < KI_BALL_COUNT; i++) {
            const KiBall& b = kiBalls[i];
            if (b.active != 1) continue;
            const float* c = players[b.owner == 2 ? 2 : 1].auraColourNow;
            spriteColour(c[0], c[1], c[2], 1.0f);
            addSprite(b.x, b.y, b.size, (float)b.angle, b.mirror);
        }
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}

void drawKiBallTrails() {
    if (beginSprites(0)) {
        for (int i = 0; i < KI_BALL_COUNT; i++) {
            const KiBall& b = kiBalls[i];
            if (b.active != 1) continue;
            const float* c = players[b.owner == 2 ? 2 : 1].auraColourNow;
            spriteColour(c[0], c[1], c[2], 1.0f);
            for (int t = 0; t < KI_BALL_TRAIL; t++)
                addSprite(b.trail[t][0], b.trail[t][1], b.trail[t][2], spinAngle, 1);
        }
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}

// Each explosion's cloud, then its sparks as one batch: the same order as
// one sprite at a time, for two drawing calls an explosion instead of eleven.
void drawExplosions() {
    for (int i = 0; i < EXPLOSION_COUNT; i++) {
        const Explosion& e = explosions[i];
        if (!(e.life > 0)) continue;
        const float* c = players[e.owner == 2 ? 2 : 1].auraColourNow;
        glColor4f(c[0], c[1], c[2], e.life / 355.0f);
        if (beginSprites(9)) {
            addSprite(e.x, e.y, e.size, spinAngle, 1);
            endSprites();
        }
        if (beginSprites(0)) {
            for (int s = 0; s < EXPLOSION_SPARKS; s++)
                addSprite(e.x + e.sparks[s][0], e.y + e.sparks[s][1], e.sparks[s][4] / 5, spinAngle, 1);
            endSprites();
        }
    }
    glColor4f(1, 1, 1, 1);
}
