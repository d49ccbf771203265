// tov-relay's two halves: the lanes that decide each datagram's fate, and the
// socket loop that carries datagrams between the client and the target.
#include "tools/relay/relay.h"

#include "net/extra.h"
#include "net/guard.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Set from outside the loop (the header ties it to SIGUSR1); runRelay reads and clears it once per
// pass, and volatile makes each of those reads go to memory.
volatile int relayStormRequest = 0;

// ---- options ----------------------------------------------------------------------

void defaultRelayOptions(RelayOptions* o) {
    // Zeroing first leaves every option not set below at 0: no loss, delay, jitter, duplication or
    // reorder, no duration limit, no storm rate, not quiet, not on signal.
    std::memset(o, 0, sizeof *o);
    std::snprintf(o->listenHost, sizeof o->listenHost, "0.0.0.0");
    o->listenPort = 10101;
    o->targetPort = 10100;
    std::snprintf(o->targetHost, sizeof o->targetHost, "127.0.0.1");
    o->reorderHoldMs = 30;
    o->seed = 1;
    o->reportSeconds = 10;
    o->queueLimit = RELAY_DEFAULT_QUEUE;
    o->stormSeconds = 60;
    // Both storm directions are on, but nothing is sent while stormRate stays 0.
    o->stormToTarget = o->stormToClient = 1;
}

void printRelayUsage() {
    std::printf(
        "usage: tov-relay [options]\n"
        "Relays UDP datagrams between one client and a target, and spoils the way:\n"
        "the client is the first address that sends to the listening port.\n"
        "  --listen [HOST:]PORT   address and port to listen on (default 0.0.0.0:10101)\n"
        "  --target HOST:PORT     where the client's datagrams go (default 127.0.0.1:10100)\n"
        "  --loss PERCENT         datagrams dropped, each direction (default 0)\n"
        "  --delay MS             one-way delay added (default 0)\n"
        "  --jitter MS            the delay varies by up to +- this (default 0)\n"
        "  --dup PERCENT          datagrams sent twice (default 0)\n"
        "  --reorder PERCENT      datagrams held back so later ones overtake them (default 0)\n"
        "  --reorder-hold MS      how long a held-back datagram waits extra (default 30)\n"
        "  --seed N               seed of the relay's random choices (default 1)\n"
        "  --report SECONDS       print the counts this often, 0 only at the end (default 10)\n"
        "  --duration SECONDS     stop by itself after this long (default: on SIGINT/SIGTERM)\n"
        "  --queue N              datagrams waiting per direction, 1..65536 (default 4096)\n"
        "  --quiet                no periodic report\n"
        "  --storm RATE           also send RATE junk datagrams a second each way (hostile records)\n"
        "  --storm-start SECONDS  when the storm begins (default 0)\n"
        "  --storm-seconds S      how long it lasts (default 60)\n"
        "  --storm-to WAY         target, client or both (default both; the client once it is known)\n"
        "  --storm-on-signal      the storm begins when the relay gets SIGUSR1 (instead of --storm-start)\n"
        "  --help                 this text\n"
        "Without --reorder the order of the datagrams is kept in each direction, jitter or not.\n");
}

