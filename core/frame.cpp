// updateFrame: advances the whole game by one displayed frame, in a fixed
// order. The display callback calls it once before it draws.
//
// Also here: the clock (through the seam, so tests drive it by hand), the
// 15-bit random source and the one-second statistics tick.
#include "core/frame.h"

#include <cstdio>

#include "content/characters.h"
#include "content/levels.h"
#include "content/sound.h"
#include "content/textures.h"
#include "core/app.h"
#include "replay/replay.h"
#include "core/seam.h"
#include "match/damage.h"
#include "match/movement.h"
#include "match/player.h"
#include "net/master.h"
#include "net/net.h"
#include "render/camera.h"
#include "ui/lan_rows.h"
#include "ui/pads.h"
#include "ui/select.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/projectiles.h"
#include "world/terrain.h"

double frameStart = 0;
double frameTime = 0.05;
double uploadTime = 0;
double framesPerTick = 1;
double realFramesPerTick = 1;
float slowFactor = 1;
int32_t slowRequest = 0;
uint8_t frameUpdating = 0;
uint8_t firstRunLoading = 1;
uint8_t freezeRequest = 0;
int32_t frameCounter = 0;
int32_t displayFrameCount = 0;
float spinAngle = 0;
int32_t messageTime = 0;
float screenShake = 0;
float intensity = 0;
float fadeAlpha = 0;
float backdropAlpha = 1;
double lastSendTime = 0;
uint8_t oddFrame = 0;
int32_t netFrameCount = 0;
double simTime = REPLAY_START_TIME;

// ---- random source: a 15-bit linear congruential generator, never seeded ----
uint32_t randomState = 1;
float randomFraction = 0;

int randomRaw() {
    randomState = randomState * 1103515245u + 12345u;
    return (int)((randomState >> 16) & 0x7FFF);
}

int randomInt(int n) {
    randomFraction = (float)(randomRaw() / 32767.0);
    return (int)((float)n * randomFraction);
}

double nowSeconds() { return seam.clock(); }

void updatePlayer(int index) {
    int other = index == 1 ? 2 : 1;
    players[index].opponent = &players[other];
    players[index].update(index);
    if (slowFactor < 1) slowFactor = 1;
    if (slowFactor > 10) slowFactor = 10;
}

// Step 2: everything the game shows is loaded by the very first frame, so the
// window appears at once and the loading screen can be drawn between files.
void loadAllContent() {
    seam.drawFrame();      // a first picture at once, before any file is read
    checkShippedLevels();  // prints "Checking for original levels" itself
    loadGraphics();  // the graphics list, then the levels and the menus
    std::printf("Loading sounds:\n");
    loadSounds();
    loadCharacters();
    selectCharacter(1, 0);
    selectCharacter(2, 1);
    firstRunLoading = 0;
    std::printf("TOV up and running.\n");
    // The loading notice goes before the join, so that a failed join's own
    // notice ("no responce from server", ...) stays up with its ok button.
    hideLoadingScreen();
    if (autoConnect) {
        netSide = 2;
        std::printf("Connecting to %s!\n", connectAddress);
        gameSocket = joinGame(connectAddress, GAME_PORT);
    }
}

