// The network game session: hosting, joining and ending a network game.
#include "net/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "core/seam.h"
#include "match/player.h"
#include "net/lan.h"
#include "net/master.h"
#include "net/extra.h"
#include "net/guard.h"
#include "net/records.h"
#include "net/sync.h"
#include "ui/input.h"
#include "ui/select.h"
#include "ui/settings.h"
#include "world/terrain.h"

uint8_t netActive = 0, netConnected = 0;
int32_t netSide = 0;
uint8_t hosting = 0, browserOpen = 0;
uint8_t announceToMaster = 1;
int32_t hostPollCount = 0;
uint8_t joinOffersKeys = 1;
int hostSocket = -1;
int gameSocket = -1;
int32_t recvUpds = 0, recvMols = 0, recvKeys = 0, recvBytes = 0, recvOwnBytes = 0;

namespace {

// A waiting host reads what has arrived for at most this long a frame, so a
// peer's connect record is not lost behind a flood of other datagrams.
constexpr double HOST_DRAIN_SECONDS = 0.002;
enum { HOST_DRAIN_DATAGRAMS = 256 };

void closeSocket(int& s) {
    if (s >= 0) close(s);
    s = -1;
}

void showStatus(const char* text, int frames) {
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    messageTime = frames;
}

float unitColour(float c) { return c < 0 ? 0 : (c > 1 ? 1 : c); }

// The fighter's name as it travels: the network name first when the browser
// is open, then the first 39 characters of the fighter's name.
void fillOwnRecord(ConnectRecord& r, int fighter, int32_t level) {
    Player& p = players[fighter];
    std::memset(&r, 0, sizeof r);
    r.level = level;
    r.fragLimit = fragLimit;
    r.build = buildNumber;
    if (browserOpen && p.name) std::snprintf(p.name, 180, "%s", settings.netName);
    std::snprintf(r.name, sizeof r.name, "%s", p.name ? p.name : "");
    for (int i = 0; i < 3; i++) r.colour[i] = p.playerColour[i];
}

// The peer's fighter as the connect record names it.
void takePeerFighter(const ConnectRecord& r, int fighter) {
    Player& p = players[fighter];
    if (!p.name) p.name = (char*)poolAlloc(180);
    std::snprintf(p.name, 180, "%s", r.name);
    for (int i = 0; i < 3; i++) p.playerColour[i] = unitColour(r.colour[i]);
}

// What both sides do when the game starts.
void startNetworkGame(int socket, int side) {
    resetPlay();
    paused = 0;
    hosting = 0;
    warmup = 0;
    transitionEnabled = 0;
    netSide = side;
    netConnected = 1;
    netActive = 1;
    gameSocket = socket;
    closeChatRoom();
    resetSync();
}

// Fails a join: closes the socket, shows the notice with its ok button.
int failJoin(int& s, const char* notice) {
    closeSocket(s);
    netActive = 0;
    netConnected = 0;
    showLoadingScreen(notice, 1);
    return -1;
}

// One datagram at the waiting host. Returns the game socket when it started
// the game, -1 otherwise.
//
// A joining side of this build sends a hello record after its connect record
// (its key share); the host's answer then carries a hello record of its own
// (its key share and a fresh cookie), and the game starts keyed, with the
// peer's address unproven until the cookie comes back (net/guard.h). Without
// a hello the answer is the connect record alone and the game is one of the
// first records.
int takeHostDatagram(const uint8_t* data, int length, const sockaddr_in& from) {
    // the browsers' pings
    if (isPing(data, (size_t)length)) {
        if (sendto(hostSocket, "PI", 2, MSG_NOSIGNAL, (const sockaddr*)&from, sizeof from) < 0)
            std::perror("sendto");
        return -1;
    }
    ConnectRecord peer;
    if (!decodeConnectRecord(data, (size_t)length, peer) || peer.build != buildNumber) {
        netActive = 0;
        netConnected = 0;
        return -1;
    }
    SessionGuard guard;
    guardReset(&guard, 1);
    uint8_t peerShare[KEY_SHARE_BYTES];
    bool keyed = length > CONNECT_RECORD_SIZE &&
                 guardReadHello(data + CONNECT_RECORD_SIZE, length - CONNECT_RECORD_SIZE, peerShare, nullptr) &&
                 guardNewShare(&guard) && guardKeyHost(&guard, peerShare);
    takePeerFighter(peer, 2);
    char text[180];
    std::snprintf(text, sizeof text, "%s enters the game", players[2].name);
    showStatus(text, 75);

    ConnectRecord answer;
    int32_t checksum = currentLevel >= 0 && currentLevel < MAX_LEVELS ? levelChecksum[currentLevel] : 0;
    fillOwnRecord(answer, 1, checksum);
    uint8_t out[CONNECT_RECORD_SIZE + 3 + 2 * (1 + KEY_SHARE_BYTES + COOKIE_BYTES)];
    int size = encodeConnectRecord(answer, out);
    if (keyed) size += guardHelloRecord(&guard, out + size, (int)sizeof out - size);
    if (sendto(hostSocket, out, (size_t)size, MSG_NOSIGNAL, (const sockaddr*)&from, sizeof from) < 0) {
        std::perror("sendto");
        return -1;  // the host keeps waiting
    }
    if (connect(hostSocket, (const sockaddr*)&from, sizeof from) < 0) {
        std::perror("connect");
        showLoadingScreen("connection refused", 1);
        return -1;
    }
    int socket = hostSocket;
    hostSocket = -1;
    startNetworkGame(socket, 1);
    sessionGuard = guard;
    // the answer was the first thing sent to the address, for what came from it
    sessionGuard.bytesIn = (uint64_t)length;
    sessionGuard.bytesOut = (uint64_t)size;
    if (announceToMaster) closeRegistration();
    startCharacterSelect(1, 0);
    return socket;
}

}  // namespace