// Only a string that strtod consumes to its end, finite and inside [lo, hi], is taken: "12ms"
// fails at 'm', "1e2" gives 100. On failure *out is left as it was, so the option keeps its
// earlier value.
static bool parseNumber(const char* text, double lo, double hi, double* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!end || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "HOST:PORT" or, when hostOptional, just "PORT".
static bool parseHostPort(const char* text, bool hostOptional, char* host, size_t hostSize, int* port) {
    if (!text) return false;
    const char* colon = std::strrchr(text, ':');
    const char* portText = colon ? colon + 1 : text;
    if (!colon && !hostOptional) return false;
    double p;
    // The port must be whole and within 0..65535, so "80.5" fails the floor test; 0 passes here
    // and only --target refuses it afterwards.
    if (!parseNumber(portText, 0, 65535, &p) || p != std::floor(p)) return false;
    if (colon) {
        size_t n = (size_t)(colon - text);
        // An empty host (":9000") or one too long for the buffer and its terminator is refused.
        // Without a colon host is not touched, so "--listen 9000" keeps the default listen host.
        if (n == 0 || n >= hostSize) return false;
        std::memcpy(host, text, n);
        host[n] = 0;
    }
    *port = (int)p;
    return true;
}

// Walks argv once, reading the following argument as the value. The first bad or unknown option
// ends parsing with a message and -1. An option given twice keeps its last value.
int parseRelayOptions(int argc, char** argv, RelayOptions* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // v is null for the last argument; both parsers refuse null, so an option missing its
        // value reports a bad or missing value.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        double d = 0;
        bool ok = true, takesValue = true;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            printRelayUsage();
            return 1;
        } else if (!std::strcmp(a, "--quiet")) {
            o->quiet = 1;
            takesValue = false;
        } else if (!std::strcmp(a, "--listen")) {
            ok = parseHostPort(v, true, o->listenHost, sizeof o->listenHost, &o->listenPort);
        } else if (!std::strcmp(a, "--target")) {
            ok = parseHostPort(v, false, o->targetHost, sizeof o->targetHost, &o->targetPort) && o->targetPort > 0;
        } else if (!std::strcmp(a, "--loss")) {
            ok = parseNumber(v, 0, 100, &o->lossPercent);
        } else if (!std::strcmp(a, "--delay")) {
            ok = parseNumber(v, 0, 10000, &o->delayMs);
        } else if (!std::strcmp(a, "--jitter")) {
            ok = parseNumber(v, 0, 10000, &o->jitterMs);
        } else if (!std::strcmp(a, "--dup")) {
            ok = parseNumber(v, 0, 100, &o->duplicatePercent);
        } else if (!std::strcmp(a, "--reorder")) {
            ok = parseNumber(v, 0, 100, &o->reorderPercent);
        } else if (!std::strcmp(a, "--reorder-hold")) {
            ok = parseNumber(v, 0, 10000, &o->reorderHoldMs);
        } else if (!std::strcmp(a, "--seed")) {
            // The bound is 2^53, up to which every integer is exact in a double, so the cast keeps
            // the number as typed; fractions are refused.
            ok = parseNumber(v, 0, 9007199254740992.0, &d) && d == std::floor(d);
            if (ok) o->seed = (uint64_t)d;
        } else if (!std::strcmp(a, "--report")) {
            ok = parseNumber(v, 0, 86400, &o->reportSeconds);
        } else if (!std::strcmp(a, "--duration")) {
            ok = parseNumber(v, 0, 864000, &o->durationSeconds);
        } else if (!std::strcmp(a, "--storm")) {
            ok = parseNumber(v, 0, 200000, &o->stormRate);
        } else if (!std::strcmp(a, "--storm-start")) {
            ok = parseNumber(v, 0, 864000, &o->stormStart);
        } else if (!std::strcmp(a, "--storm-seconds")) {
            ok = parseNumber(v, 0, 864000, &o->stormSeconds);
        } else if (!std::strcmp(a, "--storm-to")) {
            ok = v && (!std::strcmp(v, "target") || !std::strcmp(v, "client") || !std::strcmp(v, "both"));
            if (ok) {
                // "target" leaves only stormToTarget set, "client" only stormToClient, "both" sets
                // both.
                o->stormToTarget = std::strcmp(v, "client") != 0;
                o->stormToClient = std::strcmp(v, "target") != 0;
            }
        } else if (!std::strcmp(a, "--storm-on-signal")) {
            o->stormOnSignal = 1;
            takesValue = false;
        } else if (!std::strcmp(a, "--queue")) {
            // The queue must be a whole number in 1..RELAY_MAX_QUEUE; initLane clamps to the same
            // range.
            ok = parseNumber(v, 1, RELAY_MAX_QUEUE, &d) && d == std::floor(d);
            if (ok) o->queueLimit = (int)d;
        } else {
            std::fprintf(stderr, "tov-relay: unknown option %s (try --help)\n", a);
            return -1;
        }
        if (!ok) {
            std::fprintf(stderr, "tov-relay: bad or missing value for %s (try --help)\n", a);
            return -1;
        }
        // Skips the value just used; the flags without a value cleared takesValue so the next
        // argument is read as an option.
        if (takesValue) i++;
    }
    return 0;
}

// ---- one direction ----------------------------------------------------------------

namespace {

// xorshift64*: small, fast, and the same sequence for the same seed everywhere.
uint64_t nextRandom(uint64_t* s) {
    // The three shifts update the state; only the returned value is multiplied, the state itself
    // is stored unmultiplied. A zero state gives zero forever, which initLane keeps from
    // happening.
    uint64_t x = *s;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    *s = x;
    return x * 0x2545F4914F6CDD1DULL;
}

// Keeps the top 53 bits and scales by 1/2^53, so the result lies in [0, 1): all bits set gives 1 -
// 2^-53, never 1.
double uniform(uint64_t* s) { return (double)(nextRandom(s) >> 11) * (1.0 / 9007199254740992.0); }

// A percent of 0 short-circuits before drawing, so turning an option on shifts every later draw of
// the lane. With 25 the result is true when the draw is below 0.25.
bool chance(uint64_t* s, double percent) { return percent > 0 && uniform(s) * 100.0 < percent; }

// order is unique within a lane, so no two items compare equal and items with the same due leave
// in arrival order.
bool before(const RelayItem& a, const RelayItem& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
}

// Needs count < capacity, which laneAccept checks first. Sifts the new item up while it comes
// before its parent.
void heapPush(RelayLane* lane, const RelayItem& item) {
    int i = lane->count++;
    lane->heap[i] = item;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!before(lane->heap[i], lane->heap[parent])) break;
        RelayItem t = lane->heap[i];
        lane->heap[i] = lane->heap[parent];
        lane->heap[parent] = t;
        i = parent;
    }
}

