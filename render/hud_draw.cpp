#include "render/draw.h"
// not built yet
void drawGlyph(float, float, int, float) {}
void drawText(const char*, float) {}
void setTextCursor(float, float) {}
void drawPowerLevel(int) {}
void drawHud() {}
