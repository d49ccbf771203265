// The ground repair (see repair.h for its records and the reasons).
#include "net/repair.h"

#include <sodium.h>

#include <cstring>

GroundSync groundSync = {};

const double SUMS_INTERVAL = 0.25;
const double QUIET_TIME = 0.15;
const double ASK_AGAIN_TIME = 0.2;
const double SUSPECT_TIME = 4.0;
const double HOST_QUIET_TIME = 0.3;
const double SLICE_RATE = 200;
const double WANT_LIFE = 1.0;
const double SLICE_TAKE_TIME = 2.0;

namespace {

const double kLongAgo = -1e9;
const int kRegionsPerWant = 8;     // regions asked for in one want record (34 bytes each)
const int kRegionWantBytes = 2 + 4 * SLICES_PER_REGION;  // region, slice mask, the asker's slice sums
const int kGroupsPerWant = 3;      // groups asked about in one want record

// Age of a change in hundredths of a second, held to one byte.
uint8_t ageByte(double now, double at) {
    double a = (now - at) * 100.0;
    if (!(a > 0)) return 0;
    return a >= 255 ? 255 : (uint8_t)a;
}
const int kQuietAge = 15;  // QUIET_TIME in hundredths
// The flag byte after a want's groups: bit 0, the asker's 16 group sums
// follow, and the host answers with the region sums of the groups that differ.
const uint8_t kWantGroupSums = 1;

// Sends one record alone; counts its bytes into *bytes.
void sendRecord(uint8_t type, const uint8_t* body, int length, const Outlet& out, uint64_t* bytes) {
    static uint8_t wire[EXTRA_MAX_DATAGRAM];
    int n = encodeExtraRecord(type, body, length, wire, sizeof wire);
    if (n <= 0 || !out.send) return;
    out.send(out.context, wire, n);
    *bytes += (uint64_t)n;
}

}  // namespace

// ---- checksums ------------------------------------------------------------------------

// The checksum of `rows` rows of a region's 32 columns from row0 on: SipHash
// (libsodium's crypto_shorthash) under a fixed key, over what it names (kind
// and index) and the pixels. A plain multiply-and-shift hash was tried first:
// a dig that clears the alpha bytes of two neighbouring pixels cancels out in
// it about once in 125 times, and the repair then never saw the difference.
static uint32_t rowsChecksum(const uint8_t* pixels, int row0, int rows, int column0, uint32_t name) {
    static const uint8_t key[crypto_shorthash_KEYBYTES] = {'T', 'O', 'V', 'g', 'r', 'o', 'u', 'n', 'd'};
    static uint8_t message[4 + REGION_SIDE * REGION_SIDE * 4];
    putBody32(message, name);
    int n = 4;
    for (int y = 0; y < rows; y++, n += REGION_SIDE * 4)
        std::memcpy(message + n, pixels + ((size_t)(row0 + y) * GROUND_SIDE + column0) * 4, REGION_SIDE * 4);
    uint8_t out[crypto_shorthash_BYTES];
    crypto_shorthash(out, message, (unsigned long long)n, key);
    return getBody32(out);
}

uint32_t regionChecksum(const uint8_t* pixels, int region) {
    int row0 = (region / REGIONS_ACROSS) * REGION_SIDE, column0 = (region % REGIONS_ACROSS) * REGION_SIDE;
    return rowsChecksum(pixels, row0, REGION_SIDE, column0, 0x10000u + (uint32_t)region);
}

uint32_t sliceChecksum(const uint8_t* pixels, int region, int slice) {
    int row0 = (region / REGIONS_ACROSS) * REGION_SIDE + slice * SLICE_ROWS;
    int column0 = (region % REGIONS_ACROSS) * REGION_SIDE;
    return rowsChecksum(pixels, row0, SLICE_ROWS, column0, 0x20000u + (uint32_t)(region * SLICES_PER_REGION + slice));
}

static uint32_t combineSums(const uint32_t* sums, int count) {
    uint64_t h = 0x6A09E667F3BCC909ULL;
    for (int i = 0; i < count; i++) {
        h ^= sums[i];
        h *= 0x9E3779B97F4A7C15ULL;
        h ^= h >> 31;
    }
    return (uint32_t)(h ^ (h >> 32));
}

