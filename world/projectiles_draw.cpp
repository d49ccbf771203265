#include "render/draw.h"
// not built yet
void drawKiBalls() {}
void drawExplosions() {}
