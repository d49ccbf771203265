#include "tools/content/tga_write.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

std::vector<uint8_t> encodeTga(const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 10;
    out[12] = (uint8_t)(width & 255);
    out[13] = (uint8_t)(width >> 8);
    out[14] = (uint8_t)(height & 255);
    out[15] = (uint8_t)(height >> 8);
    out[16] = 32;
    out[17] = 8;  // eight alpha bits, bottom-up
    out.reserve(18 + (size_t)width * height * 2);

    // Packets never cross a row, as the format asks of a careful writer.
    auto same = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4) == 0; };
    auto put = [&out](const uint8_t* p) {
        out.push_back(p[2]);  // blue
        out.push_back(p[1]);  // green
        out.push_back(p[0]);  // red
        out.push_back(p[3]);  // alpha
    };
    for (int y = 0; y < height; y++) {
        const uint8_t* row = rgba + (size_t)y * width * 4;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 128 && same(row + x * 4, row + (x + run) * 4)) run++;
            if (run >= 2) {
                out.push_back((uint8_t)(127 + run));
                put(row + x * 4);
                x += run;
                continue;
            }
            // raw packet: up to the start of the next run of two or more
            int n = 1;
            while (x + n < width && n < 128) {
                if (x + n + 1 < width && same(row + (x + n) * 4, row + (x + n + 1) * 4)) break;
                n++;
            }
            out.push_back((uint8_t)(n - 1));
            for (int i = 0; i < n; i++) put(row + (x + i) * 4);
            x += n;
        }
    }
    return out;
}

static void makeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

bool writeFileBytes(const std::string& path, const void* data, size_t size) {
    makeParents(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

bool writeTga(const std::string& path, const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> bytes = encodeTga(rgba, width, height);
    return writeFileBytes(path, bytes.data(), bytes.size());
}