uint32_t groundChecksum(const uint8_t* pixels) {
    if (!pixels) return 0;
    uint32_t sums[REGION_COUNT];
    for (int r = 0; r < REGION_COUNT; r++) sums[r] = regionChecksum(pixels, r);
    return combineSums(sums, REGION_COUNT);
}

// ---- ground repair ------------------------------------------------------------------

static uint32_t sumOf(GroundSync* g, int region) {
    if (!g->sumKnown[region]) {
        g->regionSum[region] = regionChecksum(g->pixels, region);
        g->sumKnown[region] = 1;
    }
    return g->regionSum[region];
}

// Region k (0..15) of group g.
static int groupRegion(int group, int k) {
    return ((group / 4) * 4 + k / 4) * REGIONS_ACROSS + (group % 4) * 4 + k % 4;
}

static uint32_t groupSumOf(GroundSync* g, int group) {
    uint32_t sums[16];
    for (int k = 0; k < 16; k++) sums[k] = sumOf(g, groupRegion(group, k));
    return combineSums(sums, 16);
}

void groundStart(GroundSync* g, int role) {
    uint8_t* pixels = g->pixels;
    int32_t level = g->level, levelCode = g->levelCode;
    void (*written)(int, int, int, int) = g->written;
    std::memset(g, 0, sizeof *g);
    g->pixels = pixels;
    g->level = level;
    g->levelCode = levelCode;
    g->written = written;
    g->role = (uint8_t)role;
    for (int r = 0; r < REGION_COUNT; r++) {
        g->changedAt[r] = kLongAgo;
        g->askedAt[r] = kLongAgo;
    }
    for (int k = 0; k < GROUP_COUNT; k++) g->groupAskedAt[k] = kLongAgo;
    g->nextSumsAt = 0;
    g->groupSumsSentAt = kLongAgo;
    g->groupSumsWantedSince = g->groupSumsAskedAt = kLongAgo;
}

void groundChanged(GroundSync* g, int column0, int row0, int column1, int row1, double now) {
    if (column0 < 0) column0 = 0;
    if (row0 < 0) row0 = 0;
    if (column1 > GROUND_SIDE) column1 = GROUND_SIDE;
    if (row1 > GROUND_SIDE) row1 = GROUND_SIDE;
    if (column0 >= column1 || row0 >= row1) return;
    for (int ry = row0 / REGION_SIDE; ry <= (row1 - 1) / REGION_SIDE; ry++) {
        for (int rx = column0 / REGION_SIDE; rx <= (column1 - 1) / REGION_SIDE; rx++) {
            int r = ry * REGIONS_ACROSS + rx;
            g->sumKnown[r] = 0;
            g->changedAt[r] = now;
        }
    }
}

void groundChangedAll(GroundSync* g, double now) {
    for (int r = 0; r < REGION_COUNT; r++) {
        g->sumKnown[r] = 0;
        g->changedAt[r] = now;
    }
    std::memset(g->slicesWanted, 0, sizeof g->slicesWanted);
}

// Host: one sums record with groups [first, first + groupCount) and the listed regions.
static void sendSums(GroundSync* g, double now, int firstGroup, int groupCount, const int* regions, int regionCount,
                     const Outlet& out) {
    static uint8_t body[EXTRA_MAX_BODY];
    putBody32(body, (uint32_t)g->levelCode);
    int n = 4;
    body[n++] = (uint8_t)firstGroup;
    body[n++] = (uint8_t)groupCount;
    for (int k = 0; k < groupCount; k++) {
        int group = firstGroup + k;
        double latest = kLongAgo;
        for (int i = 0; i < 16; i++) {
            double at = g->changedAt[groupRegion(group, i)];
            if (at > latest) latest = at;
        }
        putBody32(body + n, groupSumOf(g, group));
        body[n + 4] = ageByte(now, latest);
        n += 5;
    }
    body[n++] = (uint8_t)regionCount;
    for (int k = 0; k < regionCount; k++) {
        int r = regions[k];
        body[n] = (uint8_t)r;
        putBody32(body + n + 1, sumOf(g, r));
        body[n + 5] = ageByte(now, g->changedAt[r]);
        n += 6;
    }
    sendRecord(REC_GROUND_SUMS, body, n, out, &g->bytesSent);
    g->sumsSent++;
}

