// The escaped records of this build: one codec, one table of types and one
// dispatch for every record a peer written from the first record set alone
// does not know.
//
// Wire form: 0x42, the type byte, the body, the end marker 5. The body is
// escaped so that it never holds the byte 0x42 nor the byte 5:
// 0x41 -> 0x41 0x01, 0x42 -> 0x41 0x02, 0x05 -> 0x41 0x03. Every 0x42 in a
// datagram of these records therefore starts one of them and is followed by
// one of the types below, which the first records never use; so the scan of
// the first records, which looks for 0x42, a known type and the marker at
// every byte offset, finds nothing in them. These records stand at the front
// of a datagram, one after the other; the first records follow them, so the
// older scan sees exactly what it would see in the older record alone.
//
// One kind is the exception: the session tag (REC_TAG) has a fixed body of
// raw bytes and no end marker, 10 bytes in all, because it goes with every
// datagram of a keyed match. It is read only at the very front of a datagram
// by the session guard (net/guard.h), which takes it off before any other
// record is read; and only two games of this build ever send or receive one
// (the keys are agreed only when both sides send a hello), so no scan of the
// first records ever runs over its raw bytes.
//
// Adding a record kind: a type in the enum below (the next free number), a
// line in the type table of extra.cpp naming its reader, and the reader in the
// module the record belongs to. Nothing else moves.
#pragma once
#include <cstdint>

enum {
    // the ground repair (net/repair.h)
    REC_GROUND_SUMS = 0x20,
    REC_GROUND_WANT = 0x21,
    REC_GROUND_PIXELS = 0x22,
    // the numbered impacts and the score (net/impacts.h)
    REC_IMPACT = 0x23,
    REC_IMPACT_ACK = 0x24,
    REC_SCORE = 0x25,
    // the session's own (net/guard.h)
    REC_TAG = 0x26,    // first in every datagram of a keyed session: send counter and tag
    REC_HELLO = 0x27,  // after the connect record: this build's key share (and the host's cookie)
    REC_PROOF = 0x28,  // joining side: the host's cookie echoed, proof that it reads its address
    // the ground repair again (net/repair.h)
    REC_GROUND_CHECK = 0x29,  // host -> joining side: one checksum over every group it left alone

    EXTRA_MAX_BODY = 600,                       // decoded body of the largest record (a slice)
    EXTRA_MAX_RECORD = 2 * EXTRA_MAX_BODY + 3,  // encoded, worst case
    EXTRA_MAX_DATAGRAM = 2048                   // the largest datagram any of these makes
};

// Where a side's datagrams go: the game's socket, or a test's queue.
typedef void (*DatagramSink)(void* context, const uint8_t* data, int length);
struct Outlet {
    DatagramSink send;
    void* context;
};

// ---- codec ----------------------------------------------------------------------------
// Encodes one record (0x42, type, escaped body, 5; or for a type of a fixed
// body 0x42, type, the body as it is) into out; returns its length, or 0 when
// it does not fit into room bytes, the type is not in the table or a fixed
// body has another length.
int encodeExtraRecord(uint8_t type, const uint8_t* body, int bodyLength, uint8_t* out, int room);
// Reads the record that starts at data[0] (0x42 and a type of the table):
// decodes its body into body (room bytes) and returns the body's length and
// the record's encoded length in *used; -1 when it is malformed (no end
// marker, a bad escape, too long; a fixed body cut short).
int decodeExtraRecord(const uint8_t* data, int length, uint8_t* body, int room, int* used);

// Little-endian numbers inside a record's body.
inline void putBody32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline uint32_t getBody32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void putBody64(uint8_t* p, uint64_t v) {
    putBody32(p, (uint32_t)v);
    putBody32(p + 4, (uint32_t)(v >> 32));
}
inline uint64_t getBody64(const uint8_t* p) { return (uint64_t)getBody32(p) | (uint64_t)getBody32(p + 4) << 32; }

// ---- type table -------------------------------------------------------------------------
struct GroundSync;
struct ImpactSync;
// What a reader gets besides the body: the two sides' states and the clock.
struct ExtraCall {
    GroundSync* ground;
    ImpactSync* impacts;
    double now;
    const Outlet* out;
};
typedef void (*ExtraReader)(const ExtraCall& call, uint8_t type, const uint8_t* body, int length);
struct ExtraType {
    uint8_t type;
    const char* name;
    ExtraReader read;  // null: taken elsewhere (the tag and the hello), passed over here
    int fixedBody;     // 0: escaped body and end marker; else this many raw bytes, no marker
};
// The table, and one entry of it (null for a type it does not hold).
extern const ExtraType extraTypes[];
extern const int extraTypeCount;
const ExtraType* findExtraType(uint8_t type);
bool isExtraType(uint8_t type);

// ---- one received datagram ----------------------------------------------------------------
// Finds these records at the front of a datagram from the peer and hands each
// to its reader. Returns true when the datagram held at least one of them.
// Called once per datagram, before the older records are read (and, in a keyed
// session, after the tag was checked and taken off). *used, when given, is the
// length of the run of these records at the front.
bool receiveExtras(GroundSync* g, ImpactSync* s, const uint8_t* data, int length, double now, const Outlet& out,
                   int* used = nullptr);
// Counts of what the dispatch refused (a malformed record).
extern uint32_t extraRecordsRejected;
