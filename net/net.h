// The network game session: one machine hosts on UDP port 10100, the other
// joins it; both then run the whole match and keep each other up to date with
// the records of net/records.h, sent and applied by net/sync.cpp.
//
// Order of a network game:
//   idle -> hosting (startHosting; pollHost every frame answers pings and
//           waits for a connect record) -> connected, player 1 is local;
//   idle -> joinGame (one blocking call of at most 6 s, the "connecting to"
//           notice drawn first) -> connected, player 2 is local;
//   connected -> idle through endNetworkGame: Escape, a send or receive
//           error, "exit" (all through shutdown), or 10 s without a datagram
//           from the peer.
// Each side chooses only its own fighter on the select screen.
#pragma once
#include <cstdint>

// ---- session state ---------------------------------------------------------------------
extern uint8_t netActive, netConnected;
extern int32_t netSide;        // 1: player 1 is local (host), 2: player 2 is local
extern uint8_t hosting, browserOpen;
extern uint8_t announceToMaster;  // 1: a hosted game registers with the master server
extern int32_t hostPollCount;      // frames since the last keep-alive to the master server
extern int hostSocket;         // the host's waiting socket, -1 when closed
extern int gameSocket;         // the connected socket of the running game, -1 when none
// Records received since the one-second statistics line last cleared them.
extern int32_t recvUpds, recvMols, recvKeys, recvBytes;
// Of recvBytes, the bytes of this build's own records (tags, repair, impacts,
// score): not counted as lost by the statistics line.
extern int32_t recvOwnBytes;

enum { GAME_PORT = 10100 };
enum { HOST_DATAGRAM_LIMIT = 128 };  // the longest datagram a host of the first records reads
// The longest datagram this build's handshake reads: the connect record and,
// after it, this build's hello record.
enum { HANDSHAKE_READ_LIMIT = 256 };
// The wait of joinGame for the host's answer: 3 s plus 3,000,000 microseconds.
enum { JOIN_WAIT_SECONDS = 3, JOIN_WAIT_MICROSECONDS = 3000000 };

// ---- hosting -----------------------------------------------------------------------------
// Opens and binds the host socket on `port` (the game passes GAME_PORT) and
// registers with the master server when announceToMaster is set. When the
// port is taken (another copy of the game, any program) the notice "port %i is
// in use" is shown and the program stays in the menu (false); another socket
// or bind failure stops the program with status 1.
bool startHosting(int port);
// The host's network game ended by silence and its peer never proved its
// address (a forged connect record, or a peer that left): wait for a peer
// again, as the menu's start left it.
void hostAgain();
// One waiting step (every frame while `hosting`): answers "PI" with "PI",
// takes a valid connect record of this build, answers it and starts the game.
// Returns the game socket when a peer has joined, else -1.
int pollHost();
// Closes the host socket (and the master-server registration).
void stopHosting();

// ---- joining -----------------------------------------------------------------------------
// 1 (the game): the connect record carries this build's hello, so a host of
// this build keys the match. 0 makes a joining side of the first records only
// (tests and benchmarks of such a peer).
extern uint8_t joinOffersKeys;
// The whole join handshake; returns the connected socket or -1 after showing
// the failure notice. The caller sets netSide = 2 first and keeps the result
// as gameSocket.
int joinGame(const char* address, int port);

// ---- ending --------------------------------------------------------------------------------
// Ends a running network game and goes back to the menu with the notice
// "netgame disconnected"; the program goes on. Does nothing when no network
// game runs (shutdown calls it in a network game instead of stopping).
void endNetworkGame();

// ---- in-game synchronisation (net/sync.cpp) ------------------------------------------------
// At most 50 times a second: the local fighter's key or update record (they
// alternate) and, on the host, the waiting paint record.
void sendState(int socket, int localIndex);
// Every frame: drains what the peer sent (at most 6 ms) and applies it to the
// remote fighter; ends the game after 10 s of silence (a host whose peer
// never proved its address then waits for a peer again).
void receiveState(int socket, int remoteIndex);
// Sends one in-game chat line and writes "you say: %s" into the chat history.
void sendChat(const char* line);

// Fills the input handlers' network hooks (chat line, chat history, stop
// hosting). Called once at start-up.
void installSessionHooks();
