// tov-level: makes the game's pictures from PNG files.
//
//   tov-level [-o OUT.tga] LEVEL.png [BACKDROP.png]
//   tov-level --picture [-o OUT.tga] [--size N] PICTURE.png
//
// A level: LEVEL.png must be 512 by 512 pixels; its transparent pixels are
// air, every other pixel is ground. It is written as OUT.tga; run from the
// game's folder the default is data/levels/addon.tga, which the game gives
// the next free level number when it starts. A backdrop, when given, goes to
// OUT.tga.bg.
//
// A picture (a skin, a portrait, a backdrop): any PNG becomes the game's TGA,
// square with a power-of-two side, run-length encoded with 32 bits and alpha,
// the right way up. A picture that is not square or not a power of two is
// stretched to the smallest power of two that holds its larger side (at most
// 4096), or to the side given with --size. The default output is the PNG's
// name with ".tga".
//
// Every input is read and checked before anything is written: a refusal
// leaves no file behind. Written into a game folder's data/, each file gets a
// byte sum no other file there has (the game would take two pictures with one
// sum for the same picture); the change that frees a sum is one bit of one
// pixel's blue.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/content/tga_write.h"

namespace {

const int SIDE = 512;
const int MAX_PICTURE_SIDE = 4096;  // the largest picture the game loads
const int MAX_INPUT_SIDE = 4096;    // larger PNGs are refused before they are read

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

// Turns rows stored top first (the PNG's order) into the game's order, bottom first.
std::vector<uint8_t> bottomUp(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> out(rgba.size());
    size_t row = (size_t)width * 4;
    for (int y = 0; y < height; y++)
        std::memcpy(&out[(size_t)y * row], &rgba[(size_t)(height - 1 - y) * row], row);
    return out;
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

int powerOfTwoHolding(int v) {
    int side = 1;
    while (side < v && side < MAX_PICTURE_SIDE) side *= 2;
    return side;
}

// The source pixels [first, first + weights.size()) that make up output pixel
// `o` when `srcLen` pixels are stretched to `dstLen`, with their shares.
void boxSpan(int o, int srcLen, int dstLen, int* first, std::vector<double>* weights) {
    double scale = (double)srcLen / dstLen;
    double a = o * scale, b = (o + 1) * scale;
    int i0 = (int)a, i1 = (int)b;
    if (i1 >= srcLen) i1 = srcLen - 1;
    weights->clear();
    for (int i = i0; i <= i1; i++) {
        double lo = a > i ? a : i, hi = b < i + 1 ? b : i + 1;
        weights->push_back(hi > lo ? (hi - lo) / (b - a) : 0);
    }
    *first = i0;
}

// Stretches a picture to side x side, averaging the pixels each output pixel
// covers; colours are weighted by their alpha so that transparent pixels do
// not darken the edges. Rows stay top first.
std::vector<uint8_t> stretch(const Picture& pic, int side) {
    if (pic.width == side && pic.height == side) return pic.rgba;
    // across: pic.width -> side, premultiplied
    std::vector<float> across((size_t)side * pic.height * 4, 0.f);
    std::vector<double> w;
    int first = 0;
    for (int x = 0; x < side; x++) {
        boxSpan(x, pic.width, side, &first, &w);
        for (int y = 0; y < pic.height; y++) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); k++) {
                const uint8_t* p = &pic.rgba[((size_t)y * pic.width + first + k) * 4];
                double a = p[3] / 255.0;
                for (int c = 0; c < 3; c++) acc[c] += w[k] * p[c] * a;
                acc[3] += w[k] * p[3];
            }
            float* o = &across[((size_t)y * side + x) * 4];
            for (int c = 0; c < 4; c++) o[c] = (float)acc[c];
        }
    }
    // down: pic.height -> side, then back to straight alpha
    std::vector<uint8_t> out((size_t)side * side * 4, 0);
    for (int y = 0; y < side; y++) {
        boxSpan(y, pic.height, side, &first, &w);
        for (int x = 0; x < side; x++) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); k++) {
                const float* p = &across[((size_t)(first + k) * side + x) * 4];
                for (int c = 0; c < 4; c++) acc[c] += w[k] * p[c];
            }
            uint8_t* o = &out[((size_t)y * side + x) * 4];
            double alpha = acc[3] / 255.0;
            for (int c = 0; c < 3; c++) {
                double v = alpha > 0 ? acc[c] / alpha : 0;
                o[c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
            }
            o[3] = (uint8_t)(acc[3] > 255 ? 255 : acc[3] + 0.5);
        }
    }
    return out;
}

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

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the byte sums of every file below `dir` except those named in `skip`
// (the files about to be replaced).
void takeSumsBelow(const std::string& dir, const std::vector<std::string>& skip, int depth = 0) {
    if (depth > 8) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name;
        if (isDirectory(path)) {
            takeSumsBelow(path, skip, depth + 1);
            continue;
        }
        bool skipped = false;
        for (const std::string& s : skip) {
            char a[PATH_MAX], b[PATH_MAX];
            if (realpath(path.c_str(), a) && realpath(s.c_str(), b) && std::strcmp(a, b) == 0) skipped = true;
        }
        if (skipped) continue;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        uint32_t sum = 0;
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) sum += byteSum(buf, n);
        std::fclose(f);
        registerTakenSum(sum);
    }
    closedir(d);
}

