// In-game synchronisation: sending the local fighter, reading the peer's
// records and applying them to the remote fighter.
#include "net/sync.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/characters.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "core/seam.h"
#include "match/combat.h"
#include "match/damage.h"
#include "match/moves.h"
#include "match/player.h"
#include "net/net.h"
#include "net/guard.h"
#include "net/impacts.h"
#include "net/repair.h"
#include "ui/input.h"
#include "world/effects.h"
#include "world/terrain.h"

int8_t pingToken = 0;
uint8_t newTokenNeeded = 0;
double tokenSentAt = 0, tokenBackAt = 0;
float lagHistory[LAG_HISTORY_SIZE];
int32_t lagTicks = 0;
double lastHeardAt = 0;
int64_t bytesSent = 0, datagramsSent = 0, firstRecordBytes = 0;
uint32_t paintsDeferred = 0, paintsLost = 0, remoteDigs = 0, paintsSent = 0;
char chatHistory[CHAT_HISTORY_LINES][CHAT_HISTORY_SIZE];

namespace {

int otherOf(int fighter) { return fighter == 1 ? 2 : 1; }
bool validFighter(int fighter) { return fighter == 1 || fighter == 2; }

// Health, ki and timers from the peer stay within what a number on the HUD can
// show; speeds within what a fighter ever flies (the game's own are below 1).
constexpr float VALUE_LIMIT = 100000.0f;
constexpr float SPEED_LIMIT = 10.0f;

float hold(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t holdInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool knownState(int32_t s) {
    switch (s) {
        case STATE_FREE: case STATE_CHARGE_BALL: case STATE_POWER_UP: case STATE_BEAM:
        case STATE_SPIRIT: case STATE_KNOCKED: case STATE_DEAD:
            return true;
    }
    return false;
}

// A fighter's height as it may arrive: inside the level, or up to the spot
// above it where the game parks a dead or vanished fighter.
float holdHeight(float y) { return hold(y, FIELD_BOTTOM, PARKED_Y); }

// The most a charge or the power can hold. The peer may run with --sexy (no
// ceiling on the power) whatever this machine does, so the limits are the
// same on every machine: those of an uncapped game.
constexpr float BEAM_CHARGE_LIMIT = 1000.0f;
constexpr float POWER_LIMIT = 10000.0f;
float beamChargeLimit() { return BEAM_CHARGE_LIMIT; }
float powerLimit() { return POWER_LIMIT; }
// Digs under the remote fighter's own position (a record that puts it inside
// the ground), at most this many a second.
enum { DIGS_PER_SECOND = 4 };
int digsThisSecond = 0;
double digSecondStartedAt = -1e9;

// How far a beam head may be from the level: it flies on past the side for as
// long as its fighter holds it.
constexpr float BEAM_REACH = 1000.0f;

void showStatus(const char* text, int frames) {
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    if (messageTime < frames) messageTime = frames;
}

// ---- the built-in record readers, in the order they are tried at each offset ----

// A host sends at most one paint record with each send (50 a second), so a
// frame sees one or two. More in one frame (a burst after a stall, or a flood
// from the peer's address) is spread over the next frames: beyond
// PAINTS_PER_FRAME (and beyond one disc wider than LARGE_PAINT_PIXELS) a paint
// waits in the paint queue, in order, so painting never takes the frame and
// no paint is lost (a peer without the ground repair could never mend it). A
// wide disc costs milliseconds (up to the whole field and its edge cells), so
// it is taken only while the frame's reading has used less than half its time.
enum { PAINTS_PER_FRAME = 8, LARGE_PAINTS_PER_FRAME = 1, PAINT_QUEUE = 256 };
constexpr float LARGE_PAINT_PIXELS = 64;
int paintsThisFrame = 0, largePaintsThisFrame = 0;
double readingStartedAt = 0;  // when this frame's reading began (the monotonic clock)
PaintRecord paintQueue[PAINT_QUEUE];
int paintQueueHead = 0, paintQueueCount = 0;

bool paintFitsFrame(const PaintRecord& r) {
    bool large = !(r.radius * 11 <= LARGE_PAINT_PIXELS);
    if (paintsThisFrame >= PAINTS_PER_FRAME || (large && largePaintsThisFrame >= LARGE_PAINTS_PER_FRAME)) return false;
    if (large && seamMonotonicClock() - readingStartedAt > DRAIN_SECONDS / 2) return false;
    return true;
}

void takePaint(const PaintRecord& r) {
    paintsThisFrame++;
    if (!(r.radius * 11 <= LARGE_PAINT_PIXELS)) largePaintsThisFrame++;
    applyPaintRecord(r);
}

// The paints that waited, oldest first, as far as this frame's share goes.
void applyWaitingPaints() {
    while (paintQueueCount > 0 && paintFitsFrame(paintQueue[paintQueueHead])) {
        takePaint(paintQueue[paintQueueHead]);
        paintQueueHead = (paintQueueHead + 1) % PAINT_QUEUE;
        paintQueueCount--;
    }
}

bool readPaint(const uint8_t* data, int length, int offset, int remote) {
    PaintRecord r;
    if (netSide != 2 || length < PAINT_RECORD_SIZE) return false;
    if (!decodePaintRecord(data, (size_t)length, (size_t)offset, r)) return false;
    recvMols += 1;
    if (paintQueueCount == 0 && paintFitsFrame(r)) {
        takePaint(r);
    } else if (paintQueueCount < PAINT_QUEUE) {
        paintQueue[(paintQueueHead + paintQueueCount) % PAINT_QUEUE] = r;
        paintQueueCount++;
        paintsDeferred++;
    } else {
        paintsLost++;  // a flood: the queue holds what a real host sends in five seconds
    }
    return true;
}

// The remote fighter's character changes at most this often: a player
// chooses once a select screen, and loading a character's meshes is slow
// (several milliseconds). The change is taken only once every update record
// of the last CHARACTER_SETTLE_SECONDS has named the same chosen character:
// a flood of junk from the peer's address names others all the time and so
// never costs a load, while a real choice arrives 25 times a second.
constexpr double CHARACTER_CHANGE_SECONDS = 1.0;
constexpr double CHARACTER_SETTLE_SECONDS = 0.3;
double characterChangedAt[3] = {-1e9, -1e9, -1e9};
int characterNamed[3] = {-1, -1, -1};                 // what the latest update records name
double characterNamedSince[3] = {-1e9, -1e9, -1e9};  // since when, without another in between

bool readExplosion(const uint8_t* data, int length, int offset, int remote) {
    ExplosionRecord r;
    if (netSide != 2 || length < EXPLOSION_RECORD_SIZE) return false;
    if (!decodeExplosionRecord(data, (size_t)length, (size_t)offset, r)) return false;
    // a host of this build sends its impacts numbered (net/impacts.h), never
    // as the older record
    if (sessionGuard.keyed) return true;
    std::printf("NET: found explode frame in stream\n");
    applyExplosionRecord(r);
    return true;
}

bool readUpdate(const uint8_t* data, int length, int offset, int remote) {
    UpdateRecord r;
    if (length < UPDATE_RECORD_SIZE) return false;
    if (!decodeUpdateRecord(data, (size_t)length, (size_t)offset, r)) return false;
    recvUpds += 1;
    applyUpdateRecord(r, remote);
    return true;
}

bool readKey(const uint8_t* data, int length, int offset, int remote) {
    KeyRecord r;
    if (length < KEY_RECORD_SIZE) return false;
    if (!decodeKeyRecord(data, (size_t)length, (size_t)offset, r)) return false;
    recvKeys += 1;
    applyKeyRecord(r, remote);
    return true;
}

bool readChat(const uint8_t* data, int length, int offset, int remote) {
    ChatRecord r;
    if (!decodeChatRecord(data, (size_t)length, (size_t)offset, r)) return false;
    applyChatRecord(r, remote);
    return true;
}

typedef bool (*RecordReader)(const uint8_t* data, int length, int offset, int remote);

const RecordReader recordReaders[] = {readPaint, readExplosion, readUpdate, readKey, readChat};

// The ground repair's and the impacts' records leave through sendDatagram
// like every other; a failed send of one of them is reported by sendDatagram
// and costs only that record (the next key or update send meets the same
// error and ends the game as it always does).
bool extraSendFailed = false;
// Between two games of this build, what one send step makes (this build's
// records, then the paint, then the key or update record) goes out as one
// datagram of at most BUNDLE_LIMIT bytes: one tag for all of it.
enum { BUNDLE_LIMIT = 1400 };
uint8_t bundle[BUNDLE_LIMIT];
int bundleLength = 0;
bool bundling = false;
void flushBundle() {
    if (bundleLength > 0 && sendDatagram(gameSocket, bundle, bundleLength) < 1) extraSendFailed = true;
    bundleLength = 0;
}
void sendExtraDatagram(void*, const uint8_t* data, int length) {
    if (bundling && length <= BUNDLE_LIMIT) {
        if (bundleLength + length > BUNDLE_LIMIT) flushBundle();
        std::memcpy(bundle + bundleLength, data, (size_t)length);
        bundleLength += length;
        return;
    }
    if (sendDatagram(gameSocket, data, length) < 1) extraSendFailed = true;
}
const Outlet extraOutlet = {sendExtraDatagram, nullptr};
// The held keys and the token of the last key or update record sent. Between
// two games of this build a key record that would repeat them is not sent:
// the update record, which carries the same two fields, follows within one
// send step, and a change still goes out at once (most key records of a
// match repeat the last one; untagged they cost 5 bytes, tagged 16).
uint8_t lastSentKeys = 0;
int8_t lastSentToken = 0;
bool anythingSent = false;

// The explosion record of a numbered impact, applied as the older record is.
void applyImpactRecord(const uint8_t* record) {
    ExplosionRecord r;
    if (!decodeExplosionRecord(record, EXPLOSION_RECORD_SIZE, 0, r)) return;
    std::printf("NET: found explode frame in stream\n");
    applyExplosionRecord(r);
}

// The peer's count of this side's fighter's kills, from its score records:
// taken as far as the deaths of the peer's fighter this machine has seen
// itself (one kill per death seen) and the frag limit; lower counts (a new
// match) are taken as they come.
void applyScoreRecord(int32_t kills) {
    if (netSide != 1 && netSide != 2) return;
    int remote = otherOf(netSide);
    int32_t most = deathsSeen[remote] < fragLimit ? deathsSeen[remote] : fragLimit;
    players[netSide].kills = holdInt(kills, 0, most < 0 ? 0 : most);
}

void pushLag(float lag) {
    for (int i = 0; i < LAG_HISTORY_SIZE - 1; i++) lagHistory[i] = lagHistory[i + 1];
    lagHistory[LAG_HISTORY_SIZE - 1] = lag;
}

// Everything a send failure does: the error, then the end of the network game.
bool sendOrEnd(int socket, const uint8_t* bytes, int size) {
    if (sendDatagram(socket, bytes, size) >= 1) return true;
    shutdown(1);  // inside a network game this ends only the network game
    return false;
}

void fillUpdateRecord(UpdateRecord& r, int local) {
    const Player& p = players[local];
    const Player& o = players[otherOf(local)];
    std::memset(&r, 0, sizeof r);
    r.keys = heldKeyBits(local);
    r.characterIndex = (uint8_t)p.characterIndex;
    r.boosted = p.boosted;
    r.knockedDown = p.knockedDown;
    r.vanished = p.vanished;
    r.transformed = p.transformed;
    r.spiritLaunched = p.spiritLaunched;
    r.typing = chatTyping;
    r.chosen = p.characterChosen;
    r.grabActive = p.grabActive;
    r.kills = o.kills;
    r.recovery = std::isfinite(p.recovery) ? (int32_t)hold(p.recovery, -1e6f, 1e6f) : 0;
    r.state = p.state;
    r.slowRequest = slowRequest;
    r.slowFactor = slowFactor;
    r.health = p.health;
    r.x = p.x;
    r.y = p.y;
    r.velX = p.velX;
    r.velY = p.velY;
    r.knockVX = p.knockVX;
    r.knockVY = p.knockVY;
    r.ki = p.ki;
    r.power = p.power;
    r.deadTime = p.deadTime;
    r.beamCharge = p.beamCharge;
    r.auraBlast = p.auraBlast;
    r.beamX = p.beamX;
    r.spiritX = p.spiritX;
    r.spiritY = p.spiritY;
    r.spiritSize = p.spiritSize;
    r.spiritHoldTime = p.spiritHoldTime;
    r.beamHoldTime = p.beamHoldTime;
    r.lagTicks = (int8_t)lagTicks;
    r.pingToken = pingToken;
    r.lastHitBy = p.lastHitBy;
}

}  // namespace

// ---- sockets ----------------------------------------------------------------------------------

int waitReadable(int socket, double seconds) {
    if (socket < 0) return -1;
    struct pollfd p = {socket, POLLIN, 0};
    struct timespec t;
    if (seconds < 0) seconds = 0;
    t.tv_sec = (time_t)seconds;
    t.tv_nsec = (long)((seconds - (double)t.tv_sec) * 1e9);
    int r = ppoll(&p, 1, &t, nullptr);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r > 0 && (p.revents & POLLNVAL)) return -1;
    return r > 0 && (p.revents & (POLLIN | POLLERR)) ? 1 : 0;
}