// The groups whose latest change is QUIET_TIME old or older (as the ages of
// the sums count it), as bits.
static uint16_t quietGroups(GroundSync* g, double now) {
    uint16_t mask = 0;
    for (int group = 0; group < GROUP_COUNT; group++) {
        double latest = kLongAgo;
        for (int i = 0; i < 16; i++) {
            double at = g->changedAt[groupRegion(group, i)];
            if (at > latest) latest = at;
        }
        if (ageByte(now, latest) >= kQuietAge) mask |= (uint16_t)(1u << group);
    }
    return mask;
}

// One checksum over the groups of the mask, in order.
static uint32_t checkOf(GroundSync* g, uint16_t mask) {
    uint32_t sums[GROUP_COUNT];
    int n = 0;
    for (int group = 0; group < GROUP_COUNT; group++)
        if (mask & (1u << group)) sums[n++] = groupSumOf(g, group);
    return combineSums(sums, n);
}

// Host: the periodic check (level, the quiet groups, their checksum).
static void sendCheck(GroundSync* g, double now, const Outlet& out) {
    uint8_t body[10];
    putBody32(body, (uint32_t)g->levelCode);
    uint16_t mask = quietGroups(g, now);
    body[4] = (uint8_t)mask;
    body[5] = (uint8_t)(mask >> 8);
    putBody32(body + 6, checkOf(g, mask));
    uint64_t before = g->bytesSent;
    sendRecord(REC_GROUND_CHECK, body, sizeof body, out, &g->bytesSent);
    g->sumsBytes += g->bytesSent - before;
    g->checksSent++;
}

static void sendSlice(GroundSync* g, int region, int slice, const Outlet& out) {
    static uint8_t body[6 + SLICE_BYTES];
    putBody32(body, (uint32_t)g->levelCode);
    body[4] = (uint8_t)region;
    body[5] = (uint8_t)slice;
    int row0 = (region / REGIONS_ACROSS) * REGION_SIDE + slice * SLICE_ROWS;
    int column0 = (region % REGIONS_ACROSS) * REGION_SIDE;
    for (int y = 0; y < SLICE_ROWS; y++) {
        std::memcpy(body + 6 + y * REGION_SIDE * 4, g->pixels + ((size_t)(row0 + y) * GROUND_SIDE + column0) * 4,
                    REGION_SIDE * 4);
    }
    uint64_t before = g->bytesSent;
    sendRecord(REC_GROUND_PIXELS, body, sizeof body, out, &g->bytesSent);
    g->slicesBytes += g->bytesSent - before;
    g->slicesSent++;
}

static void askForDifferences(GroundSync* g, double now, const Outlet& out);

void groundTick(GroundSync* g, double now, const Outlet& out) {
    if (!g->pixels) return;
    if (g->role == 2) {
        askForDifferences(g, now, out);
        return;
    }
    if (g->role != 1) return;
    // the sums go with every SENDS_PER_SUMS-th send and at most every
    // SUMS_INTERVAL: so they stay a small share of the game's own traffic
    // however few sends a slow machine makes
    g->sendsSinceSums++;
    if (now >= g->nextSumsAt && g->sendsSinceSums >= SENDS_PER_SUMS) {
        g->nextSumsAt = now + SUMS_INTERVAL;
        g->sendsSinceSums = 0;
        sendCheck(g, now, out);
    }
    // the slices the joining side asked for, in turn, as many as the rate
    // allows since the last send. What it has not asked for again lately is
    // dropped: it asks again for as long as a region differs, so the queue
    // holds what it still needs (and no more, whatever a stranger asked for).
    if (g->holdSlices) return;
    double elapsed = g->lastTickAt > 0 ? now - g->lastTickAt : 0;
    g->lastTickAt = now;
    if (elapsed < 0 || elapsed > 0.1) elapsed = 0.1;
    g->sliceBudget += elapsed * SLICE_RATE;
    if (g->sliceBudget > SLICE_RATE * 0.1) g->sliceBudget = SLICE_RATE * 0.1;
    for (int k = 0; k < REGION_COUNT && g->sliceBudget >= 1; k++) {
        int r = (g->sliceCursor + k) % REGION_COUNT;
        if (!g->slicesWanted[r]) continue;
        if (now - g->wantedAt[r] > WANT_LIFE) {
            g->slicesWanted[r] = 0;
            continue;
        }
        while (g->slicesWanted[r] && g->sliceBudget >= 1) {
            int s = 0;
            while (!(g->slicesWanted[r] & (1 << s))) s++;
            g->slicesWanted[r] &= (uint8_t)~(1 << s);
            sendSlice(g, r, s, out);
            g->sliceBudget -= 1;
        }
        g->sliceCursor = g->slicesWanted[r] ? r : (r + 1) % REGION_COUNT;
    }
    if (g->sliceBudget > 1) {
        // nothing waits: no credit piles up for later
        bool waiting = false;
        for (int r = 0; r < REGION_COUNT && !waiting; r++) waiting = g->slicesWanted[r] != 0;
        if (!waiting) g->sliceBudget = 1;
    }
}

