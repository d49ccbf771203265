// The master-server client: registration of a hosted game, the list of open
// games with their pings, and the chat room shown beside the server browser.
//
// The master server's address is masterServerAddress (core/app.h): the
// settings file's "MASTERSERVER", or "--newmb" for one run. Registration and
// the list use TCP port 4666, the chat room TCP port 4668; listed games are
// pinged over UDP on the game port. A master server that is down or silent
// shows a notice and leaves the player in the menu; it never ends the game.
#pragma once
#include <cstdint>

enum { MASTER_LIST_PORT = 4666, MASTER_CHAT_PORT = 4668 };
enum { SERVER_LIST_SIZE = 1608, SERVER_LIST_ENTRIES = 20, SERVER_ENTRY_SIZE = 80 };
enum { CHAT_ROOM_LINES = 38, CHAT_ROOM_LINE_SIZE = 256, CHAT_ROOM_WIDTH = 45 };

extern int registrationSocket;     // open from registration until the game starts or hosting stops
extern int chatSocket;             // open while browserOpen
// The last list received: bytes 0..3 unused, then 20 entries of 80 bytes:
// two validity bytes, 2 unused, build (4, little-endian), level checksum (4),
// name (40), address text (28).
extern uint8_t serverList[SERVER_LIST_SIZE];
extern int32_t serverPings[SERVER_LIST_ENTRIES];  // milliseconds, 999 for no answer
// The chat room: line 37 is the line being received, 0..36 the history, oldest first.
extern char chatRoomLines[CHAT_ROOM_LINES][CHAT_ROOM_LINE_SIZE];
extern int32_t chatRoomColumn;     // where the next character of line 37 goes

// ---- registration (startHosting / pollHost of the session) -------------------------
// Connects to port 4666 and sends the 70-byte connect record as registration
// (the level's checksum, fragLimit, the build number, the name); the socket or -1.
int registerWithMaster(int build, int level, const char* name);
// "CYA"; a failed send ends the registration, and so does the master
// server's refusal ("NO: ..."), which is shown as a notice (hosting goes on).
void sendKeepAlive();
void closeRegistration();

// ---- the list ---------------------------------------------------------------------------
// Fetches the list ("GetMyList", read until its 1608 bytes, the server's close
// or 2 s) and pings every listed game at once (0.6 s for all). False, with the
// notice shown, when the master server cannot be reached or sends nothing.
bool requestServerList();
// One ping: "PI" to address:port, the answer's time in milliseconds or -1.
int pingServer(const char* address, int port);
// The list's entries (0..19): used when both validity bytes are set.
bool serverEntryUsed(int entry);
int32_t serverEntryBuild(int entry);
int32_t serverEntryLevel(int entry);
void serverEntryName(int entry, char* out, int size);     // up to its first zero or its 40 bytes
void serverEntryAddress(int entry, char* out, int size);  // up to its first zero or its 28 bytes

// ---- the chat room ------------------------------------------------------------------------
// Opens the chat connection (port 4668) and the browser (browserOpen = 1).
void openChatRoom();
// Sends the text ended by a line feed (one is added when it has none); a
// failure closes the room.
void sendChatRoomLine(const char* text);
// The name the game gives the chat room: the nick (settings.netName) as the
// room keeps it (leading blanks, "#" and ">" stripped), or the fighter's
// name when nothing of the nick is left; never empty.
const char* chatRoomName();
// Once a frame while browserOpen: takes what has arrived into the chat lines
// (wrapped at 45 characters, "#" / ">" marks carried on, control bytes dropped).
void pollChatRoom();
// What pollChatRoom does with the received bytes.
void takeChatRoomBytes(const uint8_t* data, int length);
void closeChatRoom();              // browserOpen = 0 and the connection closed
