// The session guard (see guard.h): key exchange, tags, the replay window and
// the address rule.
#include "net/guard.h"

#include <sodium.h>

#include <cstring>

#include "net/extra.h"

// The game's one guard starts zeroed: role 0, not keyed and not proven.
SessionGuard sessionGuard = {};

namespace {

// The crypto_kdf context; its size is fixed by crypto_kdf_CONTEXTBYTES plus the terminator.
const char kTagContext[crypto_kdf_CONTEXTBYTES + 1] = "TOVtags_";
// Subkey ids, one for each direction of traffic.
enum { kHostToJoining = 1, kJoiningToHost = 2 };

bool sodiumReady() {
    // sodium_init runs once, and a failure is remembered, so every later call returns false
    // without trying again.
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state == 0) state = sodium_init() >= 0 ? 1 : -1;
    return state == 1;
}

// The tag of counter and payload under key: the first TAG_BYTES of SipHash-2-4.
void tagOf(const uint8_t* key, uint32_t counter, const uint8_t* payload, int size, uint8_t* tag) {
    static_assert(TAG_BYTES >= 6 && TAG_BYTES <= crypto_shorthash_BYTES, "a tag of 48 to 64 bits");
    // Shared across calls and overwritten by each one. It holds the 4-byte little-endian counter
    // and then the payload.
    static uint8_t message[4 + EXTRA_MAX_DATAGRAM];
    uint8_t full[crypto_shorthash_BYTES];
    if (size > EXTRA_MAX_DATAGRAM) size = EXTRA_MAX_DATAGRAM;  // callers never pass more
    putBody32(message, counter);
    std::memcpy(message + 4, payload, (size_t)size);
    // The whole 32-bit counter is hashed with the payload, so the same payload under another
    // counter gets another tag.
    crypto_shorthash(full, message, (unsigned long long)size + 4, key);
    std::memcpy(tag, full, TAG_BYTES);
}

// The two direction keys from the session keys crypto_kx gave this side.
void takeKeys(SessionGuard* g, const uint8_t* rx, const uint8_t* tx) {
    // In crypto_kx the host's tx is the joining side's rx, and both derive it under the same
    // direction id. So each side's sendKey equals the other's receiveKey.
    crypto_kdf_derive_from_key(g->sendKey, sizeof g->sendKey, g->role == 1 ? kHostToJoining : kJoiningToHost,
                               kTagContext, tx);
    crypto_kdf_derive_from_key(g->receiveKey, sizeof g->receiveKey, g->role == 1 ? kJoiningToHost : kHostToJoining,
                               kTagContext, rx);
    g->keyed = 1;
    // Keying restarts the send counter and the replay window, so the first datagram sent carries
    // counter 1.
    g->sendCounter = 0;
    g->newestHeard = 0;
    g->heardMask = 0;
}

}  // namespace

void guardReset(SessionGuard* g, int role) {
    // The wipe clears keys, secrets, counters and every account before the role is set.
    sodium_memzero(g, sizeof *g);
    g->role = (uint8_t)role;
    // The joining side counts its own address as proven, since it chose the host's address; the
    // host starts unproven.
    g->proven = role == 2 ? 1 : 0;
}

// ---- handshake ----------------------------------------------------------------------------

bool guardNewShare(SessionGuard* g) {
    if (!sodiumReady()) return false;
    crypto_kx_keypair(g->ownPublic, g->ownSecret);
    // Only the host makes a cookie; the joining side receives one in the host's hello.
    if (g->role == 1) randombytes_buf(g->cookie, sizeof g->cookie);
    return true;
}

// Body: the version byte, the 32-byte share and, from the host only, the 16-byte cookie. That
// makes 49 bytes from the host and 33 from the joining side.
int guardHelloRecord(const SessionGuard* g, uint8_t* out, int room) {
    uint8_t body[1 + KEY_SHARE_BYTES + COOKIE_BYTES];
    int n = 0;
    body[n++] = HELLO_VERSION;
    std::memcpy(body + n, g->ownPublic, KEY_SHARE_BYTES);
    n += KEY_SHARE_BYTES;
    if (g->role == 1) {
        std::memcpy(body + n, g->cookie, COOKIE_BYTES);
        n += COOKIE_BYTES;
    }
    return encodeExtraRecord(REC_HELLO, body, n, out, room);
}

