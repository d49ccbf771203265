#include "render/draw.h"
// not built yet
void drawGuiLayer() {}
void drawCharacterSelect() {}
void drawNotice(const char*, int) {}
void drawCentredLine(const char*) {}