static void askForDifferences(GroundSync* g, double now, const Outlet& out) {
    static uint8_t want[EXTRA_MAX_BODY];
    int regions = 0, n = 5;
    for (int r = 0; r < REGION_COUNT && regions < kRegionsPerWant; r++) {
        if (!g->suspect[r]) continue;
        if (now - g->suspectSince[r] > SUSPECT_TIME || sumOf(g, r) == g->target[r]) {
            g->suspect[r] = 0;
            continue;
        }
        if (now - g->askedAt[r] < ASK_AGAIN_TIME) continue;
        // ask again only for the slices that did not come. When all came and
        // the region still differs, the host changed it since: all of them
        // again (the host sends only those that differ from its pixels now,
        // and the asking stops SUSPECT_TIME after the host last named the
        // difference).
        uint8_t got = g->slicesSinceAsked[r];
        uint8_t mask = got == 0 || got == 0xFF ? 0xFF : (uint8_t)~got;
        g->askedAt[r] = now;
        g->slicesSinceAsked[r] = 0;
        g->slicesAsked[r] = mask;
        want[n++] = (uint8_t)r;
        want[n++] = mask;
        // with this side's sums of its slices: the host sends only the slices that differ
        for (int s = 0; s < SLICES_PER_REGION; s++, n += 4) putBody32(want + n, sliceChecksum(g->pixels, r, s));
        regions++;
    }
    int groupsAt = n++, groups = 0;
    for (int k = 0; k < GROUP_COUNT && groups < kGroupsPerWant; k++) {
        if (!g->groupSuspect[k]) continue;
        if (now - g->groupSuspectSince[k] > SUSPECT_TIME || groupSumOf(g, k) == g->groupTarget[k]) {
            g->groupSuspect[k] = 0;
            continue;
        }
        if (now - g->groupAskedAt[k] < ASK_AGAIN_TIME) continue;
        g->groupAskedAt[k] = now;
        // the host answers with the sums of the regions that differ, which
        // are then asked for by name (with the sums of their slices)
        want[n++] = (uint8_t)k;
        for (int i = 0; i < 16; i++) {
            putBody32(want + n, sumOf(g, groupRegion(k, i)));
            n += 4;
        }
        groups++;
    }
    // the host's check differed: this side's group sums, so the host can
    // name the regions of the groups that differ
    if (g->groupSumsWanted && now - g->groupSumsWantedSince > SUSPECT_TIME) g->groupSumsWanted = 0;
    bool askSums = g->groupSumsWanted && now - g->groupSumsAskedAt >= ASK_AGAIN_TIME;
    if (!regions && !groups && !askSums) return;
    want[n++] = askSums ? kWantGroupSums : 0;
    if (askSums) {
        g->groupSumsAskedAt = now;
        for (int k = 0; k < GROUP_COUNT; k++, n += 4) putBody32(want + n, groupSumOf(g, k));
    }
    putBody32(want, (uint32_t)g->levelCode);
    want[4] = (uint8_t)regions;
    want[groupsAt] = (uint8_t)groups;
    sendRecord(REC_GROUND_WANT, want, n, out, &g->bytesSent);
    g->wantsSent++;
}

