#include "render/draw.h"
// not built yet
void drawFighter(Player*, int) {}
void buildFigureShapes() {}