bool guardReadHello(const uint8_t* data, int length, uint8_t* peerShare, uint8_t* cookie) {
    // Only a hello at the very front is read.
    if (length < 3 || data[0] != 0x42 || data[1] != REC_HELLO) return false;
    uint8_t body[EXTRA_MAX_BODY];
    int used = 0;
    int n = decodeExtraRecord(data, length, body, sizeof body, &used);
    // A given cookie pointer means the host's hello is expected, with length 49; otherwise the
    // length is 33. A decode failure, another length or another version returns false.
    int want = 1 + KEY_SHARE_BYTES + (cookie ? COOKIE_BYTES : 0);
    if (n != want || body[0] != HELLO_VERSION) return false;
    std::memcpy(peerShare, body + 1, KEY_SHARE_BYTES);
    if (cookie) std::memcpy(cookie, body + 1 + KEY_SHARE_BYTES, COOKIE_BYTES);
    return true;
}

bool guardKeyHost(SessionGuard* g, const uint8_t* peerShare) {
    uint8_t rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
    if (!sodiumReady() || crypto_kx_server_session_keys(rx, tx, g->ownPublic, g->ownSecret, peerShare) != 0)
        return false;
    takeKeys(g, rx, tx);
    sodium_memzero(rx, sizeof rx);
    sodium_memzero(tx, sizeof tx);
    // The secret is wiped after keying, so keying again needs a fresh guardNewShare.
    sodium_memzero(g->ownSecret, sizeof g->ownSecret);
    // The peer stays unproven until guardTakeProof sees its cookie.
    g->proven = 0;
    return true;
}

bool guardKeyJoining(SessionGuard* g, const uint8_t* peerShare, const uint8_t* cookie, double now) {
    uint8_t rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
    if (!sodiumReady() || crypto_kx_client_session_keys(rx, tx, g->ownPublic, g->ownSecret, peerShare) != 0)
        return false;
    takeKeys(g, rx, tx);
    sodium_memzero(rx, sizeof rx);
    sodium_memzero(tx, sizeof tx);
    sodium_memzero(g->ownSecret, sizeof g->ownSecret);
    std::memcpy(g->cookie, cookie, COOKIE_BYTES);
    // The proof goes in front of every sealed datagram for PROOF_REPEAT_SECONDS from now.
    g->proofUntil = now + PROOF_REPEAT_SECONDS;
    g->proven = 1;
    return true;
}

// ---- sending ---------------------------------------------------------------------------------

int guardSeal(SessionGuard* g, const uint8_t* payload, int size, uint8_t* out, int room, double now) {
    if (!g->keyed) {
        if (size > room) return 0;
        // Unkeyed, the payload goes out unchanged; memmove allows out and payload to overlap.
        std::memmove(out, payload, (size_t)size);
        return size;
    }
    // what the tag covers: the proof (for a moment, on the joining side), then the payload
    static uint8_t covered[EXTRA_MAX_DATAGRAM];
    int n = 0;
    // The proof stands inside what the tag covers, in front of the payload.
    if (g->role == 2 && now < g->proofUntil) {
        n = encodeExtraRecord(REC_PROOF, g->cookie, COOKIE_BYTES, covered, sizeof covered);
        if (n <= 0) return 0;
    }
    if (size < 0 || n + size > (int)sizeof covered) return 0;
    std::memcpy(covered + n, payload, (size_t)size);
    n += size;
    uint8_t body[TAG_BODY_BYTES];
    // The counter is incremented first, so the first one sent is 1; guardOpen refuses counter 0.
    uint32_t counter = ++g->sendCounter;
    // Only the low two bytes travel, and the receiver rebuilds the rest.
    body[0] = (uint8_t)counter;
    body[1] = (uint8_t)(counter >> 8);
    tagOf(g->sendKey, counter, covered, n, body + COUNTER_BYTES);
    int t = encodeExtraRecord(REC_TAG, body, sizeof body, out, room);
    // On this failure the counter has already moved on; the receiver just sees a gap.
    if (t <= 0 || t + n > room) return 0;
    std::memcpy(out + t, covered, (size_t)n);
    // Counts the tag record plus any proof record. With a proof of 19 or more encoded bytes, that
    // is at least 29 bytes added.
    g->bytesAdded += (uint64_t)(t + n - size);
    return t + n;
}