// ---- start ----------------------------------------------------------------------------------

void resetSync() {
    for (double& t : characterChangedAt) t = -1e9;
    for (int& c : characterNamed) c = -1;
    for (double& t : characterNamedSince) t = -1e9;
    pingToken = 0;
    newTokenNeeded = 0;
    tokenSentAt = 0;
    tokenBackAt = 0;
    for (float& v : lagHistory) v = 0;
    lagTicks = 0;
    lastHeardAt = nowSeconds();
    for (auto& line : chatHistory) line[0] = 0;
    for (int i = 1; i <= 2; i++) {
        players[i].sendCounter = 0;
        players[i].peerTyping = 0;
        players[i].peerChosen = 0;
    }
    paintPending = 0;
    anythingSent = false;
    paintQueueHead = paintQueueCount = 0;
    digsThisSecond = 0;
    digSecondStartedAt = -1e9;
    recvUpds = recvMols = recvKeys = recvBytes = recvOwnBytes = 0;
    // a game starts as one of the first records; the session keys it after
    // the handshake when the peer is of this build (net/net.cpp)
    guardReset(&sessionGuard, netSide == 1 || netSide == 2 ? netSide : 0);
    // the ground repair and the numbered impacts start afresh with each game
    groundFollowLevel();
    groundStart(&groundSync, netSide == 1 || netSide == 2 ? netSide : 0);
    impactSync.apply = applyImpactRecord;
    impactSync.applyScore = applyScoreRecord;
    impactStart(&impactSync, netSide == 1 || netSide == 2 ? netSide : 0);
}