// Joining side: the host's sums against its own. What the host changed a
// moment ago is left alone (its paint may be on the way); the rest either
// agrees or becomes a difference to ask for until it agrees.
static void compareSums(GroundSync* g, const uint8_t* body, int length, double now, const Outlet& out) {
    if (length < 4) {
        g->recordsRejected++;
        return;
    }
    int firstGroup = body[1], groupCount = body[2];
    int at = 3 + groupCount * 5;
    if (firstGroup + groupCount > GROUP_COUNT || at + 1 > length) {
        g->recordsRejected++;
        return;
    }
    int regionCount = body[at];
    if (at + 1 + regionCount * 6 != length) {
        g->recordsRejected++;
        return;
    }
    if (regionCount > 0) g->groupSumsWanted = 0;  // the host named the regions: compared below
    for (int k = 0; k < regionCount; k++) {
        const uint8_t* e = body + at + 1 + k * 6;
        int r = e[0];
        if (e[5] < kQuietAge) continue;
        uint32_t sum = getBody32(e + 1);
        if (sumOf(g, r) == sum) {
            g->suspect[r] = 0;
        } else {
            g->suspect[r] = 1;
            g->target[r] = sum;
            g->suspectSince[r] = now;
        }
    }
    for (int k = 0; k < groupCount; k++) {
        const uint8_t* e = body + 3 + k * 5;
        int group = firstGroup + k;
        if (e[4] < kQuietAge) continue;
        uint32_t sum = getBody32(e);
        if (groupSumOf(g, group) == sum) {
            g->groupSuspect[group] = 0;
        } else {
            g->groupSuspect[group] = 1;
            g->groupTarget[group] = sum;
            g->groupSuspectSince[group] = now;
        }
    }
    askForDifferences(g, now, out);
}

// Joining side: the host's check against its own checksum over the same
// groups. A difference makes it ask for the group sums.
static void compareCheck(GroundSync* g, const uint8_t* body, int length, double now, const Outlet& out) {
    if (length != 7) {
        g->recordsRejected++;
        return;
    }
    uint16_t mask = (uint16_t)(body[1] | body[2] << 8);
    if (checkOf(g, mask) == getBody32(body + 3)) {
        g->groupSumsWanted = 0;
        return;
    }
    if (!g->groupSumsWanted) g->groupSumsAskedAt = kLongAgo;
    g->groupSumsWanted = 1;
    g->groupSumsWantedSince = now;
    askForDifferences(g, now, out);
}

// Host: what the joining side asks for: slices of regions by name (those of
// the slices asked for whose sums differ from the joining side's), and groups
// with the joining side's own sums of their regions, which the host compares
// with its own (what it changed a moment ago is left for later) and answers
// with the sums of the regions that differ.
static void answerWant(GroundSync* g, const uint8_t* body, int length, double now, const Outlet& out) {
    if (length < 3 || 2 + body[1] * kRegionWantBytes + 1 > length) {
        g->recordsRejected++;
        return;
    }
    int regionCount = body[1];
    int at = 2 + regionCount * kRegionWantBytes;
    int groupCount = body[at++];
    int flagsAt = at + groupCount * 65;
    if (flagsAt + 1 > length) {
        g->recordsRejected++;
        return;
    }
    bool groupSums = (body[flagsAt] & kWantGroupSums) != 0;
    if (flagsAt + 1 + (groupSums ? 4 * GROUP_COUNT : 0) != length) {
        g->recordsRejected++;
        return;
    }
    // the joining side's group sums: the sums of every region of the groups
    // that differ from its own (left alone here for a moment), at most once
    // per ASK_AGAIN_TIME (the joining side asks no more often)
    if (groupSums && now - g->groupSumsSentAt >= ASK_AGAIN_TIME) {
        g->groupSumsSentAt = now;
        int named[REGION_COUNT], count = 0;
        for (int k = 0; k < GROUP_COUNT; k++) {
            if (groupSumOf(g, k) == getBody32(body + flagsAt + 1 + 4 * k)) continue;
            for (int i = 0; i < 16; i++) {
                int r = groupRegion(k, i);
                if (now - g->changedAt[r] >= HOST_QUIET_TIME) named[count++] = r;
            }
        }
        for (int k = 0; k < count; k += 64)
            sendSums(g, now, 0, 0, named + k, count - k < 64 ? count - k : 64, out);
    }
    for (int k = 0; k < regionCount; k++) {
        const uint8_t* e = body + 2 + k * kRegionWantBytes;
        int r = e[0];
        uint8_t mask = e[1];
        for (int s = 0; s < SLICES_PER_REGION; s++)
            if ((mask & (1 << s)) && sliceChecksum(g->pixels, r, s) == getBody32(e + 2 + 4 * s))
                mask &= (uint8_t)~(1 << s);
        g->slicesWanted[r] |= mask;
        g->wantedAt[r] = now;
    }
    int differing[REGION_COUNT], count = 0;
    for (int k = 0; k < groupCount; k++, at += 65) {
        int group = body[at];
        if (group >= GROUP_COUNT) {
            g->recordsRejected++;
            continue;
        }
        for (int i = 0; i < 16; i++) {
            int r = groupRegion(group, i);
            if (now - g->changedAt[r] < HOST_QUIET_TIME) continue;
            if (sumOf(g, r) == getBody32(body + at + 1 + i * 4)) continue;
            if (count < REGION_COUNT) differing[count++] = r;
        }
    }
    for (int k = 0; k < count; k += 64)
        sendSums(g, now, 0, 0, differing + k, count - k < 64 ? count - k : 64, out);
}