// Needs count > 0, which lanePop checks first. Moves the last item to the root and sifts it down,
// swapping with the earlier of the two children each step.
void heapPopTop(RelayLane* lane) {
    lane->heap[0] = lane->heap[--lane->count];
    int i = 0;
    for (;;) {
        int l = 2 * i + 1, r = l + 1, m = i;
        if (l < lane->count && before(lane->heap[l], lane->heap[m])) m = l;
        if (r < lane->count && before(lane->heap[r], lane->heap[m])) m = r;
        if (m == i) break;
        RelayItem t = lane->heap[i];
        lane->heap[i] = lane->heap[m];
        lane->heap[m] = t;
        i = m;
    }
}

}  // namespace

// Capacity is clamped to 1..RELAY_MAX_QUEUE; storage is capacity times RELAY_MAX_DATAGRAM bytes, 8
// MiB per lane at the default 4096. The memset comes first so that freeLane after a failed
// allocation frees only the pointers that were set.
bool initLane(RelayLane* lane, int capacity, uint64_t seed) {
    std::memset(lane, 0, sizeof *lane);
    if (capacity < 1) capacity = 1;
    if (capacity > RELAY_MAX_QUEUE) capacity = RELAY_MAX_QUEUE;
    lane->capacity = capacity;
    lane->heap = (RelayItem*)std::calloc((size_t)capacity, sizeof(RelayItem));
    lane->storage = (uint8_t*)std::malloc((size_t)capacity * RELAY_MAX_DATAGRAM);
    lane->freeSlots = (int*)std::malloc((size_t)capacity * sizeof(int));
    if (!lane->heap || !lane->storage || !lane->freeSlots) {
        freeLane(lane);
        return false;
    }
    // Fills the stack in reverse so slot 0 is on top: capacity 3 gives {2, 1, 0}, and slots are
    // handed out as 0, 1, 2.
    for (int i = 0; i < capacity; i++) lane->freeSlots[i] = capacity - 1 - i;
    lane->freeCount = capacity;
    // a zero state would stay zero; mix the seed so nearby seeds differ at once
    lane->rng = seed * 0x9E3779B97F4A7C15ULL + 0xD1B54A32D192ED03ULL;
    if (!lane->rng) lane->rng = 1;
    return true;
}

// The pointers and counts are reset, so calling it again frees only null pointers.
void freeLane(RelayLane* lane) {
    std::free(lane->heap);
    std::free(lane->storage);
    std::free(lane->freeSlots);
    lane->heap = nullptr;
    lane->storage = nullptr;
    lane->freeSlots = nullptr;
    lane->capacity = lane->count = lane->freeCount = 0;
}

// Draws come in a fixed order: loss, then duplication, then jitter and reorder per copy. received
// and bytesIn count every datagram; an oversize one counts only as oversize and takes no draws.
void laneAccept(RelayLane* lane, const RelayOptions& o, double now, const uint8_t* data, int length) {
    RelayCounts& c = lane->counts;
    c.received++;
    // A negative length becomes an empty datagram; empty ones are queued and later sent as empty.
    if (length < 0) length = 0;
    c.bytesIn += (uint64_t)length;
    if (length > RELAY_MAX_DATAGRAM) {
        c.oversize++;
        return;
    }
    if (chance(&lane->rng, o.lossPercent)) {
        c.dropped++;
        return;
    }
    // A dropped datagram is never duplicated. Each copy takes its own jitter and reorder draws, so
    // the two copies may leave at different times.
    int copies = chance(&lane->rng, o.duplicatePercent) ? 2 : 1;
    if (copies == 2) c.duplicated++;
    for (int k = 0; k < copies; k++) {
        // With delay 100 and jitter 20 the delay falls in [80, 120); a draw of 0.25 gives 100 +
        // (0.5 - 1) * 20 = 90 ms, so due = now + 0.090.
        double delay = o.delayMs;
        if (o.jitterMs > 0) delay += (uniform(&lane->rng) * 2.0 - 1.0) * o.jitterMs;
        // Only possible when jitter exceeds delay; such a datagram leaves as soon as possible.
        if (delay < 0) delay = 0;
        double due = now + delay / 1000.0;
        if (chance(&lane->rng, o.reorderPercent)) {
            // held back outside the in-order chain: what comes next may overtake it
            due += o.reorderHoldMs / 1000.0;
            c.reordered++;
        } else {
            // jitter changes the spacing, never the order
            if (due < lane->lastDue) due = lane->lastDue;
            lane->lastDue = due;
        }
        // count and freeCount move together, so either test stops a full lane. A refused copy has
        // already taken its draws and moved lastDue; with duplication only the second copy may be
        // refused.
        if (lane->count >= lane->capacity || lane->freeCount <= 0) {
            c.overflow++;
            continue;
        }
        // data points into the slot, so the bytes stay there until lanePop returns the slot to the
        // stack.
        int slot = lane->freeSlots[--lane->freeCount];
        RelayItem item;
        item.due = due;
        item.order = lane->nextOrder++;
        item.length = length;
        item.data = lane->storage + (size_t)slot * RELAY_MAX_DATAGRAM;
        if (length > 0) std::memcpy(item.data, data, (size_t)length);
        heapPush(lane, item);
    }
}