// ---- hosting -------------------------------------------------------------------------------

bool startHosting(int port) {
    closeSocket(hostSocket);  // a second start replaces the first
    hosting = 1;
    hostPollCount = 0;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        std::perror("socket");
        hosting = 0;
        shutdown(1);
        return false;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons((uint16_t)port);
    if (bind(s, (const sockaddr*)&local, sizeof local) < 0) {
        int err = errno;
        std::perror("bind");
        close(s);
        hosting = 0;
        if (err == EADDRINUSE) {
            // another game (or any program) holds the port: say so and stay
            // in the menu
            char text[180];
            std::snprintf(text, sizeof text, "port %i is in use", port);
            showLoadingScreen(text, 1);
            return false;
        }
        shutdown(1);
        return false;
    }
    hostSocket = s;
    if (announceToMaster) registerWithMaster(buildNumber, currentLevel, settings.netName);
    return true;
}

void hostAgain() {
    bool announce = announceToMaster;
    hideLoadingScreen();
    announceToMaster = announce;
    if (!startHosting(GAME_PORT)) return;
    resetPlay();
    paused = 0;
    transitionEnabled = 0;
    warmup = 0;
    showStatus("the other player never answered: waiting for another", 150);
}

int pollHost() {
    if (!hosting || hostSocket < 0) return -1;
    if (announceToMaster) {
        hostPollCount += 1;
        if (hostPollCount > 20) {
            sendKeepAlive();
            hostPollCount = 0;
        }
    }
    double start = seamMonotonicClock();
    for (int n = 0; n < HOST_DRAIN_DATAGRAMS; n++) {
        int ready = waitReadable(hostSocket, RECEIVE_WAIT_SECONDS);
        if (ready < 0) {
            std::perror("select");
            shutdown(1);
            return -1;
        }
        if (ready == 0) break;
        uint8_t data[HANDSHAKE_READ_LIMIT];
        sockaddr_in from;
        socklen_t fromSize = sizeof from;
        std::memset(&from, 0, sizeof from);
        ssize_t got = recvfrom(hostSocket, data, sizeof data, MSG_DONTWAIT, (sockaddr*)&from, &fromSize);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        if (got < 0) {
            std::perror("recvfrom");
            netActive = 0;
            netConnected = 0;
            return -1;
        }
        if (from.sin_family != AF_INET) continue;
        int socket = -1;
        if (isLanQuery(data, (size_t)got))  // a game on the local network looking for hosts
            answerLanQuery(hostSocket, data, (size_t)got, from);
        else
            socket = takeHostDatagram(data, (int)got, from);
        if (socket >= 0) return socket;
        if (!hosting || hostSocket < 0) return -1;
        if (seamMonotonicClock() >= start + HOST_DRAIN_SECONDS) break;
    }
    netActive = 0;
    netConnected = 0;
    return -1;
}

void stopHosting() {
    if (announceToMaster) closeRegistration();
    hosting = 0;
    closeSocket(hostSocket);
}

// ---- joining ---------------------------------------------------------------------------------

