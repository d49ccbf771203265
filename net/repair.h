// Holding a network game together on a bad network: the ground repair and the
// exactly-once big impacts.
//
// The in-game records send every dig of the ground and every big impact once;
// a lost datagram would leave the two machines with different ground, or a
// Spirit bomb that hit on one screen only. This module adds records of its own
// that a peer without them ignores:
//
//   ground sums   host -> joining side: checksums of parts of the level
//                 pixels, with how long ago the host last changed each part
//   ground want   joining side -> host: the regions (or groups of regions)
//                 whose checksums differ from its own
//   ground pixels host -> joining side: one slice of a region's pixels
//   impact        host -> joining side: a numbered copy of an explosion record
//   impact ack    joining side -> host: the numbers it has applied
//   score         both ways: the kills this side counts for the peer's fighter,
//                 numbered and checked (see "the score" below)
//
// Wire form of every record here: 0x42, the type byte, the body, the end marker
// 5. The body is escaped so that it never holds the byte 0x42 nor the byte 5:
// 0x41 -> 0x41 0x01, 0x42 -> 0x41 0x02, 0x05 -> 0x41 0x03. Every 0x42 in a
// datagram of these records therefore starts one of them and is followed by one
// of the types below, which the older records never use; so the older record
// scan, which looks for 0x42, a known type and the marker at every byte
// offset, finds nothing in them. When a datagram carries one of these records
// and an older record, these come first and the older record last: the older
// scan then sees exactly what it would see in the older record alone.
//
// The ground is 512 x 512 pixels of 4 bytes, cut into 256 regions of 32 x 32
// pixels (region r covers pixel rows 32 (r / 16) .. +31 and columns
// 32 (r % 16) .. +31 of the buffer) and 16 groups of 4 x 4 regions (group g
// covers the 128 x 128 pixels at row 128 (g / 4), column 128 (g % 4)). A
// region travels as 8 slices of 4 rows (512 bytes each).
//
// How a difference is found and mended: the host's sums name, for each group
// and each recently changed region, its checksum and how long ago the host last
// changed it. The joining side compares only what the host has left alone for a
// moment (QUIET_TIME), so a paint record still on its way is not mistaken for a
// lost one. A group that differs is asked for by name; the host answers with
// the sums of its 16 regions; a region that differs is asked for with the
// slices still missing; the host sends those slices, a few with each send.
//
// State is kept in plain structs with fixed arrays; the game has one of each
// (groundSync, impactSync); the tests run two of them side by side.
#pragma once
#include <cstdint>

enum {
    REC_GROUND_SUMS = 0x20,
    REC_GROUND_WANT = 0x21,
    REC_GROUND_PIXELS = 0x22,
    REC_IMPACT = 0x23,
    REC_IMPACT_ACK = 0x24,
    REC_SCORE = 0x25,

    GROUND_SIDE = 512,
    GROUND_BYTES = 512 * 512 * 4,
    REGION_SIDE = 32,
    REGIONS_ACROSS = 16,
    REGION_COUNT = 256,
    GROUP_COUNT = 16,
    SLICE_ROWS = 4,
    SLICES_PER_REGION = 8,
    SLICE_BYTES = REGION_SIDE * 4 * SLICE_ROWS,  // 512

    EXPLOSION_BYTES = 32,       // the older explosion record, carried whole
    IMPACT_OUTBOX = 32,         // impacts waiting for their acknowledgement
    EXTRA_MAX_BODY = 600,       // decoded body of the largest record (a slice)
    EXTRA_MAX_RECORD = 2 * EXTRA_MAX_BODY + 3,  // encoded, worst case
    EXTRA_MAX_DATAGRAM = 2048   // the largest datagram any of these makes
};

// Where a side's datagrams go: the game's socket, or a test's queue.
typedef void (*DatagramSink)(void* context, const uint8_t* data, int length);
struct Outlet {
    DatagramSink send;
    void* context;
};

// ---- record codec ------------------------------------------------------------------
// Encodes one record (0x42, type, escaped body, 5) into out; returns its length,
// or 0 when it does not fit into room bytes.
int encodeExtraRecord(uint8_t type, const uint8_t* body, int bodyLength, uint8_t* out, int room);
// True for the types of this module.
bool isExtraType(uint8_t type);
// Reads the record that starts at data[0] (0x42 and one of this module's
// types): decodes its body into body (room bytes) and returns the body's
// length and the record's encoded length in *used; -1 when it is malformed
// (no end marker, a bad escape, too long).
int decodeExtraRecord(const uint8_t* data, int length, uint8_t* body, int room, int* used);

