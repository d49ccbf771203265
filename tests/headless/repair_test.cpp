// The ground repair and the exactly-once impacts at the level of the game
// library: two sides in one process, joined by a hand-made network (delay,
// loss, a hand-driven clock), and the rule that none of the new records can be
// read as one of the older records at any byte offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "net/repair.h"

namespace {

// ---- the older record scan, written from the record tables --------------------------
// Every byte offset, bytes past the end read as zero; the length conditions of
// each kind as the receiving game applies them. Returns "kind@offset" matches.
std::vector<std::pair<int, int>> olderMatches(const uint8_t* d, int length) {
    struct Kind {
        int type, marker, minLength;
    } kinds[] = {{3, 20, 24}, {6, 28, 32}, {2, 111, 112}, {1, 4, 5}, {4, 82, 0}};
    auto at = [&](int i) -> int { return i < length ? d[i] : 0; };
    std::vector<std::pair<int, int>> found;
    for (int i = 0; i < length; i++) {
        for (const Kind& k : kinds) {
            if (length >= k.minLength && at(i) == 0x42 && at(i + 1) == k.type && at(i + k.marker) == 5)
                found.push_back({k.type, i});
        }
    }
    return found;
}

uint64_t rngState = 0x1234567;
uint32_t rnd() {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 7;
    rngState ^= rngState << 17;
    return (uint32_t)(rngState >> 11);
}

// ---- a hand-made network between two sides ---------------------------------------------
struct Flight {
    double due;
    std::vector<uint8_t> data;
};

struct Wire {
    std::deque<Flight> inFlight;
    double now = 0, delay = 0.05, lossPercent = 0;
    uint64_t bytes = 0, datagrams = 0;
    // drop rules on top of the random loss
    int (*dropFirst)(Wire*, const uint8_t*, int) = nullptr;
    std::map<uint32_t, int> seen;
};

void wireSend(void* context, const uint8_t* data, int length) {
    Wire* w = (Wire*)context;
    ASSERT_LE(length, (int)EXTRA_MAX_DATAGRAM);
    w->bytes += (uint64_t)length;
    w->datagrams++;
    if (w->dropFirst && w->dropFirst(w, data, length)) return;
    if (rnd() % 10000 < (uint32_t)(w->lossPercent * 100)) return;
    w->inFlight.push_back({w->now + w->delay, std::vector<uint8_t>(data, data + length)});
}

// One side: its ground, its repair and impact state, and the wire it sends on.
struct Side {
    GroundSync ground;
    ImpactSync impacts;
    Wire out;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(GROUND_BYTES);
    int olderExplosions = 0;  // explosion records the older scan found and this side would apply
};

std::vector<std::vector<uint8_t>>* appliedLog = nullptr;
void logApply(const uint8_t* record) {
    if (appliedLog) appliedLog->push_back(std::vector<uint8_t>(record, record + EXPLOSION_BYTES));
}

void startSide(Side& s, int role) {
    s.out = Wire();
    s.olderExplosions = 0;
    s.ground.pixels = s.pixels.data();
    s.ground.level = 3;
    s.ground.levelCode = 3;
    s.ground.written = nullptr;
    groundStart(&s.ground, role);
    s.impacts.apply = logApply;
    impactStart(&s.impacts, role);
}

Outlet outletOf(Side& s) { return Outlet{wireSend, &s.out}; }

// Delivers what is due on a's wire to b, as the game's receive step would: this
// module's records first, then the older scan for an explosion record.
void deliver(Side& from, Side& to, double now) {
    while (!from.out.inFlight.empty() && from.out.inFlight.front().due <= now) {
        std::vector<uint8_t> d = from.out.inFlight.front().data;
        from.out.inFlight.pop_front();
        receiveExtras(&to.ground, &to.impacts, d.data(), (int)d.size(), now, outletOf(to));
        for (auto& m : olderMatches(d.data(), (int)d.size()))
            if (m.first == 6 && to.impacts.role == 2 && !to.impacts.peerSendsImpacts) to.olderExplosions++;
    }
}

// One step of 20 ms: both sides send what they send with every game send.
void step(Side& host, Side& join, double now) {
    host.out.now = join.out.now = now;
    deliver(host, join, now);
    deliver(join, host, now);
    groundTick(&host.ground, now, outletOf(host));
    groundTick(&join.ground, now, outletOf(join));
    impactTick(&host.impacts, now, outletOf(host));
    impactTick(&join.impacts, now, outletOf(join));
}

// A disc painted straight into a buffer (dig or build), with the change noted.
void paint(Side& s, int cx, int cy, int radius, bool dig, double now) {
    for (int y = cy - radius; y <= cy + radius; y++) {
        for (int x = cx - radius; x <= cx + radius; x++) {
            if (x < 0 || y < 0 || x >= GROUND_SIDE || y >= GROUND_SIDE) continue;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
            uint8_t* p = &s.pixels[((size_t)y * GROUND_SIDE + x) * 4];
            if (dig) p[3] = 0;
            else {
                p[0] = (uint8_t)(cx * 7);
                p[1] = (uint8_t)(cy * 3);
                p[3] = 255;
            }
        }
    }
    groundChanged(&s.ground, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, now);
}

void fillLevel(Side& a, Side& b) {
    for (size_t i = 0; i < (size_t)GROUND_BYTES; i++) a.pixels[i] = (uint8_t)(rnd() >> 3);
    // rows below 300 are ground, the sky above is empty
    for (int y = 0; y < GROUND_SIDE; y++)
        for (int x = 0; x < GROUND_SIDE; x++) a.pixels[((size_t)y * GROUND_SIDE + x) * 4 + 3] = y < 300 ? 255 : 0;
    b.pixels = a.pixels;
}

}  // namespace

