// tov-master's event loop. See master_server.h for what it speaks.
#include "master/master_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace {

enum ClientState : uint8_t {
    FREE = 0,
    LIST_NEW,      // list port, has not said what it wants yet
    LIST_SENDING,  // the list is queued; closed once it is out and the client has hung up
    REGISTERED,    // a listed game; sends "CYA"
    CHAT_NEW,      // chat port, no name yet
    CHAT_MEMBER    // in the room
};

struct Client {
    int fd;
    ClientState state;
    uint8_t dead;          // close at the end of this round
    uint8_t dropped;       // closed by the server (already logged)
    uint8_t discarding;    // the rest of an overlong chat line is thrown away
    uint8_t floodLogged;
    uint8_t cyaMatched;    // characters of "CYA" matched so far
    uint32_t address;      // IPv4, network order
    char addressText[MASTER_ADDRESS_SIZE];
    double connectedAt, lastHeard, lastKeepAlive, outputSince;
    double doneAt;         // when its list or refusal was queued
    double lastSpoke;      // when it last said something (a bare line feed is nothing)
    double recentBytes, recentAt;  // its share of the room lately (decays over a few seconds)
    double strikes, strikesAt;     // lines the room refused it lately (one forgiven a second)
    uint8_t in[MASTER_RECORD_SIZE];
    int inLength;
    char name[MASTER_NAME_SIZE];
    int32_t build, level;
    uint64_t registrationNumber;
    double tokens, tokensAt;
    char partial[MASTER_LINE_MAX + 1];  // the message being taken apart
    int partialLength;
    uint8_t pending;       // has new output to send at the end of this round
    uint8_t writeWatched;  // epoll also reports when it can take more output
    int outStart, outEnd;  // the bytes waiting in outBuffers[slot]
};

// The listeners' slots in the epoll data, after the client slots.
const uint32_t LIST_LISTENER = MASTER_MAX_CLIENTS;
const uint32_t CHAT_LISTENER = MASTER_MAX_CLIENTS + 1;

MasterConfig config;
Client clients[MASTER_MAX_CLIENTS];
// Kept apart from the slots, so that a buffer's memory is only touched once
// its client has been sent something.
uint8_t outBuffers[MASTER_MAX_CLIENTS][MASTER_OUT_SIZE];
// Clients with new output: sent once at the end of the round, so that many
// lines for one client in one round go out in one write.
int pendingSlots[MASTER_MAX_CLIENTS];
int pendingCount = 0;
// Free slots as a stack, and the clients to close at the end of the round.
int freeSlots[MASTER_MAX_CLIENTS];
int freeCount = 0;
int deadSlots[MASTER_MAX_CLIENTS];
int deadCount = 0;
int epollFd = -1, listListener = -1, chatListener = -1;
int spareFd = -1;  // given up when the process runs out of descriptors
std::atomic<bool> stopRequested{false};
uint64_t registrationCounter = 0;
unsigned guestCounter = 0;
double lastSweep = 0, lastRefusalLog = 0, lastAddressTidy = 0;
long long refusalsSinceLog = 0;
// The room's byte budget: refilled at roomBytesPerSecond up to roomBurst; quiet
// members may take it below zero, down to -roomBurst.
double roomTokens = 0, roomTokensAt = 0;
// A member whose recent bytes stay below this is quiet: the room never refuses
// its lines for the flood of others.
const double QUIET_SECONDS = 5;
// Strikes a member may collect before it is dropped for flooding.
const double STRIKE_LIMIT = 20;

// ---- the addresses --------------------------------------------------------------------
// One entry per address with connections, a spent connection allowance or
// log lines still to fold: open addressing in a fixed table, tidied (entries
// with nothing left to remember removed) every few seconds.
enum LogKind : uint8_t { LOG_REFUSED, LOG_DROPPED, LOG_ROOM, LOG_CHAT, LOG_GAME, LOG_LIST, LOG_KINDS };
const char* const LOG_KIND_TEXT[LOG_KINDS] = {"connections refused", "clients dropped",
                                              "joins and leaves", "chat lines", "game events",
                                              "lists sent"};
struct AddressEntry {
    uint32_t address;  // network order
    uint8_t used;
    char text[16];
    int connections, registrations;
    double allowance, allowanceAt;  // new connections it may still open
    int logged[LOG_KINDS];          // events logged since foldSince
    int folded[LOG_KINDS];          // events not logged since foldSince
    double foldSince[LOG_KINDS];    // 0: the next event is logged at once
};
const int ADDRESS_SLOTS = 16384;  // a power of two, well above MASTER_MAX_CLIENTS
AddressEntry addresses[ADDRESS_SLOTS];
AddressEntry addressSpare[ADDRESS_SLOTS];
int addressCount = 0;

// Counters; written by the loop only, read by masterStats from any thread.
std::atomic<int> statConnections{0}, statRegistrations{0}, statChatMembers{0};
std::atomic<long long> statLists{0}, statLines{0}, statDropped{0}, statRefused{0},
    statLogLines{0}, statOutWaiting{0};

uint8_t listCache[MASTER_LIST_BYTES];
bool listDirty = true;

double monotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
double now() { return config.clock ? config.clock() : monotonicSeconds(); }

