#include "tools/content/tga_write.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {
std::set<uint32_t> takenSums;
bool writeFailed = false;
}  // namespace

uint32_t byteSum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; i++) sum += data[i];
    return sum;
}

void registerTakenSum(uint32_t sum) { takenSums.insert(sum); }
bool sumTaken(uint32_t sum) { return takenSums.count(sum) != 0; }
bool anyWriteFailed() { return writeFailed; }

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

// Writes the bytes as they are; the sum has been made free by the caller.
static bool writeExactly(const std::string& path, const void* data, size_t size) {
    makeParents(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        writeFailed = true;
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        writeFailed = true;
        return false;
    }
    takenSums.insert(byteSum((const uint8_t*)data, size));
    return true;
}

static uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? (uint32_t)(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24))
                              : 0;
}

// Attempt `k` (1, 2, ...) at an invisible change of `original`; false when the
// format has no place left to change.
static bool nudged(const std::vector<uint8_t>& original, SumNudge how, uint32_t k, std::vector<uint8_t>* out) {
    *out = original;
    switch (how) {
    case SumNudge::Text:  // k more line feeds at the end: the readers skip blank space
        out->insert(out->end(), k, '\n');
        return true;
    case SumNudge::Wave16: {  // the lowest bit of sample k - 1 after the 44-byte header
        size_t at = 44 + 2 * (size_t)(k - 1);
        if (at >= out->size()) return false;
        (*out)[at] ^= 1;
        return true;
    }
    case SumNudge::Md2: {  // the last byte of the first skin name, after its terminating zero
        if (le32(original, 20) < 1) return false;
        size_t at = (size_t)le32(original, 44) + 63;
        if (k > 255 || at >= out->size() || std::memchr(&original[at - 63], 0, 63) == nullptr) return false;
        (*out)[at] = (uint8_t)k;
        return true;
    }
    case SumNudge::None:
        break;
    }
    return false;
}

bool writeFileBytes(const std::string& path, const void* data, size_t size, SumNudge nudge) {
    std::vector<uint8_t> bytes((const uint8_t*)data, (const uint8_t*)data + size);
    std::vector<uint8_t> candidate = bytes;
    for (uint32_t k = 1; sumTaken(byteSum(candidate.data(), candidate.size())); k++) {
        if (!nudged(bytes, nudge, k, &candidate)) {
            std::fprintf(stderr, "cannot give %s a byte sum of its own\n", path.c_str());
            writeFailed = true;
            return false;
        }
    }
    return writeExactly(path, candidate.data(), candidate.size());
}

std::vector<uint8_t> encodeTgaFreeSum(const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> bytes = encodeTga(rgba, width, height);
    const size_t pixels = (size_t)width * height;
    std::vector<uint8_t> changed;
    // Pixel by pixel from the first, one at a time: the lowest bit of blue.
    for (size_t k = 0; sumTaken(byteSum(bytes.data(), bytes.size())); k++) {
        if (k >= pixels) return {};
        changed.assign(rgba, rgba + pixels * 4);
        changed[k * 4 + 2] ^= 1;
        bytes = encodeTga(changed.data(), width, height);
    }
    return bytes;
}

bool writeTga(const std::string& path, const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> bytes = encodeTgaFreeSum(rgba, width, height);
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot give %s a byte sum of its own\n", path.c_str());
        writeFailed = true;
        return false;
    }
    return writeExactly(path, bytes.data(), bytes.size());
}

bool writeBytesAsTheyAre(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeExactly(path, bytes.data(), bytes.size());
}