// ---- codec and the older scan ---------------------------------------------------------

TEST(GroundRepairRecords, BodiesSurviveTheEscapingAndBadRecordsAreRefused) {
    uint8_t body[EXTRA_MAX_BODY], wire[EXTRA_MAX_RECORD], back[EXTRA_MAX_BODY];
    for (int round = 0; round < 2000; round++) {
        int n = (int)(rnd() % 520);
        for (int i = 0; i < n; i++) body[i] = round % 3 == 0 ? (uint8_t)(0x41 + rnd() % 2) : (uint8_t)rnd();
        if (round % 5 == 0)
            for (int i = 0; i < n; i++) body[i] = i % 2 ? 5 : 0x42;
        uint8_t type = (uint8_t)(REC_GROUND_SUMS + round % 5);
        int w = encodeExtraRecord(type, body, n, wire, sizeof wire);
        ASSERT_GT(w, 0);
        int used = 0;
        ASSERT_EQ(decodeExtraRecord(wire, w, back, sizeof back, &used), n);
        EXPECT_EQ(used, w);
        EXPECT_EQ(0, std::memcmp(body, back, (size_t)n));
    }
    struct Bad {
        std::vector<uint8_t> bytes;
    } bad[] = {{{0x42, 0x20, 1, 2, 3}},          // no end marker
               {{0x42, 0x20, 0x41, 9, 5}},       // an escape that names nothing
               {{0x42, 0x20, 0x41}},             // an escape cut off
               {{0x42, 0x20, 1, 0x42, 0x20, 5}}, // another record starts inside
               {{0x42, 0x03, 1, 5}},             // an older type
               {{0x42}}};
    for (auto& b : bad) EXPECT_EQ(decodeExtraRecord(b.bytes.data(), (int)b.bytes.size(), back, sizeof back, nullptr), -1);
    // a body longer than the room is refused, not overrun
    std::vector<uint8_t> longOne(EXTRA_MAX_BODY + 10, 7);
    int w = encodeExtraRecord(REC_GROUND_PIXELS, longOne.data(), (int)longOne.size(), wire, sizeof wire);
    ASSERT_GT(w, 0);
    EXPECT_EQ(decodeExtraRecord(wire, w, back, EXTRA_MAX_BODY, nullptr), -1);
}