// Writes one log line: a time stamp and the text, cut to 240 characters, with
// control bytes, bytes from 0x7F up and the backslash a client may have sent
// shown escaped ("\x9b", "\\"), so that nothing reaches a terminal raw.
void writeLogLine(const char* raw) {
    char text[241];
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)raw; *p && n < 240; p++) {
        if (*p >= 32 && *p < 127 && *p != '\\') {
            text[n++] = (char)*p;
        } else if (n + 4 <= 240) {
            if (*p == '\\') n += snprintf(text + n, sizeof text - n, "\\\\");
            else n += snprintf(text + n, sizeof text - n, "\\x%02x", *p);
        } else {
            break;
        }
    }
    text[n] = 0;
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tmv);
    fprintf(config.log, "%s %s\n", stamp, text);
    fflush(config.log);
    statLogLines++;
}

void logEvent(const char* format, ...) {
    if (!config.log) return;
    char text[480];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writeLogLine(text);
}

uint32_t addressHash(uint32_t a) {
    a ^= a >> 16;
    a *= 0x7feb352dU;
    a ^= a >> 15;
    a *= 0x846ca68bU;
    a ^= a >> 16;
    return a & (ADDRESS_SLOTS - 1);
}

// The entry of an address; a new one when `create` (null when the table is full).
AddressEntry* findAddress(uint32_t address, bool create) {
    uint32_t at = addressHash(address);
    for (int probe = 0; probe < ADDRESS_SLOTS; probe++, at = (at + 1) & (ADDRESS_SLOTS - 1)) {
        AddressEntry& e = addresses[at];
        if (e.used && e.address == address) return &e;
        if (!e.used) {
            // The table stays at most three quarters full, so probes stay short.
            if (!create || addressCount >= ADDRESS_SLOTS * 3 / 4) return nullptr;
            memset(&e, 0, sizeof e);
            e.used = 1;
            e.address = address;
            in_addr a;
            a.s_addr = address;
            inet_ntop(AF_INET, &a, e.text, sizeof e.text);
            e.allowance = config.newConnectionsPerMinute;
            e.allowanceAt = now();
            addressCount++;
            return &e;
        }
    }
    return nullptr;
}

// Events of one kind from one address logged one line each before the rest
// within logFoldSeconds are folded.
const int LOG_FOLD_AFTER = 5;

// One log line per event, but an address's repeats of the same kind beyond
// the first few within logFoldSeconds are counted and written as one line
// once that time has passed (see foldLogs).
void logFrom(uint32_t address, LogKind kind, const char* format, ...) {
    if (!config.log) return;
    AddressEntry* e = findAddress(address, true);
    if (e && e->foldSince[kind] > 0 && e->logged[kind] >= LOG_FOLD_AFTER) {
        e->folded[kind]++;
        return;
    }
    if (e) {
        if (e->foldSince[kind] == 0) e->foldSince[kind] = now();
        e->logged[kind]++;
    }
    char text[480];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writeLogLine(text);
}

void foldLogs(AddressEntry& e, double t, bool all) {
    for (int k = 0; k < LOG_KINDS; k++) {
        if (e.foldSince[k] == 0 || (!all && t - e.foldSince[k] < config.logFoldSeconds)) continue;
        if (e.folded[k] > 0) {
            char text[160];
            snprintf(text, sizeof text, "%s: %d more %s in %.0f s", e.text, e.folded[k], LOG_KIND_TEXT[k],
                     t - e.foldSince[k]);
            if (config.log) writeLogLine(text);
            e.folded[k] = 0;
            e.foldSince[k] = t;  // a flood goes on: one line per fold time
        } else {
            e.foldSince[k] = 0;
            e.logged[k] = 0;
        }
    }
}

double refilledAllowance(AddressEntry& e, double t) {
    e.allowance += (t - e.allowanceAt) * config.newConnectionsPerMinute / 60;
    if (e.allowance > config.newConnectionsPerMinute) e.allowance = config.newConnectionsPerMinute;
    e.allowanceAt = t;
    return e.allowance;
}

// Writes the folded log lines that are due and forgets the addresses that
// have nothing left to remember (no connections, a full allowance, no folds).
void tidyAddresses(bool all) {
    double t = now();
    int kept = 0;
    for (int i = 0; i < ADDRESS_SLOTS; i++) {
        AddressEntry& e = addresses[i];
        if (!e.used) continue;
        foldLogs(e, t, all);
        bool folding = false;
        for (int k = 0; k < LOG_KINDS; k++) folding |= e.foldSince[k] != 0;
        if (e.connections > 0 || e.registrations > 0 || folding ||
            refilledAllowance(e, t) < config.newConnectionsPerMinute)
            addressSpare[kept++] = e;
    }
    memset(addresses, 0, sizeof addresses);
    addressCount = 0;
    for (int i = 0; i < kept; i++) {
        uint32_t at = addressHash(addressSpare[i].address);
        while (addresses[at].used) at = (at + 1) & (ADDRESS_SLOTS - 1);
        addresses[at] = addressSpare[i];
        addressCount++;
    }
}

int clientIndex(const Client* c) { return (int)(c - clients); }

// Watches for room to write only while output waits.
void setInterest(Client& c) {
    uint8_t wanted = c.outEnd > c.outStart;
    if (wanted == c.writeWatched) return;
    c.writeWatched = wanted;
    epoll_event ev{};
    ev.events = EPOLLIN | (wanted ? EPOLLOUT : 0);
    ev.data.u32 = (uint32_t)clientIndex(&c);
    epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
}

// The client is closed at the end of the round.
void markDead(Client& c) {
    if (c.dead) return;
    c.dead = 1;
    deadSlots[deadCount++] = clientIndex(&c);
}

