// Holding a network game together on a bad network: the ground repair.
//
// The in-game records send every dig of the ground once; a lost datagram would
// leave the two machines with different ground. This module adds records of its
// own that a peer without them ignores (the numbered impacts and the score,
// the other half of holding a match together, are net/impacts.h):
//
//   ground check  host -> joining side, a few times a second: one checksum
//                 over every group of the level the host has left alone for
//                 a moment, and which groups those are
//   ground sums   host -> joining side, when asked: checksums of parts of the
//                 level pixels, with how long ago the host last changed each
//   ground want   joining side -> host: the regions (or groups of regions)
//                 whose checksums differ from its own, or its own group sums
//   ground pixels host -> joining side: one slice of a region's pixels
//
// The records are escaped records of net/extra.h. Each names the level by its
// checksum (4 bytes, little-endian, first in the body), so two machines that
// hold the same level at different places of their level lists still agree.
//
// The ground is 512 x 512 pixels of 4 bytes, cut into 256 regions of 32 x 32
// pixels (region r covers pixel rows 32 (r / 16) .. +31 and columns
// 32 (r % 16) .. +31 of the buffer) and 16 groups of 4 x 4 regions (group g
// covers the 128 x 128 pixels at row 128 (g / 4), column 128 (g % 4)). A
// region travels as 8 slices of 4 rows (512 bytes each).
//
// How a difference is found and mended: the host's check names the groups it
// has left alone for a moment (QUIET_TIME), so a paint record still on its way
// is not mistaken for a lost one, and one checksum over them. While the two
// grounds agree (every paint arrived: the usual case) that is all the repair
// sends, 10 bytes of body a few times a second. When the joining side's own
// checksum over the same groups differs, it sends its 16 group sums; the host
// answers with the sums of every region of the groups that differ (and how
// long ago it changed each); a region that differs is asked for with the
// slices still missing and the joining side's sums of its 8 slices; the host
// sends those of the slices that differ from its own, a few with each send.
// (A lost dig of a few pixels so costs one or two slices of 512 bytes, not
// the region's eight.) A want may also name groups with the joining side's
// sums of their 16 regions; the host answers with the sums of the regions
// that differ.
//
// A slice is taken only for a region this side asked for, only a slice it
// asked for, once per asking and for a short while after it (SLICE_TAKE_TIME).
//
// State is kept in plain structs with fixed arrays; the game has one
// (groundSync); the tests run two of them side by side.
#pragma once
#include <cstdint>

#include "net/extra.h"
#include "net/impacts.h"

enum {
    GROUND_SIDE = 512,
    GROUND_BYTES = 512 * 512 * 4,
    REGION_SIDE = 32,
    REGIONS_ACROSS = 16,
    REGION_COUNT = 256,
    GROUP_COUNT = 16,
    SLICE_ROWS = 4,
    SLICES_PER_REGION = 8,
    SLICE_BYTES = REGION_SIDE * 4 * SLICE_ROWS  // 512
};

// ---- ground repair ----------------------------------------------------------------
struct GroundSync {
    uint8_t role;                     // 1 host, 2 joining side, 0 off
    // the ground this side holds; the caller points these at the current level
    uint8_t* pixels;                  // GROUND_BYTES, or null while there is none
    int32_t level;                    // which level it is (the index of this machine's list)
    int32_t levelCode;                // and its checksum, as the records name it
    // cached region checksums; a change anywhere in a region clears its flag
    uint32_t regionSum[REGION_COUNT];
    uint8_t sumKnown[REGION_COUNT];
    double changedAt[REGION_COUNT];   // when this side last changed the region
    // host
    uint8_t holdSlices;               // the peer's address is not proven: no slices go to it
    double nextSumsAt;
    int32_t sendsSinceSums;
    double groupSumsSentAt;           // when the host last answered a request for the group sums
    uint8_t slicesWanted[REGION_COUNT];  // bit s: slice s still to send
    double wantedAt[REGION_COUNT];       // when the joining side last asked for the region
    int32_t sliceCursor;
    double sliceBudget, lastTickAt;      // slices that may go now, at SLICE_RATE a second
    // joining side
    double askedAt[REGION_COUNT];
    uint8_t slicesSinceAsked[REGION_COUNT];  // bit s: slice s arrived since the region was last asked for
    uint8_t slicesAsked[REGION_COUNT];       // bit s: slice s was asked for when the region was last asked for
    uint8_t suspect[REGION_COUNT];           // the host's sum differs: asked for until it agrees
    uint32_t target[REGION_COUNT];           // the host's sum of a suspect region
    double suspectSince[REGION_COUNT];       // when the host last confirmed it
    uint8_t groupSuspect[GROUP_COUNT];
    uint32_t groupTarget[GROUP_COUNT];
    double groupSuspectSince[GROUP_COUNT];
    double groupAskedAt[GROUP_COUNT];
    uint8_t groupSumsWanted;                 // the host's check differed: the group sums are asked for
    double groupSumsWantedSince, groupSumsAskedAt;
    // what the pixels' owner must do after slices were written (the game:
    // texture band and edge cells); buffer columns and rows, end exclusive
    void (*written)(int column0, int row0, int column1, int row1);
    // traffic of this module, for the statistics and the figures
    uint32_t checksSent, sumsSent, wantsSent, slicesSent, slicesApplied, recordsRejected;
    uint64_t bytesSent;   // every record of the repair
    uint64_t sumsBytes;   // the host's periodic checks alone: what the repair costs while nothing differs
    uint64_t slicesBytes; // the slices alone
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
// the host sends the check when due and a few wanted slices; the joining side
// asks again for what still differs.
void groundTick(GroundSync* g, double now, const Outlet& out);
// One decoded record of the ground kinds from the peer.
void groundReceive(GroundSync* g, uint8_t type, const uint8_t* body, int length, double now, const Outlet& out);
// Checksum of one region, of a group, and of the whole ground.
uint32_t regionChecksum(const uint8_t* pixels, int region);
uint32_t sliceChecksum(const uint8_t* pixels, int region, int slice);
uint32_t groundChecksum(const uint8_t* pixels);

// Timing of the repair (seconds).
extern const double SUMS_INTERVAL;   // the host's check, at most this often
enum { SENDS_PER_SUMS = 12 };        // and with every 12th send (4 a second at the game's 50 sends)
extern const double QUIET_TIME;      // a region the host changed more recently is not asked for
extern const double ASK_AGAIN_TIME;  // the joining side asks for the same region at most this often
extern const double SUSPECT_TIME;    // and stops asking when the host has not confirmed the difference for this long
extern const double HOST_QUIET_TIME; // the host compares the joining side's sums only for regions it left alone this long
extern const double SLICE_RATE;      // slices a second at most (about 100 KB/s), whatever the frame rate
extern const double WANT_LIFE;       // a region not asked for again this long is no longer sent
extern const double SLICE_TAKE_TIME; // a slice arriving longer than this after the asking is not taken