// Every byte value at every place of a body, alone and among adversarial
// neighbours, and every record the two sides really send: no older record is
// found at any offset, alone or several records to a datagram.
TEST(GroundRepairRecords, NoNewRecordReadsAsAnOlderOneAtAnyOffset) {
    uint8_t body[600], wire[EXTRA_MAX_DATAGRAM];
    const uint8_t patterns[] = {0x42, 1, 2, 3, 4, 5, 6, 0x41, 0, 0xFF};
    for (int type = REC_GROUND_SUMS; type <= REC_SCORE; type++) {
        for (int length : {1, 2, 3, 4, 5, 12, 21, 29, 36, 83, 112, 515}) {
            for (int place = 0; place < length; place++) {
                for (int value = 0; value < 256; value++) {
                    // the neighbours of the varied byte: a known type and the marker
                    for (int i = 0; i < length; i++) body[i] = patterns[(i * 7 + place + value) % 10];
                    body[place] = (uint8_t)value;
                    int n = encodeExtraRecord((uint8_t)type, body, length, wire, sizeof wire);
                    ASSERT_GT(n, 0);
                    for (int i = 1; i < n; i++) ASSERT_NE(wire[i], 0x42) << "type " << type;
                    ASSERT_TRUE(olderMatches(wire, n).empty()) << "type " << type << " length " << length;
                }
                if (length > 40 && place > 40) place += 37;  // long bodies: every place near the front, some further on
            }
        }
    }

    // what the sides send in a real exchange, concatenated as well
    static Side host, join;
    fillLevel(host, join);
    startSide(host, 1);
    startSide(join, 2);
    for (int i = 0; i < 40; i++) paint(join, (int)(rnd() % 512), (int)(rnd() % 300), 12, true, 0);
    std::vector<std::vector<uint8_t>> sent;
    for (int t = 0; t < 300; t++) {
        double now = t * 0.02;
        host.impacts.scoreToSend = t / 40;  // every byte value of a count below the marker's
        join.impacts.scoreToSend = (t / 20) % 7;
        if (t % 10 == 0) {
            uint8_t rec[EXPLOSION_BYTES] = {0x42, 6, 1, 2, 3};
            for (int i = 5; i < 28; i++) rec[i] = (uint8_t)rnd();
            rec[28] = 5;
            impactSend(&host.impacts, rec, now, outletOf(host));
        }
        for (auto& f : host.out.inFlight) sent.push_back(f.data);
        for (auto& f : join.out.inFlight) sent.push_back(f.data);
        step(host, join, now);
    }
    int kinds[256] = {};
    for (auto& d : sent) {
        if (d.size() >= 2) kinds[d[1]]++;
        // a datagram of these records alone
        int ours = 0;
        while (ours < (int)d.size() && d[ours] == 0x42 && isExtraType(d[ours + 1])) {
            int used = 0;
            uint8_t b[EXTRA_MAX_BODY];
            ASSERT_GE(decodeExtraRecord(d.data() + ours, (int)d.size() - ours, b, sizeof b, &used), 0);
            ours += used;
        }
        if (ours == (int)d.size()) {
            EXPECT_TRUE(olderMatches(d.data(), (int)d.size()).empty());
        } else {
            // an impact: the older explosion record follows, and the older scan sees in the
            // datagram just what it sees in that record alone
            ASSERT_EQ((int)d.size() - ours, (int)EXPLOSION_BYTES);
            auto alone = olderMatches(d.data() + ours, EXPLOSION_BYTES);
            auto inside = olderMatches(d.data(), (int)d.size());
            ASSERT_EQ(alone.size(), inside.size());
            for (size_t i = 0; i < alone.size(); i++) {
                EXPECT_EQ(alone[i].first, inside[i].first);
                EXPECT_EQ(alone[i].second + ours, inside[i].second);
            }
        }
    }
    EXPECT_GT(kinds[REC_GROUND_SUMS], 0);
    EXPECT_GT(kinds[REC_GROUND_WANT], 0);
    EXPECT_GT(kinds[REC_GROUND_PIXELS], 0);
    EXPECT_GT(kinds[REC_IMPACT], 0);
    EXPECT_GT(kinds[REC_IMPACT_ACK], 0);
    EXPECT_GT(kinds[REC_SCORE], 0);
    // and back to back: several of these records in one datagram
    std::vector<uint8_t> many;
    for (auto& d : sent) {
        if (d.size() == 0 || d.size() > 300 || d.size() < 3 || !isExtraType(d[1])) continue;
        if (d.back() != 5 || many.size() + d.size() > 1500) continue;
        if (d.size() >= EXPLOSION_BYTES && d[d.size() - EXPLOSION_BYTES] == 0x42 && d[d.size() - EXPLOSION_BYTES + 1] == 6)
            continue;  // an impact with its older record
        many.insert(many.end(), d.begin(), d.end());
        ASSERT_TRUE(olderMatches(many.data(), (int)many.size()).empty());
    }
    EXPECT_GT(many.size(), 500u);
}

