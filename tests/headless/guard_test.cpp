// The session guard between two games of this build, without sockets: the key
// exchange, the tags, the counter that travels in two bytes, the replay
// window, and the address rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/extra.h"
#include "net/guard.h"

namespace {

void keyedPair(SessionGuard* host, SessionGuard* join) {
    guardReset(host, 1);
    guardReset(join, 2);
    ASSERT_TRUE(guardNewShare(host));
    ASSERT_TRUE(guardNewShare(join));
    uint8_t hostShare[KEY_SHARE_BYTES], joinShare[KEY_SHARE_BYTES];
    std::memcpy(hostShare, host->ownPublic, sizeof hostShare);
    std::memcpy(joinShare, join->ownPublic, sizeof joinShare);
    ASSERT_TRUE(guardKeyHost(host, joinShare));
    ASSERT_TRUE(guardKeyJoining(join, hostShare, host->cookie, 0));
}

std::vector<uint8_t> sealOf(SessionGuard* g, const std::vector<uint8_t>& payload, double now = 10) {
    std::vector<uint8_t> out(2200);
    int n = guardSeal(g, payload.data(), (int)payload.size(), out.data(), (int)out.size(), now);
    out.resize((size_t)(n > 0 ? n : 0));
    return out;
}

}  // namespace

// 200,000 datagrams one way (past three wraps of the two counter bytes), 5 %
// lost and some arriving up to 40 places late: every one that arrives is taken
// once, a second copy never, and the payload is where the guard says.
TEST(SessionGuard, EveryDatagramIsTakenOnceAcrossTheCounterWraps) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    std::vector<uint8_t> payload = {0x42, 1, 0x10, 3, 5};
    uint32_t rng = 99;
    std::vector<std::vector<uint8_t>> late;
    int taken = 0, sent = 0, duplicatesTaken = 0;
    for (int i = 0; i < 200000; i++) {
        rng = rng * 1103515245u + 12345u;
        std::vector<uint8_t> d = sealOf(&join, payload);
        sent++;
        if ((rng >> 16) % 20 == 0) continue;  // lost
        if ((rng >> 16) % 20 == 1) {
            late.push_back(d);
            continue;
        }
        int at = guardOpen(&host, d.data(), (int)d.size());
        ASSERT_GT(at, 0) << "datagram " << i;
        ASSERT_EQ(0, std::memcmp(d.data() + at, payload.data(), payload.size()));
        taken++;
        duplicatesTaken += guardOpen(&host, d.data(), (int)d.size()) >= 0;
        if (late.size() > 3 || ((rng >> 20) & 7) == 0) {
            for (auto& l : late) {
                taken += guardOpen(&host, l.data(), (int)l.size()) > 0;
                duplicatesTaken += guardOpen(&host, l.data(), (int)l.size()) >= 0;
            }
            late.clear();
        }
    }
    EXPECT_EQ(duplicatesTaken, 0);
    EXPECT_GT(taken, sent * 9 / 10);
    EXPECT_GT(host.replays, 100000u);
}

// Anything not sealed with the peer's key, or changed on the way, is dropped
// whole; so is a datagram of the wrong direction (the peer's own reflected).
TEST(SessionGuard, ForgedChangedAndReflectedDatagramsAreDropped) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    std::vector<uint8_t> payload(117, 0x33);
    std::vector<uint8_t> good = sealOf(&join, payload);
    ASSERT_GT(guardOpen(&host, good.data(), (int)good.size()), 0);
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> d = sealOf(&join, payload);
        d[i] ^= 0x01;
        EXPECT_LT(guardOpen(&host, d.data(), (int)d.size()), 0) << "byte " << i << " changed";
    }
    std::vector<uint8_t> reflected = sealOf(&host, payload);
    EXPECT_LT(guardOpen(&host, reflected.data(), (int)reflected.size()), 0);
    SessionGuard other, otherJoin;
    keyedPair(&other, &otherJoin);
    std::vector<uint8_t> strangers = sealOf(&otherJoin, payload);
    EXPECT_LT(guardOpen(&host, strangers.data(), (int)strangers.size()), 0);
    EXPECT_LT(guardOpen(&host, payload.data(), (int)payload.size()), 0);
    EXPECT_GE(host.badTags, 2u);
    EXPECT_GE(host.untagged, 1u);
}

