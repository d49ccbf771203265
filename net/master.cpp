// Stand-ins until the master-server client is built: nothing is registered,
// listed or chatted, and every call returns at once.
#include "net/master.h"

int registrationSocket = -1;
int chatSocket = -1;
uint8_t serverList[SERVER_LIST_SIZE];
int32_t serverPings[SERVER_LIST_ENTRIES];
char chatRoomLines[CHAT_ROOM_LINES][CHAT_ROOM_LINE_SIZE];

int registerWithMaster(int, int, const char*) { return -1; }
void sendKeepAlive() {}
void closeRegistration() {}
void requestServerList() {}
int pingServer(const char*, int) { return -1; }
void openChatRoom() {}
void sendChatRoomLine(const char*) {}
void pollChatRoom() {}
void closeChatRoom() {}