void dropClient(Client& c, const char* why) {
    if (c.dead) return;
    markDead(c);
    c.dropped = 1;
    statDropped++;
    if (c.state == CHAT_MEMBER) logFrom(c.address, LOG_DROPPED, "%s (%s) dropped: %s", c.name, c.addressText, why);
    else if (c.state == REGISTERED)
        logFrom(c.address, LOG_DROPPED, "game \"%s\" at %s dropped: %s", c.name, c.addressText, why);
    else logFrom(c.address, LOG_DROPPED, "%s dropped: %s", c.addressText, why);
}

// Writes what is queued; false when the connection has failed.
bool flushOutput(Client& c) {
    uint8_t* out = outBuffers[clientIndex(&c)];
    while (c.outEnd > c.outStart) {
        ssize_t n = send(c.fd, out + c.outStart, c.outEnd - c.outStart, MSG_NOSIGNAL);
        if (n > 0) {
            c.outStart += (int)n;
            statOutWaiting -= n;
            c.outputSince = now();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    if (c.outStart == c.outEnd) c.outStart = c.outEnd = 0;
    setInterest(c);
    return true;
}

// Queues bytes for a client; they go out at the end of the round. A client
// whose queue cannot take them does not read: it is dropped.
void queueOutput(Client& c, const void* data, int length) {
    if (c.dead) return;
    uint8_t* out = outBuffers[clientIndex(&c)];
    if (c.outStart == c.outEnd) c.outStart = c.outEnd = 0;
    if (MASTER_OUT_SIZE - c.outEnd < length && c.outStart > 0) {
        memmove(out, out + c.outStart, c.outEnd - c.outStart);
        c.outEnd -= c.outStart;
        c.outStart = 0;
    }
    if (MASTER_OUT_SIZE - c.outEnd < length) {
        // Full: send what waits now, and drop the client only if that does not help.
        if (!flushOutput(c)) {
            dropClient(c, "connection failed");
            return;
        }
        if (c.outStart > 0) {
            memmove(out, out + c.outStart, c.outEnd - c.outStart);
            c.outEnd -= c.outStart;
            c.outStart = 0;
        }
        if (MASTER_OUT_SIZE - c.outEnd < length) {
            dropClient(c, "does not read what it is sent");
            return;
        }
    }
    if (c.outStart == c.outEnd) c.outputSince = now();
    memcpy(out + c.outEnd, data, length);
    c.outEnd += length;
    statOutWaiting += length;
    if (!c.pending) {
        c.pending = 1;
        pendingSlots[pendingCount++] = clientIndex(&c);
    }
}

void sendPending() {
    for (int i = 0; i < pendingCount; i++) {
        Client& c = clients[pendingSlots[i]];
        c.pending = 0;
        if (c.fd < 0 || c.dead) continue;
        if (!flushOutput(c)) dropClient(c, "connection failed");
        else if (c.state == LIST_SENDING && c.outEnd == c.outStart) shutdown(c.fd, SHUT_WR);
    }
    pendingCount = 0;
}

void queueLine(Client& c, const char* line) { queueOutput(c, line, (int)strlen(line)); }

void broadcast(const char* line) {
    int length = (int)strlen(line);
    for (Client& c : clients)
        if (c.fd >= 0 && c.state == CHAT_MEMBER && !c.dead) queueOutput(c, line, length);
}

void putInt32(uint8_t* at, int32_t v) {
    uint32_t u = (uint32_t)v;
    at[0] = u & 255;
    at[1] = (u >> 8) & 255;
    at[2] = (u >> 16) & 255;
    at[3] = (u >> 24) & 255;
}
int32_t getInt32(const uint8_t* at) {
    return (int32_t)((uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
                     (uint32_t)at[3] << 24);
}

// The 20 entries, newest registration first, but no more than
// listGamesPerAddress of one address while games of other addresses are
// left out; only when those run out do an address's further games fill the
// rows that are left (newest first again).
int buildList(uint8_t* out) {
    memset(out, 0, MASTER_LIST_BYTES);
    static int order[MASTER_MAX_CLIENTS];
    int registered = 0;
    for (int i = 0; i < MASTER_MAX_CLIENTS; i++)
        if (clients[i].fd >= 0 && clients[i].state == REGISTERED && !clients[i].dead) order[registered++] = i;
    std::sort(order, order + registered,
              [](int a, int b) { return clients[a].registrationNumber > clients[b].registrationNumber; });
    static Client* chosen[MASTER_LIST_ENTRIES];
    static uint8_t taken[MASTER_MAX_CLIENTS];
    memset(taken, 0, sizeof taken);
    int count = 0;
    for (int pass = 0; pass < 2 && count < MASTER_LIST_ENTRIES; pass++)
        for (int i = 0; i < registered && count < MASTER_LIST_ENTRIES; i++) {
            if (taken[i]) continue;
            Client& c = clients[order[i]];
            if (pass == 0) {
                int fromAddress = 0;
                for (int k = 0; k < count; k++) fromAddress += chosen[k]->address == c.address;
                if (fromAddress >= config.listGamesPerAddress) continue;
            }
            taken[i] = 1;
            chosen[count++] = &c;
        }
    // The chosen rows in the order of their registration, newest first.
    for (int i = 1; i < count; i++) {
        Client* c = chosen[i];
        int j = i;
        for (; j > 0 && chosen[j - 1]->registrationNumber < c->registrationNumber; j--) chosen[j] = chosen[j - 1];
        chosen[j] = c;
    }
    for (int row = 0; row < count; row++) {
        Client* best = chosen[row];
        uint8_t* e = out + 4 + row * MASTER_ENTRY_SIZE;
        e[0] = 1;
        e[1] = 1;
        putInt32(e + 4, best->build);
        putInt32(e + 8, best->level);
        memcpy(e + 12, best->name, strnlen(best->name, MASTER_NAME_SIZE - 1));
        memcpy(e + 52, best->addressText, strnlen(best->addressText, MASTER_ADDRESS_SIZE - 1));
    }
    return count;
}

// Printable Latin-1 only: control bytes and DEL become nothing.
int cleanText(const uint8_t* from, int length, char* to, int size) {
    int n = 0;
    for (int i = 0; i < length && n < size - 1; i++)
        if (from[i] >= 32 && from[i] != 127) to[n++] = (char)from[i];
    to[n] = 0;
    return n;
}

// ---- the list port ------------------------------------------------------------------

void registerGame(Client& c) {
    const uint8_t* r = c.in;
    if (r[0] != 'c' || r[68] != 5) {
        dropClient(c, "not a registration record");
        return;
    }
    AddressEntry* from = findAddress(c.address, true);
    if (!from || from->registrations >= config.maxRegistrationsPerAddress) {
        // Told why, so the game can say it is not listed; closed once the line is out.
        logFrom(c.address, LOG_GAME, "game from %s refused: too many games from its address", c.addressText);
        static const char kNo[] = "NO: too many games from your address\n";
        c.state = LIST_SENDING;
        c.doneAt = now();
        queueOutput(c, kNo, (int)sizeof kNo - 1);
        return;
    }
    from->registrations++;
    c.level = getInt32(r + 4);
    c.build = getInt32(r + 12);
    char name[MASTER_NAME_SIZE] = {};
    // The name field is 40 bytes; it is read up to its first zero or its end.
    const uint8_t* field = r + 16;
    int length = 0;
    while (length < MASTER_NAME_SIZE && field[length]) length++;
    cleanText(field, length, name, sizeof name);
    memcpy(c.name, name, sizeof name);
    c.state = REGISTERED;
    c.registrationNumber = ++registrationCounter;
    c.lastKeepAlive = now();
    listDirty = true;
    statRegistrations++;
    logFrom(c.address, LOG_GAME, "game \"%s\" registered at %s (build %d, level %d)", c.name, c.addressText,
            c.build, c.level);
}

void sendList(Client& c) {
    if (listDirty) {
        buildList(listCache);
        listDirty = false;
    }
    c.state = LIST_SENDING;
    c.doneAt = now();
    statLists++;
    logFrom(c.address, LOG_LIST, "list sent to %s", c.addressText);
    // Our side is done once the list is out (sendPending); the client closes its side.
    queueOutput(c, listCache, MASTER_LIST_BYTES);
}

void listBytes(Client& c, const uint8_t* data, int length) {
    static const char kAsk[] = "GetMyList";
    for (int i = 0; i < length && !c.dead; i++) {
        uint8_t b = data[i];
        if (c.state == LIST_NEW) {
            c.in[c.inLength++] = b;
            if (c.in[0] == 'G') {
                if (b != (uint8_t)kAsk[c.inLength - 1]) dropClient(c, "sent neither a game nor a list request");
                else if (c.inLength == 9) sendList(c);
            } else if (c.in[0] == 'c') {
                if (c.inLength == MASTER_RECORD_SIZE) registerGame(c);
            } else {
                dropClient(c, "sent neither a game nor a list request");
            }
        } else if (c.state == REGISTERED) {
            // Keep-alives: "CYA", as often as the game likes; other bytes are ignored.
            if (b == (uint8_t)"CYA"[c.cyaMatched]) {
                if (++c.cyaMatched == 3) {
                    c.cyaMatched = 0;
                    c.lastKeepAlive = now();
                }
            } else {
                c.cyaMatched = b == 'C' ? 1 : 0;
            }
        }
        // LIST_SENDING: whatever else arrives is read and ignored.
    }
}

// ---- the chat port ------------------------------------------------------------------------

bool takeToken(Client& c) {
    double t = now();
    c.tokens += (t - c.tokensAt) * config.chatLinesPerSecond;
    if (c.tokens > config.chatBurst) c.tokens = config.chatBurst;
    c.tokensAt = t;
    if (c.tokens >= 1) {
        c.tokens -= 1;
        c.floodLogged = 0;
        return true;
    }
    if (!c.floodLogged) logFrom(c.address, LOG_CHAT, "%s (%s) says too much: lines dropped", c.name, c.addressText);
    c.floodLogged = 1;
    return false;
}

// Lines the room would not carry count against a member, one forgiven a
// second; too many and the member is dropped.
void strike(Client& c, double weight) {
    double t = now();
    c.strikes -= t - c.strikesAt;
    if (c.strikes < 0) c.strikes = 0;
    c.strikesAt = t;
    c.strikes += weight;
    if (c.strikes > STRIKE_LIMIT) dropClient(c, "floods the room");
}

// What a member may have asked of the room lately (bytes, decaying over
// QUIET_SECONDS) and still count as quiet: an eighth of the room each.
double quietLimit() { return config.roomBytesPerSecond * QUIET_SECONDS / 8; }

// The room's budget: whether a line of `bytes` from c goes to everyone. While
// the room has bytes to spare, any line does; once they are spent, a quiet
// member's line still does (the room goes into its reserve), and a member
// who has asked for much of the room lately waits. What a member asks for
// counts whether it is carried or not, and a newcomer starts at the quiet
// limit, so a flooder is never quiet, however often it reconnects. *quiet
// tells whether c was quiet.
bool roomTakes(Client& c, int bytes, bool* quiet = nullptr) {
    double t = now();
    roomTokens += (t - roomTokensAt) * config.roomBytesPerSecond;
    if (roomTokens > config.roomBurst) roomTokens = config.roomBurst;
    roomTokensAt = t;
    c.recentBytes *= std::exp(-(t - c.recentAt) / QUIET_SECONDS);
    c.recentAt = t;
    bool isQuiet = c.recentBytes + bytes <= quietLimit();
    if (quiet) *quiet = isQuiet;
    c.recentBytes += bytes;
    bool carried = roomTokens >= bytes || (isQuiet && roomTokens - bytes >= -config.roomBurst);
    if (carried) roomTokens -= bytes;
    return carried;
}

// The game wraps a received line every 45 characters, and a continuation
// that began with "#" or ">" would show as one of the room's own lines: a
// blank goes before such a character. `in` holds printable characters only.
void guardWraps(const char* in, char* out, int size) {
    int n = 0, column = 0;
    for (const char* p = in; *p && n < size - 3; p++) {
        if (*p == '\n') {
            out[n++] = '\n';
            column = 0;
            continue;
        }
        if (column > 0 && column % 45 == 0 && (*p == '#' || *p == '>')) {
            out[n++] = ' ';
            column++;
        }
        out[n++] = *p;
        column++;
    }
    if (n > 0 && out[n - 1] != '\n' && in[0]) out[n++] = '\n';  // a cut line still ends
    out[n] = 0;
}

void answerPlayers(Client& c) {
    int members = 0;
    for (Client& o : clients)
        if (o.fd >= 0 && o.state == CHAT_MEMBER && !o.dead) members++;
    char line[MASTER_LINE_MAX + 64];
    snprintf(line, sizeof line, ">%d in the room:\n", members);
    queueLine(c, line);
    // Names gathered into lines of at most 44 characters, so that they fit
    // the browser's chat panel without wrapping.
    int shown = 0, length = 1;
    line[0] = '>';
    line[1] = 0;
    for (Client& o : clients) {
        if (o.fd < 0 || o.state != CHAT_MEMBER || o.dead) continue;
        if (shown == MASTER_PLAYERS_SHOWN) break;
        int nameLength = (int)strlen(o.name);
        if (length > 1 && length + 2 + nameLength > 44) {
            line[length++] = '\n';
            line[length] = 0;
            queueLine(c, line);
            length = 1;
            line[1] = 0;
        }
        length += snprintf(line + length, sizeof line - length, "%s%s", length > 1 ? ", " : "", o.name);
        shown++;
    }
    if (length > 1) {
        line[length++] = '\n';
        line[length] = 0;
        queueLine(c, line);
    }
    if (members > shown) {
        snprintf(line, sizeof line, ">... and %d more\n", members - shown);
        queueLine(c, line);
    }
}

// Makes a chat-port client a member of the room: `name` (already stripped of
// leading blanks and colour marks) or, when that is empty, "guest" and a number.
void becomeMember(Client& c, const char* name) {
    if (*name) snprintf(c.name, sizeof c.name, "%s", name);
    else snprintf(c.name, sizeof c.name, "guest%u", ++guestCounter);
    c.state = CHAT_MEMBER;
    statChatMembers++;
    c.tokens = config.chatBurst;
    c.tokensAt = c.lastSpoke = now();
    char line[MASTER_NAME_SIZE + 40];
    snprintf(line, sizeof line, "#%s entered the room\n", c.name);
    logFrom(c.address, LOG_ROOM, "%s (%s) entered the chat room", c.name, c.addressText);
    // When the room is too busy for it, only the newcomer hears its own arrival.
    if (roomTakes(c, (int)strlen(line))) broadcast(line);
    else queueLine(c, line);
}

// One chat message, already cleaned of control bytes.
void chatMessage(Client& c, const char* text) {
    if (c.state == CHAT_NEW) {
        // The name: no leading blanks or colour marks, so that nobody can
        // pass his lines off as the room's own "#" and ">" lines.
        while (*text == ' ' || *text == '#' || *text == '>') text++;
        becomeMember(c, text);
        return;
    }
    c.lastSpoke = now();
    if (!takeToken(c)) {
        strike(c, 0.25);
        return;
    }
    if (strcmp(text, "/players") == 0) {
        logFrom(c.address, LOG_CHAT, "%s (%s) asked who is in the room", c.name, c.addressText);
        answerPlayers(c);
        return;
    }
    char said[MASTER_NAME_SIZE + MASTER_LINE_MAX + 4];
    snprintf(said, sizeof said, "%s: %s", c.name, text);
    char line[sizeof said + sizeof said / 45 + 4];
    guardWraps(said, line, sizeof line);
    bool quiet = false;
    if (!roomTakes(c, (int)strlen(line), &quiet)) {
        if (!quiet) strike(c, 1);
        logFrom(c.address, LOG_CHAT, "%s (%s) held back: the room is full", c.name, c.addressText);
        return;
    }
    statLines++;
    logFrom(c.address, LOG_CHAT, "chat %s: %s", c.name, text);
    broadcast(line);
}

// One received chunk: messages end at a line feed or at the end of the chunk
// (older games send their lines without one). An overlong message is cut to
// MASTER_LINE_MAX; when the chunk filled the whole read, the rest of that
// line (up to its line feed) is thrown away too.
void chatBytes(Client& c, const uint8_t* data, int length, bool fullRead) {
    int start = 0;
    while (start < length && !c.dead) {
        int end = start;
        while (end < length && data[end] != '\n') end++;
        bool ended = end < length;
        if (c.discarding) {
            if (ended) c.discarding = 0;
        } else {
            for (int i = start; i < end && c.partialLength < MASTER_LINE_MAX; i++)
                if (data[i] >= 32 && data[i] != 127) c.partial[c.partialLength++] = (char)data[i];
            c.partial[c.partialLength] = 0;
            c.partialLength = 0;
            if (c.partial[0]) chatMessage(c, c.partial);
            if (!ended && fullRead && end - start > MASTER_LINE_MAX) c.discarding = 1;
        }
        start = end + 1;
    }
    if (!fullRead) c.discarding = 0;
}

// ---- connections ---------------------------------------------------------------------------

void closeClient(Client& c) {
    AddressEntry* from = findAddress(c.address, false);
    if (from) from->connections--;
    if (c.state == CHAT_MEMBER) {
        statChatMembers--;
        char line[MASTER_NAME_SIZE + 40];
        snprintf(line, sizeof line, "#%s left the room\n", c.name);
        if (!c.dropped) logFrom(c.address, LOG_ROOM, "%s (%s) left the chat room", c.name, c.addressText);
        c.state = FREE;  // not a receiver of its own leave line
        if (roomTakes(c, (int)strlen(line))) broadcast(line);
    } else if (c.state == REGISTERED) {
        statRegistrations--;
        if (from) from->registrations--;
        listDirty = true;
        if (!c.dropped)
            logFrom(c.address, LOG_GAME, "game \"%s\" at %s closed its registration", c.name, c.addressText);
    }
    statOutWaiting -= c.outEnd - c.outStart;
    close(c.fd);
    c.fd = -1;
    c.state = FREE;
    c.dead = 0;
    freeSlots[freeCount++] = clientIndex(&c);
    statConnections--;
}

// Takes an accepted connection as a client: its slot, or -1 (and the
// connection closed) when the table is full or its address is over a cap.
int takeClient(int fd, uint32_t address, bool chat) {
    double t = now();
    AddressEntry* from = findAddress(address, true);
    const char* refusal = nullptr;
    if (statConnections.load() >= config.maxClients || freeCount == 0) refusal = "the server is full";
    else if (!from) refusal = "too many addresses at once";
    else if (from->connections >= config.maxConnectionsPerAddress) refusal = "too many connections from its address";
    else if (refilledAllowance(*from, t) < 1) refusal = "too many new connections from its address";
    if (refusal) {
        close(fd);
        statRefused++;
        if (from) logFrom(address, LOG_REFUSED, "%s refused: %s", from->text, refusal);
        else refusalsSinceLog++;
        return -1;
    }
    Client& c = clients[freeSlots[--freeCount]];
    memset(&c, 0, sizeof c);
    c.fd = fd;
    c.state = chat ? CHAT_NEW : LIST_NEW;
    c.address = address;
    snprintf(c.addressText, sizeof c.addressText, "%s", from->text);
    c.connectedAt = c.lastHeard = c.lastKeepAlive = c.outputSince = c.lastSpoke = t;
    c.recentAt = c.strikesAt = t;
    c.recentBytes = quietLimit();
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A fixed send buffer: a client that stops reading fills it and then
    // its own queue within a few dozen kilobytes, and is dropped.
    int sendBuffer = 32 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = (uint32_t)clientIndex(&c);
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        close(fd);
        c.fd = -1;
        c.state = FREE;
        freeSlots[freeCount++] = clientIndex(&c);
        return -1;
    }
    from->allowance -= 1;
    from->connections++;
    statConnections++;
    return clientIndex(&c);
}

void acceptClients(int listener, bool chat) {
    for (int accepted = 0; accepted < 64; accepted++) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        int fd = accept4(listener, (sockaddr*)&from, &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: give up the spare one to accept and shut
                // the waiting connection, so that it does not wake us forever.
                if (spareFd >= 0) {
                    close(spareFd);
                    int extra = accept(listener, nullptr, nullptr);
                    if (extra >= 0) close(extra);
                    spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                }
                statRefused++;
                refusalsSinceLog++;
            }
            break;
        }
        takeClient(fd, from.sin_addr.s_addr, chat);
    }
    double t = now();
    if (refusalsSinceLog > 0 && t - lastRefusalLog >= 1) {
        logEvent("refused %lld connections: out of descriptors or addresses", refusalsSinceLog);
        refusalsSinceLog = 0;
        lastRefusalLog = t;
    }
}

