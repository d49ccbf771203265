#include "content/characters.h"
// not built yet
int32_t characterCount = 0;
void loadCharacters() {}
int loadCharacter(const char*) { return -1; }
void selectCharacter(int, int) {}
