#include "tools/content/generate.h"
void generateCharacters(const std::string&) {}  // not built yet
