// Games on the local network: the query and answer, the waiting host's
// answer, and the search of the "join net" window and the browser.
#include "net/lan.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "content/levels.h"
#include "core/app.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/settings.h"

// Rows 0 .. lanGameCount - 1 stay packed and in the order of first answer: takeAnswer closes a gap
// by shifting later rows down, and forgetSilentGames copies the kept rows forward.
LanGame lanGames[LAN_MAX_GAMES];
int32_t lanGameCount = 0;
int lanSocket = -1;
// Counted only when sendto reports the whole answer sent, so answers dropped by a full buffer are
// not included.
int64_t lanAnswersSent = 0;

namespace {

// The two marks differ only at byte 6, '?' against '!', so isLanQuery's seven-byte test already
// tells a query from an answer; byte 7 is the form digit.
const char QUERY_MAGIC[] = "TOVLAN?1";
const char ANSWER_MAGIC[] = "TOVLAN!1";
enum { MAGIC_SIZE = 8 };

const char HEX[] = "0123456789abcdef";

// Anything other than a lowercase hex digit gives -1, including the zero byte; the encoders use
// that to spot the end of a short cookie, and the decoders use it to reject a bad digit.
int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case is not the wire form
}

// Writes v as exactly `digits` lowercase hex digits, most significant first, keeping only the low
// 4 * digits bits; for example, v = 0x1AB with 2 digits writes "ab".
void putHex(uint8_t* at, uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; i--) {
        at[i] = (uint8_t)HEX[v & 15];
        v >>= 4;
    }
}

// Reads the digits most significant first; it returns false at the first bad digit, with v only
// partly built. Eight digits fill exactly 32 bits, so v cannot overflow.
bool getHex(const uint8_t* at, int digits, uint32_t& v) {
    v = 0;
    for (int i = 0; i < digits; i++) {
        int d = hexValue(at[i]);
        if (d < 0) return false;
        v = (v << 4) | (uint32_t)d;
    }
    return true;
}

// Checks the 16 wire positions only; no terminator is expected after them.
bool isCookie(const uint8_t* at) {
    for (int i = 0; i < LAN_COOKIE_DIGITS; i++)
        if (hexValue(at[i]) < 0) return false;
    return true;
}

void randomBytes(void* out, size_t n) {
    // libsodium's generator (the kernel's randomness); sodium_init is safe to
    // call again and again.
    if (sodium_init() < 0) std::printf("lan: no random source\n");
    randombytes_buf(out, n);
}

// The id this program answers with, drawn once.
uint32_t ownHostId() {
    // Zero stands for "not drawn yet", so the loop draws again until the id is nonzero; every
    // later call in the same run returns that same id.
    static uint32_t id = 0;
    while (id == 0) randomBytes(&id, sizeof id);
    return id;
}

// ---- the search's state ----
// The cookies of the current and the previous round, and when each went out:
// an answer that arrives just after the next round has started still counts.
char roundCookie[2][LAN_COOKIE_DIGITS + 1];
// Index 0 is the current round and index 1 the previous one; sendRound moves 0 into 1 before
// drawing, so answers to exactly two rounds are accepted.
double roundSentAt[2] = {0, 0};
// Zero is always behind the monotonic clock, so the next lanSearchStep sends a round at once.
double nextRoundAt = 0;
// Filled only when a new search socket opens, so a changed LANBROADCAST setting takes effect after
// lanSearchStop and a new lanSearchStart.
in_addr_t targets[LAN_MAX_TARGETS];
int targetCount = 0;

void sendRound(double now) {
    // The shift must come before makeLanCookie overwrites slot 0; otherwise the previous round's
    // cookie would be lost and its late answers dropped.
    std::memcpy(roundCookie[1], roundCookie[0], sizeof roundCookie[0]);
    roundSentAt[1] = roundSentAt[0];
    makeLanCookie(roundCookie[0]);
    roundSentAt[0] = now;
    uint8_t query[LAN_QUERY_SIZE];
    encodeLanQuery(roundCookie[0], query);
    for (int i = 0; i < targetCount; i++) {
        sockaddr_in to;
        std::memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = targets[i];
        to.sin_port = htons(GAME_PORT);
        // A target that cannot be reached (no route, a network that went
        // away) costs only its own query.
        sendto(lanSocket, query, sizeof query, MSG_NOSIGNAL | MSG_DONTWAIT, (const sockaddr*)&to, sizeof to);
    }
}

