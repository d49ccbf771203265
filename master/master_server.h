// tov-master: the master server the game's server browser talks to.
//
// Port 4666 (list port): a connection whose first bytes are a 70-byte
// registration record ("c" at byte 0, the end marker 5 at byte 68) lists a
// game under the address the connection comes from; the entry lives while the
// connection stays open and "CYA" arrives at least every keep-alive timeout.
// A connection that sends "GetMyList" gets the 1608-byte list (4 unused bytes,
// 20 entries of 80 bytes, 4 unused bytes; newest registration first) and is
// closed.
//
// A registration the server will not list is answered with one line ("NO:
// too many games from your address") and closed.
//
// Port 4668 (chat port): a client's first message is its name, every later
// one a line shown to everyone as "name: text". A message ends with a line
// feed or with the end of a received chunk (older games send their lines
// without one; the game ends each with a line feed). A name
// that is empty once cleaned, or none within the request time, makes the
// member "guest" and a number. Joins and leaves go out as "#" lines;
// "/players" is answered to the asker alone with ">" lines. Every line sent
// ends with a line feed, and a line is never sent so that the game's
// 45-column wrap starts a continuation with "#" or ">".
//
// Against abuse: each address has a cap on open connections and on new
// connections a minute; a connection has the request time to say what it
// wants (and a list or refusal is closed that long after it was sent); a
// chat member who says nothing (bare line feeds do not count) goes after the
// chat idle time; the room as a whole carries a bounded number of bytes a
// second, and when it is full only quiet members still get through, so a
// flooder is slowed and then dropped, never the members who read. The list
// shows at most listGamesPerAddress games of one address while games of
// other addresses wait. One log line per event, but beyond the first few, an
// address's repeats of one kind of event are folded into one line a few
// seconds later.
//
// One thread, one epoll loop over non-blocking sockets. Every client has a
// fixed slot with bounded buffers; a client that does not read its output,
// says nothing for too long or floods the room is dropped, and the others
// never wait for it. The state is process-wide: one server per process.
//
// Use: masterStart(config), then masterRun() (until masterStop(), which any
// thread or a signal handler may call) or masterStep() rounds driven by hand,
// then masterClose().
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    MASTER_DEFAULT_LIST_PORT = 4666,
    MASTER_DEFAULT_CHAT_PORT = 4668,
    MASTER_MAX_CLIENTS = 4096,      // slots; the cap in use is MasterConfig::maxClients
    MASTER_OUT_SIZE = 4096,         // output bytes waiting per client
    MASTER_LIST_BYTES = 1608,
    MASTER_LIST_ENTRIES = 20,
    MASTER_ENTRY_SIZE = 80,
    MASTER_RECORD_SIZE = 70,
    MASTER_NAME_SIZE = 40,          // 39 characters and the terminator
    MASTER_ADDRESS_SIZE = 28,
    MASTER_LINE_MAX = 200,          // characters of a chat line kept; the rest is cut
    MASTER_READ_CHUNK = 1024,
    MASTER_PLAYERS_SHOWN = 60       // names in a "/players" answer before "... and N more"
};

struct MasterConfig {
    int listPort = MASTER_DEFAULT_LIST_PORT;
    int chatPort = MASTER_DEFAULT_CHAT_PORT;
    char bindAddress[64] = "0.0.0.0";
    int maxClients = 2000;                 // connections on both ports together
    int maxRegistrationsPerAddress = 4;
    double keepAliveTimeout = 60;          // a listed game without "CYA" for this long goes
    double handshakeTimeout = 10;          // the request time: to say what it is, and to hang up
                                           // after its list or refusal
    double chatIdleTimeout = 3600;         // a chat member who says nothing
    double stalledOutputTimeout = 20;      // output waiting this long without any progress
    double chatLinesPerSecond = 5;         // a member's lines beyond this rate are dropped...
    double chatBurst = 10;                 // ...once this many have been said at once
    int listFd = -1;                       // listening sockets already open (handed over by
    int chatFd = -1;                       // systemd) instead of the ports; -1: open the port
    int maxConnectionsPerAddress = 32;     // open connections from one address, both ports
    double newConnectionsPerMinute = 60;   // new connections from one address (bursts of as many)
    int listGamesPerAddress = 2;           // games of one address listed while others wait
    double roomBytesPerSecond = 2000;      // chat bytes the room carries to every member...
    double roomBurst = 6000;               // ...with this much at once
    double logFoldSeconds = 5;             // repeats of an address's event within this are folded
    FILE* log = stdout;                    // one line per event; null: no log
    double (*clock)() = nullptr;           // seconds; null: the monotonic clock
};

struct MasterStats {
    int connections;        // open client connections, both ports
    int registrations;      // listed games
    int chatMembers;        // named members of the chat room
    long long listsSent;
    long long linesRelayed; // chat lines sent out (one per line, not per receiver)
    long long clientsDropped;  // closed by the server for misbehaving or idling
    long long refused;      // connections refused: the table full or an address over its caps
    long long logLines;
    long long outBytesWaiting;  // output queued for all clients together
};

// Parses the command line into config. False with a message on stderr for a
// bad option; *wantsHelp is set for "--help" (the caller prints masterUsage).
bool masterParseArgs(int argc, char** argv, MasterConfig& config, bool* wantsHelp);
void masterUsage(FILE* out);

// Opens both ports, or takes the sockets config names (and raises the open-file limit for maxClients). False, with
// the reason logged and on stderr, when a port cannot be opened.
bool masterStart(const MasterConfig& config);
// One round: waits at most timeoutMs for events, handles them, drops idlers.
// Returns the number of events handled.
int masterStep(int timeoutMs);
// Rounds until masterStop is called.
void masterRun();
// Asks masterRun to return; safe from another thread or a signal handler.
void masterStop();
// Closes every socket; masterStart may be called again afterwards.
void masterClose();
// A snapshot of the counters (safe from another thread while masterRun runs).
MasterStats masterStats();
// The list as it would be sent now (for tests); returns the number of entries.
int masterBuildList(uint8_t out[MASTER_LIST_BYTES]);

// For the fuzz target: takes an already connected socket as a client of the
// chat port (chat) or the list port, as if accepted from `address` (IPv4,
// network order); its slot, or -1 when it is refused.
int masterAdoptClient(int fd, uint32_t address, bool chat);
// Handles `data` as if the client in `slot` had sent it, then ends the round
// (output sent, drops and closes done). False when the slot is closed.
bool masterFeedClient(int slot, const uint8_t* data, int length);
