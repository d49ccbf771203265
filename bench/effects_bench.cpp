// Effect updates of a heavy battle: every ring full of live particles in open
// air above a floor, the world's rising motes on, both fighters charging with
// their flames and bolts. One iteration is one frame's worth of effect updates.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"
#include "world/effects.h"
#include "world/fighter_effects.h"
#include "world/terrain.h"

namespace {

std::vector<uint8_t> benchLevel(LEVEL_BYTES, 0);

// A level of open air over solid ground below y = -1; the battle above it.
void setUpBattle() {
    installFakeSeam();
    setDefaultSettings();
    firstRunLoading = 0;
    for (float y = -2.1f; y < -1; y += 0.01f)
        for (float x = -6; x < 6; x += 0.01f) {
            long o = terrainPixelOffset(x, y);
            if (o < 0) continue;
            benchLevel[o] = 100;
            benchLevel[o + 1] = 70;
            benchLevel[o + 2] = 40;
            benchLevel[o + 3] = 255;
        }
    levelPixels[0] = benchLevel.data();
    if (levelCount < 1) levelCount = 1;
    currentLevel = 0;
    framesPerTick = 3;  // 60 frames per second
    paused = 0;
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        p.x = i == 1 ? -1.0f : 1.0f;
        p.y = 4;
        p.velX = 0.05f;
        p.velY = 0.02f;
        p.keyKi = p.keyUp = 1;  // powering up: blows the smoke about
        p.state = STATE_BEAM;
        p.beamX = p.x + (i == 1 ? 2.0f : -2.0f);
        p.lastHitBy = 4;
        p.corpseCount = 0;
        resetFighterEffects(i);
        resetChargeSparks(i);
        // every ring full: several bursts from spread-out points
        for (int b = 0; b < 12; b++) {
            p.x = -4 + b * 0.7f;
            p.y = 3 + (b % 3);
            spawnBlood(i, 100);
        }
        for (int b = 0; b < 3; b++) spawnDebris(i, 200, -3.0f + b * 3, -1.05f);
        for (int n = 0; n < SMOKE_PUFFS; n++) {
            Particle& s = smoke[i][n];
            s = Particle{};
            s.life = 40;
            s.x = -5 + n * 0.05f;
            s.y = 2 + (n % 5) * 0.5f;
            s.size = 0.3f;
            s.vy = 0.01f;
        }
        spawnSparks(i, 0, 4, SPARK_RECORDS);
        p.x = i == 1 ? -1.0f : 1.0f;
        p.y = 4;
    }
    // the debris pieces start at their burst: put them up in the air
    for (int i = 1; i <= 2; i++)
        for (int n = 0; n < DEBRIS_PIECES; n++) {
            debris[i][n].life = 256;
            debris[i][n].level = currentLevel;
            debris[i][n].y = 1 + (n % 40) * 0.1f;
            debris[i][n].x = -5 + (n / 40) * 0.6f;
        }
    resetRisingEnergy();
}

}  // namespace

static void BM_EffectsHeavyBattle(benchmark::State& state) {
    setUpBattle();
    // a copy of the full rings to put back between frames, so the battle stays heavy
    static Particle blood[3][BLOOD_DROPS], pieces[3][DEBRIS_PIECES], sparks[3][SPARK_RECORDS],
        puffs[3][SMOKE_PUFFS];
    std::memcpy(blood, bloodDrops, sizeof blood);
    std::memcpy(pieces, debris, sizeof pieces);
    std::memcpy(sparks, sparkBursts, sizeof sparks);
    std::memcpy(puffs, smoke, sizeof puffs);
    for (auto _ : state) {
        updateBlood();
        updateDebris();
        updateSparks();
        updateChargeMotes();
        updateRisingEnergy(0);
        for (int i = 1; i <= 2; i++) {
            updateSmoke(i);
            spawnSmoke(i, players[i].x, players[i].y, 0.5f);
            updateChargeSparks(i, 0.3f, 0);
            updateBoostFlame(i);
            generateBolts(i);
            updateCorpses(i);
        }
        state.PauseTiming();
        std::memcpy(bloodDrops, blood, sizeof blood);
        std::memcpy(debris, pieces, sizeof pieces);
        std::memcpy(sparkBursts, sparks, sizeof sparks);
        std::memcpy(smoke, puffs, sizeof puffs);
        state.ResumeTiming();
    }
    state.counters["blood"] = liveBloodDrops(1) + liveBloodDrops(2);
    state.counters["debris"] = liveDebrisPieces(1) + liveDebrisPieces(2);
    state.counters["smoke"] = liveSmokePuffs(1) + liveSmokePuffs(2);
}
BENCHMARK(BM_EffectsHeavyBattle)->Unit(benchmark::kMicrosecond);

// The same battle, but every particle of the rings moving through one second
// of play at 60 frames per second (dying as it lands), without refilling.
static void BM_EffectsBattleSecond(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        setUpBattle();
        state.ResumeTiming();
        for (int f = 0; f < 60; f++) {
            updateBlood();
            updateDebris();
            updateSparks();
            updateChargeMotes();
            updateRisingEnergy(0);
            for (int i = 1; i <= 2; i++) {
                updateSmoke(i);
                updateBoostFlame(i);
            }
        }
    }
}
BENCHMARK(BM_EffectsBattleSecond)->Unit(benchmark::kMillisecond);