// ---- held keys ----------------------------------------------------------------------------------

uint8_t heldKeyBits(int fighter) {
    const Player& p = players[validFighter(fighter) ? fighter : 1];
    uint8_t bits = 0;
    if (p.keyUp) bits |= HELD_UP;
    if (p.keyDown) bits |= HELD_DOWN;
    if (p.keyLeft) bits |= HELD_LEFT;
    if (p.keyRight) bits |= HELD_RIGHT;
    if (p.keyAttack1) bits |= HELD_ATTACK1;
    if (p.keyAttack2) bits |= HELD_ATTACK2;
    if (p.keyKi) bits |= HELD_KI;
    return bits;
}

void setHeldKeys(int fighter, uint8_t bits) {
    if (!validFighter(fighter)) return;
    Player& p = players[fighter];
    p.keyUp = (bits & HELD_UP) ? 1 : 0;
    p.keyDown = (bits & HELD_DOWN) ? 1 : 0;
    p.keyLeft = (bits & HELD_LEFT) ? 1 : 0;
    p.keyRight = (bits & HELD_RIGHT) ? 1 : 0;
    p.keyAttack1 = (bits & HELD_ATTACK1) ? 1 : 0;
    p.keyAttack2 = (bits & HELD_ATTACK2) ? 1 : 0;
    p.keyKi = (bits & HELD_KI) ? 1 : 0;
}