// The joining side's first datagrams carry the host's cookie; the host takes
// the address as proven from it (and from nothing else), and until then sends
// at most three times what it received.
TEST(SessionGuard, TheCookieProvesTheAddressAndTheRuleHoldsUntilThen) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    guardCountIn(&host, 100);
    EXPECT_TRUE(guardMaySend(&host, 250));
    EXPECT_FALSE(guardMaySend(&host, 51));
    EXPECT_TRUE(guardMaySend(&host, 50));
    EXPECT_EQ(host.bytesHeldBack, 51u);
    uint8_t wrong[COOKIE_BYTES] = {1};
    guardTakeProof(&host, wrong, sizeof wrong);
    EXPECT_EQ(host.proven, 0);
    std::vector<uint8_t> first = sealOf(&join, {0x42, 1, 0, 0, 5}, 0.5);  // within the proof's second
    int at = guardOpen(&host, first.data(), (int)first.size());
    ASSERT_GT(at, 0);
    ASSERT_EQ(first[(size_t)at + 1], REC_PROOF);
    uint8_t body[EXTRA_MAX_BODY];
    int used = 0;
    int n = decodeExtraRecord(first.data() + at, (int)first.size() - at, body, sizeof body, &used);
    guardTakeProof(&host, body, n);
    EXPECT_EQ(host.proven, 1);
    EXPECT_TRUE(guardMaySend(&host, 100000));
    // after a second the proof no longer goes out
    std::vector<uint8_t> later = sealOf(&join, {0x42, 1, 0, 0, 5}, 2.0);
    at = guardOpen(&host, later.data(), (int)later.size());
    ASSERT_GT(at, 0);
    EXPECT_EQ(later.size() - (size_t)at, 5u);
    EXPECT_EQ(later[(size_t)at + 1], 1);
}

// The tag record has a fixed size: 10 bytes on every datagram, whatever its
// counter and tag hold (bytes 0x41, 0x42 and 5 included: they travel raw),
// read by the codec as such; cut short, it is no tag at all.
TEST(SessionGuard, TheTagRecordIsTenBytesWhateverItHolds) {
    SessionGuard host, join;
    keyedPair(&host, &join);
    for (size_t size : {0u, 5u, 24u, 117u, 600u}) {
        std::vector<uint8_t> payload(size, 0x42);
        for (int i = 0; i < 300; i++) {
            std::vector<uint8_t> d = sealOf(&host, payload);
            ASSERT_EQ(d.size(), size + 10) << "payload " << size;
            ASSERT_EQ(d[0], 0x42);
            ASSERT_EQ(d[1], REC_TAG);
            ASSERT_EQ(guardOpen(&join, d.data(), (int)d.size()), 10);
        }
    }
    uint8_t body[TAG_BODY_BYTES] = {0x42, 5, 0x41, 0x42, 5, 0x41, 0, 0xFF}, wire[32], back[32];
    ASSERT_EQ(encodeExtraRecord(REC_TAG, body, sizeof body, wire, sizeof wire), 10);
    EXPECT_EQ(0, std::memcmp(wire + 2, body, sizeof body));
    int used = 0;
    ASSERT_EQ(decodeExtraRecord(wire, 10, back, sizeof back, &used), (int)sizeof body);
    EXPECT_EQ(used, 10);
    EXPECT_EQ(0, std::memcmp(back, body, sizeof body));
    EXPECT_EQ(decodeExtraRecord(wire, 9, back, sizeof back, &used), -1);
    EXPECT_EQ(encodeExtraRecord(REC_TAG, body, 7, wire, sizeof wire), 0);
    std::vector<uint8_t> d = sealOf(&host, std::vector<uint8_t>(3, 1));
    EXPECT_LT(guardOpen(&join, d.data(), 9), 0);
}
