// The session guard: who the peer is, and what may be sent to its address.
//
// Between two games of this build (both send a hello record after the connect
// record of the handshake) the two sides agree on session keys with
// libsodium's key exchange (crypto_kx: the host is the server, the joining
// side the client). From then on every datagram either side sends starts with
// a tag record (net/extra.h, REC_TAG): the low 2 bytes of a send counter (from
// 1; the receiver takes the counter nearest to the newest it has taken, as
// QUIC does with its packet numbers) and a 6-byte tag: the first 48 bits of
// SipHash-2-4 (crypto_shorthash) over the whole 32-bit counter and the rest of
// the datagram, keyed for the direction with a key derived from the session
// key (crypto_kdf). The record has a fixed size and no escapes: 10 bytes a
// datagram (0x42, the type, the counter's 2 bytes, the tag's 6).
//
// Why 48 bits are enough: the key is fresh for every game and never leaves
// the two machines, and a tag is only checked, never shown to anyone who
// could not compute it. A forger's only way is to guess: each forged datagram
// is right with chance 2^-48, so even a storm of 20,000 datagrams a second for
// a whole 10-minute game (12 million tries) succeeds with chance 4 x 10^-8,
// and one success changes one datagram of one game. Fewer bits are not used.
//
// The receiver drops a datagram whole, before reading any record
// in it, when its tag is missing or wrong, or its counter was seen already or
// is more than REPLAY_WINDOW behind the newest. Someone who cannot read the
// traffic therefore cannot change anything in a keyed match.
//
// Address proof. A source address proves nothing: a connect record with a
// forged source would make the host send the game's traffic to a stranger.
// So until the peer has shown that it reads what the host sends to its
// address, the host sends it at most AMPLIFICATION_LIMIT times the bytes it has
// received from it, and no ground slices. A joining side of this build proves
// its address at once: it echoes, in a proof record (REC_PROOF) at the front of
// its first datagrams, the unpredictable cookie that came in the host's hello.
// A peer that knows only the first records never proves its address; its own
// traffic is about as large as the host's, so the limit does not hold it back.
//
// Without keys (a peer of the first records only) nothing is tagged and every
// datagram is read as before; the joining side's address counts as proven for
// the joining side itself (it chose the host's address).
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    KEY_SHARE_BYTES = 32,   // crypto_kx public key
    COOKIE_BYTES = 16,
    TAG_BYTES = 6,          // the first 48 bits of crypto_shorthash's 64
    COUNTER_BYTES = 2,      // the counter's low bytes that travel
    TAG_BODY_BYTES = COUNTER_BYTES + TAG_BYTES,
    TAG_RECORD_BYTES = 2 + TAG_BODY_BYTES,   // on the wire: fixed, no escapes
    TAG_RECORD_MAX = TAG_RECORD_BYTES,
    REPLAY_WINDOW = 64,
    AMPLIFICATION_LIMIT = 3,
    HELLO_VERSION = 3       // 3: a fixed tag record of 10 bytes; a game with another version plays with the first records
};
// The joining side repeats the proof at the front of its datagrams this long.
constexpr double PROOF_REPEAT_SECONDS = 1.0;

struct SessionGuard {
    uint8_t role;    // 1 host, 2 joining side, 0 no game
    uint8_t keyed;   // both sides of this build: every datagram tagged
    uint8_t proven;  // the peer reads what is sent to its address
    uint8_t ownPublic[KEY_SHARE_BYTES], ownSecret[KEY_SHARE_BYTES];
    uint8_t cookie[COOKIE_BYTES];  // the host's; the joining side echoes it
    uint8_t sendKey[16], receiveKey[16];
    uint32_t sendCounter;          // the last counter sent
    uint32_t newestHeard;          // the newest counter taken
    uint64_t heardMask;            // bit k: newestHeard - 1 - k was taken
    double proofUntil;             // joining side: the proof goes out until then
    // the address's account while unproven
    uint64_t bytesIn, bytesOut, bytesHeldBack;
    // what the tags (and the proof) added to the datagrams this side sent
    uint64_t bytesAdded;
    // what was dropped
    uint32_t untagged, badTags, replays, tooOld;
};

extern SessionGuard sessionGuard;  // the game's own

// No game: nothing keyed. role 1 or 2 starts a side of the first records only
// (the joining side's address counts as proven).
void guardReset(SessionGuard* g, int role);

// ---- handshake ----------------------------------------------------------------------------
// A fresh key share (and, for the host, a fresh cookie).
bool guardNewShare(SessionGuard* g);
// The hello record of this side into out (the host's carries its cookie);
// its length, or 0 when it does not fit.
int guardHelloRecord(const SessionGuard* g, uint8_t* out, int room);
// Reads a hello record that starts at data[0]: the peer's key share and, when
// cookie is given, the host's cookie (required then). False when there is none.
bool guardReadHello(const uint8_t* data, int length, uint8_t* peerShare, uint8_t* cookie);
// Derives the session keys from the peer's share: the host (unproven peer) and
// the joining side (which keeps the cookie to echo). False for a bad share.
bool guardKeyHost(SessionGuard* g, const uint8_t* peerShare);
bool guardKeyJoining(SessionGuard* g, const uint8_t* peerShare, const uint8_t* cookie, double now);

// ---- sending ---------------------------------------------------------------------------------
// The datagram as it goes out: keyed, the tag record (and, on the joining side
// at first, the proof record) and then the payload; otherwise the payload
// itself. Returns its length in out, or 0 when it does not fit.
int guardSeal(SessionGuard* g, const uint8_t* payload, int size, uint8_t* out, int room, double now);
// The address rule: true when `size` more bytes may go to the peer now (and
// counts them); false when they must be held back (counted as held back).
bool guardMaySend(SessionGuard* g, int size);
// Bytes received from the peer's address (every datagram, junk included).
void guardCountIn(SessionGuard* g, int size);

// ---- receiving --------------------------------------------------------------------------------
// Keyed: checks the tag record at the front and returns where the payload
// starts, or -1 when the datagram must be dropped whole. Not keyed: 0.
int guardOpen(SessionGuard* g, const uint8_t* data, int length);
// The proof record's body (the dispatch of net/extra.cpp hands it here).
void guardTakeProof(SessionGuard* g, const uint8_t* body, int length);
