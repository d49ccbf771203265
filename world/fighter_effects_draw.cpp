#include "render/draw.h"
// not built yet
void drawChargeMotes(int) {}
void drawChargeShadow(int) {}