// The game folder's data/ that `out` lies in ("" when it lies in none).
std::string dataFolderOf(const std::string& out) {
    std::string path = "/" + out;
    size_t at = path.rfind("/data/");
    if (at == std::string::npos) return "";
    std::string dir = path.substr(1, at + 4);  // ".../data" without the leading "/"
    return dir.empty() ? "data" : dir;
}

// Encodes the pictures with free byte sums and writes them all, or none.
bool writeAll(const std::vector<std::string>& paths, const std::vector<const std::vector<uint8_t>*>& rows,
              const std::vector<int>& sides, const char* tool) {
    std::string data = dataFolderOf(paths[0]);
    if (!data.empty()) {
        std::vector<std::string> skip = paths;
        skip.push_back(paths[0] + ".bg");  // replaced or left as the level's backdrop
        takeSumsBelow(data, skip);
    }
    std::vector<std::vector<uint8_t>> files;
    for (size_t i = 0; i < paths.size(); i++) {
        files.push_back(encodeTgaFreeSum(rows[i]->data(), sides[i], sides[i]));
        if (files.back().empty()) {
            std::fprintf(stderr, "%s: %s cannot be given a byte sum of its own; nothing was written\n", tool,
                         paths[i].c_str());
            return false;
        }
        registerTakenSum(byteSum(files.back().data(), files.back().size()));
    }
    for (size_t i = 0; i < paths.size(); i++) {
        if (!writeBytesAsTheyAre(paths[i], files[i])) {
            std::fprintf(stderr, "%s: cannot write %s; nothing was written\n", tool, paths[i].c_str());
            for (size_t j = 0; j <= i; j++) std::remove(paths[j].c_str());
            return false;
        }
    }
    return true;
}

int usage(FILE* out = stderr, int status = 2) {
    std::fprintf(out,
                 "usage: tov-level [-o OUT.tga] LEVEL.png [BACKDROP.png]\n"
                 "       tov-level --picture [-o OUT.tga] [--size N] PICTURE.png\n"
                 "A level:\n"
                 "  LEVEL.png     512 by 512 pixels; transparent pixels are air, all others ground\n"
                 "  BACKDROP.png  optional picture behind the level, any size (made square,\n"
                 "                a power of two on each side, like --picture)\n"
                 "  -o OUT.tga    the level file to write; the backdrop goes to OUT.tga.bg.\n"
                 "                Default, run from the game's folder: data/levels/addon.tga,\n"
                 "                which the game numbers as its next level when it starts.\n"
                 "A picture (skin, portrait, backdrop):\n"
                 "  PICTURE.png   any PNG up to 4096 by 4096; written as the game's TGA,\n"
                 "                stretched to a square power of two if it is not one\n"
                 "  --size N      the side to stretch to: 16, 32, ... 4096\n"
                 "  -o OUT.tga    default: PICTURE.tga beside the PNG\n"
                 "  --help        this text\n");
    return status;
}

// ---- a picture ----------------------------------------------------------------------------
int convertPicture(const std::string& input, std::string out, int size) {
    const char* tool = "tov-level --picture";
    if (out.empty()) {
        size_t dot = input.rfind('.'), slash = input.rfind('/');
        out = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot)
                                                                                        : input) +
              ".tga";
    }
    if (out == input) {
        std::fprintf(stderr, "%s: the output %s would replace the PNG; name another with -o\n", tool,
                     out.c_str());
        return 1;
    }
    Picture pic;
    std::string error;
    if (!readPng(input.c_str(), MAX_INPUT_SIDE, &pic, &error)) {
        std::fprintf(stderr, "%s: %s %s\n", tool, input.c_str(), error.c_str());
        return 1;
    }
    int side = size > 0 ? size : powerOfTwoHolding(pic.width > pic.height ? pic.width : pic.height);
    std::vector<uint8_t> rows = bottomUp(stretch(pic, side), side, side);
    if (!writeAll({out}, {&rows}, {side}, tool)) return 1;
    if (pic.width == side && pic.height == side)
        std::printf("%s: wrote %s (%i by %i)\n", tool, out.c_str(), side, side);
    else
        std::printf("%s: wrote %s (%i by %i, stretched from %i by %i)\n", tool, out.c_str(), side, side,
                    pic.width, pic.height);
    return 0;
}

