// The exactly-once impacts and the score (see impacts.h).
#include "net/impacts.h"

#include <cstring>

#include "core/crc32.h"

ImpactSync impactSync = {};

const double IMPACT_RESEND = 0.2;
const double IMPACT_GIVE_UP = 10.0;

namespace {

const double kLongAgo = -1e9;

}  // namespace


const double SCORE_REPEAT = 0.1;
const double SCORE_BUSY_TIME = 1.0;
const double SCORE_INTERVAL = 1.0;

void impactStart(ImpactSync* s, int role) {
    void (*apply)(const uint8_t*) = s->apply;
    void (*applyScore)(int32_t) = s->applyScore;
    std::memset(s, 0, sizeof *s);
    s->apply = apply;
    s->applyScore = applyScore;
    s->role = (uint8_t)role;
    s->nextSeq = 1;
    s->ackDueAt = -1;
    s->scoreToSend = -1;
    s->scoreSent = -1;
    s->scoreSentAt = s->scoreChangedAt = kLongAgo;
}

// ---- the score ------------------------------------------------------------------------

int encodeScoreRecord(uint32_t seq, int32_t kills, uint8_t* out, int room) {
    uint8_t body[12];
    putBody32(body, seq);
    putBody32(body + 4, (uint32_t)kills);
    putBody32(body + 8, crc32Of(body, 8));
    return encodeExtraRecord(REC_SCORE, body, sizeof body, out, room);
}

static void scoreTick(ImpactSync* s, double now, const Outlet& out) {
    if (s->scoreToSend < 0) return;
    if (s->scoreToSend != s->scoreSent) s->scoreChangedAt = now;
    double every = now - s->scoreChangedAt < SCORE_BUSY_TIME ? SCORE_REPEAT : SCORE_INTERVAL;
    if (s->scoreToSend == s->scoreSent && now - s->scoreSentAt < every) return;
    uint8_t wire[40];
    int n = encodeScoreRecord(++s->scoreSeq, s->scoreToSend, wire, sizeof wire);
    if (n > 0 && out.send) {
        out.send(out.context, wire, n);
        s->bytesSent += (uint64_t)n;
    }
    s->scoreSent = s->scoreToSend;
    s->scoreSentAt = now;
    s->scoresSent++;
}

void scoreReceive(ImpactSync* s, const uint8_t* body, int length) {
    if (!s->role || length != 12 || getBody32(body + 8) != crc32Of(body, 8)) return;
    uint32_t seq = getBody32(body);
    int32_t kills = (int32_t)getBody32(body + 4);
    // only a newer number (an older one is a late or repeated datagram), and
    // not far beyond the newest taken: a number cannot jump ahead and lock out
    // the real records that follow
    if (seq == 0 || seq <= s->scoreHeardSeq || seq - s->scoreHeardSeq > SCORE_WINDOW) return;
    if (kills < 0 || kills > SCORE_LIMIT) return;
    s->scoreHeardSeq = seq;
    s->peerSendsScore = 1;
    s->scoresApplied++;
    if (s->applyScore) s->applyScore(kills);
}

static int impactRecord(const ImpactEntry& e, uint8_t* out, int room) {
    uint8_t body[4 + EXPLOSION_BYTES];
    putBody32(body, e.seq);
    std::memcpy(body + 4, e.record, EXPLOSION_BYTES);
    return encodeExtraRecord(REC_IMPACT, body, sizeof body, out, room);
}

void impactSend(ImpactSync* s, const uint8_t* explosionRecord, double now, const Outlet& out) {
    if (s->role != 1) return;
    // a free place, or the oldest one (its peer has not answered for long)
    int slot = -1;
    for (int i = 0; i < IMPACT_OUTBOX; i++) {
        if (!s->outbox[i].used) {
            slot = i;
            break;
        }
        if (slot < 0 || s->outbox[i].seq < s->outbox[slot].seq) slot = i;
    }
    ImpactEntry& e = s->outbox[slot];
    if (e.used) s->givenUp++;
    e.used = 1;
    e.seq = s->nextSeq++;
    e.sentAt = e.firstAt = now;
    std::memcpy(e.record, explosionRecord, EXPLOSION_BYTES);
    uint8_t wire[EXTRA_MAX_DATAGRAM];
    int n = impactRecord(e, wire, sizeof wire);
    if (n <= 0 || !out.send) return;
    out.send(out.context, wire, n);
    s->bytesSent += (uint64_t)n;
    s->impactsSent++;
}

