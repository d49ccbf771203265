// The escaped records' codec, their type table and the one dispatch (see extra.h).
#include "net/extra.h"

#include "net/guard.h"
#include "net/impacts.h"
#include "net/repair.h"

// Counts the records that failed to decode, over all calls; a given GroundSync also keeps its own
// count.
uint32_t extraRecordsRejected = 0;

namespace {

// Frame bytes: the start of a record, the end marker of an escaped body, and the escape byte that
// comes before a code of 1, 2 or 3.
const uint8_t kStart = 0x42, kEnd = 5, kEscape = 0x41;

// Each reader passes the record over when the state it feeds is null.
void readGround(const ExtraCall& c, uint8_t type, const uint8_t* body, int length) {
    if (c.ground) groundReceive(c.ground, type, body, length, c.now, *c.out);
}
void readImpact(const ExtraCall& c, uint8_t type, const uint8_t* body, int length) {
    if (c.impacts) impactReceive(c.impacts, type, body, length, c.now, *c.out);
}
// The score reader uses neither the type nor the outlet.
void readScore(const ExtraCall& c, uint8_t type, const uint8_t* body, int length) {
    if (c.impacts) scoreReceive(c.impacts, body, length);
}
// Proofs go to the game's own sessionGuard, not to anything in the call.
void readProof(const ExtraCall& c, uint8_t type, const uint8_t* body, int length) {
    guardTakeProof(&sessionGuard, body, length);
}

}  // namespace

// ---- type table -------------------------------------------------------------------------

const ExtraType extraTypes[] = {
    {REC_GROUND_SUMS, "ground sums", readGround, 0},
    {REC_GROUND_WANT, "ground want", readGround, 0},
    {REC_GROUND_PIXELS, "ground pixels", readGround, 0},
    {REC_IMPACT, "impact", readImpact, 0},
    {REC_IMPACT_ACK, "impact ack", readImpact, 0},
    {REC_SCORE, "score", readScore, 0},
    {REC_TAG, "tag", nullptr, TAG_BODY_BYTES},
    {REC_HELLO, "hello", nullptr, 0},
    {REC_PROOF, "proof", readProof, 0},
    {REC_GROUND_CHECK, "ground check", readGround, 0},
};
// Ten entries; findExtraType scans them in order.
const int extraTypeCount = (int)(sizeof extraTypes / sizeof extraTypes[0]);

const ExtraType* findExtraType(uint8_t type) {
    for (int i = 0; i < extraTypeCount; i++)
        if (extraTypes[i].type == type) return &extraTypes[i];
    return nullptr;
}

bool isExtraType(uint8_t type) { return findExtraType(type) != nullptr; }

// ---- codec ----------------------------------------------------------------------------

int encodeExtraRecord(uint8_t type, const uint8_t* body, int bodyLength, uint8_t* out, int room) {
    const ExtraType* t = findExtraType(type);
    // Room under 3 cannot hold even the start byte, the type and the end marker.
    if (!t || bodyLength < 0 || room < 3) return 0;
    // A fixed-body type is copied raw with no end marker. Its length must match exactly, so the
    // 8-byte tag body gives a 10-byte record.
    if (t->fixedBody) {
        if (bodyLength != t->fixedBody || 2 + bodyLength > room) return 0;
        out[0] = kStart;
        out[1] = type;
        for (int i = 0; i < bodyLength; i++) out[2 + i] = body[i];
        return 2 + bodyLength;
    }
    int n = 0;
    out[n++] = kStart;
    out[n++] = type;
    for (int i = 0; i < bodyLength; i++) {
        uint8_t b = body[i];
        if (b == kEscape || b == kStart || b == kEnd) {
            // Here room - 1 keeps one byte for the end marker, and an escaped byte takes two. With
            // room 4, one plain byte fits (0x42, type, byte, 5), but one escaped byte would need
            // 5, so the call returns 0.
            if (n + 2 > room - 1) return 0;
            out[n++] = kEscape;
            // Escape codes: 1 stands for the escape byte, 2 for the start byte and 3 for the end
            // marker; decodeExtraRecord maps them back.
            out[n++] = b == kEscape ? 1 : (b == kStart ? 2 : 3);
        } else {
            if (n + 1 > room - 1) return 0;
            out[n++] = b;
        }
    }
    out[n++] = kEnd;
    return n;
}

int decodeExtraRecord(const uint8_t* data, int length, uint8_t* body, int room, int* used) {
    // At least the start byte, the type and one more byte must be present.
    if (length < 3 || data[0] != kStart) return -1;
    const ExtraType* t = findExtraType(data[1]);
    if (!t) return -1;
    if (t->fixedBody) {
        // The fixed body must be wholly present and fit in room. Bytes after it are left to the
        // caller, and used is 2 plus the body.
        if (length < 2 + t->fixedBody || t->fixedBody > room) return -1;
        for (int i = 0; i < t->fixedBody; i++) body[i] = data[2 + i];
        if (used) *used = 2 + t->fixedBody;
        return t->fixedBody;
    }
    int n = 0;
    for (int i = 2; i < length; i++) {
        uint8_t b = data[i];
        // The first unescaped end marker closes the record. used counts it, so the next record
        // starts at data[used].
        if (b == kEnd) {
            if (used) *used = i + 1;
            return n;
        }
        if (b == kStart) return -1;  // another record begins before this one ended
        if (b == kEscape) {
            // An escape that is the last byte has no code after it.
            if (++i >= length) return -1;
            uint8_t e = data[i];
            if (e == 1) b = kEscape;
            else if (e == 2) b = kStart;
            else if (e == 3) b = kEnd;
            else return -1;
        }
        // A body longer than room is refused whole, not cut short.
        if (n >= room) return -1;
        body[n++] = b;
    }
    return -1;  // no end marker
}

// ---- one received datagram -------------------------------------------------------------

bool receiveExtras(GroundSync* g, ImpactSync* s, const uint8_t* data, int length, double now, const Outlet& out,
                   int* usedFront) {
    // these records stand at the front of a datagram, one after the other; what
    // follows the first byte that starts none of them is for the older scan
    static uint8_t body[EXTRA_MAX_BODY];
    // The readers get both sync states, the clock and the outlet through this one call record.
    ExtraCall call = {g, s, now, &out};
    bool found = false;
    int at = 0;
    // Stops at the first byte that is not a start byte followed by a known type, or when fewer
    // than three bytes remain.
    while (at + 2 < length && data[at] == kStart && isExtraType(data[at + 1])) {
        int used = 0;
        // body is static and shared. Each reader sees it only until the next record is decoded
        // into it.
        int n = decodeExtraRecord(data + at, length - at, body, sizeof body, &used);
        // A malformed record ends the scan. It and everything after it are left to the older scan,
        // and found still holds for the records before it.
        if (n < 0) {
            extraRecordsRejected++;
            if (g) g->recordsRejected++;
            break;
        }
        found = true;
        const ExtraType* t = findExtraType(data[at + 1]);
        // Types with no reader, the tag and the hello, are decoded and then stepped over.
        if (t && t->read) t->read(call, t->type, body, n);
        at += used;
    }
    // Reports the run of records read at the front; it is 0 when none was found.
    if (usedFront) *usedFront = at;
    return found;
}
