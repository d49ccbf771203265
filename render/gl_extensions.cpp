// The multitexture test of the graphics start-up, on a plain string so it
// can be checked without a driver.
#include <cstring>

#include "render/gl_state.h"

// From position 0, the piece of the list as long as the name (shorter where
// the list ends) is compared with the name byte by byte as unsigned
// characters; a piece that compares greater than or equal to the name
// passes. Otherwise the next piece starts after the next space. This accepts
// more than the exact name (any later word in byte order), which is how the
// game has always tested for multitexturing.
bool extensionListHas(const char* extensions, const char* name) {
    if (!extensions || !name) return false;
    const unsigned char* list = (const unsigned char*)extensions;
    const unsigned char* want = (const unsigned char*)name;
    size_t len = std::strlen(name);
    size_t pos = 0;
    for (;;) {
        int cmp = 0;
        for (size_t i = 0; i < len; i++) {
            unsigned char a = list[pos + i];
            if (a == 0) {  // the list ends inside the piece: the shorter piece is smaller
                cmp = -1;
                break;
            }
            if (a != want[i]) {
                cmp = a < want[i] ? -1 : 1;
                break;
            }
        }
        if (cmp >= 0) return true;
        const unsigned char* space =
            (const unsigned char*)std::strchr((const char*)list + pos, ' ');
        if (!space) return false;
        pos = (size_t)(space - list) + 1;
    }
}
