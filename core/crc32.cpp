// CRC-32 (see crc32.h).
#include "core/crc32.h"

namespace {

// built while compiling, so it is ready before any code runs
struct Table {
    uint32_t entry[256] = {};
    constexpr Table() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr Table table;

}  // namespace

const uint32_t* const crc32Table = table.entry;

uint32_t crc32Of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) c = crc32Byte(c, p[i]);
    return c ^ 0xFFFFFFFFu;
}