// ---- sending ------------------------------------------------------------------------------------

int sendDatagram(int socket, const uint8_t* bytes, int size) {
    // keyed: the tag goes first; and an address that has not shown it reads
    // what is sent to it gets at most three times what came from it
    static uint8_t sealed[EXTRA_MAX_DATAGRAM + TAG_RECORD_MAX + 64];
    int length = guardSeal(&sessionGuard, bytes, size, sealed, sizeof sealed, nowSeconds());
    if (length <= 0) return size;  // cannot happen for the game's own records
    if (!guardMaySend(&sessionGuard, length)) return size;  // held back, as if lost on the way
    ssize_t n = send(socket, sealed, (size_t)length, MSG_NOSIGNAL);
    if (n < 1) {
        std::perror("send");
        return -1;
    }
    bytesSent += n;
    datagramsSent += 1;
    return size;
}

void sendState(int socket, int local) {
    if (!(netActive && netConnected) || !validFighter(local)) return;
    Player& p = players[local];
    uint8_t out[LARGEST_RECORD_SIZE];

    // 1. the host's ping token: a new one once the last came back (between
    // two games of this build, once KEYED_TOKEN_SECONDS have passed too)
    if (netSide == 1 && newTokenNeeded &&
        (!sessionGuard.keyed || nowSeconds() - tokenSentAt >= KEYED_TOKEN_SECONDS)) {
        int8_t token = 127;
        if (pingToken == 127) {
            do token = (int8_t)randomInt(128);
            while (token == pingToken);
        }
        tokenSentAt = nowSeconds();
        pingToken = token;
        newTokenNeeded = 0;
    }
    // between two games of this build: first the ground repair, the numbered
    // impacts and the score (no slices to an unproven address), gathered with
    // the records below into one datagram
    bool keyed = sessionGuard.keyed;
    if (keyed) {
        double now = nowSeconds();
        bundleLength = 0;
        bundling = true;
        extraSendFailed = false;
        groundFollowLevel();
        groundSync.holdSlices = sessionGuard.proven ? 0 : 1;
        groundTick(&groundSync, now, extraOutlet);
        impactSync.scoreToSend = players[otherOf(local)].kills;
        impactTick(&impactSync, now, extraOutlet);
        bundling = false;
        if (extraSendFailed) {
            shutdown(1);
            return;
        }
    }
    // 2. the host's waiting paint
    if (netSide == 1 && paintPending) {
        PaintRecord r = {pendingPaint.x, pendingPaint.y, pendingPaint.radius, pendingPaint.red,
                         pendingPaint.green, pendingPaint.blue, pendingPaint.alpha, PAINT_ALPHA_GUESSED};
        // a joining side of this build is told how the alpha reads: debris of
        // reddish ground builds there as it did here (a peer of the first
        // records guesses from the colour, as it always did)
        if (keyed) r.alphaRule = pendingPaint.keepsAlpha ? PAINT_ALPHA_KEPT : PAINT_ALPHA_EXACT;
        int size = encodePaintRecord(r, out);
        paintPending = 0;
        paintsSent++;
        firstRecordBytes += size;
        if (keyed && bundleLength + size <= BUNDLE_LIMIT) {
            std::memcpy(bundle + bundleLength, out, (size_t)size);
            bundleLength += size;
        } else if (!sendOrEnd(socket, out, size)) {
            return;
        }
    }
    // 3. - 5. key and update records alternate
    p.sendCounter += 1;
    int size;
    if (p.sendCounter > 1) {
        p.sendCounter = 0;
        // the peer must not find the fighter inside its ground
        while (!isFree(p.x, p.y - fighterSize / 2) && p.y < FIELD_TOP + 3) p.y += 0.01f;
        UpdateRecord r;
        fillUpdateRecord(r, local);
        size = encodeUpdateRecord(r, out);
        firstRecordBytes += size;
        lastSentKeys = r.keys;
        lastSentToken = r.pingToken;
    } else {
        KeyRecord r = {heldKeyBits(local), pingToken};
        // a keyed peer has all of it already, and nothing else waits to go
        firstRecordBytes += KEY_RECORD_SIZE;
        if (keyed && bundleLength == 0 && anythingSent && r.keys == lastSentKeys && r.pingToken == lastSentToken)
            return;
        size = encodeKeyRecord(r, out);
        lastSentKeys = r.keys;
        lastSentToken = r.pingToken;
    }
    anythingSent = true;
    if (keyed && bundleLength > 0) {
        if (bundleLength + size > BUNDLE_LIMIT) {
            if (!sendOrEnd(socket, bundle, bundleLength)) return;
            bundleLength = 0;
        }
        std::memcpy(bundle + bundleLength, out, (size_t)size);
        bundleLength += size;
        sendOrEnd(socket, bundle, bundleLength);
        bundleLength = 0;
        return;
    }
    sendOrEnd(socket, out, size);
}

