#include "render/draw.h"
// not built yet
void renderModel(Md2Model*, int) {}