void readClient(Client& c) {
    uint8_t chunk[MASTER_READ_CHUNK];
    // A few chunks per round, so that one busy client cannot hold up the rest.
    for (int round = 0; round < 4 && !c.dead; round++) {
        ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
        if (n == 0) {
            markDead(c);  // the client hung up: an orderly close, not a drop
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            markDead(c);
            return;
        }
        c.lastHeard = now();
        if (c.state == CHAT_NEW || c.state == CHAT_MEMBER) chatBytes(c, chunk, (int)n, n == (ssize_t)sizeof chunk);
        else listBytes(c, chunk, (int)n);
        if (n < (ssize_t)sizeof chunk) return;
    }
}

void sweepIdlers() {
    double t = now();
    for (Client& c : clients) {
        if (c.fd < 0 || c.dead) continue;
        if (c.outEnd > c.outStart && t - c.outputSince > config.stalledOutputTimeout)
            dropClient(c, "does not read what it is sent");
        else if (c.state == LIST_NEW && t - c.connectedAt > config.handshakeTimeout)
            dropClient(c, "said nothing");
        else if (c.state == CHAT_NEW && t - c.connectedAt > config.handshakeTimeout)
            becomeMember(c, "");  // no name: a guest
        else if (c.state == LIST_SENDING && t - c.doneAt > config.handshakeTimeout)
            dropClient(c, "did not hang up after its list");
        else if (c.state == REGISTERED && t - c.lastKeepAlive > config.keepAliveTimeout)
            dropClient(c, "no keep-alive");
        else if (c.state == CHAT_MEMBER && t - c.lastSpoke > config.chatIdleTimeout)
            dropClient(c, "idle");
    }
}