// ---- a level ------------------------------------------------------------------------------
int convertLevel(const std::vector<std::string>& inputs, std::string out) {
    const char* tool = "tov-level";
    if (out.empty()) {
        if (!isDirectory("data/levels")) {
            std::fprintf(stderr,
                         "%s: there is no data/levels folder here. Run it from the game's folder\n"
                         "  (build/game), where the level becomes data/levels/addon.tga, or name the\n"
                         "  output with -o.\n",
                         tool);
            return 1;
        }
        out = "data/levels/addon.tga";
    }
    const char* levelPath = inputs[0].c_str();
    Picture level;
    std::string error;
    if (!readPng(levelPath, MAX_INPUT_SIDE, &level, &error)) {
        std::fprintf(stderr, "%s: %s %s\n", tool, levelPath, error.c_str());
        return 1;
    }
    if (level.width != SIDE || level.height != SIDE) {
        std::fprintf(stderr,
                     "%s: %s is %i by %i pixels; a level must be exactly 512 by 512.\n"
                     "  Scale or crop it to 512 by 512 and try again.\n",
                     tool, levelPath, level.width, level.height);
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
                     "%s: %s has no transparent pixels, so the whole level would be solid ground.\n"
                     "  Save it with an alpha channel and make the air transparent.\n",
                     tool, levelPath);
        return 1;
    }
    if (ground == 0) {
        std::fprintf(stderr, "%s: %s is transparent everywhere: the level has no ground at all.\n", tool,
                     levelPath);
        return 1;
    }
    std::vector<uint8_t> levelRows = bottomUp(level.rgba, SIDE, SIDE);

    // The backdrop is read and checked before anything is written.
    Picture bg;
    int bgSide = 0;
    std::vector<uint8_t> bgRows;
    if (inputs.size() == 2) {
        const char* bgPath = inputs[1].c_str();
        if (!readPng(bgPath, MAX_INPUT_SIDE, &bg, &error)) {
            std::fprintf(stderr, "%s: the backdrop %s %s; nothing was written\n", tool, bgPath, error.c_str());
            return 1;
        }
        bgSide = powerOfTwoHolding(bg.width > bg.height ? bg.width : bg.height);
        bgRows = bottomUp(stretch(bg, bgSide), bgSide, bgSide);
    }

    if (partial > 0)
        std::printf("%s: %li half-transparent pixels were made ground (alpha 128 and up) or air.\n", tool,
                    partial);
    long openBottom = 0;
    for (int x = 0; x < SIDE; x++)
        if (levelRows[(size_t)x * 4 + 3] == 0) openBottom++;
    if (openBottom > 0)
        std::printf("%s: note: %li pixels of the bottom row are air; fighters can drop out there.\n", tool,
                    openBottom);
    if (!spawnsOpen(levelRows))
        std::printf("%s: note: a fighter would start in a closed pocket (the columns at a quarter\n"
                    "  of a level left and right of the centre, rising from the bottom); open it to the air.\n",
                    tool);

    std::string bgOut = out + ".bg";
    std::vector<std::string> paths = {out};
    std::vector<const std::vector<uint8_t>*> rows = {&levelRows};
    std::vector<int> sides = {SIDE};
    if (bgSide) {
        paths.push_back(bgOut);
        rows.push_back(&bgRows);
        sides.push_back(bgSide);
    }
    if (!writeAll(paths, rows, sides, tool)) return 1;
    std::printf("%s: wrote %s (%li ground and %li air pixels)\n", tool, out.c_str(), ground, air);
    if (bgSide) {
        if (bg.width == bgSide && bg.height == bgSide)
            std::printf("%s: wrote %s\n", tool, bgOut.c_str());
        else
            std::printf("%s: wrote %s (%i by %i, stretched from %i by %i)\n", tool, bgOut.c_str(), bgSide,
                        bgSide, bg.width, bg.height);
    } else if (FILE* old = std::fopen(bgOut.c_str(), "rb")) {
        std::fclose(old);
        std::printf("%s: note: an older backdrop %s is still there and goes with this level;\n"
                    "  delete it for the game's default backdrop.\n",
                    tool, bgOut.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> inputs;
    bool picture = false;
    int size = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--picture") == 0) {
            picture = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (!end || *end || v < 16 || v > MAX_PICTURE_SIDE || !isPowerOfTwo((int)v)) {
                std::fprintf(stderr, "tov-level: --size %s: the side must be 16, 32, ... 4096\n", argv[i]);
                return 2;
            }
            size = (int)v;
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            return usage(stdout, 0);
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (picture) {
        if (inputs.size() != 1) return usage();
        return convertPicture(inputs[0], out, size);
    }
    if (size || inputs.empty() || inputs.size() > 2) return usage();
    return convertLevel(inputs, out);
}
