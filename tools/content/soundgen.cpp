#include "tools/content/generate.h"
void generateSounds(const std::string&) {}  // not built yet