// A listening socket on the port, or the one given already open (given >= 0).
int openListener(int port, uint32_t slot, int given) {
    int fd = given >= 0 ? given : socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (given >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = slot;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return -1;
        return fd;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, config.bindAddress, &at.sin_addr) != 1 ||
        bind(fd, (sockaddr*)&at, sizeof at) != 0 || listen(fd, 512) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = slot;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
    return fd;
}

bool parsePort(const char* text, int& out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < 1 || v > 65535) return false;
    out = (int)v;
    return true;
}

bool parseNumber(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    double v = strtod(text, &end);
    if (!text[0] || *end || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

}  // namespace

void masterUsage(FILE* out) {
    fprintf(out,
            "usage: tov-master [options]\n"
            "The TOV master server: lists hosted games and carries the chat room.\n"
            "  --list-port N        games register and fetch the list here (default %d)\n"
            "  --chat-port N        the chat room (default %d)\n"
            "  --bind ADDRESS       listen on this IPv4 address only (default 0.0.0.0)\n"
            "  --max-clients N      connections on both ports together (default 2000, at most %d)\n"
            "  --max-games-per-address N   listed games from one address (default 4)\n"
            "  --keepalive SECONDS  a listed game without \"CYA\" for this long goes (default 60)\n"
            "  --max-connections-per-address N   open connections from one address (default 32)\n"
            "  --new-connections-per-minute N    new connections from one address (default 60)\n"
            "  --list-games-per-address N   games of one address listed while others wait (default 2)\n"
            "  --request-timeout SECONDS    to say what a connection wants (default 10)\n"
            "  --chat-idle SECONDS  a chat member who says nothing for this long goes (default 3600)\n"
            "  --room-bytes-per-second N    chat bytes the room carries a second (default 2000)\n"
            "  --help               this text\n"
            "The games always use ports %d and %d; other ports are for tests.\n",
            MASTER_DEFAULT_LIST_PORT, MASTER_DEFAULT_CHAT_PORT, MASTER_MAX_CLIENTS,
            MASTER_DEFAULT_LIST_PORT, MASTER_DEFAULT_CHAT_PORT);
}

bool masterParseArgs(int argc, char** argv, MasterConfig& c, bool* wantsHelp) {
    *wantsHelp = false;
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
            *wantsHelp = true;
            return true;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double number = 0;
        bool ok = value != nullptr;
        if (ok && strcmp(option, "--list-port") == 0) ok = parsePort(value, c.listPort);
        else if (ok && strcmp(option, "--chat-port") == 0) ok = parsePort(value, c.chatPort);
        else if (ok && strcmp(option, "--bind") == 0) {
            in_addr probe;
            ok = strlen(value) < sizeof c.bindAddress && inet_pton(AF_INET, value, &probe) == 1;
            if (ok) snprintf(c.bindAddress, sizeof c.bindAddress, "%s", value);
        } else if (ok && strcmp(option, "--max-clients") == 0) {
            ok = parseNumber(value, 1, MASTER_MAX_CLIENTS, number);
            c.maxClients = (int)number;
        } else if (ok && strcmp(option, "--max-games-per-address") == 0) {
            ok = parseNumber(value, 1, MASTER_MAX_CLIENTS, number);
            c.maxRegistrationsPerAddress = (int)number;
        } else if (ok && strcmp(option, "--keepalive") == 0) {
            ok = parseNumber(value, 0.1, 86400, number);
            c.keepAliveTimeout = number;
        } else if (ok && strcmp(option, "--max-connections-per-address") == 0) {
            ok = parseNumber(value, 1, MASTER_MAX_CLIENTS, number);
            c.maxConnectionsPerAddress = (int)number;
        } else if (ok && strcmp(option, "--new-connections-per-minute") == 0) {
            ok = parseNumber(value, 1, 1000000, number);
            c.newConnectionsPerMinute = number;
        } else if (ok && strcmp(option, "--list-games-per-address") == 0) {
            ok = parseNumber(value, 1, MASTER_LIST_ENTRIES, number);
            c.listGamesPerAddress = (int)number;
        } else if (ok && strcmp(option, "--request-timeout") == 0) {
            ok = parseNumber(value, 0.1, 3600, number);
            c.handshakeTimeout = number;
        } else if (ok && strcmp(option, "--chat-idle") == 0) {
            ok = parseNumber(value, 1, 86400 * 7, number);
            c.chatIdleTimeout = number;
        } else if (ok && strcmp(option, "--room-bytes-per-second") == 0) {
            ok = parseNumber(value, 100, 1e9, number);
            c.roomBytesPerSecond = number;
            c.roomBurst = number * 3;
        } else {
            fprintf(stderr, "tov-master: unknown option %s (see --help)\n", option);
            return false;
        }
        if (!ok) {
            fprintf(stderr, "tov-master: bad value for %s\n", option);
            return false;
        }
        i++;
    }
    if (c.listPort == c.chatPort) {
        fprintf(stderr, "tov-master: the list port and the chat port must differ\n");
        return false;
    }
    return true;
}

