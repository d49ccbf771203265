#include "render/draw.h"
// not built yet
void installTerrainFrontEnd() {}
void drawSmoothingTriangles() {}
void drawTerrainOutline() {}
