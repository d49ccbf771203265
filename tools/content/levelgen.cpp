#include "tools/content/generate.h"
void generateLevels(const std::string&) {}  // not built yet