bool masterStart(const MasterConfig& c) {
    config = c;
    if (config.maxClients < 1) config.maxClients = 1;
    if (config.maxClients > MASTER_MAX_CLIENTS) config.maxClients = MASTER_MAX_CLIENTS;
    for (Client& cl : clients) {
        cl.fd = -1;
        cl.state = FREE;
        cl.dead = 0;
        cl.pending = 0;
    }
    pendingCount = deadCount = 0;
    freeCount = 0;
    for (int i = MASTER_MAX_CLIENTS - 1; i >= 0; i--) freeSlots[freeCount++] = i;
    statConnections = statRegistrations = statChatMembers = 0;
    statLists = statLines = statDropped = statRefused = statLogLines = statOutWaiting = 0;
    stopRequested = false;
    listDirty = true;
    memset(addresses, 0, sizeof addresses);
    addressCount = 0;
    guestCounter = 0;
    roomTokens = config.roomBurst;
    roomTokensAt = lastAddressTidy = now();
    // Room for every client, the listeners and a few more.
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (rlim_t)config.maxClients + 64) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > (rlim_t)config.maxClients + 64
                             ? (rlim_t)config.maxClients + 64
                             : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) {
        perror("epoll_create1");
        return false;
    }
    listListener = openListener(config.listPort, LIST_LISTENER, config.listFd);
    if (listListener < 0) {
        fprintf(stderr, "tov-master: cannot listen on port %d: %s\n", config.listPort, strerror(errno));
        logEvent("cannot listen on port %d: %s", config.listPort, strerror(errno));
        masterClose();
        return false;
    }
    chatListener = openListener(config.chatPort, CHAT_LISTENER, config.chatFd);
    if (chatListener < 0) {
        fprintf(stderr, "tov-master: cannot listen on port %d: %s\n", config.chatPort, strerror(errno));
        logEvent("cannot listen on port %d: %s", config.chatPort, strerror(errno));
        masterClose();
        return false;
    }
    spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    lastSweep = now();
    logEvent("tov-master up: games and lists on %s:%d, chat room on %s:%d", config.bindAddress,
             config.listPort, config.bindAddress, config.chatPort);
    return true;
}

