// tov-icon LOGO.tga OUT.png SIZE: the desktop icon, cut from the game's title
// picture (data/menu/logo1.tga).
//
// The title picture is drawn to be stretched over a 4:3 screen, so its pixels
// are 4/3 as wide on screen as they are high. The icon takes the square (as
// seen on screen) around the lettering and the two clashing energies below
// it, averages it down to SIZE by SIZE pixels and rounds the corners off.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "content/textures.h"

namespace {

// The square on screen, in screen units: x 0..4/3 across, y 0..1 up.
const double kAspect = 4.0 / 3.0;
const double kLeft = 0.257, kBottom = 0.15, kSide = 0.82;
const double kCorner = 0.14;  // corner radius, as a fraction of the side

std::vector<uint8_t> readFile(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// Bilinear sample of the picture (rows bottom-up in `px`) at picture
// coordinates x across, y down from the top, clamped to the edges.
void sample(const uint8_t* px, int w, int h, double x, double y, double out[4]) {
    x -= 0.5;
    y -= 0.5;
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 4; c++) out[c] = 0;
    for (int dy = 0; dy < 2; dy++) {
        for (int dx = 0; dx < 2; dx++) {
            int sx = std::min(std::max(x0 + dx, 0), w - 1);
            int sy = std::min(std::max(y0 + dy, 0), h - 1);
            double wgt = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t* p = px + ((size_t)(h - 1 - sy) * w + sx) * 4;
            for (int c = 0; c < 4; c++) out[c] += wgt * p[c];
        }
    }
}

// Coverage of the rounded square at icon point (u, v), both 0..1.
double roundedCoverage(double u, double v, double pixel) {
    double r = kCorner;
    double cx = std::min(std::max(u, r), 1 - r), cy = std::min(std::max(v, r), 1 - r);
    double d = std::hypot(u - cx, v - cy) - r;  // > 0 outside
    return std::min(std::max(0.5 - d / pixel, 0.0), 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tov-icon LOGO.tga OUT.png SIZE\n");
        return 2;
    }
    int size = std::atoi(argv[3]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "tov-icon: SIZE must be 16 to 1024\n");
        return 2;
    }
    std::vector<uint8_t> file = readFile(argv[1]);
    int w = 0, h = 0;
    uint8_t* logo = decodeTga(file.data(), (long)file.size(), &w, &h);
    if (!logo) {
        std::fprintf(stderr, "tov-icon: %s is not a picture of the game\n", argv[1]);
        return 1;
    }
    // Every icon pixel averages a grid of samples across its footprint.
    std::vector<uint8_t> icon((size_t)size * size * 4);
    const int grid = 4;
    const double pixel = 1.0 / size;
    for (int j = 0; j < size; j++) {
        for (int i = 0; i < size; i++) {
            double sum[4] = {0, 0, 0, 0};
            for (int b = 0; b < grid; b++) {
                for (int a = 0; a < grid; a++) {
                    double u = (i + (a + 0.5) / grid) * pixel, v = (j + (b + 0.5) / grid) * pixel;
                    double sx = kLeft + u * kSide, sy = kBottom + (1 - v) * kSide;
                    double s[4];
                    sample(logo, w, h, sx / kAspect * w, (1 - sy) * h, s);
                    for (int c = 0; c < 4; c++) sum[c] += s[c];
                }
            }
            uint8_t* o = &icon[((size_t)j * size + i) * 4];
            double cover = roundedCoverage((i + 0.5) * pixel, (j + 0.5) * pixel, pixel);
            for (int c = 0; c < 3; c++) o[c] = (uint8_t)std::lround(sum[c] / (grid * grid));
            o[3] = (uint8_t)std::lround(sum[3] / (grid * grid) * cover);
        }
    }
    std::free(logo);

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[2], 0, icon.data(), 0, nullptr)) {
        std::fprintf(stderr, "tov-icon: cannot write %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
