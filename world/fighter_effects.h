// A fighter's own effects: charge sparks and motes, bolts, boost flame, corpses.
#pragma once

void resetChargeSparks(int fighter);
void updateChargeSparks(int fighter, float radius, int refill);
void updateChargeMotes();
void generateBolts(int fighter);
void updateBoostFlame(int fighter);
void updateCorpses(int fighter);