// Joining side: one slice of the host's pixels.
static void applySlice(GroundSync* g, const uint8_t* body, int length, double now) {
    if (length != 3 + SLICE_BYTES || body[2] >= SLICES_PER_REGION) {
        g->recordsRejected++;
        return;
    }
    int region = body[1], slice = body[2];
    // only what this side asked for, once, and not long after asking: slices
    // nobody asked for draw nothing
    uint8_t bit = (uint8_t)(1 << slice);
    if (!(g->slicesAsked[region] & bit) || (g->slicesSinceAsked[region] & bit) ||
        now - g->askedAt[region] > SLICE_TAKE_TIME) {
        g->recordsRejected++;
        return;
    }
    int row0 = (region / REGIONS_ACROSS) * REGION_SIDE + slice * SLICE_ROWS;
    int column0 = (region % REGIONS_ACROSS) * REGION_SIDE;
    bool differs = false;
    for (int y = 0; y < SLICE_ROWS; y++) {
        uint8_t* dest = g->pixels + ((size_t)(row0 + y) * GROUND_SIDE + column0) * 4;
        const uint8_t* src = body + 3 + y * REGION_SIDE * 4;
        if (std::memcmp(dest, src, REGION_SIDE * 4)) {
            std::memcpy(dest, src, REGION_SIDE * 4);
            differs = true;
        }
    }
    g->slicesApplied++;
    g->slicesSinceAsked[region] |= (uint8_t)(1 << slice);
    if (!differs) return;
    g->sumKnown[region] = 0;
    g->changedAt[region] = now;
    if (g->written) g->written(column0, row0, column0 + REGION_SIDE, row0 + SLICE_ROWS);
}

void groundReceive(GroundSync* g, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out) {
    if (!g->role || !g->pixels) return;
    // another level: not ours to compare. The handlers read the body from its
    // byte 1 on (byte 0 is the last byte of the level's checksum).
    if (length < 4 || getBody32(body) != (uint32_t)g->levelCode) return;
    body += 3;
    length -= 3;
    if (type == REC_GROUND_CHECK && g->role == 2) compareCheck(g, body, length, now, out);
    else if (type == REC_GROUND_SUMS && g->role == 2) compareSums(g, body, length, now, out);
    else if (type == REC_GROUND_WANT && g->role == 1) answerWant(g, body, length, now, out);
    else if (type == REC_GROUND_PIXELS && g->role == 2) applySlice(g, body, length, now);
}

// ---- the game's own ground ----------------------------------------------------------------

#include "content/levels.h"
#include "core/frame.h"
#include "match/player.h"
#include "world/terrain.h"

// After slices landed: the texture band, the lit rows and the edge cells catch
// up like after a paint (the cells with a margin wide enough for the corner
// slides that reach into the new pixels).
static void terrainAfterSlices(int column0, int row0, int column1, int row1) {
    terrainChanged = 1;
    terrainPixelsAltered = 1;
    if (row0 - 1 < dirtyRowMin) dirtyRowMin = row0 - 1;
    if (row1 + 1 > dirtyRowMax) dirtyRowMax = row1 + 1;
    rebuildEdgeCells(column0 - 8, row0 - 8, column1 + 9, row1 + 9, currentLevel);
}

void groundFollowLevel() {
    uint8_t* pixels = nullptr;
    if (currentLevel >= 0 && currentLevel < levelCount && currentLevel < MAX_LEVELS) pixels = levelPixels[currentLevel];
    if (pixels != groundSync.pixels || groundSync.level != currentLevel) {
        groundSync.pixels = pixels;
        groundSync.level = currentLevel;
        groundSync.levelCode = pixels ? levelChecksum[currentLevel] : 0;
        groundChangedAll(&groundSync, nowSeconds());
    }
    groundSync.written = terrainAfterSlices;
}

