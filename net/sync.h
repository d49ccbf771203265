// In-game synchronisation: during a network game both machines run the whole
// simulation. Each owns its local fighter and sends that fighter's keys and
// state; it overwrites its copy of the remote fighter with what the peer
// sends. The host also owns the ground (paint records), the big impacts
// (explosion records), the slow motion and the delay measurement.
//
// Data flow in one frame (core/frame.cpp, after both fighters have moved):
//   sendState    at most every 0.02 s: [host: the waiting paint record]
//                then a key record or an update record, alternating;
//   receiveState every frame: drains the game socket for at most
//                DRAIN_SECONDS (6 ms); in a keyed game (net/guard.h) drops
//                every datagram whose tag does not hold, hands this build's
//                records at the front of a datagram to net/extra.cpp, and
//                runs scanDatagram over the rest, which finds the first
//                records at every byte offset and applies them to the remote
//                fighter.
// The session (net/net.cpp) calls resetSync when a game starts.
#pragma once
#include <cstdint>

#include "net/records.h"

// ---- synchronisation state -------------------------------------------------------------
extern int8_t pingToken;        // host: the token in flight; joining side: the last one received
extern uint8_t newTokenNeeded;  // host: choose a new token at the next send
extern double tokenSentAt, tokenBackAt;
enum { LAG_HISTORY_SIZE = 40 };
extern float lagHistory[LAG_HISTORY_SIZE];  // the delay in seconds, newest last (the current lag)
extern int32_t lagTicks;        // lag x 50, as it travels in the update record
extern double lastHeardAt;      // game clock when the peer was last heard (any datagram)
extern int64_t bytesSent, datagramsSent;  // everything sendDatagram sent since start-up
// What the first records of the game's sends weighed (key, update, paint,
// explosion, chat), whether or not they went out as such: between two games
// of this build what bytesSent adds to it is what keying the match costs.
extern int64_t firstRecordBytes;
// Paint records that waited for a later frame (beyond a frame's share), and
// those lost because the queue was full (a flood), since start-up.
extern uint32_t paintsDeferred, paintsLost;
// Holes dug under the remote fighter (a record put it inside this machine's ground).
extern uint32_t remoteDigs;
extern uint32_t paintsSent;  // the host's paint records sent, since start-up

enum { CHAT_HISTORY_LINES = 3, CHAT_HISTORY_SIZE = 300 };
extern char chatHistory[CHAT_HISTORY_LINES][CHAT_HISTORY_SIZE];  // line 2 is the newest

// ---- limits ---------------------------------------------------------------------------------
enum { RECEIVE_LIMIT = 256 };               // the longest datagram read in a game
// How long the receive steps wait for a datagram that has not arrived: not at
// all. A timed wait of 20 us costs 60 to 150 us here (the kernel's timer
// slack), and a datagram arriving that late is read in the next frame anyway.
constexpr double RECEIVE_WAIT_SECONDS = 0;
constexpr double DRAIN_SECONDS = 0.006;      // the most a frame spends reading datagrams
constexpr double SILENCE_WARNING_SECONDS = 3;   // then the status line says so
constexpr double SILENCE_LIMIT_SECONDS = 10;    // then the game ends as a disconnect
constexpr double LAG_LIMIT_SECONDS = 2;
// Between two games of this build the host sends a new ping token at most this
// often: every new token costs a key record each way that would otherwise be
// left out (about a fifth of a keyed match's datagrams on a fast network),
// and one measurement of the delay every 0.2 s is plenty for the graph.
constexpr double KEYED_TOKEN_SECONDS = 0.2;
// The largest disc the game itself paints: the painter works on at most 1024
// pixels of radius (11 pixels a unit). A paint record asking for more is held here.
constexpr float MAX_PAINT_RADIUS = 1024.0f / 11.0f;
// Where a remote fighter may be: the level (x -6..6, y from -2.1) and, above
// it, the spot y = 1000 where the game parks a dead or vanished fighter.
constexpr float FIELD_LEFT = -6.0f, FIELD_RIGHT = 6.0f, FIELD_BOTTOM = -2.1f, FIELD_TOP = 9.9f;
constexpr float PARKED_Y = 1000.0f;
// The status line shown while the peer is silent.
#define SILENT_PEER_MESSAGE "the other player is not answering"

// ---- sockets ---------------------------------------------------------------------------------
// Waits at most `seconds` for the socket to have something to read.
// 1: readable, 0: nothing, -1: the wait failed.
int waitReadable(int socket, double seconds);

// ---- start and sending -------------------------------------------------------------------------
// Clears the token, the delay history, the chat history and the counters of
// both fighters; the peer counts as heard now. Called when a game starts.
void resetSync();
// The one place a datagram leaves on the game socket: sends `size` bytes on
// `socket`, with the session's tag in front in a keyed game; an address that
// has not proven itself gets at most three times what came from it, the rest
// is held back as if lost. Returns `size`, or -1 after printing the error for
// "send".
int sendDatagram(int socket, const uint8_t* bytes, int size);
// The host's explosion record for an impact it applies itself (match/beam.cpp).
// False after a failed send (the network game has then ended).
bool sendExplosion(int attacker, int kind);

// ---- receiving -----------------------------------------------------------------------------------
// Finds and applies every first record in one datagram, at every byte offset:
// paint and explosion (joining side only), update, key, chat. Returns how
// many it found. (This build's own records are escaped records of
// net/extra.h, read before this scan.)
int scanDatagram(const uint8_t* data, int length, int remote);
// Checks the silence of the peer (warning at 3 s, disconnect at 10 s).
// Returns false when it ended the game.
bool checkSilence();

// ---- applying records (also used by tests) --------------------------------------------------------
void applyUpdateRecord(const UpdateRecord& r, int remote);
void applyPaintRecord(const PaintRecord& r);
void applyExplosionRecord(const ExplosionRecord& r);
void applyKeyRecord(const KeyRecord& r, int remote);
void applyChatRecord(const ChatRecord& r, int remote);
// The ping token coming back in a key (fromKeyRecord) or an update record.
void tokenStep(int8_t token, bool fromKeyRecord);
// Moves the chat history up one line and writes `line` into the last line.
void pushChatLine(const char* line);
const char* chatHistoryLine(int i);

// ---- the fighter's held keys as record bits ---------------------------------------------------------
uint8_t heldKeyBits(int fighter);
void setHeldKeys(int fighter, uint8_t bits);
