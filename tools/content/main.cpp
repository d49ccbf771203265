// tov-content DATA_DIR: writes the game's data set, deterministically.
#include <cstdio>
#include <string>

#include "tools/content/generate.h"
#include "tools/content/tga_write.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tov-content DATA_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // Order matters: each file's byte sum is taken for every later write, so reordering changes
    // which files get nudged.
    generateGraphics(dir);
    generateLevels(dir);
    generateSounds(dir);
    generateCharacters(dir);
    // Exit 1 if any write failed, though all generators still ran.
    return anyWriteFailed() ? 1 : 0;
}
