#include "content/textures.h"
#include <cstdio>
// not built yet: the texture module replaces these
int32_t textureSums[MAX_TEXTURES];
int32_t textureCount = -1;
uint8_t* decodeTga(const uint8_t*, long, int*, int*) { return nullptr; }
int loadTexture(const char*) { return -1; }
bool fileExists(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
int32_t fileChecksum(const char*, int32_t) { return 0; }
void takeScreenshot() {}
void writeScreenshot(const char*) {}
void loadGraphics() {}
