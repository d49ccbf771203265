// Fuzzes the LAN query and answer decoders: the first byte picks which one
// reads the rest. A query that reads must carry a cookie of hex digits and be
// exactly the query's size; an answer that reads must echo the cookie, hold a
// printable name and be no larger than the largest answer; an answer encoded
// again from what was read must read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/lan.h"

static const char kCookie[] = "0123456789abcdef";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* d = data + 1;
    size_t n = size - 1;
    if (data[0] & 1) {
        char cookie[LAN_COOKIE_DIGITS + 1];
        if (decodeLanQuery(d, n, cookie)) {
            if (n != LAN_QUERY_SIZE || std::strlen(cookie) != LAN_COOKIE_DIGITS) std::abort();
            uint8_t again[LAN_QUERY_SIZE];
            encodeLanQuery(cookie, again);
            if (std::memcmp(again, d, LAN_QUERY_SIZE) != 0) std::abort();
        }
        return 0;
    }
    LanAnswer a;
    if (!decodeLanAnswer(d, n, kCookie, a)) return 0;
    if (n > LAN_ANSWER_MAX || std::strcmp(a.cookie, kCookie) != 0) std::abort();
    for (const char* c = a.name; *c; c++)
        if (*c < 32 || *c > 126) std::abort();
    uint8_t again[LAN_ANSWER_MAX];
    int m = encodeLanAnswer(a, again);
    LanAnswer b;
    if (!decodeLanAnswer(again, (size_t)m, kCookie, b) || b.hostId != a.hostId || b.build != a.build ||
        b.levelChecksum != a.levelChecksum || b.levelNumber != a.levelNumber || b.waiting != a.waiting ||
        std::strcmp(b.name, a.name) != 0)
        std::abort();
    return 0;
}
