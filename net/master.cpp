// The master-server client. Registration and the list use TCP port 4666, the
// chat room TCP port 4668; listed games are pinged over UDP on the game port.
//
// Everything runs on the game's one thread. The list request blocks on
// purpose (its notice is drawn first): at most the connect time-out, 2 s for
// the list and 0.6 s for all pings together. The chat room is polled once a
// frame without waiting.
#include "net/master.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "content/characters.h"
#include "content/levels.h"
#include "core/app.h"
#include "match/player.h"
#include "net/net.h"
#include "net/records.h"
#include "ui/browser.h"
#include "ui/settings.h"

int registrationSocket = -1;
int chatSocket = -1;
uint8_t serverList[SERVER_LIST_SIZE];
int32_t serverPings[SERVER_LIST_ENTRIES];
char chatRoomLines[CHAT_ROOM_LINES][CHAT_ROOM_LINE_SIZE];
int32_t chatRoomColumn = 0;
static bool chatJustWrapped = false;  // the last character ended a line of 45
static bool chatContinues = false;    // line 37 continues a wrapped line without a colour mark

namespace {

// Network waits use the real clock, never the game's (tests drive that by hand).
double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void printError(const char* call) { std::fprintf(stderr, "%s: %s\n", call, std::strerror(errno)); }

// Connects to the master server's port, with the notices of a failure.
// The connect gives up after 3 s, so an unreachable address cannot hang the game.
int connectToMaster(int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(masterServerAddress, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        std::fprintf(stderr, "gethostbyname: %s\n", gai_strerror(rc));
        if (found) freeaddrinfo(found);
        showLoadingScreen("game browser not found", 1);
        return -1;
    }
    sockaddr_in at = *(sockaddr_in*)found->ai_addr;
    freeaddrinfo(found);
    at.sin_port = htons((uint16_t)port);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        printError("socket");
        showLoadingScreen("could not open socket", 0);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = connect(fd, (sockaddr*)&at, sizeof at);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd p = {fd, POLLOUT, 0};
        int ready = poll(&p, 1, 3000);
        int err = ETIMEDOUT;
        socklen_t length = sizeof err;
        if (ready == 1) getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length);
        errno = err;
        result = err == 0 ? 0 : -1;
    }
    if (result != 0) {
        printError("connect");
        close(fd);
        // A master server that is down only ends the browsing, never the game.
        showLoadingScreen("connection refused", 1);
        return -1;
    }
    fcntl(fd, F_SETFL, flags);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends all of data; false (with the error printed) when the connection fails
// or would block, so a master server that stops reading never stalls the game.
bool sendAll(int fd, const void* data, size_t length) {
    const char* p = (const char*)data;
    while (length > 0) {
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EPIPE;
            printError("send");
            return false;
        }
        p += n;
        length -= (size_t)n;
    }
    return true;
}

// A text field of an entry: up to its first zero or the end of the field.
void copyField(const uint8_t* field, int width, char* out, int size) {
    int n = 0;
    while (n < width && n < size - 1 && field[n]) {
        out[n] = (char)field[n];
        n++;
    }
    out[n] = 0;
}

// Pings every target at once: all "PI" datagrams go out together and each
// target is timed on its own answer, all within 0.6 s. result[i] is the
// answer time in whole milliseconds, -1 for no answer (or a refusal).
void pingTogether(const sockaddr_in* targets, const bool* wanted, int count, int* result) {
    int fds[SERVER_LIST_ENTRIES];
    double sentAt[SERVER_LIST_ENTRIES];
    int waiting = 0;
    for (int i = 0; i < count; i++) {
        fds[i] = -1;
        result[i] = -1;
        if (!wanted[i]) continue;
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            printError("socket");
            continue;
        }
        // Connected: only this game's answer wakes the socket, and a refusal
        // shows as an error instead of an answer.
        if (connect(fd, (const sockaddr*)&targets[i], sizeof targets[i]) != 0) {
            printError("connect");
            close(fd);
            continue;
        }
        if (send(fd, "PI", 2, MSG_NOSIGNAL) != 2) printError("sendto");
        sentAt[i] = wallSeconds();
        fds[i] = fd;
        waiting++;
    }
    double deadline = wallSeconds() + 0.6;
    while (waiting > 0) {
        double left = deadline - wallSeconds();
        if (left <= 0) break;
        pollfd p[SERVER_LIST_ENTRIES];
        int which[SERVER_LIST_ENTRIES];
        int n = 0;
        for (int i = 0; i < count; i++)
            if (fds[i] >= 0) {
                p[n] = {fds[i], POLLIN, 0};
                which[n++] = i;
            }
        int ready = poll(p, n, (int)(left * 1000) + 1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            printError("select");
            break;
        }
        double t = wallSeconds();
        for (int k = 0; k < n; k++) {
            if (!p[k].revents) continue;
            int i = which[k];
            char answer[16];
            if (recv(fds[i], answer, sizeof answer, MSG_DONTWAIT) >= 0) result[i] = (int)((t - sentAt[i]) * 1000);
            close(fds[i]);
            fds[i] = -1;
            waiting--;
        }
    }
    for (int i = 0; i < count; i++)
        if (fds[i] >= 0) close(fds[i]);
}

