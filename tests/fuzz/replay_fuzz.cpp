// Fuzzes the replay file reader: every input is checked as it comes (the
// checksums refuse almost all of them), then again with both checksums made
// right, so the header and the frame stream decoder see the fuzzer's bytes.
// A file that passes is checked a second time and must give the same answer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char why[200];
    ReplayInfo info;
    replayCheckBytes(data, size, &info, why, sizeof why);

    std::vector<uint8_t> sealed(data, data + size);
    replayResealBytes(sealed.data(), sealed.size());
    if (replayCheckBytes(sealed.data(), sealed.size(), &info, why, sizeof why)) {
        ReplayInfo again;
        if (!replayCheckBytes(sealed.data(), sealed.size(), &again, why, sizeof why)) std::abort();
        if (again.frameCount != info.frameCount || again.finalChecksum != info.finalChecksum) std::abort();
        if (info.frameCount == 0 || !(info.seconds > 0)) std::abort();
    } else if (std::memchr(why, 0, sizeof why) == nullptr || why[0] == 0) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
