// tov-relay: a user-space UDP relay that stands between two games and makes a
// bad network out of a good one. Datagrams from the client (the first address
// that sends to the relay's port) go to the target, the target's answers go
// back to that client; on the way each one may be dropped, delayed with
// jitter, duplicated or held back so that later ones overtake it.
//
// The deciding part (a Lane, one per direction) knows nothing about sockets:
// it takes a datagram and the time, and hands datagrams back when they are
// due, so its behaviour can be checked with a hand-driven clock. runRelay
// puts two lanes between two sockets.
#pragma once
#include <cstdint>

enum {
    RELAY_MAX_DATAGRAM = 2048,   // longer datagrams are dropped (counted as oversize)
    RELAY_DEFAULT_QUEUE = 4096,  // datagrams waiting per direction
    RELAY_MAX_QUEUE = 65536
};

struct RelayOptions {
    char listenHost[64];   // address the relay binds, "0.0.0.0" by default
    int listenPort;        // 0: any free port (tests)
    char targetHost[64];   // where the client's datagrams go
    int targetPort;
    double lossPercent;    // each datagram, each direction
    double delayMs;        // mean one-way delay added
    double jitterMs;       // delay varies uniformly by +- this
    double duplicatePercent;
    double reorderPercent; // datagrams held back by reorderHoldMs so later ones overtake
    double reorderHoldMs;
    uint64_t seed;
    double reportSeconds;  // periodic report; 0: only at the end
    double durationSeconds;// 0: until SIGINT/SIGTERM
    int queueLimit;        // per direction
    int quiet;             // 1: no periodic report
    // the hostile storm: junk datagrams made up here, sent on top of the relayed
    // traffic from the relay's own addresses (so a connected game takes them as
    // its peer's)
    double stormRate;      // datagrams a second in each storm direction, 0: none
    double stormStart;     // seconds after the relay starts
    double stormSeconds;   // how long it lasts
    int stormToTarget, stormToClient;  // which ways it goes (the client once known)
    int stormOnSignal;     // 1: the storm begins when relayStormRequest is set (SIGUSR1)
};

// Set (by the program's SIGUSR1) to begin a storm of --storm-on-signal now.
extern volatile int relayStormRequest;

void defaultRelayOptions(RelayOptions* o);
// Parses the command line into o; returns 0 on success, 1 when --help was
// asked for (usage printed), -1 on a bad option (message printed).
int parseRelayOptions(int argc, char** argv, RelayOptions* o);
void printRelayUsage();

// ---- one direction ----------------------------------------------------------------
struct RelayCounts {
    uint64_t received, sent, dropped, duplicated, reordered, overflow, oversize;
    uint64_t bytesIn, bytesOut;
};

struct RelayItem {
    double due;      // clock time at which it leaves
    uint64_t order;  // arrival order, breaks ties so equal times keep order
    int length;
    uint8_t* data;   // points into the lane's own storage
};

struct RelayLane {
    uint64_t rng;           // xorshift state, from the seed
    double lastDue;         // the in-order chain: nothing in it leaves before this
    uint64_t nextOrder;
    int capacity, count;
    RelayItem* heap;        // min-heap by (due, order)
    uint8_t* storage;       // capacity slots of RELAY_MAX_DATAGRAM bytes
    int* freeSlots;         // stack of free slot indices
    int freeCount;
    RelayCounts counts;
};

// Allocates the lane's fixed storage once; returns false when out of memory.
bool initLane(RelayLane* lane, int capacity, uint64_t seed);
void freeLane(RelayLane* lane);
// Takes one datagram that arrived at time now (seconds).
void laneAccept(RelayLane* lane, const RelayOptions& o, double now, const uint8_t* data, int length);
// The next datagram due at or before now: copies it into out (room for
// RELAY_MAX_DATAGRAM bytes) and returns its length, or -1 when none is due.
int lanePop(RelayLane* lane, double now, uint8_t* out);
// Time the next datagram is due, or a negative value when the lane is empty.
double laneNextDue(const RelayLane* lane);

// ---- the hostile storm ----------------------------------------------------------------
// One junk datagram into out (room for RELAY_MAX_DATAGRAM bytes); returns its
// length. A mix of: random bytes; each of the game's records (key, update,
// paint, chat, explosion, connect, ping and the repair records) with its
// markers right but its fields hostile (NaN, infinities, huge values, wild
// indices), whole, truncated or at a random offset inside random bytes; every
// record type at every offset of a 256-byte datagram; runs of records.
int makeStormDatagram(uint64_t* rng, uint8_t* out);

// ---- the relay between two sockets --------------------------------------------
// Binds the listening socket (o.listenPort 0 picks one; *boundPort gets it) and
// opens the socket toward the target. Returns false with a message printed.
struct RelaySockets {
    int front;  // bound to the listen address: talks with the client
    int back;   // connected to the target
};
bool openRelay(const RelayOptions& o, RelaySockets* s, int* boundPort);
// Runs until *stop becomes non-zero or the duration ends; prints reports.
// Returns 0, or 1 on a socket failure.
int runRelay(const RelayOptions& o, RelaySockets* s, volatile int* stop, RelayLane* toTarget, RelayLane* toClient);
void printRelayCounts(const char* label, const RelayLane* toTarget, const RelayLane* toClient);