// The browser shows 999 for no answer, and also for 0 ms and for a second or more.
int32_t shownPing(int ms) { return ms <= 0 || ms >= 1000 ? 999 : ms; }

// Moves the chat-room history up one line: line 37 becomes the newest history
// line. A line cut because it was too wide passes its colour mark on to its
// continuation; a line ended by its line feed passes nothing on (else every
// line after a "#" line would turn red too).
void pushChatLine(bool wrapped) {
    for (int i = 0; i < CHAT_ROOM_LINES - 1; i++) {
        std::memset(chatRoomLines[i], 0, CHAT_ROOM_LINE_SIZE);
        std::memcpy(chatRoomLines[i], chatRoomLines[i + 1], 100);
        chatRoomLines[i][100] = 0;
    }
    char* current = chatRoomLines[CHAT_ROOM_LINES - 1];
    std::memset(current, 0, CHAT_ROOM_LINE_SIZE);
    chatRoomColumn = 0;
    char mark = chatRoomLines[CHAT_ROOM_LINES - 2][0];
    chatContinues = false;
    if (wrapped && (mark == '#' || mark == '>')) {
        current[0] = mark;
        chatRoomColumn = 1;
    } else if (wrapped) {
        chatContinues = true;
    }
}

// The name as the chat room keeps it: printable characters, without leading
// blanks and colour marks. False when nothing is left.
bool roomUsableName(const char* text, char* out, int size) {
    int n = 0;
    if (!text) text = "";
    while (*text == ' ' || *text == '#' || *text == '>' || (*text > 0 && *text < 32) || *text == 127) text++;
    for (; *text && n < size - 1; text++) {
        unsigned char c = (unsigned char)*text;
        if (c >= 32 && c != 127) out[n++] = (char)c;
    }
    out[n] = 0;
    return n > 0;
}

}  // namespace

// ---- the list's entries ------------------------------------------------------------------

bool serverEntryUsed(int entry) {
    if (entry < 0 || entry >= SERVER_LIST_ENTRIES) return false;
    const uint8_t* e = serverList + 4 + entry * SERVER_ENTRY_SIZE;
    return e[0] != 0 && e[1] != 0;
}
int32_t serverEntryBuild(int entry) { return getInt32(serverList + 4 + entry * SERVER_ENTRY_SIZE + 4); }
int32_t serverEntryLevel(int entry) { return getInt32(serverList + 4 + entry * SERVER_ENTRY_SIZE + 8); }
void serverEntryName(int entry, char* out, int size) {
    copyField(serverList + 4 + entry * SERVER_ENTRY_SIZE + 12, 40, out, size);
}
void serverEntryAddress(int entry, char* out, int size) {
    copyField(serverList + 4 + entry * SERVER_ENTRY_SIZE + 52, 28, out, size);
}

// ---- registration --------------------------------------------------------------------------

int registerWithMaster(int build, int level, const char* name) {
    showLoadingScreen("registering server", 0);
    closeRegistration();
    int fd = connectToMaster(MASTER_LIST_PORT);
    if (fd < 0) return -1;
    // The connect record, with the level's checksum in place of the level.
    ConnectRecord r{};
    r.level = level >= 0 && level < levelCount && level < MAX_LEVELS ? levelChecksum[level] : 0;
    r.fragLimit = fragLimit;
    r.build = build;
    if (name) std::snprintf(r.name, sizeof r.name, "%s", name);
    uint8_t record[CONNECT_RECORD_SIZE];
    encodeConnectRecord(r, record);
    sendAll(fd, record, sizeof record);
    registrationSocket = fd;
    hideLoadingScreen();
    return fd;
}

