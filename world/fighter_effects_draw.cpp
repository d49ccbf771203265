// Drawing of the charge motes that stream into a fighter gathering ki, and of
// their faint shadow around a fighter in a grab.
#include <GL/gl.h>

#include "content/textures.h"
#include "match/player.h"
#include "render/draw.h"
#include "world/effects_draw.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

void drawChargeMotes(int fighter) {
    if (fighter < 1 || fighter > 2) return;
    const Player& p = players[fighter];
    if (p.overdrive) glColor4f(1, 0, 0, 0.5f);
    else glColor4f(p.auraColourNow[0], p.auraColourNow[1], p.auraColourNow[2], 0.5f);
    if (beginSprites(SLOT_ENERGYPARTICLE)) {
        for (const ChargeMote& m : chargeMotes)
            if (withinRadius(0, 0, 1, m.x, m.y)) addSprite(p.x + m.x, p.y + m.y, m.size, 0, 0);
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}

void drawChargeShadow(int fighter) {
    if (fighter < 1 || fighter > 2) return;
    const Player& p = players[fighter];
    glColor4f(0, 0, 0, 0.01f);
    if (beginSprites(SLOT_ENERGYPARTICLE)) {
        for (const ChargeMote& m : chargeMotes) {
            float x = p.x + m.x / 5, y = p.y + m.y / 5;
            if (withinRadius(p.x, p.y, 0.2f, x, y)) addSprite(x, y, m.size * 2, 0, 0);
        }
        endSprites();
    }
    glColor4f(1, 1, 1, 1);
}