int joinGame(const char* address, int port) {
    if (hosting) {
        showLoadingScreen("you are running a server", 1);
        return -1;
    }
    if (!address) address = "";
    char text[180];
    std::snprintf(text, sizeof text, "connecting to %s", address);
    showLoadingScreen(text, 0);  // drawn now: the wait below blocks the frame loop

    // "address:port" names another port than the game's (a relay in front of
    // the host, see tov-relay); anything after a colon that is not a port
    // stays part of the address
    char name[180];
    std::snprintf(name, sizeof name, "%s", address);
    char* colon = std::strrchr(name, ':');
    if (colon && colon[1]) {
        char* end = nullptr;
        long p = std::strtol(colon + 1, &end, 10);
        if (end && !*end && p >= 1 && p <= 65535 && std::isdigit((unsigned char)colon[1])) {
            *colon = 0;
            port = (int)p;
        }
    }

    int s = -1;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int err = getaddrinfo(name, nullptr, &hints, &found);
    if (err != 0 || !found) {
        std::fprintf(stderr, "gethostbyname: %s\n", gai_strerror(err));
        if (found) freeaddrinfo(found);
        return failJoin(s, "could not find host");
    }
    sockaddr_in host;
    std::memcpy(&host, found->ai_addr, sizeof host);
    freeaddrinfo(found);
    host.sin_port = htons((uint16_t)port);

    s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        std::perror("socket");
        return failJoin(s, "could not open socket");
    }
    // connected before anything is sent: the answer can come from the host's
    // address only, nothing from anywhere else is read
    if (connect(s, (const sockaddr*)&host, sizeof host) < 0) {
        std::perror("connect");
        return failJoin(s, "connection refused");
    }
    SessionGuard guard;
    guardReset(&guard, 2);
    bool offerKeys = joinOffersKeys && guardNewShare(&guard);
    ConnectRecord own;
    fillOwnRecord(own, 2, currentLevel);
    uint8_t out[CONNECT_RECORD_SIZE + 3 + 2 * (1 + KEY_SHARE_BYTES)];
    int size = encodeConnectRecord(own, out);
    if (offerKeys) size += guardHelloRecord(&guard, out + size, (int)sizeof out - size);
    if (send(s, out, (size_t)size, MSG_NOSIGNAL) < 0) {
        std::perror("sendto");
        return failJoin(s, "packet refused");
    }

    int ready = waitReadable(s, JOIN_WAIT_SECONDS + JOIN_WAIT_MICROSECONDS / 1e6);
    if (ready < 0) {
        std::perror("select");
        closeSocket(s);
        shutdown(1);
        return -1;
    }
    if (ready == 0) return failJoin(s, "no responce from server");
    uint8_t data[HANDSHAKE_READ_LIMIT];
    ssize_t got = recv(s, data, sizeof data, MSG_DONTWAIT);
    if (got < 0) {
        std::perror("recvfrom");
        return failJoin(s, "no data from host");
    }
    ConnectRecord answer;
    if (!decodeConnectRecord(data, (size_t)got, answer) || answer.build != buildNumber)
        return failJoin(s, "error in responce");

    takePeerFighter(answer, 1);
    std::printf("Level code == %i\n", answer.level);
    int level = -1;
    for (int i = 0; i < levelCount && i < MAX_LEVELS; i++) {
        if (levelChecksum[i] != answer.level) continue;
        level = i;  // the last match wins
        std::printf("Level found!\n");
    }
    if (level < 0) return failJoin(s, "you dont have this level");
    currentLevel = level;

    // a host of this build answers with its key share and cookie
    uint8_t hostShare[KEY_SHARE_BYTES], cookie[COOKIE_BYTES];
    bool keyed = offerKeys && got > CONNECT_RECORD_SIZE &&
                 guardReadHello(data + CONNECT_RECORD_SIZE, (int)got - CONNECT_RECORD_SIZE, hostShare, cookie) &&
                 guardKeyJoining(&guard, hostShare, cookie, nowSeconds());
    startNetworkGame(s, 2);
    if (keyed) {
        sessionGuard = guard;
        // the proof goes out at once (and with the next datagrams for a moment)
        uint8_t nothing = 0;
        sendDatagram(s, &nothing, 0);
    }
    players[1].x = -1;
    players[2].x = 1;
    for (int i = 1; i <= 2; i++) {
        players[i].y = -1.8f;
        while (!isFree(players[i].x, players[i].y) && players[i].y < 9.9f) players[i].y += 0.01f;
    }
    hideLoadingScreen();
    startCharacterSelect(0, 1);
    return s;
}

// ---- ending -------------------------------------------------------------------------------------

void endNetworkGame() {
    if (!netActive && !netConnected) {
        closeSocket(gameSocket);
        return;
    }
    std::printf("TOV %s build %i.%i disconnected....\n", TOV_PLATFORM, buildNumber / 1000,
                buildNumber % 1000);
    // The game is over before the notice is drawn: drawing it may run a frame.
    netActive = 0;
    netConnected = 0;
    paused = 1;
    selectingCharacters = 0;
    chatTyping = 0;
    players[1].peerTyping = players[2].peerTyping = 0;
    closeSocket(gameSocket);
    showLoadingScreen("netgame disconnected", 1);
}

void installSessionHooks() {
    inputNet.sendChatLine = sendChat;
    inputNet.stopHosting = stopHosting;
    inputNet.chatLine = chatHistoryLine;
}