// The master server answers a registration it will not list with one line
// ("NO: too many games from your address") and closes: shown as a notice;
// the game goes on hosting, just not listed.
void readRegistrationAnswer() {
    if (registrationSocket < 0) return;
    char answer[128];
    ssize_t n = recv(registrationSocket, answer, sizeof answer - 1, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        printError("recv");
        closeRegistration();
        return;
    }
    if (n == 0) {
        std::printf("the master server closed the registration\n");
        closeRegistration();
        return;
    }
    answer[n] = 0;
    char line[128];
    int length = 0;
    for (int i = 0; i < n && answer[i] != '\n' && answer[i] != '\r'; i++)
        if ((unsigned char)answer[i] >= 32 && answer[i] != 127) line[length++] = answer[i];
    line[length] = 0;
    if (std::strncmp(line, "NO:", 3) != 0) return;  // nothing else is said on this socket
    std::printf("master server: %s\n", line);
    closeRegistration();
    showLoadingScreen(line, 1);
}

void sendKeepAlive() {
    readRegistrationAnswer();
    if (registrationSocket < 0) return;
    // A master server that has gone away ends the registration, not the hosting.
    if (!sendAll(registrationSocket, "CYA", 3)) closeRegistration();
}

void closeRegistration() {
    if (registrationSocket >= 0) close(registrationSocket);
    registrationSocket = -1;
}

// ---- the list --------------------------------------------------------------------------------