bool sendExplosion(int attacker, int kind) {
    if (!(netActive && netConnected && netSide == 1)) return true;
    if (!validFighter(attacker)) return true;
    const Player& a = players[attacker];
    ExplosionRecord r = {(int8_t)attacker, (int8_t)otherOf(attacker), (int8_t)kind,
                         a.spiritX, a.spiritY, a.spiritSize, a.beamCharge, a.beamX};
    uint8_t out[EXPLOSION_RECORD_SIZE];
    encodeExplosionRecord(r, out);
    // a peer of the first records gets the explosion record; a peer of this
    // build the numbered impact, resent until acknowledged
    firstRecordBytes += EXPLOSION_RECORD_SIZE;
    if (!sessionGuard.keyed) return sendOrEnd(gameSocket, out, EXPLOSION_RECORD_SIZE);
    extraSendFailed = false;
    impactSend(&impactSync, out, nowSeconds(), extraOutlet);
    if (extraSendFailed) {
        shutdown(1);  // as any failed send of the older records: ends the network game
        return false;
    }
    return true;
}

void sendChat(const char* line) {
    if (!line) line = "";
    char said[CHAT_HISTORY_SIZE];
    std::snprintf(said, sizeof said, "you say: %s", line);
    pushChatLine(said);
    if (!(netActive && netConnected)) return;
    uint8_t out[CHAT_RECORD_SIZE];
    int size = encodeChatRecord(line, out);
    firstRecordBytes += size;
    sendDatagram(gameSocket, out, size);  // a lost chat line does not end the game
}

// ---- receiving ----------------------------------------------------------------------------------

int scanDatagram(const uint8_t* data, int length, int remote) {
    if (!data || length < 1 || !validFighter(remote)) return 0;
    int found = 0;
    for (int i = 0; i < length; i++) {
        if (data[i] != RECORD_MARK) continue;  // every record starts with the mark
        for (RecordReader read : recordReaders) found += read(data, length, i, remote) ? 1 : 0;
        // a record may end the network game (a send it caused failed)
        if (!(netActive && netConnected)) return found;
    }
    return found;
}

bool checkSilence() {
    double silent = nowSeconds() - lastHeardAt;
    if (silent > SILENCE_LIMIT_SECONDS) {
        std::printf("NET: nothing from the other player for %i seconds\n", (int)SILENCE_LIMIT_SECONDS);
        // a host whose peer never showed it reads its address (a connect
        // record with a forged source, or a peer of the first records that
        // left) waits for a peer again
        bool again = netSide == 1 && !sessionGuard.proven;
        shutdown(1);  // ends only the network game
        if (again) hostAgain();
        return false;
    }
    if (silent > SILENCE_WARNING_SECONDS) showStatus(SILENT_PEER_MESSAGE, 2);
    return true;
}

