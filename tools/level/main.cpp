// tov-level: makes a level for the game from a PNG picture.
//
//   tov-level [-o OUT.tga] LEVEL.png [BACKDROP.png]
//
// LEVEL.png must be 512 by 512 pixels; its transparent pixels are air, every
// other pixel is ground. The level is written as OUT.tga (default
// "addon.tga"); a backdrop picture, when given, as OUT.tga.bg. Copy both into
// the game's data/levels folder: the game gives "addon.tga" (and
// "addon.tga.bg") the next free level number when it starts.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/content/tga_write.h"

namespace {

const int SIDE = 512;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first, as in the PNG
};

// Reads any PNG as 8-bit RGBA. `maxSide` bounds the size before anything is
// allocated; the error text says what is wrong.
bool readPng(const char* path, int maxSide, Picture* pic, std::string* error) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = "cannot be opened";
        return false;
    }
    unsigned char sig[8] = {};
    size_t got = std::fread(sig, 1, 8, f);
    std::fclose(f);
    if (got < 8 || png_sig_cmp(sig, 0, 8) != 0) {
        *error = "is not a PNG picture";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        *error = std::string("cannot be read as a PNG picture (") + image.message + ")";
        return false;
    }
    if ((int)image.width > maxSide || (int)image.height > maxSide || image.width == 0 || image.height == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "is %u by %u pixels, larger than %i by %i", image.width, image.height,
                      maxSide, maxSide);
        *error = text;
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pic->width = (int)image.width;
    pic->height = (int)image.height;
    pic->rgba.assign((size_t)PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr)) {
        *error = std::string("is damaged (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}

// Turns the PNG's rows (top first) into the game's order (bottom first).
std::vector<uint8_t> bottomUp(const Picture& pic) {
    std::vector<uint8_t> out(pic.rgba.size());
    size_t row = (size_t)pic.width * 4;
    for (int y = 0; y < pic.height; y++)
        std::memcpy(&out[(size_t)y * row], &pic.rgba[(size_t)(pic.height - 1 - y) * row], row);
    return out;
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The fighters start at x = -1 and 1, low in the level, and rise to the first
// free pixel; that pixel should be open to the rest of the level's air.
bool spawnsOpen(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> seen((size_t)SIDE * SIDE, 0);
    std::vector<int> stack;
    auto air = [&](int x, int y) { return rgba[((size_t)y * SIDE + x) * 4 + 3] == 0; };
    for (int x = 0; x < SIDE; x++)
        if (air(x, SIDE - 1)) stack.push_back((SIDE - 1) * SIDE + x);
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        if (seen[p]) continue;
        seen[p] = 1;
        int x = p % SIDE, y = p / SIDE;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int i = 0; i < 4; i++)
            if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < SIDE && ny[i] < SIDE && air(nx[i], ny[i]) &&
                !seen[ny[i] * SIDE + nx[i]])
                stack.push_back(ny[i] * SIDE + nx[i]);
    }
    const int columns[2] = {213, 298};
    for (int c : columns) {
        int y = 11;
        while (y < SIDE && !air(c, y)) y++;
        if (y >= SIDE || !seen[y * SIDE + c]) return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tov-level [-o OUT.tga] LEVEL.png [BACKDROP.png]\n"
                 "  LEVEL.png     512 by 512 pixels; transparent pixels are air, all others ground\n"
                 "  BACKDROP.png  optional picture behind the level: square, 16 to 4096 pixels,\n"
                 "                a power of two on each side (256, 512, 1024...)\n"
                 "  -o OUT.tga    the level file to write (default addon.tga); the backdrop goes\n"
                 "                to OUT.tga.bg\n"
                 "Copy the files into the game's data/levels folder as addon.tga (and\n"
                 "addon.tga.bg): at its next start the game gives them the next free number.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "addon.tga";
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return usage();
        else if (argv[i][0] == '-') return usage();
        else inputs.push_back(argv[i]);
    }
    if (inputs.empty() || inputs.size() > 2) return usage();

    // ---- the level ----
    const char* levelPath = inputs[0].c_str();
    Picture level;
    std::string error;
    if (!readPng(levelPath, 4096, &level, &error)) {
        std::fprintf(stderr, "tov-level: %s %s\n", levelPath, error.c_str());
        return 1;
    }
    if (level.width != SIDE || level.height != SIDE) {
        std::fprintf(stderr,
                     "tov-level: %s is %i by %i pixels; a level must be exactly 512 by 512.\n"
                     "  Scale or crop it to 512 by 512 and try again.\n",
                     levelPath, level.width, level.height);
        return 1;
    }
    long ground = 0, air = 0, partial = 0;
    for (size_t i = 3; i < level.rgba.size(); i += 4) {
        uint8_t& a = level.rgba[i];
        if (a != 0 && a != 255) partial++;
        // The game treats any alpha above 0 as solid but only draws alpha
        // above 230: half-transparent pixels would be invisible walls.
        a = a >= 128 ? 255 : 0;
        if (a) ground++;
        else air++;
    }
    if (air == 0) {
        std::fprintf(stderr,
                     "tov-level: %s has no transparent pixels, so the whole level would be solid ground.\n"
                     "  Save it with an alpha channel and make the air transparent.\n",
                     levelPath);
        return 1;
    }
    if (ground == 0) {
        std::fprintf(stderr, "tov-level: %s is transparent everywhere: the level has no ground at all.\n",
                     levelPath);
        return 1;
    }
    if (partial > 0)
        std::printf("tov-level: %li half-transparent pixels were made ground (alpha 128 and up) or air.\n",
                    partial);
    std::vector<uint8_t> levelRows = bottomUp(level);
    long openBottom = 0;
    for (int x = 0; x < SIDE; x++)
        if (levelRows[(size_t)x * 4 + 3] == 0) openBottom++;
    if (openBottom > 0)
        std::printf("tov-level: note: %li pixels of the bottom row are air; fighters can drop out there.\n",
                    openBottom);
    if (!spawnsOpen(levelRows))
        std::printf("tov-level: note: a fighter would start in a closed pocket (the columns at a quarter\n"
                    "  of a level left and right of the centre, rising from the bottom); open it to the air.\n");
    if (!writeTga(out, levelRows.data(), SIDE, SIDE)) {
        std::fprintf(stderr, "tov-level: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("tov-level: wrote %s (%li ground and %li air pixels)\n", out.c_str(), ground, air);

    // ---- the backdrop ----
    if (inputs.size() == 2) {
        const char* bgPath = inputs[1].c_str();
        Picture bg;
        if (!readPng(bgPath, 4096, &bg, &error)) {
            std::fprintf(stderr, "tov-level: %s %s\n", bgPath, error.c_str());
            return 1;
        }
        if (bg.width != bg.height || !isPowerOfTwo(bg.width) || bg.width < 16) {
            std::fprintf(stderr,
                         "tov-level: %s is %i by %i pixels; a backdrop must be square with a side of\n"
                         "  16, 32, ... 4096 pixels (a power of two), for example 512 by 512.\n",
                         bgPath, bg.width, bg.height);
            return 1;
        }
        std::vector<uint8_t> bgRows = bottomUp(bg);
        std::string bgOut = out + ".bg";
        if (!writeTga(bgOut, bgRows.data(), bg.width, bg.height)) {
            std::fprintf(stderr, "tov-level: cannot write %s\n", bgOut.c_str());
            return 1;
        }
        std::printf("tov-level: wrote %s\n", bgOut.c_str());
    }
    return 0;
}