// Rows are keyed by hostId, so a host heard through both a broadcast address and loopback stays
// one row, and its address is the one from its first answer.
void takeAnswer(const uint8_t* data, size_t length, const sockaddr_in& from, double now) {
    if (from.sin_family != AF_INET || ntohs(from.sin_port) != GAME_PORT) return;
    LanAnswer a;
    int round = -1;
    // The current round is tried first, so the ping is measured from the newest query the answer
    // matches. A round not sent yet has an empty first character and is skipped.
    for (int r = 0; r < 2 && round < 0; r++)
        if (roundCookie[r][0] && decodeLanAnswer(data, length, roundCookie[r], a)) round = r;
    if (round < 0) return;
    int at = -1;
    // Each hostId appears at most once in the list, because a row is only added when no row has
    // that id.
    for (int i = 0; i < lanGameCount; i++)
        if (lanGames[i].hostId == a.hostId) at = i;
    if (at < 0) {
        // A first answer from a game that is already playing adds no row, and a full list ignores
        // new games until forgetSilentGames frees a row.
        if (!a.waiting) return;  // a game that no longer waits is not offered
        if (lanGameCount >= LAN_MAX_GAMES) return;
        at = lanGameCount++;
        std::memset(&lanGames[at], 0, sizeof lanGames[at]);
        lanGames[at].hostId = a.hostId;
        inet_ntop(AF_INET, &from.sin_addr, lanGames[at].address, sizeof lanGames[at].address);
        std::printf("LAN game found: %s at %s\n", a.name, lanGames[at].address);
    } else if (!a.waiting) {
        // it has started its match: gone from the list
        for (int i = at; i + 1 < lanGameCount; i++) lanGames[i] = lanGames[i + 1];
        lanGameCount--;
        return;
    }
    LanGame& g = lanGames[at];
    g.build = a.build;
    g.levelChecksum = a.levelChecksum;
    g.levelNumber = a.levelNumber;
    g.waiting = a.waiting;
    std::snprintf(g.name, sizeof g.name, "%s", a.name);
    // For example, sent at 5.0000 and heard at 5.0123 gives 12.3 ms, stored as 12. The result is
    // clamped to 0 .. 9999.
    double ms = (now - roundSentAt[round]) * 1000;
    g.ping = ms < 0 ? 0 : (ms > 9999 ? 9999 : (int32_t)ms);
    g.heardAt = now;
}

// A game heard exactly LAN_FORGET_SECONDS ago is still kept; the copy keeps the remaining rows in
// order.
void forgetSilentGames(double now) {
    int kept = 0;
    for (int i = 0; i < lanGameCount; i++)
        if (now - lanGames[i].heardAt <= LAN_FORGET_SECONDS) lanGames[kept++] = lanGames[i];
    lanGameCount = kept;
}

// A duplicate address returns true without adding anything; false means only that the list is
// full, which tells lanTargets to stop reading the setting.
bool addTarget(in_addr_t* out, int& n, int max, in_addr_t a) {
    for (int i = 0; i < n; i++)
        if (out[i] == a) return true;
    if (n >= max) return false;
    out[n++] = a;
    return true;
}

}  // namespace

// ---- the datagrams ---------------------------------------------------------------------------

void makeLanCookie(char cookie[LAN_COOKIE_DIGITS + 1]) {
    // Eight random bytes make two hex digits each, high nibble first, which gives the 16 digits.
    uint8_t raw[LAN_COOKIE_DIGITS / 2];
    randomBytes(raw, sizeof raw);
    for (int i = 0; i < (int)sizeof raw; i++) {
        cookie[2 * i] = HEX[raw[i] >> 4];
        cookie[2 * i + 1] = HEX[raw[i] & 15];
    }
    cookie[LAN_COOKIE_DIGITS] = 0;
}

int encodeLanQuery(const char* cookie, uint8_t out[LAN_QUERY_SIZE]) {
    // Zeroing first makes bytes 24 .. 127 the zero padding that decodeLanQuery requires.
    std::memset(out, 0, LAN_QUERY_SIZE);
    std::memcpy(out, QUERY_MAGIC, MAGIC_SIZE);
    for (int i = 0; i < LAN_COOKIE_DIGITS; i++) {
        uint8_t c = cookie ? (uint8_t)cookie[i] : 0;
        // A character that is not a lowercase hex digit becomes '0'; for example, cookie "ab" goes
        // out as "ab" followed by fourteen '0' characters.
        out[MAGIC_SIZE + i] = hexValue(c) >= 0 ? c : '0';
        if (!c) cookie = nullptr;  // a short cookie is filled up with zero digits
    }
    return LAN_QUERY_SIZE;
}

bool isLanQuery(const uint8_t* data, size_t length) {
    // Only the seven-byte mark is compared, so any form digit passes here; decodeLanQuery then
    // demands the full eight bytes and the exact length.
    return data && length >= 7 && std::memcmp(data, QUERY_MAGIC, 7) == 0;
}

