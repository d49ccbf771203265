#include "render/draw.h"
// not built yet
int lightCount = 0;
float lightX[64], lightY[64];
void drawSprite(int, float, float, float, float, int) {}
void drawBlood(int, int) {}
void drawDebris() {}
void drawSparks() {}
void drawSmoke(int) {}
void drawRisingEnergy() {}
void drawFighterRisingEnergy() {}
