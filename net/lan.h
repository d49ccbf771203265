// Games on the local network, found without a master server.
//
// A game that waits for a player (hosting: "host net" or the browser's "host
// game") answers a LAN query that arrives on its host socket (UDP port 10100)
// with one LAN answer: the build, its level (checksum and number), the
// host's network name and whether it still waits. A running match does not
// answer (its socket is connected to the peer and hears nobody else).
//
// The searching side (the "join net" window and the server browser) sends a
// query to every target (the broadcast address of each interface that is up,
// 255.255.255.255 and 127.0.0.1, or the list of the LANBROADCAST setting)
// when it opens and once a second while it stays open, and lists the games
// that answer (at most LAN_MAX_GAMES).
//
// Wire form. Both datagrams are plain ASCII; numbers are lowercase hex.
//
//   query  (exactly LAN_QUERY_SIZE = 128 bytes)
//     0   "TOVLAN?"        7 bytes
//     7   '1'              the form of the datagrams
//     8   cookie           16 hex digits, random, fresh every round
//     24  zero bytes       padding up to 128
//   answer (LAN_ANSWER_FIXED + 2 x name length <= LAN_ANSWER_MAX = 123 bytes)
//     0   "TOVLAN!"        7 bytes
//     7   '1'
//     8   cookie           the query's, echoed
//     24  host id          8 hex digits, random per program run (one host
//                          heard on several addresses is one game)
//     32  build            8 hex digits (32 bits)
//     40  level checksum   8 hex digits (32 bits)
//     48  level number     2 hex digits
//     50  'w' waiting for a player, 'r' playing
//     51  name             2 hex digits per character, at most 36 characters
//
// Why this shape:
//  - The answer is never larger than its query (123 < 128): a query with a
//    forged source cannot make a host send more toward a victim than the
//    forger sent itself. The host answers only a query of the full size.
//  - Neither datagram holds the byte 0x42 (the in-game records' mark), 'c' or
//    "PI" at its start, nor the end marker 5: a game that knows only the
//    connect, ping and in-game records finds no record in them at any offset.
//  - The cookie ties an answer to the round that asked; answers to anything
//    else are dropped.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

enum {
    LAN_QUERY_SIZE = 128,     // a query is exactly this long (the waiting host reads up to 256)
    LAN_COOKIE_DIGITS = 16,
    LAN_NAME_MAX = 36,        // characters of the host's name that travel
    LAN_ANSWER_FIXED = 51,
    LAN_ANSWER_MAX = LAN_ANSWER_FIXED + 2 * LAN_NAME_MAX,  // 123
    LAN_MAX_GAMES = 8,        // rows of the "join net" window
    LAN_MAX_TARGETS = 16,
};
// A game not heard for this long leaves the list (it started its match, or
// its program ended): three rounds of queries.
constexpr double LAN_ROUND_SECONDS = 1.0;
constexpr double LAN_FORGET_SECONDS = 3.5;

// ---- the datagrams -----------------------------------------------------------------------
struct LanAnswer {
    char cookie[LAN_COOKIE_DIGITS + 1];
    uint32_t hostId;
    int32_t build;
    int32_t levelChecksum;
    int32_t levelNumber;       // 0..255 on the wire
    uint8_t waiting;           // 1: still waiting for a player
    char name[LAN_NAME_MAX + 1];  // printable; other bytes arrive as '?'
};

// A fresh random cookie of 16 lowercase hex digits (and the terminator).
void makeLanCookie(char cookie[LAN_COOKIE_DIGITS + 1]);
// Writes the 128-byte query for `cookie`; returns LAN_QUERY_SIZE.
int encodeLanQuery(const char* cookie, uint8_t out[LAN_QUERY_SIZE]);
// True for a well-formed query of exactly LAN_QUERY_SIZE bytes; its cookie
// goes to `cookie`.
bool decodeLanQuery(const uint8_t* data, size_t length, char cookie[LAN_COOKIE_DIGITS + 1]);
// True when the datagram begins like a query: the waiting host's test of
// whether a datagram is for this module (a malformed one is then dropped).
bool isLanQuery(const uint8_t* data, size_t length);
// Writes the answer (the name cut to LAN_NAME_MAX characters); returns its size.
int encodeLanAnswer(const LanAnswer& a, uint8_t out[LAN_ANSWER_MAX]);
// True for a well-formed answer whose cookie equals `cookie`.
bool decodeLanAnswer(const uint8_t* data, size_t length, const char* cookie, LanAnswer& out);

// ---- the waiting host -------------------------------------------------------------------------
// Answers one datagram that isLanQuery found, on `socket`, to `from`: only a
// well-formed query, only while hosting, never with more bytes than the query
// had. True when an answer went out.
bool answerLanQuery(int socket, const uint8_t* data, size_t length, const sockaddr_in& from);
extern int64_t lanAnswersSent;  // since start-up

// ---- the searching side -------------------------------------------------------------------------
struct LanGame {
    uint32_t hostId;
    int32_t build, levelChecksum, levelNumber;
    uint8_t waiting;
    char name[LAN_NAME_MAX + 1];
    char address[INET_ADDRSTRLEN];  // where the answer came from: the address to join
    int32_t ping;                   // milliseconds from the query to its answer
    double heardAt;                 // monotonic clock of the last answer
};
// The games found, in the order they first answered; rows 0 .. lanGameCount - 1.
extern LanGame lanGames[LAN_MAX_GAMES];
extern int32_t lanGameCount;
extern int lanSocket;              // the searching socket, -1 while no search runs

// Opens the search (when not open yet) and asks at once: the window opens.
void lanSearchStart();
// One frame of an open search: a new round of queries once a second, the
// answers that have arrived, and games not heard for LAN_FORGET_SECONDS gone.
void lanSearchStep();
// Ends the search: the socket closed and the list emptied.
void lanSearchStop();
// The addresses the queries go to (network byte order), computed from the
// LANBROADCAST setting or, when it is "auto", from the interfaces. Returns
// their number. A word of the setting that is no IPv4 address is reported
// on the error stream and skipped.
int lanTargets(in_addr_t* out, int max);