// Only the earliest item is looked at; -1 means empty or not yet due, so callers loop while the
// result is >= 0. An empty datagram returns 0 and still counts as sent.
int lanePop(RelayLane* lane, double now, uint8_t* out) {
    if (lane->count <= 0 || lane->heap[0].due > now) return -1;
    RelayItem item = lane->heap[0];
    heapPopTop(lane);
    if (item.length > 0) std::memcpy(out, item.data, (size_t)item.length);
    // The slot index comes back from the pointer's offset in storage divided by the slot size.
    lane->freeSlots[lane->freeCount++] = (int)((item.data - lane->storage) / RELAY_MAX_DATAGRAM);
    lane->counts.sent++;
    lane->counts.bytesOut += (uint64_t)item.length;
    return item.length;
}

// Returns -1 for an empty lane; runRelay ignores negative times when choosing how long to sleep.
double laneNextDue(const RelayLane* lane) { return lane->count > 0 ? lane->heap[0].due : -1.0; }

// ---- the hostile storm ----------------------------------------------------------------

namespace {

// n of 0 returns 0 without taking a draw.
uint32_t pick(uint64_t* rng, uint32_t n) { return n ? (uint32_t)(nextRandom(rng) % n) : 0; }

// A float that a careless reader would choke on, or an ordinary one.
void hostileFloat(uint64_t* rng, uint8_t* p) {
    static const float values[] = {NAN, -NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 1e-45f, 1e9f, -1e9f,
                                   0.0f, -0.0f, 0.05f, 0.5f, 100.0f, -7.0f, 12.0f};
    float f = values[pick(rng, sizeof values / sizeof values[0])];
    if (pick(rng, 4) == 0) {
        uint32_t bits = (uint32_t)nextRandom(rng);
        std::memcpy(&f, &bits, 4);
    }
    std::memcpy(p, &f, 4);
}

// type is the byte written after the header byte, size the record's full length, marker the offset
// where hostileRecord writes its closing byte.
struct RecordShape {
    uint8_t type;
    int size, marker;
};
// There are five shapes, which is why the pickers below use 5 and k % 5.
const RecordShape kShapes[] = {{1, 5, 4}, {2, 112, 111}, {3, 24, 20}, {4, 83, 82}, {6, 32, 28}};

// One of the game's records with its markers right and its fields hostile.
int hostileRecord(uint64_t* rng, uint8_t* out) {
    const RecordShape& s = kShapes[pick(rng, 5)];
    for (int i = 0; i < s.size; i++) out[i] = (uint8_t)nextRandom(rng);
    for (int i = 4; i + 4 <= s.marker; i += 4) {
        if (pick(rng, 2)) hostileFloat(rng, out + i);
    }
    if (s.type == 2) {
        // wild indices: state, lastHitBy, character, kills
        int32_t wild[] = {-1, 0, 2, 3, 127, -128, 255, 1 << 30, -2147483647 - 1};
        // The int32 goes to offset 24 and single bytes to offsets 110 and 3; a byte keeps only the
        // low 8 bits, so 1 << 30 becomes 0 and -128 becomes 128.
        int32_t v = wild[pick(rng, 9)];
        std::memcpy(out + 24, &v, 4);
        out[110] = (uint8_t)wild[pick(rng, 9)];
        out[3] = (uint8_t)wild[pick(rng, 9)];
    } else if (s.type == 6) {
        out[2] = (uint8_t)pick(rng, 256);
        out[3] = (uint8_t)pick(rng, 256);
        out[4] = (uint8_t)pick(rng, 8);
    } else if (s.type == 4 && pick(rng, 2)) {
        std::memset(out + 2, 'A', 80);  // no terminator in the text
    }
    // The header byte, the type and the marker are written last, so neither the random fill nor
    // the overrides can spoil them.
    out[0] = 0x42;
    out[1] = s.type;
    out[s.marker] = 5;
    return s.size;
}

// A type of the game's own escaped records (net/extra.h), from its table.
uint8_t anyExtraType(uint64_t* rng) { return extraTypes[pick(rng, (uint32_t)extraTypeCount)].type; }

// One of the game's own escaped records with a random body, escaped or not.
int hostileRepairRecord(uint64_t* rng, uint8_t* out, int room) {
    int n = 0;
    out[n++] = 0x42;
    out[n++] = anyExtraType(rng);
    int body = (int)pick(rng, pick(rng, 4) == 0 ? 600 : 60);
    for (int i = 0; i < body && n < room - 2; i++) {
        uint8_t b = (uint8_t)nextRandom(rng);
        if (b == 0x42 || b == 5) b = 0x41;  // an escape that may or may not be followed by a good code
        out[n++] = b;
    }
    if (pick(rng, 4)) out[n++] = 5;
    return n;
}

}  // namespace

