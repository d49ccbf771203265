#include "tools/content/generate.h"
void generateGraphics(const std::string&) {}  // not built yet