// The older explosion record placed after an impact record keeps every float
// pattern that could fool the older scan exactly where it was: the datagram
// reads as the record alone, shifted.
// The numbered impact goes alone (a peer of the first records gets the
// explosion record itself, never this one), and whatever bytes the explosion
// record holds, the escaped record shows the older scan nothing.
TEST(GroundRepairRecords, AnImpactDatagramShowsTheOlderScanNothing) {
    static ImpactSync s;
    impactStart(&s, 1);
    struct Capture {
        std::vector<uint8_t> last;
    } cap;
    Outlet out{[](void* c, const uint8_t* d, int n) { ((Capture*)c)->last.assign(d, d + n); }, &cap};
    for (int i = 2; i < 28; i++) {
        for (int type : {1, 2, 3, 4, 6}) {
            uint8_t rec[EXPLOSION_BYTES] = {0x42, 6, 1, 2, 4};
            for (int k = 5; k < 28; k++) rec[k] = (uint8_t)(k * 31);
            rec[28] = 5;
            rec[i] = 0x42;
            if (i + 1 < 28) rec[i + 1] = (uint8_t)type;
            impactSend(&s, rec, 0, out);
            ASSERT_GE(cap.last.size(), 3u);
            EXPECT_EQ(cap.last[1], REC_IMPACT);
            EXPECT_TRUE(olderMatches(cap.last.data(), (int)cap.last.size()).empty())
                << "0x42 at " << i << " type " << type;
        }
    }
}

// ---- the ground converges -----------------------------------------------------------------

// The host digs and builds; the joining side misses a share of the paints and
// digs a few holes of its own; through the records alone the two grounds become
// byte-identical soon after the last change, at every loss rate here.
TEST(GroundRepair, TwoGroundsConvergeThroughTheRecordsAlone) {
    struct Case {
        double loss, missedPaints, bound;
        int joinIndex = 3;  // where the joining side holds the level in its list
    } cases[] = {{0, 0.3, 1.5}, {10, 0.1, 3.0}, {30, 0.3, 6.0},
                 {10, 0.1, 3.0, 7}};  // the same level at another place of the list: named by its checksum
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loss " << c.loss << "% index " << c.joinIndex);
        static Side host, join;
        fillLevel(host, join);
        startSide(host, 1);
        startSide(join, 2);
        join.ground.level = c.joinIndex;
        host.out.lossPercent = join.out.lossPercent = c.loss;
        double lastChange = 0;
        int missed = 0;
        for (int t = 0; t < 3000; t++) {
            double now = t * 0.02;
            // 6 s of digging: a paint every 0.1 s, of which the joining side misses some
            if (t < 300 && t % 5 == 0) {
                int x = (int)(rnd() % 512), y = (int)(rnd() % 320), r = 3 + (int)(rnd() % 20);
                bool dig = rnd() % 4 != 0;
                paint(host, x, y, r, dig, now);
                if (rnd() % 1000 < c.missedPaints * 1000) missed++;
                else paint(join, x, y, r, dig, now);
                if (t % 50 == 0) paint(join, (int)(rnd() % 512), (int)(rnd() % 300), 8, true, now);
                lastChange = now;
            }
            step(host, join, now);
            if (t > 300 && host.pixels == join.pixels) {
                double took = now - lastChange;
                std::printf("loss %.0f%%: %d of 60 paints missed, identical %.2f s after the last change "
                            "(%u sums, %u wants, %u slices sent)\n",
                            c.loss, missed, took, host.ground.sumsSent, join.ground.wantsSent,
                            host.ground.slicesSent);
                EXPECT_LE(took, c.bound);
                break;
            }
        }
        EXPECT_TRUE(host.pixels == join.pixels);
        EXPECT_EQ(groundChecksum(host.pixels.data()), groundChecksum(join.pixels.data()));
    }
}