namespace {
// Closing may queue "left the room" lines, and sending may drop more clients.
void endRound() {
    for (;;) {
        sendPending();
        if (deadCount == 0) break;
        int slot = deadSlots[--deadCount];
        if (clients[slot].fd >= 0 && clients[slot].dead) closeClient(clients[slot]);
    }
}
}  // namespace

int masterStep(int timeoutMs) {
    if (epollFd < 0) return 0;
    epoll_event events[128];
    int n = epoll_wait(epollFd, events, 128, timeoutMs);
    if (n < 0) n = 0;
    for (int i = 0; i < n; i++) {
        uint32_t slot = events[i].data.u32;
        if (slot == LIST_LISTENER) {
            acceptClients(listListener, false);
            continue;
        }
        if (slot == CHAT_LISTENER) {
            acceptClients(chatListener, true);
            continue;
        }
        if (slot >= MASTER_MAX_CLIENTS) continue;
        Client& c = clients[slot];
        if (c.fd < 0 || c.dead) continue;
        if (events[i].events & EPOLLOUT) {
            if (!flushOutput(c)) markDead(c);
            else if (c.state == LIST_SENDING && c.outEnd == c.outStart) shutdown(c.fd, SHUT_WR);
        }
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readClient(c);
    }
    if (now() - lastSweep >= 0.25) {
        lastSweep = now();
        sweepIdlers();
    }
    endRound();
    if (now() - lastAddressTidy >= 1) {
        lastAddressTidy = now();
        tidyAddresses(false);
    }
    return n;
}