// Well-formed records of the game's own kinds (every type of its table, the
// bodies of a plausible length, properly escaped), without a tag or behind a
// tag record that cannot hold (a random counter and tag), with a first record
// after them now and then: what a stranger who cannot read the traffic could
// forge at best.
int wellFormedRecords(uint64_t* rng, uint8_t* out) {
    // Half the time a tag record with a random body comes first. One to three records of random
    // table types follow, each with a length from the list unless the type has a fixed body size.
    int n = 0;
    uint8_t body[EXTRA_MAX_BODY];
    if (pick(rng, 2)) {
        for (int i = 0; i < TAG_BODY_BYTES; i++) body[i] = (uint8_t)nextRandom(rng);
        n += encodeExtraRecord(REC_TAG, body, TAG_BODY_BYTES, out + n, RELAY_MAX_DATAGRAM - n);
    }
    static const int lengths[] = {0, 1, 4, 12, 16, 17, 33, 36, 49, 64, 200, 518};
    int count = 1 + (int)pick(rng, 3);
    for (int k = 0; k < count; k++) {
        uint8_t type = anyExtraType(rng);
        int length = lengths[pick(rng, sizeof lengths / sizeof lengths[0])];
        const ExtraType* t = findExtraType(type);
        if (t && t->fixedBody) length = t->fixedBody;  // the tag: its one size
        for (int i = 0; i < length; i++) body[i] = (uint8_t)nextRandom(rng);
        if (length >= 4 && pick(rng, 2)) std::memset(body, 0, 4);  // small numbers: counts, sequence numbers
        // Room is held back by 120 bytes so the hostileRecord appended below, at most 112 bytes
        // long, still fits. A record that fails to encode adds nothing.
        int m = encodeExtraRecord(type, body, length, out + n, RELAY_MAX_DATAGRAM - n - 120);
        if (m > 0) n += m;
    }
    if (pick(rng, 2)) n += hostileRecord(rng, out + n);
    return n;
}

