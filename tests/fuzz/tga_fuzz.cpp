// Fuzzes the TGA decoder: no input may crash it, read or write past a buffer,
// or return pixels for a picture it did not fully decode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/textures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // the decoder reports every refusal on standard output
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int w = -1, h = -1;
    uint8_t* px = decodeTga(data, (long)size, &w, &h);
    if (px) {
        // a decoded picture is square, within the limit, and every byte is written
        if (w != h || w <= 0 || w > TGA_MAX_SIDE) std::abort();
        unsigned sum = 0;
        for (long i = 0; i < (long)w * h * 4; i++) sum += px[i];
        if (sum == 0xFFFFFFFFu) std::printf("%u", sum);  // keep the reads
        std::free(px);
    }
    return 0;
}
