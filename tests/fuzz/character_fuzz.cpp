// Fuzzes the character file reader with arbitrary text. Pictures are not
// loaded (a stub hands out slots), so the reader alone is under test.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "content/characters.h"
#include "tests/support/fake_seam.h"

static int fakeLoader(const char* path) { return (int)std::strlen(path) % 512; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installFakeSeam();
    characterTextureLoader = fakeLoader;
    std::freopen("/dev/null", "w", stdout);  // the reader's console log
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    characterCount = 0;
    // The same bytes twice: the second read fills the record the first left.
    for (int pass = 0; pass < 2; pass++) {
        FILE* f = fmemopen(const_cast<uint8_t*>(size ? data : (const uint8_t*)" "), size ? size : 1, "rb");
        if (!f) return 0;
        int before = characterCount;
        int r = loadCharacterStream(f, "fuzz.lcf");
        if (r >= 0 && (r != before || characterCount != before + 1)) __builtin_trap();
        if (r < 0 && characterCount != before) __builtin_trap();
        if (r >= 0) {
            const Character& c = characters[r];
            if (std::strlen(c.name) >= sizeof c.name || std::strlen(c.modelNormal) >= sizeof c.modelNormal ||
                std::strlen(c.modelSsj3) >= sizeof c.modelSsj3)
                __builtin_trap();
        }
    }
    return 0;
}