void masterRun() {
    while (!stopRequested.load()) masterStep(100);
}

void masterStop() { stopRequested = true; }

void masterClose() {
    if (epollFd >= 0) tidyAddresses(true);  // the folded log lines still due
    for (Client& c : clients)
        if (c.fd >= 0) {
            statOutWaiting -= c.outEnd - c.outStart;
            close(c.fd);
            c.fd = -1;
            c.state = FREE;
        }
    if (listListener >= 0) close(listListener);
    if (chatListener >= 0) close(chatListener);
    if (epollFd >= 0) close(epollFd);
    if (spareFd >= 0) close(spareFd);
    listListener = chatListener = epollFd = spareFd = -1;
    statConnections = statRegistrations = statChatMembers = 0;
}

MasterStats masterStats() {
    MasterStats s;
    s.connections = statConnections;
    s.registrations = statRegistrations;
    s.chatMembers = statChatMembers;
    s.listsSent = statLists;
    s.linesRelayed = statLines;
    s.clientsDropped = statDropped;
    s.refused = statRefused;
    s.logLines = statLogLines;
    s.outBytesWaiting = statOutWaiting;
    return s;
}

int masterBuildList(uint8_t out[MASTER_LIST_BYTES]) { return buildList(out); }

int masterAdoptClient(int fd, uint32_t address, bool chat) {
    if (epollFd < 0) return -1;
    int slot = takeClient(fd, address, chat);
    endRound();
    return slot;
}

bool masterFeedClient(int slot, const uint8_t* data, int length) {
    if (slot < 0 || slot >= MASTER_MAX_CLIENTS || clients[slot].fd < 0 || clients[slot].dead) return false;
    Client& c = clients[slot];
    for (int at = 0; at < length && !c.dead; at += MASTER_READ_CHUNK) {
        int n = length - at < MASTER_READ_CHUNK ? length - at : MASTER_READ_CHUNK;
        c.lastHeard = now();
        if (c.state == CHAT_NEW || c.state == CHAT_MEMBER) chatBytes(c, data + at, n, n == MASTER_READ_CHUNK);
        else listBytes(c, data + at, n);
    }
    endRound();
    return clients[slot].fd >= 0;
}
