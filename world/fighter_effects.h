// A fighter's own effects: charge sparks and motes, bolts, boost flame, corpses.
//
// Positions are relative to an anchor the drawing adds (the fighter or a point
// of his body), except the corpse pieces, which lie in world coordinates in
// the fighter record. The fighter update decides when each runs (charge
// sparks, bolts, boost flame, corpses); the frame update moves the charge
// motes; render/fighter_draw.cpp shows them.
#pragma once

enum {
    CHARGE_SPARKS = 50,      // per fighter; the first 40 are used
    CHARGE_SPARKS_USED = 40,
    CHARGE_MOTES = 50,       // one set for both fighters
    BOLTS = 2,               // per fighter
    BOLT_POINTS = 10,
    FLAME_PARTICLES = 70,    // per fighter
};

struct ChargeSpark {
    float x, y;              // relative to the charging point
    float vx, vy;            // per tick
    float size;
};

struct ChargeMote {
    float x, y;              // relative to the fighter
    float vy, vx;            // per tick
    float size;
};

struct FlameParticle {
    float heat;              // growth of the radius per tick; cools down
    float offsetX, offsetY;  // the tongue's half width
    float glow;              // lifts the tongue's base
    float speed;             // rise speed along the flame's axis, up to 0.9
    float x, y;              // relative to the fighter, along the flame's axis
    float vx, vy;
    float radius;
};

// ---- state (whole run; charge sparks re-seeded at match start) ----------------
extern ChargeSpark chargeSparks[3][CHARGE_SPARKS];
extern ChargeMote chargeMotes[CHARGE_MOTES];
extern float boltPoints[3][BOLTS][BOLT_POINTS][2];   // x, y relative to the fighter
extern FlameParticle boostFlame[3][FLAME_PARTICLES];

// ---- updating ---------------------------------------------------------------------
void resetChargeSparks(int fighter);
void updateChargeSparks(int fighter, float radius, int refill);
void updateChargeMotes();
void generateBolts(int fighter);
void updateBoostFlame(int fighter);
void updateCorpses(int fighter);