// While nothing differs the repair costs only the host's checks: some 50
// bytes a second, and the joining side asks for nothing, even with the paints
// still on their way when the sums leave (they arrive with the same delay).
TEST(GroundRepair, NothingDiffersNothingIsAskedAndTheSumsStayCheap) {
    static Side host, join;
    fillLevel(host, join);
    startSide(host, 1);
    startSide(join, 2);
    std::deque<std::pair<double, std::array<int, 4>>> paintsOnTheWay;
    for (int t = 0; t < 3000; t++) {
        double now = t * 0.02;
        if (t < 1500 && t % 3 == 0) {
            std::array<int, 4> p = {(int)(rnd() % 512), (int)(rnd() % 300), 4 + (int)(rnd() % 10), (int)(rnd() % 2)};
            paint(host, p[0], p[1], p[2], p[3], now);
            paintsOnTheWay.push_back({now + 0.06, p});  // a little later than the sums sent with it
        }
        while (!paintsOnTheWay.empty() && paintsOnTheWay.front().first <= now) {
            auto& p = paintsOnTheWay.front().second;
            paint(join, p[0], p[1], p[2], p[3], now);
            paintsOnTheWay.pop_front();
        }
        step(host, join, now);
    }
    EXPECT_EQ(join.ground.wantsSent, 0u);
    EXPECT_EQ(host.ground.slicesSent, 0u);
    EXPECT_TRUE(host.pixels == join.pixels);
    double perSecond = host.ground.bytesSent / 60.0;
    std::printf("repair sums while nothing differs: %.0f bytes/s host to joining side, %.0f back\n", perSecond,
                join.ground.bytesSent / 60.0);
    // a fiftieth of the older records' own traffic (25 updates x 112 + 25 keys x 5 a second):
    // one check of 13 bytes with every 12th send
    EXPECT_LE(perSecond, 0.02 * (25 * 112 + 25 * 5));
}