// ---- ground repair ----------------------------------------------------------------
struct GroundSync {
    uint8_t role;                     // 1 host, 2 joining side, 0 off
    // the ground this side holds; the caller points these at the current level
    uint8_t* pixels;                  // GROUND_BYTES, or null while there is none
    int32_t level;                    // which level it is: sums of another level are ignored
    // cached region checksums; a change anywhere in a region clears its flag
    uint32_t regionSum[REGION_COUNT];
    uint8_t sumKnown[REGION_COUNT];
    double changedAt[REGION_COUNT];   // when this side last changed the region
    // host
    double nextSumsAt;
    int32_t sendsSinceSums;
    int32_t groupCursor, regionCursor;
    uint8_t slicesWanted[REGION_COUNT];  // bit s: slice s still to send
    double wantedAt[REGION_COUNT];       // when the joining side last asked for the region
    int32_t sliceCursor;
    double sliceBudget, lastTickAt;      // slices that may go now, at SLICE_RATE a second
    // joining side
    double askedAt[REGION_COUNT];
    uint8_t slicesSinceAsked[REGION_COUNT];  // bit s: slice s arrived since the region was last asked for
    uint8_t suspect[REGION_COUNT];           // the host's sum differs: asked for until it agrees
    uint32_t target[REGION_COUNT];           // the host's sum of a suspect region
    double suspectSince[REGION_COUNT];       // when the host last confirmed it
    uint8_t groupSuspect[GROUP_COUNT];
    uint32_t groupTarget[GROUP_COUNT];
    double groupSuspectSince[GROUP_COUNT];
    double groupAskedAt[GROUP_COUNT];
    // what the pixels' owner must do after slices were written (the game:
    // texture band and edge cells); buffer columns and rows, end exclusive
    void (*written)(int column0, int row0, int column1, int row1);
    // traffic of this module, for the statistics and the figures
    uint32_t sumsSent, wantsSent, slicesSent, slicesApplied, recordsRejected;
    uint64_t bytesSent;   // every record of the repair
    uint64_t sumsBytes;   // the host's periodic sums alone: what the repair costs while nothing differs
};

extern GroundSync groundSync;  // the game's own

// Points the game's ground repair at the current level (and forgets its sums
// when the level is another); run before each of its steps.
void groundFollowLevel();

// Starts a side afresh: role 1 host, 2 joining side, 0 off. Keeps pixels,
// level and the written hook.
void groundStart(GroundSync* g, int role);
// Buffer columns and rows [column0, column1) x [row0, row1) changed at time now.
void groundChanged(GroundSync* g, int column0, int row0, int column1, int row1, double now);
// Every region changed (a level reset or another level shown).
void groundChangedAll(GroundSync* g, double now);
// The periodic step, run with every send of the game (at most 50 a second):
// the host sends the sums when due and a few wanted slices; the joining side
// asks again for what still differs.
void groundTick(GroundSync* g, double now, const Outlet& out);
// One decoded record of the ground kinds from the peer.
void groundReceive(GroundSync* g, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out);
// Checksum of one region, of a group, and of the whole ground.
uint32_t regionChecksum(const uint8_t* pixels, int region);
uint32_t groundChecksum(const uint8_t* pixels);

// Timing of the repair (seconds).
extern const double SUMS_INTERVAL;   // the host's sums, at most this often
enum { SENDS_PER_SUMS = 12 };        // and with every 12th send (4 a second at the game's 50 sends)
extern const double QUIET_TIME;      // a region the host changed more recently is not asked for
extern const double RECENT_TIME;     // regions changed this recently are listed one by one
extern const double ASK_AGAIN_TIME;  // the joining side asks for the same region at most this often
extern const double SUSPECT_TIME;    // and stops asking when the host has not confirmed the difference for this long
extern const double HOST_QUIET_TIME; // the host compares the joining side's sums only for regions it left alone this long
extern const double SLICE_RATE;      // slices a second at most (about 100 KB/s), whatever the frame rate
extern const double WANT_LIFE;       // a region not asked for again this long is no longer sent

// ---- exactly-once impacts -----------------------------------------------------------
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
    uint8_t peerSendsImpacts;   // the peer numbers its impacts: its older explosion records are copies
    // applies an explosion record (the 32 bytes of the older record) to the game
    void (*apply)(const uint8_t* record);
    uint32_t impactsSent, resends, acksSent, applied, duplicates, givenUp;
    uint64_t bytesSent;

    // The score. Each side counts the kills of the peer's fighter (the peer's
    // fighter dies on this side's screen), and the older update record carries
    // that count with nothing to tell a real record from junk sent from the
    // peer's address. The score record carries it numbered and with a CRC-32,
    // both sides send it (at once and 10 times a second for a second after a
    // change, once a second otherwise), and a side that has received one takes
    // the count only from these records, the newest number only.
    int32_t scoreToSend;        // set by the game before each tick (-1: nothing to send)
    int32_t scoreSent;          // the count last sent
    uint32_t scoreSeq;          // the number of the last score sent
    double scoreSentAt, scoreChangedAt;
    uint32_t scoreHeardSeq;     // the newest number taken from the peer
    uint8_t peerSendsScore;     // a score record has arrived: the update records' counts are not taken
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

// One score record (number, count and their CRC-32) into out; its length, or 0
// when it does not fit.
int encodeScoreRecord(uint32_t seq, int32_t kills, uint8_t* out, int room);

// Keeps the apply hooks; a side of either role sends and takes the score.
void impactStart(ImpactSync* s, int role);
// Host: one explosion record (32 bytes) as the game sends it. Sends one
// datagram holding the numbered impact record followed by the older record
// itself, so a peer that knows only the older record still gets it.
void impactSend(ImpactSync* s, const uint8_t* explosionRecord, double now, const Outlet& out);
// Both sides, with every send of the game: the host resends what is not yet
// acknowledged; the joining side sends its acknowledgement when one waits;
// both send the score when due.
void impactTick(ImpactSync* s, double now, const Outlet& out);
void impactReceive(ImpactSync* s, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out);

// ---- one received datagram -------------------------------------------------------------
// Finds this module's records in a datagram from the peer and hands each to
// the ground repair or the impacts. Returns true when the datagram held at
// least one of them. Called once per datagram, before the older records are
// read; an older explosion record is then applied only while
// !impactSync.peerSendsImpacts.
bool receiveExtras(GroundSync* g, ImpactSync* s, const uint8_t* data, int length, double now, const Outlet& out);
