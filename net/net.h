// Network game state. The network game itself is not built yet: these flags
// stay 0 and the calls below do nothing, so every caller already has its place.
#pragma once
#include <cstdint>

extern uint8_t netActive, netConnected;
extern int32_t netSide;        // 1: player 1 is local (host), 2: player 2 is local
extern uint8_t hosting, browserOpen;
extern uint8_t announceToMaster;  // 1: a hosted game registers with the master server
extern int32_t hostPollCount;      // frames since the last keep-alive to the master server
extern int gameSocket;
extern int32_t recvUpds, recvMols, recvKeys, recvBytes;

enum { GAME_PORT = 10100 };

void startHosting(int port);
int pollHost();
void stopHosting();
int joinGame(const char* address, int port);
void endNetworkGame();
void sendState(int socket, int localIndex);
void receiveState(int socket, int remoteIndex);
void sendChat(const char* line);
