// The master-server client: registration of a hosted game, the list of open
// games with their pings, and the chat room shown beside the server browser.
//
// The master server's address is masterServerAddress (core/app.h): the
// settings file's "MASTERSERVER", or "--newmb" for one run. Registration and
// the list use TCP port 4666, the chat room TCP port 4668; listed games are
// pinged over UDP on the game port.
#pragma once
#include <cstdint>

enum { MASTER_LIST_PORT = 4666, MASTER_CHAT_PORT = 4668 };
enum { SERVER_LIST_SIZE = 1608, SERVER_LIST_ENTRIES = 20, SERVER_ENTRY_SIZE = 80 };
enum { CHAT_ROOM_LINES = 38, CHAT_ROOM_LINE_SIZE = 256 };

extern int registrationSocket;     // open from registration until the game starts or hosting stops
extern int chatSocket;             // open while browserOpen
extern uint8_t serverList[SERVER_LIST_SIZE];
extern int32_t serverPings[SERVER_LIST_ENTRIES];
extern char chatRoomLines[CHAT_ROOM_LINES][CHAT_ROOM_LINE_SIZE];

// ---- registration (startHosting / pollHost of the session) -------------------------
int registerWithMaster(int build, int level, const char* name);
void sendKeepAlive();
void closeRegistration();

// ---- the list ---------------------------------------------------------------------------
void requestServerList();
int pingServer(const char* address, int port);

// ---- the chat room ------------------------------------------------------------------------
void openChatRoom();
void sendChatRoomLine(const char* text);
void pollChatRoom();
void closeChatRoom();