void impactTick(ImpactSync* s, double now, const Outlet& out) {
    scoreTick(s, now, out);
    if (s->role == 1) {
        uint8_t wire[EXTRA_MAX_DATAGRAM];
        int n = 0;
        for (int i = 0; i < IMPACT_OUTBOX; i++) {
            ImpactEntry& e = s->outbox[i];
            if (!e.used) continue;
            if (now - e.firstAt > IMPACT_GIVE_UP) {
                e.used = 0;
                s->givenUp++;
                continue;
            }
            if (now - e.sentAt < IMPACT_RESEND) continue;
            int m = impactRecord(e, wire + n, (int)sizeof wire - n);
            if (m <= 0) break;  // the rest go with the next send
            n += m;
            e.sentAt = now;
            s->resends++;
        }
        if (n > 0 && out.send) {
            out.send(out.context, wire, n);
            s->bytesSent += (uint64_t)n;
        }
    } else if (s->role == 2 && s->ackDueAt >= 0 && now >= s->ackDueAt) {
        uint8_t body[12], wire[40];
        putBody32(body, s->appliedUpTo);
        putBody64(body + 4, s->appliedMask);
        int n = encodeExtraRecord(REC_IMPACT_ACK, body, sizeof body, wire, sizeof wire);
        if (n > 0 && out.send) {
            out.send(out.context, wire, n);
            s->bytesSent += (uint64_t)n;
        }
        s->acksSent++;
        s->ackDueAt = -1;
        s->lastAckAt = now;
    }
}

// Joining side: has number seq been applied? Marks it when not.
static bool takeNumber(ImpactSync* s, uint32_t seq) {
    if (seq <= s->appliedUpTo) return false;
    // a number far beyond anything the host can have sent since is not the host's
    if (seq - s->appliedUpTo > IMPACT_WINDOW) return false;
    // far ahead: the window moves on, and what it leaves behind counts as done
    // (the host gives an impact up long before 64 newer ones follow it)
    while (seq > s->appliedUpTo + 64) {
        s->appliedUpTo++;
        s->appliedMask >>= 1;
    }
    uint64_t bit = 1ULL << (seq - s->appliedUpTo - 1);
    if (s->appliedMask & bit) return false;
    s->appliedMask |= bit;
    while (s->appliedMask & 1) {
        s->appliedUpTo++;
        s->appliedMask >>= 1;
    }
    return true;
}

void impactReceive(ImpactSync* s, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out) {
    if (type == REC_IMPACT && s->role == 2) {
        if (length != 4 + EXPLOSION_BYTES) return;
        uint32_t seq = getBody32(body);
        const uint8_t* rec = body + 4;
        if (seq == 0 || rec[0] != 0x42 || rec[1] != 6 || rec[28] != 5) return;
        s->peerSendsImpacts = 1;
        if (s->ackDueAt < 0) s->ackDueAt = now;
        if (!takeNumber(s, seq)) {
            s->duplicates++;
            return;
        }
        s->applied++;
        if (s->apply) s->apply(rec);
    } else if (type == REC_IMPACT_ACK && s->role == 1) {
        if (length != 12) return;
        uint32_t upTo = getBody32(body);
        uint64_t mask = getBody64(body + 4);
        // an acknowledgement of numbers never sent is not the joining side's
        if (upTo >= s->nextSeq || (s->nextSeq - 1 - upTo < 64 && (mask >> (s->nextSeq - 1 - upTo)) != 0)) return;
        for (int i = 0; i < IMPACT_OUTBOX; i++) {
            ImpactEntry& e = s->outbox[i];
            if (!e.used) continue;
            if (e.seq <= upTo || (e.seq - upTo <= 64 && (mask >> (e.seq - upTo - 1)) & 1)) e.used = 0;
        }
    }
    (void)out;
}
