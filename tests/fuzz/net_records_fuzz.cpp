// Fuzzes the network record decoders and the per-datagram record scan of a
// running network game: the first byte picks the side (host or joining), the
// rest is the datagram as the peer sent it. Whatever arrives, the game's
// fighters stay finite and inside the play area.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "net/records.h"
#include "net/sync.h"
#include "tests/support/fake_seam.h"
#include "world/terrain.h"

static uint8_t livePixels[512 * 512 * 4];
static uint8_t pristinePixels[512 * 512 * 4];
static char names[3][180] = {"", "one", "two"};
static char message[180];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installFakeSeam();
    // a floor of ground under open air
    for (int r = 0; r < 512; r++)
        for (int c = 0; c < 512; c++) pristinePixels[((long)r * 512 + c) * 4 + 3] = r < 40 ? 255 : 0;
    levelPixels[0] = livePixels;
    levelPristine[0] = pristinePixels;
    levelCount = 1;
    currentLevel = 0;
    messageLine = message;
    players[1].name = names[1];
    players[2].name = names[2];
    firstRunLoading = 0;
    std::memcpy(livePixels, pristinePixels, sizeof livePixels);
    resetPlay();
    return 0;
}

static void check(const Player& p) {
    const float values[] = {p.x, p.y, p.health, p.ki, p.power, p.velX, p.velY, p.knockVX, p.knockVY,
                            p.beamCharge, p.beamX, p.spiritX, p.spiritY, p.spiritSize, p.recovery};
    for (float v : values)
        if (!std::isfinite(v)) std::abort();
    if (p.x < FIELD_LEFT || p.x > FIELD_RIGHT || p.y < FIELD_BOTTOM || p.y > PARKED_Y) std::abort();
    if (p.lastHitBy < 0 || p.lastHitBy > 5) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int side = (data[0] & 1) ? 1 : 2;
    data += 1;
    size -= 1;
    if (size > RECEIVE_LIMIT) size = RECEIVE_LIMIT;

    // every decoder at every offset
    for (size_t i = 0; i < size; i++) {
        KeyRecord k;
        UpdateRecord u;
        PaintRecord p;
        ChatRecord c;
        ExplosionRecord e;
        decodeKeyRecord(data, size, i, k);
        decodeUpdateRecord(data, size, i, u);
        decodePaintRecord(data, size, i, p);
        if (decodeChatRecord(data, size, i, c) && !std::memchr(c.text, 0, sizeof c.text)) std::abort();
        decodeExplosionRecord(data, size, i, e);
    }
    ConnectRecord connect;
    if (decodeConnectRecord(data, size, connect) && !std::memchr(connect.name, 0, sizeof connect.name))
        std::abort();

    // the scan of a running game, on a copy with the zero room the receive step keeps
    static uint8_t buffer[RECEIVE_LIMIT + LARGEST_RECORD_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    if (size) std::memcpy(buffer, data, size);
    netActive = 1;
    netConnected = 1;
    netSide = side;
    gameSocket = -1;
    scanDatagram(buffer, (int)size, side == 1 ? 2 : 1);
    check(players[1]);
    check(players[2]);
    if (slowFactor < 1 || slowFactor > 10 || slowRequest < 0) std::abort();
    if (!std::memchr(chatHistory[2], 0, CHAT_HISTORY_SIZE)) std::abort();
    netActive = 0;
    netConnected = 0;
    return 0;
}