// A dig that clears the alpha of a few neighbouring pixels changes the
// checksum of their region (and of their slice) every time: a plain
// multiply-and-shift hash lets the change of two neighbouring 8-byte words
// cancel out (here about once in 125 such digs), and the repair never saw them.
TEST(GroundRepair, ClearedAlphaBytesAlwaysChangeTheChecksums) {
    static std::vector<uint8_t> pixels(GROUND_BYTES);
    for (auto& b : pixels) b = (uint8_t)rnd();
    const int region = 0, row = 5;
    uint8_t* line = &pixels[(size_t)row * GROUND_SIDE * 4];
    int missed = 0, missedSlices = 0;
    for (int round = 0; round < 150000; round++) {
        for (int k = 96; k < 128; k++) line[k] = (uint8_t)rnd();
        for (int px : {29, 30, 31}) line[px * 4 + 3] = 255;
        uint32_t before = regionChecksum(pixels.data(), region);
        uint32_t sliceBefore = round % 8 ? 0 : sliceChecksum(pixels.data(), region, row / SLICE_ROWS);
        for (int px : {29, 30, 31}) line[px * 4 + 3] = 0;  // dug
        missed += regionChecksum(pixels.data(), region) == before;
        if (round % 8 == 0) missedSlices += sliceChecksum(pixels.data(), region, row / SLICE_ROWS) == sliceBefore;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(missedSlices, 0);
}

// The joining side missed five small digs, each inside one slice of its own
// region: the repair finds them and sends those five slices, not the forty of
// their regions.
TEST(GroundRepair, OnlyTheSlicesThatDifferTravel) {
    static Side host, join;
    fillLevel(host, join);
    startSide(host, 1);
    startSide(join, 2);
    for (int k = 0; k < 5; k++) {
        int region = 20 + k * 37, slice = (k * 3) % SLICES_PER_REGION;
        int x = (region % REGIONS_ACROSS) * REGION_SIDE + 16;
        int y = (region / REGIONS_ACROSS) * REGION_SIDE + slice * SLICE_ROWS + 1;
        paint(host, x, y, 1, false, 0.1);  // rows y - 1 .. y + 1: inside the slice
    }
    ASSERT_FALSE(host.pixels == join.pixels);
    int t = 0;
    for (; t < 500 && host.pixels != join.pixels; t++) step(host, join, t * 0.02);
    EXPECT_TRUE(host.pixels == join.pixels) << "after " << t * 0.02 << " s";
    EXPECT_EQ(host.ground.slicesSent, 5u);
    EXPECT_EQ(join.ground.slicesApplied, 5u);
    std::printf("five lost digs mended in %.2f s: %u wants, %u sums, %u slices, %llu bytes from the host\n", t * 0.02,
                join.ground.wantsSent, host.ground.sumsSent, host.ground.slicesSent,
                (unsigned long long)host.ground.bytesSent);
}

// Records for another level, for a side without ground, or damaged in any way
// change nothing and never read outside a buffer.
TEST(GroundRepair, StrangeRecordsChangeNothing) {
    static Side host, join;
    fillLevel(host, join);
    startSide(host, 1);
    startSide(join, 2);
    uint8_t body[EXTRA_MAX_BODY], wire[EXTRA_MAX_DATAGRAM];
    std::vector<uint8_t> before = join.pixels;
    for (int round = 0; round < 20000; round++) {
        int n = (int)(rnd() % 530);
        for (int i = 0; i < n; i++) body[i] = (uint8_t)rnd();
        if (n >= 4 && round % 2) body[0] = 3, body[1] = body[2] = body[3] = 0;  // this side's level half of the time
        if (round % 7 == 0) n = 6 + SLICE_BYTES;                // a slice ...
        if (n == 6 + SLICE_BYTES) body[0] = 4;                  // ... always of another level
        int w = encodeExtraRecord((uint8_t)(REC_GROUND_SUMS + round % 5), body, n, wire, sizeof wire);
        if (round % 3 == 0 && w > 4) w = (int)(rnd() % (unsigned)w);  // cut short
        receiveExtras(&join.ground, &join.impacts, wire, w, round * 0.01, outletOf(join));
        receiveExtras(&host.ground, &host.impacts, wire, w, round * 0.01, outletOf(host));
        groundTick(&host.ground, round * 0.01, outletOf(host));
        host.out.inFlight.clear();
        join.out.inFlight.clear();
    }
    EXPECT_EQ(join.ground.slicesApplied, 0u);
    EXPECT_TRUE(before == join.pixels);
    EXPECT_GT(join.ground.recordsRejected + host.ground.recordsRejected, 1000u);
}

// ---- impacts arrive exactly once --------------------------------------------------------

// Every impact's first datagram is lost, and 10 % of everything else in both
// directions: the joining side applies each impact once, ignores the older
// copies, and the host's list empties.
TEST(Impacts, EveryImpactIsAppliedOnceWhenEachIsLostOnce) {
    static Side host, join;
    fillLevel(host, join);
    startSide(host, 1);
    startSide(join, 2);
    host.out.lossPercent = join.out.lossPercent = 10;
    host.out.dropFirst = [](Wire* w, const uint8_t* d, int n) -> int {
        if (n < 7 || d[0] != 0x42 || d[1] != REC_IMPACT) return 0;
        uint8_t body[64];
        int used;
        if (decodeExtraRecord(d, n, body, sizeof body, &used) < 4) return 0;
        uint32_t seq = body[0] | body[1] << 8 | body[2] << 16 | (uint32_t)body[3] << 24;
        return w->seen[seq]++ == 0;  // the first time each number goes out
    };
    std::vector<std::vector<uint8_t>> applied, sentRecords;
    appliedLog = &applied;
    for (int t = 0; t < 2000; t++) {
        double now = t * 0.02;
        if (t < 1500 && t % 7 == 0) {
            uint8_t rec[EXPLOSION_BYTES] = {0x42, 6, (uint8_t)(1 + t % 2), (uint8_t)(2 - t % 2), (uint8_t)(1 + t % 4)};
            for (int i = 8; i < 28; i++) rec[i] = (uint8_t)(t >> (i % 3));
            rec[28] = 5;
            sentRecords.push_back(std::vector<uint8_t>(rec, rec + EXPLOSION_BYTES));
            impactSend(&host.impacts, rec, now, outletOf(host));
        }
        step(host, join, now);
    }
    appliedLog = nullptr;
    ASSERT_EQ(applied.size(), sentRecords.size());
    std::sort(applied.begin(), applied.end());
    std::sort(sentRecords.begin(), sentRecords.end());
    EXPECT_EQ(applied, sentRecords);
    EXPECT_EQ(join.olderExplosions, 0);  // the older copies were never applied as well
    EXPECT_EQ(join.impacts.applied, sentRecords.size());
    int waiting = 0;
    for (auto& e : host.impacts.outbox) waiting += e.used;
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(host.impacts.givenUp, 0u);
    std::printf("%zu impacts: %u resends, %u duplicates ignored, %u acknowledgements\n", sentRecords.size(),
                host.impacts.resends, join.impacts.duplicates, join.impacts.acksSent);
}

// A joining side that never acknowledges finds nothing of the first records
// in the impact datagrams (a peer of the first records is sent the explosion
// record instead, by the game); the host stops resending after a while.
TEST(Impacts, APeerThatNeverAnswersIsGivenUp) {
    static Side host, older;
    startSide(host, 1);
    startSide(older, 0);  // knows none of the new records
    std::vector<std::vector<uint8_t>> applied;
    appliedLog = &applied;
    int found = 0;
    for (int t = 0; t < 1000; t++) {
        double now = t * 0.02;
        if (t < 100 && t % 10 == 0) {
            uint8_t rec[EXPLOSION_BYTES] = {0x42, 6, 1, 2, 2};
            rec[12] = (uint8_t)t;
            rec[28] = 5;
            impactSend(&host.impacts, rec, now, outletOf(host));
        }
        host.out.now = now;
        while (!host.out.inFlight.empty() && host.out.inFlight.front().due <= now) {
            auto d = host.out.inFlight.front().data;
            host.out.inFlight.pop_front();
            for (auto& m : olderMatches(d.data(), (int)d.size())) found += m.first == 6;
            receiveExtras(&older.ground, &older.impacts, d.data(), (int)d.size(), now, outletOf(older));
        }
        impactTick(&host.impacts, now, outletOf(host));
    }
    appliedLog = nullptr;
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(applied.empty());
    int waiting = 0;
    for (auto& e : host.impacts.outbox) waiting += e.used;
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(host.impacts.givenUp, 10u);
}

// Acknowledgements of numbers the host never sent come from someone else (a
// flood from the peer's address): they leave every impact waiting.
TEST(Impacts, AnAcknowledgementOfUnsentNumbersIsIgnored) {
    static Side host;
    startSide(host, 1);
    uint8_t rec[EXPLOSION_BYTES] = {0x42, 6, 1, 2, 2};
    rec[28] = 5;
    for (int i = 0; i < 3; i++) impactSend(&host.impacts, rec, 0, outletOf(host));
    struct Ack {
        uint32_t upTo;
        uint64_t mask;
        int waitingAfter;
    } acks[] = {{1000, 0, 3}, {0, 1ULL << 3, 3}, {3, 0xFF, 3}, {1, 0, 2}, {0, 0x6, 0}};
    for (const Ack& a : acks) {
        uint8_t body[12], wire[40];
        for (int i = 0; i < 4; i++) body[i] = (uint8_t)(a.upTo >> (8 * i));
        for (int i = 0; i < 8; i++) body[4 + i] = (uint8_t)(a.mask >> (8 * i));
        int n = encodeExtraRecord(REC_IMPACT_ACK, body, 12, wire, sizeof wire);
        receiveExtras(&host.ground, &host.impacts, wire, n, 0.1, outletOf(host));
        int waiting = 0;
        for (auto& e : host.impacts.outbox) waiting += e.used;
        EXPECT_EQ(waiting, a.waitingAfter) << "up to " << a.upTo << " mask " << a.mask;
    }
}

// ---- the score ------------------------------------------------------------------------------

std::vector<int32_t>* scoreLog = nullptr;
void logScore(int32_t kills) {
    if (scoreLog) scoreLog->push_back(kills);
}

// Each side's count of the other's fighter's kills arrives through 30 % loss
// and a jittery delay within a second of each change, never older than one
// already taken; junk with the score's type but a wrong check, a repeated
// number or a wild count is not taken.
TEST(Score, TheNewestCountArrivesAndJunkIsNotTaken) {
    static Side host, join;
    startSide(host, 1);
    startSide(join, 2);
    std::vector<int32_t> heard;
    scoreLog = &heard;
    host.impacts.applyScore = join.impacts.applyScore = logScore;
    host.out.lossPercent = 30;
    int32_t count = 0;
    for (int t = 0; t < 1500; t++) {
        double now = t * 0.02;
        host.out.delay = 0.03 + (rnd() % 40) / 1000.0;
        if (t % 100 == 50) count++;
        host.impacts.scoreToSend = count;
        step(host, join, now);
        if (t % 100 == 99) {
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back(), count) << "a second after the change to " << count;
        }
    }
    for (size_t i = 1; i < heard.size(); i++) ASSERT_GE(heard[i], heard[i - 1]) << "an older count after a newer";
    EXPECT_TRUE(join.impacts.peerSendsScore);
    EXPECT_FALSE(host.impacts.peerSendsScore);  // the joining side's count was never set
    // while nothing changes, about one a second
    uint32_t before = host.impacts.scoresSent;
    for (int t = 1500; t < 2000; t++) step(host, join, t * 0.02);
    EXPECT_GE(host.impacts.scoresSent - before, 9u);
    EXPECT_LE(host.impacts.scoresSent - before, 11u);

    // forged ones
    size_t taken = heard.size();
    uint32_t last = join.impacts.scoreHeardSeq;
    uint8_t wire[40];
    struct Forged {
        uint32_t seq;
        int32_t kills;
        bool badCheck;
        bool taken;
    } forged[] = {{last + 5, 6, true, false},          // the check does not match
                  {last, 6, false, false},             // a number already taken
                  {last - 3, 6, false, false},         // an older one
                  {last + 1, -1, false, false},        // a wild count
                  {last + 1, 1000000, false, false},
                  {last + 1 + SCORE_WINDOW, 3, false, false},  // too far ahead: would lock out the real ones
                  {last + 1, 3, false, true}};         // a good one
    for (const Forged& f : forged) {
        int n = encodeScoreRecord(f.seq, f.kills, wire, sizeof wire);
        ASSERT_GT(n, 0);
        if (f.badCheck) {
            uint8_t body[16];
            ASSERT_EQ(decodeExtraRecord(wire, n, body, sizeof body, nullptr), 12);
            body[8] ^= 1;
            n = encodeExtraRecord(REC_SCORE, body, 12, wire, sizeof wire);
        }
        EXPECT_TRUE(receiveExtras(&join.ground, &join.impacts, wire, n, 50, outletOf(join)));
        EXPECT_EQ(heard.size(), taken + f.taken) << "number " << f.seq << " count " << f.kills;
        taken = heard.size();
    }
    EXPECT_EQ(heard.back(), 3);
    scoreLog = nullptr;
}