void receiveState(int socket, int remote) {
    if (!(netActive && netConnected) || !validFighter(remote)) return;
    paintsThisFrame = largePaintsThisFrame = 0;
    readingStartedAt = seamMonotonicClock();
    applyWaitingPaints();
    int ready = waitReadable(socket, RECEIVE_WAIT_SECONDS);
    if (ready < 0) {
        std::perror("select");
        shutdown(1);
        return;
    }
    if (ready > 0) {
        // at most DRAIN_SECONDS of reading, so a flood never stalls the frame
        double start = seamMonotonicClock();
        // room past the longest datagram, so a record that starts near its end
        // reads zero beyond it
        // The ground repair's pixel slices are longer than the older records'
        // limit: a datagram is read whole (up to EXTRA_MAX_DATAGRAM), its repair
        // records taken first, and the older scan sees its first RECEIVE_LIMIT
        // bytes, as it always did.
        static uint8_t buffer[EXTRA_MAX_DATAGRAM + LARGEST_RECORD_SIZE];
        do {
            std::memset(buffer, 0, sizeof buffer);
            ssize_t n = recv(socket, buffer, EXTRA_MAX_DATAGRAM, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            if (n < 0) {
                std::perror("recv");
                shutdown(1);
                return;
            }
            recvBytes += (int32_t)n;
            guardCountIn(&sessionGuard, (int)n);
            // keyed: a datagram without a good tag is dropped before any of
            // its records is read, and the peer counts as heard only through
            // what passes; then this build's records, then the first records
            int at = guardOpen(&sessionGuard, buffer, (int)n);
            if (at >= 0) {
                double now = nowSeconds();
                const uint8_t* payload = buffer + at;
                int length = (int)n - at;
                int front = 0;
                if (sessionGuard.keyed) {
                    groundFollowLevel();
                    receiveExtras(&groundSync, &impactSync, payload, length, now, extraOutlet, &front);
                    recvOwnBytes += at + front;
                    lastHeardAt = now;
                    if (!(netActive && netConnected)) return;
                }
                payload += front;
                length -= front;
                int found = scanDatagram(payload, length < RECEIVE_LIMIT ? length : RECEIVE_LIMIT, remote);
                if (found > 0) lastHeardAt = now;
                if (!(netActive && netConnected)) return;
            }
            if (seamMonotonicClock() >= start + DRAIN_SECONDS) break;
            ready = waitReadable(socket, RECEIVE_WAIT_SECONDS);
            if (ready < 0) {
                std::perror("select");
                shutdown(1);
                return;
            }
        } while (ready > 0);
    }
    checkSilence();
}

// ---- applying records ------------------------------------------------------------------------------

void tokenStep(int8_t token, bool fromKeyRecord) {
    if (netSide != 1) {
        pingToken = token;  // the joining side echoes the host's token
        return;
    }
    // keyed, the token stays a while after it came back: its further echoes
    // (and a late older one) measure nothing until the next token goes out
    if (newTokenNeeded && sessionGuard.keyed) return;
    if (token != pingToken) {
        newTokenNeeded = 0;
        return;
    }
    newTokenNeeded = 1;
    tokenBackAt = nowSeconds();
    float previous = lagHistory[LAG_HISTORY_SIZE - 1];
    double lag = ((tokenBackAt - tokenSentAt) / 2 + previous) / 2;
    if (!(lag <= LAG_LIMIT_SECONDS)) lag = LAG_LIMIT_SECONDS;
    if (lag < 0) lag = 0;
    pushLag((float)lag);
    // a keyed peer sends a key record only when it says something new, so its
    // token may come back in either record
    if (fromKeyRecord || sessionGuard.keyed) lagTicks = (int8_t)(int)(lag * 50);
    netFrameCount = 0;
}

void applyKeyRecord(const KeyRecord& r, int remote) {
    if (!validFighter(remote)) return;
    tokenStep(r.pingToken, true);
    setHeldKeys(remote, r.keys);
}

void applyUpdateRecord(const UpdateRecord& r, int remote) {
    if (!validFighter(remote)) return;
    Player& p = players[remote];
    Player& local = players[otherOf(remote)];

    // 1. - 2. health and place; a fighter sent into our ground digs itself free
    p.health = hold(r.health, -VALUE_LIMIT, VALUE_LIMIT);
    p.healthBefore = p.health;
    p.x = hold(r.x, FIELD_LEFT, FIELD_RIGHT);
    p.y = holdHeight(r.y);
    // the hole under the fighter's own position, as the game digs it, and
    // only a few a second: records that put the fighter inside the ground
    // over and over do not dig the level away
    if (!isFree(p.x, p.y - fighterSize / 2)) {
        double now = nowSeconds();
        if (now - digSecondStartedAt >= 1.0) {
            digSecondStartedAt = now;
            digsThisSecond = 0;
        }
        if (digsThisSecond < DIGS_PER_SECOND) {
            // The host owns the ground: its hole goes to the joining side as
            // any dig of its own does (the next send's paint record), so both
            // grounds keep it. When a paint already waits for that send the
            // hole is not dug now (as the game drops any second paint before a
            // send); the next record that finds the fighter inside digs it.
            if (netSide == 1 && netActive) {
                if (!paintPending) {
                    digsThisSecond++;
                    remoteDigs++;
                    paintDisc(p.x, p.y, 0.5f, 0, 0, 0, 0);
                }
            } else {
                digsThisSecond++;
                remoteDigs++;
                applyRemotePaint(p.x, p.y, 0.5f, 0, 0, 0, 0);
            }
        }
    }

    // 3.
    p.velX = hold(r.velX, -SPEED_LIMIT, SPEED_LIMIT);
    p.velY = hold(r.velY, -SPEED_LIMIT, SPEED_LIMIT);
    p.knockVX = hold(r.knockVX, -SPEED_LIMIT, SPEED_LIMIT);
    p.knockVY = hold(r.knockVY, -SPEED_LIMIT, SPEED_LIMIT);
    // The peer counts our fighter's kills. A peer of this build sends them in
    // its score records (tagged), and then only those are taken. From a peer
    // of the first records: as the record says, held to 0..the frag limit.
    if (!sessionGuard.keyed) local.kills = holdInt(r.kills, 0, fragLimit > 0 ? fragLimit : 0);
    if (knownState(r.state)) p.state = r.state;

    // 4. the host decides the slow motion
    if (netSide == 2) {
        slowFactor = r.slowFactor;
        slowRequest = holdInt(r.slowRequest, 0, 20);
    }
    slowFactor = hold(slowFactor, 1, 10);

    // 5.
    p.grabActive = r.grabActive ? 1 : 0;
    if (r.lastHitBy >= 0 && r.lastHitBy <= 5) p.lastHitBy = r.lastHitBy;
    p.ki = hold(r.ki, -VALUE_LIMIT, VALUE_LIMIT);
    p.power = hold(r.power, POWER_FLOOR, powerLimit());
    p.transformed = r.transformed ? 1 : 0;
    p.boosted = r.boosted ? 1 : 0;
    p.knockedDown = r.knockedDown ? 1 : 0;
    p.vanished = r.vanished ? 1 : 0;
    p.spiritLaunched = r.spiritLaunched ? 1 : 0;
    p.beamCharge = hold(r.beamCharge, 0, beamChargeLimit());
    p.auraBlast = hold(r.auraBlast, 0, 100);
    p.spiritX = hold(r.spiritX, FIELD_LEFT, FIELD_RIGHT);
    p.spiritY = hold(r.spiritY, FIELD_BOTTOM, FIELD_TOP + 3);
    p.spiritSize = hold(r.spiritSize, 0, 3);
    p.beamX = hold(r.beamX, FIELD_LEFT - BEAM_REACH, FIELD_RIGHT + BEAM_REACH);
    p.spiritHoldTime = hold(r.spiritHoldTime, 0, VALUE_LIMIT);
    p.beamHoldTime = hold(r.beamHoldTime, 0, VALUE_LIMIT);
    // the remote fighter's death as this machine sees it: its dead time
    // starting (this machine's own death check saw it already when it set one)
    float deadTime = hold(r.deadTime, 0, VALUE_LIMIT);
    if (p.deadTime <= 0 && deadTime > 0 && !matchOver && warmup == 0) deathsSeen[remote] += 1;
    p.deadTime = deadTime;
    p.recovery = (float)holdInt(r.recovery, -(int32_t)VALUE_LIMIT, (int32_t)VALUE_LIMIT);
    p.peerTyping = r.typing ? 1 : 0;
    p.peerChosen = r.chosen ? 1 : 0;
    setHeldKeys(remote, r.keys);

    // The remote fighter wears the character its player chose, once chosen;
    // an index that names no loaded character keeps the local choice.
    int c = r.chosen ? r.characterIndex : -1;
    double now = nowSeconds();
    if (c != characterNamed[remote]) {
        characterNamed[remote] = c;
        characterNamedSince[remote] = now;
    }
    if (c >= 0 && c != p.characterIndex && c < characterCount && c < MAX_CHARACTERS && characters[c].loaded &&
        now - characterNamedSince[remote] >= CHARACTER_SETTLE_SECONDS &&
        now - characterChangedAt[remote] >= CHARACTER_CHANGE_SECONDS) {
        characterChangedAt[remote] = now;
        selectCharacter(remote, c);
    }

    // 6. the token, and on the joining side the host's delay measurement
    tokenStep(r.pingToken, false);
    if (netSide == 2) {
        lagTicks = r.lagTicks;
        pushLag(hold(lagTicks / 50.0f, 0, (float)LAG_LIMIT_SECONDS));
    }
}

void applyPaintRecord(const PaintRecord& r) {
    float radius = hold(r.radius, 0, MAX_PAINT_RADIUS);
    // a disc wholly outside the level changes nothing
    float x = hold(r.x, FIELD_LEFT - radius - 1, FIELD_RIGHT + radius + 1);
    float y = hold(r.y, FIELD_BOTTOM - radius - 1, FIELD_TOP + radius + 1);
    // a host of this build says how its alpha reads; only a keyed host's word
    // is taken (the byte is under the session's tag then)
    if (sessionGuard.keyed && r.alphaRule == PAINT_ALPHA_EXACT)
        applyExactPaint(x, y, radius, r.red, r.green, r.blue, r.alpha);
    else if (sessionGuard.keyed && r.alphaRule == PAINT_ALPHA_KEPT)
        applyExactPaint(x, y, radius, r.red, r.green, r.blue, -1);
    else
        applyRemotePaint(x, y, radius, r.red, r.green, r.blue, r.alpha);
}

void applyExplosionRecord(const ExplosionRecord& r) {
    if (!validFighter(r.attacker) || r.victim != otherOf(r.attacker)) return;
    if (r.kind < EXPLOSION_SPIRIT_FIGHTER || r.kind > EXPLOSION_BEAM_GROUND) return;
    int ai = r.attacker, vi = r.victim;
    Player& a = players[ai];
    Player& v = players[vi];
    // The host scales the damage of its frame by the victim's power (the
    // frame's damage scaling) before anyone sees it; the record arrives after
    // this machine's scaling, so its damage is scaled here the same way.
    float healthBefore = v.health;
    switch (r.kind) {
        case EXPLOSION_SPIRIT_FIGHTER:
        case EXPLOSION_SPIRIT_GROUND: {
            bool onFighter = r.kind == EXPLOSION_SPIRIT_FIGHTER;
            std::printf(onFighter ? "Spirit-player type\n" : "Spirit-ground type\n");
            a.spiritX = hold(r.spiritX, FIELD_LEFT, FIELD_RIGHT);
            a.spiritY = hold(r.spiritY, FIELD_BOTTOM, FIELD_TOP + 3);
            a.spiritSize = hold(r.spiritSize, 0, 3);
            if (onFighter) spiritHitsFighter(ai, false);
            else spiritHitsGround(ai, false);
            break;
        }
        case EXPLOSION_BEAM_FIGHTER: {
            std::printf("Kame-player type\n");
            a.beamCharge = hold(r.beamCharge, 0, beamChargeLimit());
            a.beamX = hold(r.beamX, FIELD_LEFT - BEAM_REACH, FIELD_RIGHT + BEAM_REACH);
            beamHitsFighter(ai, false);
            break;
        }
        case EXPLOSION_BEAM_GROUND: {
            std::printf("Kame-ground type\n");
            a.beamCharge = hold(r.beamCharge, 0, beamChargeLimit());
            a.beamX = hold(r.beamX, FIELD_LEFT - BEAM_REACH, FIELD_RIGHT + BEAM_REACH);
            beamHitsGround(ai, false);
            break;
        }
    }
    if (v.power < POWER_FLOOR) v.power = POWER_FLOOR;
    if (v.health < healthBefore && std::isfinite(v.health)) {
        float taken = (healthBefore - v.health) / (v.power + 0.9f);
        if (taken > 99) taken = 99;
        v.health = healthBefore - taken;
        if (v.health < 0) v.health = 0;
    }
}

void applyChatRecord(const ChatRecord& r, int remote) {
    if (!validFighter(remote)) return;
    char said[CHAT_HISTORY_SIZE];
    const char* name = players[remote].name ? players[remote].name : "";
    std::snprintf(said, sizeof said, "%s says: %.80s", name, r.text);
    pushChatLine(said);
}

void pushChatLine(const char* line) {
    for (int i = 0; i < CHAT_HISTORY_LINES - 1; i++)
        std::memcpy(chatHistory[i], chatHistory[i + 1], CHAT_HISTORY_SIZE);
    std::snprintf(chatHistory[CHAT_HISTORY_LINES - 1], CHAT_HISTORY_SIZE, "%s", line ? line : "");
}

const char* chatHistoryLine(int i) {
    if (i < 0 || i >= CHAT_HISTORY_LINES) return nullptr;
    return chatHistory[i];
}
