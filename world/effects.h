// Particles: blood, debris, sparks, smoke, rising motes, and the light list.
#pragma once

void spawnBlood(int fighter, int count);
void spawnDebris(int fighter, int count, float x, float y);
void spawnSparks(int fighter, float x, float y, int count);
void spawnSmoke(int fighter, float x, float y, float size);
void resetRisingEnergy();
void resetFighterEffects(int fighter);   // empties the smoke, blood and debris rings
void updateBlood();
void updateDebris();
void updateSparks();
void updateSmoke(int fighter);
void updateRisingEnergy(int set);
void setBloodSpray(int fighter);
void addLight(float x, float y);
void clearLights();
