// What the ground repair costs a frame: the host's step with its periodic
// check (while nothing differs), the joining side reading that check, a
// region's checksum, and the whole ground's checksum that the netcheck line
// prints.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "net/repair.h"

namespace {

std::vector<uint8_t> hostPixels(GROUND_BYTES), joinPixels(GROUND_BYTES);
GroundSync host, join;
ImpactSync hostImpacts, joinImpacts;
std::vector<std::vector<uint8_t>> toJoin;

void keep(void*, const uint8_t* data, int length) { toJoin.push_back(std::vector<uint8_t>(data, data + length)); }

void setUp() {
    for (size_t i = 0; i < hostPixels.size(); i++) hostPixels[i] = (uint8_t)(i * 2654435761u >> 13);
    joinPixels = hostPixels;
    host.pixels = hostPixels.data();
    join.pixels = joinPixels.data();
    host.level = join.level = 0;
    groundStart(&host, 1);
    groundStart(&join, 2);
    impactStart(&hostImpacts, 1);
    impactStart(&joinImpacts, 2);
}

// The host's step with every send, the check included each time (the worst
// frame): a few paints changed regions since the last one, so their checksums
// are taken anew.
void BM_RepairHostStepWithSums(benchmark::State& state) {
    setUp();
    Outlet out{keep, nullptr};
    double now = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; k++) groundChanged(&host, (int)(now * 977) % 480, 100 + k * 40, (int)(now * 977) % 480 + 30, 130 + k * 40, now);
        now += 1.0;  // past the sums interval and the quiet time
        host.sendsSinceSums = SENDS_PER_SUMS;
        groundTick(&host, now, out);
        toJoin.clear();
    }
}
BENCHMARK(BM_RepairHostStepWithSums)->Unit(benchmark::kMicrosecond);

// The joining side reading one check when nothing differs.
void BM_RepairJoinReadsSums(benchmark::State& state) {
    setUp();
    Outlet out{keep, nullptr};
    host.sendsSinceSums = SENDS_PER_SUMS;
    for (int r = 0; r < 8; r++) groundChanged(&host, r * 60, 50, r * 60 + 20, 70, 0.5);
    groundChanged(&join, 0, 0, 512, 512, 0.5);
    groundTick(&host, 1.0, out);
    std::vector<uint8_t> sums = toJoin.front();
    toJoin.clear();
    for (auto _ : state) {
        groundChanged(&join, 0, 50, 512, 70, 1.0);  // its own paints of the same regions arrived
        receiveExtras(&join, &joinImpacts, sums.data(), (int)sums.size(), 1.1, out);
    }
    if (join.wantsSent) state.SkipWithError("nothing differs, yet it asked");
}
BENCHMARK(BM_RepairJoinReadsSums)->Unit(benchmark::kMicrosecond);

void BM_RegionChecksum(benchmark::State& state) {
    setUp();
    int r = 0;
    for (auto _ : state) benchmark::DoNotOptimize(regionChecksum(hostPixels.data(), r++ & 255));
    state.SetBytesProcessed(state.iterations() * REGION_SIDE * REGION_SIDE * 4);
}
BENCHMARK(BM_RegionChecksum);

void BM_GroundChecksum(benchmark::State& state) {
    setUp();
    for (auto _ : state) benchmark::DoNotOptimize(groundChecksum(hostPixels.data()));
}
BENCHMARK(BM_GroundChecksum)->Unit(benchmark::kMicrosecond);

}  // namespace