bool decodeLanQuery(const uint8_t* data, size_t length, char cookie[LAN_COOKIE_DIGITS + 1]) {
    if (!data || length != LAN_QUERY_SIZE) return false;
    if (std::memcmp(data, QUERY_MAGIC, MAGIC_SIZE) != 0) return false;
    if (!isCookie(data + MAGIC_SIZE)) return false;
    for (size_t i = MAGIC_SIZE + LAN_COOKIE_DIGITS; i < length; i++)
        if (data[i] != 0) return false;
    std::memcpy(cookie, data + MAGIC_SIZE, LAN_COOKIE_DIGITS);
    cookie[LAN_COOKIE_DIGITS] = 0;
    return true;
}

int encodeLanAnswer(const LanAnswer& a, uint8_t out[LAN_ANSWER_MAX]) {
    std::memcpy(out, ANSWER_MAGIC, MAGIC_SIZE);
    for (int i = 0; i < LAN_COOKIE_DIGITS; i++) {
        uint8_t c = (uint8_t)a.cookie[i];
        out[MAGIC_SIZE + i] = hexValue(c) >= 0 ? c : '0';
        if (!c) break;
    }
    // The offsets follow the wire table in lan.h: 24 host id, 32 build, 40 checksum, 48 level, 50
    // state, 51 name. For example, a name of "Bob" makes an answer of 51 + 6 = 57 bytes.
    putHex(out + 24, a.hostId, 8);
    putHex(out + 32, (uint32_t)a.build, 8);
    putHex(out + 40, (uint32_t)a.levelChecksum, 8);
    // Only the low 8 bits travel; for example, level 300 is sent as 0x2c, which is 44.
    putHex(out + 48, (uint32_t)a.levelNumber & 0xFF, 2);
    out[50] = a.waiting ? 'w' : 'r';
    size_t n = strnlen(a.name, LAN_NAME_MAX);
    for (size_t i = 0; i < n; i++) putHex(out + LAN_ANSWER_FIXED + 2 * i, (uint8_t)a.name[i], 2);
    return LAN_ANSWER_FIXED + 2 * (int)n;
}

bool decodeLanAnswer(const uint8_t* data, size_t length, const char* cookie, LanAnswer& out) {
    if (!data || !cookie || length < LAN_ANSWER_FIXED || length > LAN_ANSWER_MAX) return false;
    // The name part must be whole two-digit pairs, so any length from 51 to 123 with an odd
    // remainder is rejected.
    if ((length - LAN_ANSWER_FIXED) % 2 != 0) return false;
    if (std::memcmp(data, ANSWER_MAGIC, MAGIC_SIZE) != 0) return false;
    if (std::strlen(cookie) != LAN_COOKIE_DIGITS || std::memcmp(data + MAGIC_SIZE, cookie, LAN_COOKIE_DIGITS) != 0)
        return false;
    LanAnswer a;
    std::memset(&a, 0, sizeof a);
    uint32_t id, build, checksum, level;
    if (!getHex(data + 24, 8, id) || !getHex(data + 32, 8, build) || !getHex(data + 40, 8, checksum) ||
        !getHex(data + 48, 2, level))
        return false;
    if (data[50] != 'w' && data[50] != 'r') return false;
    // The length limit caps n at 36, so a.name[n] stays inside the 37-byte array.
    size_t n = (length - LAN_ANSWER_FIXED) / 2;
    for (size_t i = 0; i < n; i++) {
        uint32_t c;
        if (!getHex(data + LAN_ANSWER_FIXED + 2 * i, 2, c)) return false;
        a.name[i] = c >= 32 && c < 127 ? (char)c : '?';
    }
    a.name[n] = 0;
    std::memcpy(a.cookie, cookie, LAN_COOKIE_DIGITS);
    a.hostId = id;
    a.build = (int32_t)build;
    a.levelChecksum = (int32_t)checksum;
    a.levelNumber = (int32_t)level;
    a.waiting = data[50] == 'w';
    // out is written only once every field has decoded, so a rejected datagram leaves the caller's
    // answer untouched.
    out = a;
    return true;
}

// ---- the waiting host ----------------------------------------------------------------------------

bool answerLanQuery(int socket, const uint8_t* data, size_t length, const sockaddr_in& from) {
    if (!hosting || socket < 0) return false;
    LanAnswer a;
    std::memset(&a, 0, sizeof a);
    if (!decodeLanQuery(data, length, a.cookie)) return false;
    a.hostId = ownHostId();
    a.build = buildNumber;
    // A currentLevel out of range falls back to level 0, which keeps the levelChecksum index
    // inside the array.
    int level = currentLevel >= 0 && currentLevel < MAX_LEVELS ? currentLevel : 0;
    a.levelChecksum = levelChecksum[level];
    a.levelNumber = level;
    a.waiting = 1;
    // The precision caps the copy at LAN_NAME_MAX characters, matching what encodeLanAnswer sends.
    std::snprintf(a.name, sizeof a.name, "%.*s", (int)LAN_NAME_MAX, settings.netName);
    uint8_t out[LAN_ANSWER_MAX];
    int size = encodeLanAnswer(a, out);
    if ((size_t)size > length) return false;  // never more than was asked with
    // A full send buffer drops this answer; the searcher asks again next round.
    if (sendto(socket, out, (size_t)size, MSG_NOSIGNAL | MSG_DONTWAIT, (const sockaddr*)&from, sizeof from) != size)
        return false;
    lanAnswersSent++;
    return true;
}