void updateFrame() {
    // 1. timing
    frameUpdating = 1;
    double now = nowSeconds();
    frameTime = now - frameStart;
    frameStart = now;
    frameTime -= uploadTime;
    if (frameTime <= 1e-6) frameTime = 1e-6;  // two frames on one clock reading
    framesPerTick = (1.0 / (20.0 / slowFactor)) / frameTime;
    realFramesPerTick = 0.05 / frameTime;

    // 2. first-frame loading
    if (firstRunLoading) loadAllContent();

    // 3. network services
    if (netActive && netConnected) netFrameCount += 1;
    if (hosting) pollHost();
    if (browserOpen) pollChatRoom();
    updateLanSearch();  // while "join net" or the browser shows the games on the local network
    pollPads();  // the game pads press and release like keys
    // What enters the simulation this frame is fixed here: recorded into a
    // replay (the frame time rounded to its units) or played back from one.
    replayFrameInput();
    simTime += frameTime;

    // 4. snapshots
    for (int i = 1; i <= 2; i++) {
        players[i].healthBefore = players[i].health;
        players[i].kiBefore = players[i].ki;
    }

    // 5. character select
    if (selectingCharacters) updateCharacterSelect();

    // 6. pause: the frame ends here and frameUpdating stays set
    frameCounter += 1;
    if (freezeRequest) gameRunning = 0;
    if (!gameRunning) {
        replayFrameDone();
        return;
    }

    // 7. spinning decorations
    spinAngle += (float)(10.0 / framesPerTick);
    if (spinAngle > 359) spinAngle = 0;

    // 8. warm-up
    if (warmup > 0 && !paused) {
        int32_t before = warmup;
        warmup = (int32_t)(warmup - 1.0 / framesPerTick);
        // Below 20 frames a second the count loses more than 1 a frame and can
        // step from 2 straight past 1; the match must still start, so it stops
        // at 1 on the way down.
        // It also never goes below 0, which is what "warm-up over" means to
        // the death and level-change rules.
        if (before > 1 && warmup < 1) warmup = 1;
        if (warmup < 0) warmup = 0;
        if (warmup == 1) resetPlay();
    }

    // 9. status message
    messageTime -= 1;
    if (messageTime < 0) messageTime = 0;

    // 10. screen shake alternates sides and dies away
    if (screenShake > 0) screenShake -= 0.004f;
    else if (screenShake < 0) screenShake += 0.004f;
    if (screenShake > 0.1f || screenShake < -0.1f) screenShake = 0.1f;
    if (screenShake > 0.01f || screenShake < -0.01f) screenShake = -screenShake;
    else screenShake = 0;

    // 11. world
    updateKiBalls();
    if (settings.showBlood) {
        updateBlood();
        updateDebris();
    }
    updateSparks();
    updateChargeMotes();
    backdropAlpha = 1.0f;
    updateCamera();

    // 12. slow motion, eased in real time
    if (slowRequest > 20) slowRequest = 20;
    if (slowRequest > 0) slowFactor += (float)(0.8 / realFramesPerTick);
    else slowFactor -= (float)(0.2 / realFramesPerTick);
    if (slowRequest > 0) slowRequest -= 1;

    // 13. explosions
    updateExplosions();

    if (levelChangeFrames == 0) {
        // 14. the fighters and what follows them
        updatePlayer(1);
        updatePlayer(2);
        intensity -= (float)(0.5 / framesPerTick);
        applyDamageScaling();
        oddFrame = !oddFrame;
        if (netActive && netConnected && !paused) {
            // each side sends its own fighter at most 50 times a second and
            // reads whatever the peer has sent, every frame
            int local = netSide == 2 ? 2 : 1;
            int remote = local == 1 ? 2 : 1;
            double sendNow = nowSeconds();
            if (sendNow > lastSendTime + 0.02) {
                sendState(gameSocket, local);
                lastSendTime = sendNow;
            }
            receiveState(gameSocket, remote);
        }
        checkDeaths();
        if (intensity > 80) updateRisingEnergy(0);
        if (intensity > 110) screenShake = randomInt(100) / 100.0f * 0.05f;
        if (intensity > 300) intensity = 300;
        fadeAlpha = intensity > 25 ? (intensity - 25) / 275.0f : 0;
        if (fadeAlpha > 0.7f) fadeAlpha = 0.7f;
    } else {
        // 15. level transition instead of the fighters
        updateLevelChange();
    }

    // 16. terrain upload (throttled; its time comes out of the next frame)
    uploadTerrainBand();

    // 17. the body angle and beam head the picture shows are part of the state
    if (!paused && levelChangeFrames == 0) settleDrawnPoses();
    replayFrameDone();
    frameUpdating = 0;
}

void onStatsTimer(int value) {
    // 1. The open-web-page request counts its seconds on a one-second timer
    //    of its own (tickOpenSiteRequest, started with the input front end).
    // 2. - 3. what the records received in the last second should have weighed
    int32_t estimate = recvUpds * UPD_SIZE + recvKeys * 5 + recvMols * MOL_SIZE;
    if (netActive && netConnected)
        std::printf(
            "fps: %i, MOLS:%i, UPDS:%i, KEYS:%i, good for %i bytes of traffic with %i bytes "
            "dropped.\n",
            displayFrameCount, recvMols, recvUpds, recvKeys, recvBytes, recvBytes - recvOwnBytes - estimate);
    else
        std::printf("fps: %i\n", displayFrameCount);
    // 4. the front end registers the timer again for the next second
    // 5.
    displayFrameCount = 0;
    frameCounter = 0;
    recvUpds = 0;
    recvMols = 0;
    recvKeys = 0;
    recvBytes = 0;
    recvOwnBytes = 0;
}
