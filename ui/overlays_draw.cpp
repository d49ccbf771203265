#include "render/draw.h"
// not built yet
void drawOverlays() {}
