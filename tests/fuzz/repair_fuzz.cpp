// Fuzzes the ground repair and impact records as a peer sends them, and the
// session guard's reading of tags and hellos: whatever arrives, on either side
// of a game, nothing reads or writes outside its buffers, the joining side's
// impact window stays consistent, and nothing forged passes the tag check.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/guard.h"
#include "net/repair.h"

static uint8_t hostGround[GROUND_BYTES], joinGround[GROUND_BYTES];
static GroundSync host, join;
static ImpactSync hostImpacts, joinImpacts;
static uint64_t sentBytes = 0;
static SessionGuard hostGuard, joinGuard;

static void sink(void*, const uint8_t* data, int length) {
    if (length <= 0 || length > EXTRA_MAX_DATAGRAM) std::abort();
    sentBytes += data[0] + (uint64_t)length;
}

static void applyImpact(const uint8_t* record) {
    if (record[0] != 0x42 || record[1] != 6 || record[28] != 5) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        for (int i = 0; i < GROUND_BYTES; i++) hostGround[i] = joinGround[i] = (uint8_t)(i * 7);
        host.pixels = hostGround;
        join.pixels = joinGround;
        host.level = join.level = 1;
        hostImpacts.apply = joinImpacts.apply = applyImpact;
        guardReset(&hostGuard, 1);
        guardReset(&joinGuard, 2);
        guardNewShare(&hostGuard);
        guardNewShare(&joinGuard);
        uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
        std::memcpy(hostShare, hostGuard.ownPublic, KEY_SHARE_BYTES);
        std::memcpy(joinShare, joinGuard.ownPublic, KEY_SHARE_BYTES);
        if (!guardKeyHost(&hostGuard, joinShare) || !guardKeyJoining(&joinGuard, hostShare, hostGuard.cookie, 0))
            std::abort();
    }
    groundStart(&host, 1);
    groundStart(&join, 2);
    impactStart(&hostImpacts, 1);
    impactStart(&joinImpacts, 2);
    Outlet out{sink, nullptr};
    // the input is a run of datagrams, each led by two bytes of its length (up to 2047)
    double now = 0;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = (data[at] | data[at + 1] << 8) & 0x7FF;
        at += 2;
        if (n > size - at) n = size - at;
        // nobody without the key makes a datagram that passes
        if (guardOpen(&joinGuard, data + at, (int)n) >= 0) std::abort();
        uint8_t share[KEY_SHARE_BYTES], cookie[COOKIE_BYTES];
        guardReadHello(data + at, (int)n, share, cookie);
        // and what the host seals, the joining side opens
        static uint8_t sealed[EXTRA_MAX_DATAGRAM + TAG_RECORD_MAX];
        int m = guardSeal(&hostGuard, data + at, (int)n, sealed, sizeof sealed, now);
        if (m <= 0 || guardOpen(&joinGuard, sealed, m) < 0) std::abort();
        receiveExtras(&join, &joinImpacts, data + at, (int)n, now, out);
        receiveExtras(&host, &hostImpacts, data + at, (int)n, now, out);
        now += 0.05;
        groundTick(&host, now, out);
        groundTick(&join, now, out);
        impactTick(&hostImpacts, now, out);
        impactTick(&joinImpacts, now, out);
        at += n;
    }
    if (joinImpacts.appliedMask & 1) std::abort();  // the window always starts at a number not yet applied
    return 0;
}