bool requestServerList() {
    showLoadingScreen("searching:", 0);
    int fd = connectToMaster(MASTER_LIST_PORT);
    if (fd < 0) return false;
    sendAll(fd, "GetMyList", 9);
    // Read until the whole list is in, the server closes, or 2 s have passed:
    // TCP may deliver the list in several pieces.
    std::memset(serverList, 0, sizeof serverList);
    int got = 0;
    bool failed = false;
    double deadline = wallSeconds() + 2.0;
    while (got < SERVER_LIST_SIZE) {
        double left = deadline - wallSeconds();
        if (left <= 0) break;
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, (int)(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = recv(fd, serverList + got, SERVER_LIST_SIZE - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            printError("recv");
            failed = true;
            break;
        }
        if (n == 0) break;
        got += (int)n;
    }
    close(fd);
    if (failed || got == 0) {
        if (!failed) std::fprintf(stderr, "recv: no list within 2 s\n");
        std::memset(serverList, 0, sizeof serverList);
        showLoadingScreen("list not received", 1);
        return false;
    }
    if (got < SERVER_LIST_SIZE) std::printf("got a %i bytes list\n", got);

    sockaddr_in targets[SERVER_LIST_ENTRIES] = {};
    bool wanted[SERVER_LIST_ENTRIES] = {};
    int results[SERVER_LIST_ENTRIES];
    char first[32] = "";
    for (int i = 0; i < SERVER_LIST_ENTRIES; i++) {
        serverPings[i] = 999;
        if (!serverEntryUsed(i)) continue;
        char address[32];
        serverEntryAddress(i, address, sizeof address);
        // The master server writes addresses as numbers; anything else is not
        // looked up (a name would make the browser wait for the name service).
        targets[i].sin_family = AF_INET;
        targets[i].sin_port = htons(GAME_PORT);
        if (inet_pton(AF_INET, address, &targets[i].sin_addr) != 1) {
            std::fprintf(stderr, "gethostbyname: %s is not an address\n", address);
            continue;
        }
        wanted[i] = true;
        if (!first[0]) std::snprintf(first, sizeof first, "%s", address);
    }
    if (first[0]) {
        char notice[64];
        std::snprintf(notice, sizeof notice, "pinging %s", first);
        showLoadingScreen(notice, 0);
    }
    pingTogether(targets, wanted, SERVER_LIST_ENTRIES, results);
    for (int i = 0; i < SERVER_LIST_ENTRIES; i++)
        if (wanted[i]) serverPings[i] = shownPing(results[i]);
    hideLoadingScreen();
    return true;
}

int pingServer(const char* address, int port) {
    char notice[220];
    std::snprintf(notice, sizeof notice, "pinging %s", address ? address : "");
    showLoadingScreen(notice, 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int rc = address ? getaddrinfo(address, nullptr, &hints, &found) : EAI_NONAME;
    if (rc != 0 || !found) {
        std::fprintf(stderr, "gethostbyname: %s\n", gai_strerror(rc));
        if (found) freeaddrinfo(found);
        return -1;
    }
    sockaddr_in target = *(sockaddr_in*)found->ai_addr;
    freeaddrinfo(found);
    target.sin_port = htons((uint16_t)port);
    bool wanted = true;
    int result = -1;
    pingTogether(&target, &wanted, 1, &result);
    return result;
}

// ---- the chat room ---------------------------------------------------------------------------

void openChatRoom() {
    showLoadingScreen("entering chat room:", 0);
    selectedRow = 0;
    if (chatSocket >= 0) close(chatSocket);
    chatSocket = connectToMaster(MASTER_CHAT_PORT);
    if (chatSocket < 0) return;
    // A fresh room: nothing left over from an earlier visit.
    std::memset(chatRoomLines, 0, sizeof chatRoomLines);
    chatRoomColumn = 0;
    chatJustWrapped = false;
    chatContinues = false;
    browserOpen = 1;
    hideLoadingScreen();
}

void sendChatRoomLine(const char* text) {
    if (chatSocket < 0 || !text) return;
    size_t length = std::strlen(text);
    if (length == 0) return;
    // Every line ends with a line feed, so that two lines that arrive
    // together stay two lines.
    char line[CHAT_ROOM_LINE_SIZE + 2];
    if (length > CHAT_ROOM_LINE_SIZE) length = CHAT_ROOM_LINE_SIZE;
    std::memcpy(line, text, length);
    if (line[length - 1] != '\n') line[length++] = '\n';
    if (!sendAll(chatSocket, line, length)) closeChatRoom();
}

const char* chatRoomName() {
    static char name[64];
    if (roomUsableName(settings.netName, name, sizeof name)) return name;
    int who = players[1].characterIndex;
    if (who < 0 || who >= characterCount) who = lastCharacter;
    if (who >= 0 && who < characterCount && who < MAX_CHARACTERS &&
        roomUsableName(characters[who].name, name, sizeof name))
        return name;
    for (int i = 0; i < characterCount && i < MAX_CHARACTERS; i++)
        if (roomUsableName(characters[i].name, name, sizeof name)) return name;
    return "player";
}

void pollChatRoom() {
    if (!browserOpen || chatSocket < 0) return;
    pollfd p = {chatSocket, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) {
        if (errno != EINTR) printError("select");
        return;
    }
    if (ready == 0) return;
    uint8_t chunk[256];
    ssize_t n = recv(chatSocket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        if (n == 0) errno = ECONNRESET;
        printError("recv");
        closeChatRoom();
        showLoadingScreen("disconnected", 1);
        return;
    }
    takeChatRoomBytes(chunk, (int)n);
}

void takeChatRoomBytes(const uint8_t* data, int length) {
    // A line not yet ended stays in the last line and goes on with the next
    // receive, so a line split across two receives is not lost.
    char* current = chatRoomLines[CHAT_ROOM_LINES - 1];
    for (int i = 0; i < length; i++) {
        uint8_t c = data[i];
        // The continuation of a wrapped line never begins with a colour
        // mark of its own: that would pass the rest off as the room's line.
        if (chatContinues && chatRoomColumn == 0 && (c == '#' || c == '>')) current[chatRoomColumn++] = ' ';
        if (c > 30 && chatRoomColumn < CHAT_ROOM_LINE_SIZE - 1) {
            current[chatRoomColumn++] = (char)c;
            chatJustWrapped = false;
        }
        if (c == '\n') {
            // A line of exactly 45 characters has already gone up with its
            // last character; its line feed adds no empty line.
            if (chatJustWrapped) {
                std::memset(current, 0, CHAT_ROOM_LINE_SIZE);
                chatRoomColumn = 0;
            } else {
                pushChatLine(false);
            }
            chatJustWrapped = false;
            chatContinues = false;
        } else if (chatRoomColumn > 44) {
            pushChatLine(true);
            chatJustWrapped = true;
        }
    }
}

void closeChatRoom() {
    browserOpen = 0;
    if (chatSocket >= 0) close(chatSocket);
    chatSocket = -1;
}