// ---- the searching side --------------------------------------------------------------------------

int lanTargets(in_addr_t* out, int max) {
    int n = 0;
    const char* list = settings.lanBroadcast;
    // An empty setting or "auto" falls through to the interface scan below.
    if (list[0] && std::strcmp(list, "auto") != 0) {
        // the setting: addresses separated by commas, numbers only (a name
        // would make the menu wait for the name service)
        char word[sizeof settings.lanBroadcast];
        const char* p = list;
        while (*p) {
            // Each word runs up to the next comma. Empty words, as in "a,,b" or a trailing comma,
            // are passed over without a message.
            size_t len = std::strcspn(p, ",");
            std::snprintf(word, sizeof word, "%.*s", (int)len, p);
            in_addr a;
            if (len > 0 && inet_pton(AF_INET, word, &a) == 1) {
                if (!addTarget(out, n, max, a.s_addr)) break;
            } else if (len > 0) {
                std::fprintf(stderr, "LANBROADCAST: \"%s\" is not an IPv4 address, skipped\n", word);
            }
            p += len;
            if (*p == ',') p++;
        }
        if (n == 0) std::fprintf(stderr, "LANBROADCAST: no address to ask, no LAN games will be found\n");
        return n;
    }
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
        for (ifaddrs* i = all; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            // Only an IPv4 interface that is up and has a broadcast address contributes a target;
            // loopback normally has none and is added below instead.
            if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
            if (i->ifa_broadaddr->sa_family != AF_INET) continue;
            addTarget(out, n, max, ((const sockaddr_in*)i->ifa_broadaddr)->sin_addr.s_addr);
        }
        freeifaddrs(all);
    } else {
        std::perror("getifaddrs");
    }
    // These two are added even when getifaddrs fails, so a search always has at least the limited
    // broadcast address and loopback.
    addTarget(out, n, max, htonl(INADDR_BROADCAST));
    // a game hosted on this machine is found with no network at all
    addTarget(out, n, max, htonl(INADDR_LOOPBACK));
    return n;
}

void lanSearchStart() {
    if (lanSocket < 0) {
        // The socket is bound to port 0 (local is zeroed), so the kernel picks the port; hosts
        // answer to the source port of the query.
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            std::perror("socket");
            return;
        }
        int one = 1;
        // SO_BROADCAST lets sendto reach the broadcast targets; a failure here is only printed,
        // and the search still goes on.
        if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) < 0) std::perror("setsockopt");
        sockaddr_in local;
        std::memset(&local, 0, sizeof local);
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(s, (const sockaddr*)&local, sizeof local) < 0) {
            std::perror("bind");
            close(s);
            return;
        }
        lanSocket = s;
        // The list, the cookies and the targets are reset only when a new socket opens; calling
        // this again on an open search keeps them and only asks again.
        lanGameCount = 0;
        roundCookie[0][0] = roundCookie[1][0] = 0;
        targetCount = lanTargets(targets, LAN_MAX_TARGETS);
    }
    nextRoundAt = 0;  // ask now
    lanSearchStep();
}

void lanSearchStep() {
    if (lanSocket < 0) return;
    double now = seamMonotonicClock();
    if (now >= nextRoundAt) {
        sendRound(now);
        nextRoundAt = now + LAN_ROUND_SECONDS;
    }
    // What has arrived; a LAN has few hosts, so a frame reads a few dozen at most.
    for (int n = 0; n < 64; n++) {
        // One byte more than LAN_ANSWER_MAX, so a longer datagram reads as 124 bytes and fails
        // decodeLanAnswer instead of being cut to a valid length.
        uint8_t data[LAN_ANSWER_MAX + 1];
        sockaddr_in from;
        socklen_t fromSize = sizeof from;
        std::memset(&from, 0, sizeof from);
        ssize_t got = recvfrom(lanSocket, data, sizeof data, MSG_DONTWAIT, (sockaddr*)&from, &fromSize);
        if (got < 0) break;  // nothing more (or an error a target's refusal left: asked again next round)
        takeAnswer(data, (size_t)got, from, seamMonotonicClock());
    }
    forgetSilentGames(seamMonotonicClock());
}

void lanSearchStop() {
    // The cookies and targets are left as they are; lanSearchStart resets them when it opens the
    // next socket.
    if (lanSocket >= 0) close(lanSocket);
    lanSocket = -1;
    lanGameCount = 0;
}
