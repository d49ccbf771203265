// Fuzzes the ground repair and impact records as a peer sends them: whatever
// arrives, on either side of a game, nothing reads or writes outside its
// buffers, and the joining side's impact window stays consistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/repair.h"

static uint8_t hostGround[GROUND_BYTES], joinGround[GROUND_BYTES];
static GroundSync host, join;
static ImpactSync hostImpacts, joinImpacts;
static uint64_t sentBytes = 0;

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