bool guardMaySend(SessionGuard* g, int size) {
    if (g->proven) return true;
    // While unproven, the total sent may not pass three times what came in. After 100 bytes in,
    // 300 may go out in all; with nothing received, nothing of any size above 0 goes out.
    if (g->bytesOut + (uint64_t)size > AMPLIFICATION_LIMIT * g->bytesIn) {
        g->bytesHeldBack += (uint64_t)size;
        return false;
    }
    g->bytesOut += (uint64_t)size;
    return true;
}

void guardCountIn(SessionGuard* g, int size) {
    // Counting stops once the peer is proven.
    if (!g->proven && size > 0) g->bytesIn += (uint64_t)size;
}

// ---- receiving --------------------------------------------------------------------------------

int guardOpen(SessionGuard* g, const uint8_t* data, int length) {
    // Unkeyed, the payload starts at byte 0.
    if (!g->keyed) return 0;
    // The tag record must be first and wholly present.
    if (length < TAG_RECORD_BYTES || data[0] != 0x42 || data[1] != REC_TAG) {
        g->untagged++;
        return -1;
    }
    uint8_t body[TAG_BODY_BYTES];
    int used = 0;
    int n = decodeExtraRecord(data, length, body, sizeof body, &used);
    if (n != TAG_BODY_BYTES) {
        g->untagged++;
        return -1;
    }
    // the whole counter: the one with these low bytes nearest to the next expected
    uint32_t low = (uint32_t)body[0] | (uint32_t)body[1] << 8;
    uint32_t expected = g->newestHeard + 1;
    // Takes the high bits of the next expected counter and moves one step of 0x10000 up or down to
    // the value nearest to it. Example: newestHeard is 0x1FFF0 and low is 0x0002. The candidate
    // 0x10002 lies too far below, so it becomes 0x20002.
    uint32_t counter = (expected & ~0xFFFFu) | low;
    if (counter + 0x8000u <= expected && counter <= 0xFFFFFFFFu - 0x10000u) counter += 0x10000u;
    else if (counter > expected + 0x8000u && counter >= 0x10000u) counter -= 0x10000u;
    // the window first (cheap), then the tag, and only then the window moves
    if (counter == 0 || (counter <= g->newestHeard && g->newestHeard - counter > REPLAY_WINDOW)) {
        g->tooOld++;
        return -1;
    }
    // A counter equal to newestHeard, or one whose bit is set, was already taken.
    if (counter <= g->newestHeard && (counter == g->newestHeard || (g->heardMask >> (g->newestHeard - counter - 1)) & 1)) {
        g->replays++;
        return -1;
    }
    uint8_t tag[TAG_BYTES];
    // The tag covers everything after the tag record, including any proof.
    tagOf(g->receiveKey, counter, data + used, length - used, tag);
    if (sodium_memcmp(tag, body + COUNTER_BYTES, TAG_BYTES) != 0) {
        g->badTags++;
        return -1;
    }
    // The window moves only after the tag has passed, so a datagram with a wrong tag never shifts
    // it.
    if (counter > g->newestHeard) {
        uint32_t shift = counter - g->newestHeard;
        g->heardMask = shift >= 64 ? 0 : (g->heardMask << shift);
        // The old newest becomes bit shift-1. Example: newestHeard 10 and counter 13 shift the
        // mask by 3 and set bit 2 for 10. Nothing is marked while newestHeard is 0, because
        // counter 0 is never taken.
        if (g->newestHeard != 0 && shift <= 64) g->heardMask |= 1ULL << (shift - 1);
        g->newestHeard = counter;
    } else {
        // An older counter inside the window only marks its own bit.
        g->heardMask |= 1ULL << (g->newestHeard - counter - 1);
    }
    // For the fixed tag record this is 10.
    return used;
}

void guardTakeProof(SessionGuard* g, const uint8_t* body, int length) {
    // Only a keyed host with an unproven peer takes a proof, and only one of exactly COOKIE_BYTES;
    // the cookie comparison takes the same time whatever the bytes are.
    if (g->role != 1 || !g->keyed || g->proven || length != COOKIE_BYTES) return;
    if (sodium_memcmp(body, g->cookie, COOKIE_BYTES) == 0) g->proven = 1;
}
