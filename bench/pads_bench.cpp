// The game pads' figure:
//   BM_PollTwoPads   one frame's pad polling with two pads plugged in, both
//                    sticks moving every frame (target: < 10 us)
//   BM_PollNoPad     the same with no pad, for comparison
// The pads are SDL's virtual joysticks with a game-controller layout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "ui/input.h"
#include "ui/pads.h"
#include "ui/settings.h"

namespace {

SDL_Joystick* plugIn(const char* name) {
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = name;
    int index = SDL_JoystickAttachVirtualEx(&d);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

void unplugAll() {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

// Runs f with the console going nowhere (the pads announce themselves).
template <class F>
void quietly(F f) {
    std::fflush(stdout);
    int saved = dup(1), devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
}

void setUpMatch() {
    installFakeSeam();
    setDefaultSettings();
    setDefaultPadBindings();
    if (!messageLine) messageLine = new char[180]();
    paused = 0;
    for (int i = 1; i <= 2; i++) players[i].state = STATE_FREE;
}

}  // namespace

static void BM_PollTwoPads(benchmark::State& state) {
    setUpMatch();
    SDL_Joystick* pad[2] = {};
    bool ok = false;
    quietly([&] {
        ok = startPads();
        unplugAll();
        pollPads();
        pad[0] = plugIn("bench pad one");
        pad[1] = plugIn("bench pad two");
        pollPads();
    });
    if (!ok || !pad[0] || !pad[1] || !pads[1].connected || !pads[2].connected) {
        state.SkipWithError("no virtual pads");
        return;
    }
    joystickEnabled = 1;
    int frame = 0;
    for (auto _ : state) {
        // both sticks swing across the threshold, a button goes down and up
        int16_t x = (frame & 1) ? 20000 : -20000;
        SDL_JoystickSetVirtualAxis(pad[0], SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(pad[1], SDL_CONTROLLER_AXIS_LEFTY, x);
        SDL_JoystickSetVirtualButton(pad[1], SDL_CONTROLLER_BUTTON_B, frame & 1);
        pollPads();
        frame++;
    }
    benchmark::DoNotOptimize(players[1].keyLeft);
    quietly([&] {
        SDL_JoystickClose(pad[0]);
        SDL_JoystickClose(pad[1]);
        unplugAll();
        pollPads();
    });
}
BENCHMARK(BM_PollTwoPads);

static void BM_PollNoPad(benchmark::State& state) {
    setUpMatch();
    bool ok = false;
    quietly([&] {
        ok = startPads();
        unplugAll();
        pollPads();
    });
    if (!ok) {
        state.SkipWithError("no SDL pads");
        return;
    }
    for (auto _ : state) pollPads();
}
BENCHMARK(BM_PollNoPad);