// Picks one of nine kinds evenly; 7 falls to the default. Everything comes from rng, so a seed
// repeats the same stream, except that kind 3 also steps a static counter kept across calls.
int makeStormDatagram(uint64_t* rng, uint8_t* out) {
    uint32_t kind = pick(rng, 9);
    int n = 0;
    switch (kind) {
    case 0:  // random bytes
        // 1 to 300 random bytes.
        n = 1 + (int)pick(rng, 300);
        for (int i = 0; i < n; i++) out[i] = (uint8_t)nextRandom(rng);
        return n;
    case 1:  // a hostile record, whole
        return hostileRecord(rng, out);
    case 2: {  // truncated
        n = hostileRecord(rng, out);
        // Cuts the record to 1..n bytes, so the header byte always stays.
        return 1 + (int)pick(rng, (uint32_t)n);
    }
    case 3: {  // every known type at every offset of a 256-byte datagram, one at a time
        // The shape changes fastest and the offset slowest: k = 37 gives shape 2 ({3, 24, 20}) at
        // offset 7. After 1280 datagrams of this kind every shape has stood at every offset; bytes
        // past 256 are skipped, so late offsets leave the record cut off.
        static uint32_t sweep = 0;
        uint32_t k = sweep++;
        const RecordShape& s = kShapes[k % 5];
        int offset = (int)((k / 5) % 256);
        for (int i = 0; i < 256; i++) out[i] = (uint8_t)nextRandom(rng);
        out[offset] = 0x42;
        if (offset + 1 < 256) out[offset + 1] = s.type;
        if (offset + s.marker < 256) out[offset + s.marker] = 5;
        for (int i = offset + 4; i + 4 <= offset + s.marker && i + 4 <= 256; i += 4) hostileFloat(rng, out + i);
        return 256;
    }
    case 4: {  // connect record, ping
        // Half the time a 2 to 4 byte datagram that begins with 'P' and 'I'.
        if (pick(rng, 2)) {
            out[0] = 'P';
            out[1] = 'I';
            return 2 + (int)pick(rng, 3);
        }
        // never a whole valid one: that would be a real player joining
        n = 70;
        for (int i = 0; i < n; i++) out[i] = (uint8_t)nextRandom(rng);
        out[0] = 'c';
        int32_t build = 3928;
        // flaw chooses exactly one defect. With 0 the build field gets bit 16 set, so it can never
        // equal 3928; with 1 byte 68 is anything but 5; with 2 the datagram is cut to 1..68 bytes.
        uint32_t flaw = pick(rng, 3);
        if (flaw == 0) build = (int32_t)nextRandom(rng) | 0x10000;  // another build
        std::memcpy(out + 12, &build, 4);
        out[68] = flaw == 1 ? (uint8_t)(6 + pick(rng, 200)) : 5;  // no end marker
        return flaw == 2 ? 1 + (int)pick(rng, 68) : n;             // cut short
    }
    case 8:  // the game's own records, well formed
        return wellFormedRecords(rng, out);
    case 5:  // repair records
        // Gives the repair record the whole datagram as room; it stays under 603 bytes, so a
        // record of up to 112 bytes still fits after it.
        n = hostileRepairRecord(rng, out, RELAY_MAX_DATAGRAM);
        if (pick(rng, 2)) n += hostileRecord(rng, out + n);
        return n;
    case 6: {  // a run of records back to back, inside random bytes
        // 0 to 15 random bytes, then up to six records back to back, two in three from
        // hostileRecord, stopping once 1200 bytes are reached; the last one brings it to at most
        // 1599.
        n = (int)pick(rng, 16);
        for (int i = 0; i < n; i++) out[i] = (uint8_t)nextRandom(rng);
        for (int k = 0; k < 6 && n < 1200; k++) n += pick(rng, 3) ? hostileRecord(rng, out + n) : hostileRepairRecord(rng, out + n, 400);
        return n;
    }
    default: {  // a record buried at a random offset
        // 32 to 231 random bytes; the record begins at a random offset inside them and ends the
        // datagram, so the length is at plus the record's size.
        n = 32 + (int)pick(rng, 200);
        for (int i = 0; i < n; i++) out[i] = (uint8_t)nextRandom(rng);
        int at = (int)pick(rng, (uint32_t)n);
        return at + hostileRecord(rng, out + at);
    }
    }
}

// ---- the socket loop -----------------------------------------------------------------

