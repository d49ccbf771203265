// Holding a network game together on a bad network: the exactly-once big
// impacts and the score.
//
//   impact        host -> joining side: a numbered copy of an explosion record
//   impact ack    joining side -> host: the numbers it has applied
//   score         both ways: the kills this side counts for the peer's fighter
//
// Both are escaped records of net/extra.h and travel only between two games of
// this build, in datagrams that carry the session's tag (net/guard.h); a peer
// that knows only the first records gets the explosion records alone.
//
// The impacts. The host numbers every impact from 1 and sends it again until
// the joining side acknowledges it (or IMPACT_GIVE_UP passes); the joining side
// applies each number once. A number more than IMPACT_WINDOW beyond the newest
// one applied is not the host's and is passed over.
//
// The score. Each side counts the deaths of its own fighter, which are the
// kills of the peer's fighter; the score record carries that count numbered
// (both sides send it at once and 10 times a second for a second after a
// change, once a second otherwise). The receiver takes only a newer number,
// at most SCORE_WINDOW beyond the newest it took, and the game takes the count
// only as far as the deaths of the peer's fighter it has seen itself.
#pragma once
#include <cstdint>

#include "net/extra.h"

enum {
    EXPLOSION_BYTES = 32,  // the older explosion record, carried whole
    IMPACT_OUTBOX = 32,    // impacts waiting for their acknowledgement
    IMPACT_WINDOW = 128,   // how far beyond the newest applied number a number may be
    SCORE_WINDOW = 256     // how far beyond the newest score number taken a number may be
};

struct ImpactEntry {
    uint32_t seq;
    uint8_t used;
    double sentAt;    // last time it went out
    double firstAt;   // first time (an unacknowledged impact is given up after a while)
    uint8_t record[EXPLOSION_BYTES];
};

struct ImpactSync {
    uint8_t role;               // 1 host, 2 joining side, 0 off
    // host
    uint32_t nextSeq;           // the number of the next impact (from 1)
    ImpactEntry outbox[IMPACT_OUTBOX];
    // joining side: every number up to appliedUpTo is applied, and bit k of
    // appliedMask says appliedUpTo + 1 + k is
    uint32_t appliedUpTo;
    uint64_t appliedMask;
    double ackDueAt;            // an acknowledgement waits to be sent
    double lastAckAt;
    uint8_t peerSendsImpacts;   // a numbered impact has arrived from the peer
    // applies an explosion record (the 32 bytes of the older record) to the game
    void (*apply)(const uint8_t* record);
    uint32_t impactsSent, resends, acksSent, applied, duplicates, givenUp;
    uint64_t bytesSent;

    // The score: see the top of this file.
    int32_t scoreToSend;        // set by the game before each tick (-1: nothing to send)
    int32_t scoreSent;          // the count last sent
    uint32_t scoreSeq;          // the number of the last score sent
    double scoreSentAt, scoreChangedAt;
    uint32_t scoreHeardSeq;     // the newest number taken from the peer
    uint8_t peerSendsScore;     // a score record has arrived from the peer
    void (*applyScore)(int32_t kills);
    uint32_t scoresSent, scoresApplied;
};

extern ImpactSync impactSync;  // the game's own

extern const double IMPACT_RESEND;   // an unacknowledged impact goes out again after this
extern const double IMPACT_GIVE_UP;  // and is given up (a peer that never answers) after this

extern const double SCORE_REPEAT;       // a changed score goes out this often for SCORE_BUSY_TIME
extern const double SCORE_BUSY_TIME;
extern const double SCORE_INTERVAL;     // and this often otherwise
enum { SCORE_LIMIT = 10000 };           // a count above this is not a score

// One score record (number and count) into out; its length, or 0 when it does
// not fit.
int encodeScoreRecord(uint32_t seq, int32_t kills, uint8_t* out, int room);

// Keeps the apply hooks; a side of either role sends and takes the score.
void impactStart(ImpactSync* s, int role);
// Host: one explosion record (32 bytes) as the game sends it: sends the
// numbered impact record and keeps it for resending.
void impactSend(ImpactSync* s, const uint8_t* explosionRecord, double now, const Outlet& out);
// Both sides, with every send of the game: the host resends what is not yet
// acknowledged; the joining side sends its acknowledgement when one waits;
// both send the score when due.
void impactTick(ImpactSync* s, double now, const Outlet& out);
void impactReceive(ImpactSync* s, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out);
// One score record's body from the peer.
void scoreReceive(ImpactSync* s, const uint8_t* body, int length);

