#include "net/net.h"

uint8_t netActive = 0, netConnected = 0;
int32_t netSide = 0;
uint8_t hosting = 0, browserOpen = 0;
uint8_t announceToMaster = 1;
int32_t hostPollCount = 0;
int gameSocket = -1;
int32_t recvUpds = 0, recvMols = 0, recvKeys = 0, recvBytes = 0;

void startHosting(int) {}
int pollHost() { return -1; }
void stopHosting() { hosting = 0; }
int joinGame(const char*, int) { return -1; }
void endNetworkGame() { netActive = 0; netConnected = 0; }
void sendState(int, int) {}
void receiveState(int, int) {}
void sendChat(const char*) {}