static double monotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Tries the text as an IPv4 literal first, then an IPv4 lookup, whose first result is used. The
// port was set before, and only sin_addr is copied over it.
static bool resolve(const char* host, int port, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
    addrinfo hints = {}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    out->sin_addr = ((sockaddr_in*)res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// Both sockets are non-blocking so the loop can read until EAGAIN. back is connected, so send and
// recv need no address and the kernel passes up only the target's datagrams. front and back start
// at -1, so a socket never created shows as -1 after a failure.
bool openRelay(const RelayOptions& o, RelaySockets* s, int* boundPort) {
    s->front = s->back = -1;
    sockaddr_in listenAddr, targetAddr;
    if (!resolve(o.listenHost, o.listenPort, &listenAddr)) {
        std::fprintf(stderr, "tov-relay: cannot resolve %s\n", o.listenHost);
        return false;
    }
    if (!resolve(o.targetHost, o.targetPort, &targetAddr)) {
        std::fprintf(stderr, "tov-relay: cannot resolve %s\n", o.targetHost);
        return false;
    }
    s->front = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    s->back = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (s->front < 0 || s->back < 0) {
        std::perror("tov-relay: socket");
        return false;
    }
    if (bind(s->front, (sockaddr*)&listenAddr, sizeof listenAddr) != 0) {
        std::fprintf(stderr, "tov-relay: cannot listen on %s:%i: %s\n", o.listenHost, o.listenPort,
                     std::strerror(errno));
        return false;
    }
    if (connect(s->back, (sockaddr*)&targetAddr, sizeof targetAddr) != 0) {
        std::fprintf(stderr, "tov-relay: cannot reach %s:%i: %s\n", o.targetHost, o.targetPort,
                     std::strerror(errno));
        return false;
    }
    sockaddr_in bound;
    socklen_t len = sizeof bound;
    // When listenPort is 0 the kernel picks the port, and this is where it is learned.
    getsockname(s->front, (sockaddr*)&bound, &len);
    if (boundPort) *boundPort = ntohs(bound.sin_port);
    return true;
}

static void printLaneCounts(const char* name, const RelayCounts& c) {
    std::printf("  %s: in %llu out %llu dropped %llu duplicated %llu reordered %llu queue-full %llu "
                "oversize %llu bytes in %llu out %llu\n",
                name, (unsigned long long)c.received, (unsigned long long)c.sent,
                (unsigned long long)c.dropped, (unsigned long long)c.duplicated,
                (unsigned long long)c.reordered, (unsigned long long)c.overflow,
                (unsigned long long)c.oversize, (unsigned long long)c.bytesIn, (unsigned long long)c.bytesOut);
}

void printRelayCounts(const char* label, const RelayLane* toTarget, const RelayLane* toClient) {
    std::printf("tov-relay %s\n", label);
    printLaneCounts("client->target", toTarget->counts);
    printLaneCounts("target->client", toClient->counts);
    // Flushes so each report shows at once when stdout is a pipe or a file.
    std::fflush(stdout);
}

// Each pass checks stop and duration, sends what is due, sends the storm's share, prints a report
// if one is due, sleeps in ppoll and then feeds what arrived into the lanes. The static buffers
// are shared by every call.
int runRelay(const RelayOptions& o, RelaySockets* s, volatile int* stop, RelayLane* toTarget, RelayLane* toClient) {
    // 65536 bytes hold any UDP datagram whole, so a long one is read completely and counted as
    // oversize rather than cut.
    static uint8_t buffer[65536];
    sockaddr_in client = {};
    bool haveClient = false;
    uint64_t strangers = 0;
    double start = monotonicSeconds();
    double nextReport = start + o.reportSeconds;
    // The storm has a stream of its own, so turning it on does not change the lanes' decisions for
    // the same seed.
    uint64_t stormSent = 0, stormTotal = 0, stormRng = o.seed * 0x9E3779B97F4A7C15ULL + 77;
    // the last real datagrams of each direction: every eighth storm datagram
    // is one of them again (a replay, from the relay's own address)
    enum { kRecent = 16 };
    // Row 0 holds client-to-target datagrams, row 1 target-to-client; recentCount counts every
    // datagram ever stored and picks the ring slot with % kRecent.
    static uint8_t recent[2][kRecent][RELAY_MAX_DATAGRAM];
    static int recentLength[2][kRecent];
    int recentCount[2] = {0, 0};
    uint64_t replays = 0;
    // -1 keeps the storm waiting for the signal.
    double stormFrom = o.stormOnSignal ? -1 : o.stormStart;  // seconds after the start; -1: not yet
    while (!*stop) {
        double now = monotonicSeconds();
        // A duration of 0 never ends the loop by itself.
        if (o.durationSeconds > 0 && now - start >= o.durationSeconds) break;

        // what is due leaves now; send errors (the target not there yet) only cost the datagram
        int n;
        while ((n = lanePop(toTarget, now, buffer)) >= 0) send(s->back, buffer, (size_t)n, 0);
        // Datagrams bound for the client are taken off the lane and thrown away while no client is
        // known.
        while ((n = lanePop(toClient, now, buffer)) >= 0) {
            if (haveClient) sendto(s->front, buffer, (size_t)n, 0, (sockaddr*)&client, sizeof client);
        }

        // the storm: what is due by now at its rate, from both of the relay's addresses
        if (relayStormRequest) {
            relayStormRequest = 0;
            // A signal during a storm starts its window over, and the reset stormSent starts the
            // count of due datagrams from zero.
            stormFrom = now - start;
            stormSent = 0;
            std::printf("tov-relay: storm begins at %.1f s\n", stormFrom);
            std::fflush(stdout);
        }
        if (o.stormRate > 0 && stormFrom >= 0 && now - start >= stormFrom && now - start < stormFrom + o.stormSeconds) {
            // Rate 500 at 2.5 s into the storm gives 1250 due. At most 2000 go out per pass and
            // the rest wait for the next pass, so a late wake-up cannot make one huge burst.
            uint64_t due = (uint64_t)((now - start - stormFrom) * o.stormRate);
            for (int k = 0; k < 2000 && stormSent < due; k++, stormSent++, stormTotal++) {
                // Every eighth datagram (stormSent 7, 15, ...) is a replay once anything was
                // stored: one stored datagram each way, chosen among the filled slots only. A
                // replay counts once, though up to two sends may happen.
                if (stormSent % 8 == 7 && (recentCount[0] || recentCount[1])) {
                    replays++;
                    int a = recentCount[0] ? (int)pick(&stormRng, recentCount[0] < kRecent ? recentCount[0] : kRecent) : -1;
                    int b = recentCount[1] ? (int)pick(&stormRng, recentCount[1] < kRecent ? recentCount[1] : kRecent) : -1;
                    if (o.stormToTarget && a >= 0) send(s->back, recent[0][a], (size_t)recentLength[0][a], 0);
                    if (o.stormToClient && haveClient && b >= 0)
                        sendto(s->front, recent[1][b], (size_t)recentLength[1][b], 0, (sockaddr*)&client, sizeof client);
                    continue;
                }
                // The same junk datagram goes both ways.
                int len = makeStormDatagram(&stormRng, buffer);
                if (o.stormToTarget) send(s->back, buffer, (size_t)len, 0);
                if (o.stormToClient && haveClient) sendto(s->front, buffer, (size_t)len, 0, (sockaddr*)&client, sizeof client);
            }
        }

        if (!o.quiet && o.reportSeconds > 0 && now >= nextReport) {
            char label[64];
            std::snprintf(label, sizeof label, "after %.0f s:", now - start);
            printRelayCounts(label, toTarget, toClient);
            // Reports stay on a fixed grid (10, 20, 30 s at a period of 10); after a stall longer
            // than a period the next passes print one report each until they catch up.
            nextReport += o.reportSeconds;
        }

        // sleep until the next datagram is due, something arrives, or 50 ms pass
        bool storming = o.stormRate > 0 && stormFrom >= 0 && now - start < stormFrom + o.stormSeconds;
        double wait = storming ? 0.001 : 0.05;
        double a = laneNextDue(toTarget), b = laneNextDue(toClient);
        // With the next datagram due in 12 ms the 50 ms wait shrinks to 0.012.
        if (a >= 0 && a - now < wait) wait = a - now;
        if (b >= 0 && b - now < wait) wait = b - now;
        if (wait < 0) wait = 0;
        pollfd fds[2] = {{s->front, POLLIN, 0}, {s->back, POLLIN, 0}};
        timespec ts;
        ts.tv_sec = 0;
        // wait never exceeds 0.05, so a zero tv_sec is enough.
        ts.tv_nsec = (long)(wait * 1e9);
        // A signal cuts the wait short with EINTR, and the loop goes back to check *stop at once.
        int r = ppoll(fds, 2, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::perror("tov-relay: poll");
            return 1;
        }
        // Read again after sleeping, so arrivals are timed at the wake-up and not before the
        // sleep.
        now = monotonicSeconds();
        // drain a bounded number per wake-up so one flooded side cannot starve the other
        for (int k = 0; k < 256 && (fds[0].revents & POLLIN); k++) {
            sockaddr_in from;
            socklen_t fromLen = sizeof from;
            ssize_t got = recvfrom(s->front, buffer, sizeof buffer, 0, (sockaddr*)&from, &fromLen);
            if (got < 0) break;
            // The first sender becomes the client for the whole run; datagrams from any other
            // address or port count as strangers and reach neither the lane nor the replay ring.
            if (!haveClient) {
                client = from;
                haveClient = true;
                char text[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
                std::printf("tov-relay: client is %s:%i\n", text, ntohs(from.sin_port));
                std::fflush(stdout);
            } else if (from.sin_addr.s_addr != client.sin_addr.s_addr || from.sin_port != client.sin_port) {
                strangers++;
                continue;
            }
            laneAccept(toTarget, o, now, buffer, (int)got);
            // Only datagrams that fit a slot are kept for replay; longer ones still go to
            // laneAccept, which counts them as oversize.
            if (got <= RELAY_MAX_DATAGRAM) {
                // The 17th datagram (count 16) lands in slot 0, over the oldest.
                int slot = recentCount[0]++ % kRecent;
                std::memcpy(recent[0][slot], buffer, (size_t)got);
                recentLength[0][slot] = (int)got;
            }
        }
        for (int k = 0; k < 256 && (fds[1].revents & POLLIN); k++) {
            ssize_t got = recv(s->back, buffer, sizeof buffer, 0);
            // On a connected UDP socket a refusal of an earlier send shows up as an error of a
            // later recv; only EAGAIN or EWOULDBLOCK means the socket has been read empty.
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                continue;  // a refused earlier send reports here; keep going
            }
            laneAccept(toClient, o, now, buffer, (int)got);
            if (got <= RELAY_MAX_DATAGRAM) {
                int slot = recentCount[1]++ % kRecent;
                std::memcpy(recent[1][slot], buffer, (size_t)got);
                recentLength[1][slot] = (int)got;
            }
        }
    }
    char label[160];
    // The final report is printed even with --quiet or a report period of 0.
    std::snprintf(label, sizeof label,
                  "at the end (%.1f s, %llu datagrams from other senders ignored, %llu storm datagrams sent, %llu "
                  "of them replayed):",
                  monotonicSeconds() - start, (unsigned long long)strangers, (unsigned long long)stormTotal,
                  (unsigned long long)replays);
    printRelayCounts(label, toTarget, toClient);
    return 0;
}
