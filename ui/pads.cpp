// Game pads through SDL's game-controller layer. See ui/pads.h for who drives
// which fighter and how a pad's input becomes presses and releases.
#include "ui/pads.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "match/player.h"
#include "net/net.h"
#include "ui/input.h"
#include "ui/replays.h"
#include "ui/settings.h"

Pad pads[PAD_SLOTS + 1];
uint8_t padsStarted = 0;
uint32_t padBindings[3][7];

namespace {

static_assert((int)PAD_TOUCHPAD == (int)SDL_CONTROLLER_BUTTON_TOUCHPAD, "pad buttons follow SDL's numbering");
static_assert((int)PAD_LEFTTRIGGER == (int)SDL_CONTROLLER_BUTTON_MAX, "the triggers come after SDL's buttons");

const char* const kButtonNames[PAD_BUTTON_COUNT] = {
    "a",         "b",          "x",           "y",            "back",        "guide",
    "start",     "leftstick",  "rightstick",  "leftshoulder", "rightshoulder", "dpup",
    "dpdown",    "dpleft",     "dpright",     "misc1",        "paddle1",     "paddle2",
    "paddle3",   "paddle4",    "touchpad",    "lefttrigger",  "righttrigger"};

// Buttons that can be bound to a fighter's action: not Start and Back (they
// are Enter and Escape) and not the d-pad (it is the directions).
const uint32_t kFixedButtons = padBit(PAD_START) | padBit(PAD_BACK) | padBit(PAD_DPUP) |
                               padBit(PAD_DPDOWN) | padBit(PAD_DPLEFT) | padBit(PAD_DPRIGHT);
const uint32_t kBindable = ((1u << PAD_BUTTON_COUNT) - 1) & ~kFixedButtons;

// Presses, then releases, in the order the handlers have always tested them.
const int kSlotOrder[7] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ATTACK1, KEY_ATTACK2, KEY_KI};

inline uint8_t slotBit(int slot) { return (uint8_t)(1u << slot); }


void showMessage(const char* text, int frames) {
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    messageTime = frames;
}

SDL_GameController* controllerOf(const Pad& pad) { return (SDL_GameController*)pad.controller; }

// A replay being watched owns the fighters: pads neither press nor release.
bool padsMayTouchFighters() { return !replayViewerOn && replayMode != REPLAY_PLAYING; }

// Releases what the pad pressed on the fighter it drove (only flags still set
// are released, as a pad's own release would do) and forgets its input.
void releaseHeld(Pad& pad) {
    if (pad.player >= 1 && pad.player <= 2 && padsMayTouchFighters()) {
        Player& p = players[pad.player];
        for (int slot : kSlotOrder)
            if ((pad.held & slotBit(slot)) && *heldFlag(p, slot)) releaseAction(pad.player, slot);
    }
    pad.held = 0;
    pad.asked = 0;
    pad.stick = 0;
    pad.player = 0;
}

int buttonCount(SDL_GameController* c) {
    int n = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
        if (SDL_GameControllerHasButton(c, (SDL_GameControllerButton)b)) n++;
    if (SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) n++;
    if (SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) n++;
    return n;
}

void printPadDetails(int n) {
    SDL_GameController* c = controllerOf(pads[n]);
    std::printf("pad %i: %s\n", n, pads[n].name);
    char* mapping = SDL_GameControllerMapping(c);
    std::printf("\tmapping: %s\n", mapping ? mapping : "(none)");
    if (mapping) SDL_free(mapping);
    std::printf("\tbuttons:");
    for (int b = 0; b < PAD_BUTTON_COUNT; b++) {
        bool has = b < SDL_CONTROLLER_BUTTON_MAX
                       ? SDL_GameControllerHasButton(c, (SDL_GameControllerButton)b)
                       : SDL_GameControllerHasAxis(c, b == PAD_LEFTTRIGGER ? SDL_CONTROLLER_AXIS_TRIGGERLEFT
                                                                           : SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        if (has) std::printf(" %s", kButtonNames[b]);
    }
    std::printf("\n");
}

// Opens the controller at SDL's device index into pad number n.
void connectPad(int n, int deviceIndex) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    Pad& pad = pads[n];
    std::memset(&pad, 0, sizeof pad);
    pad.connected = 1;
    pad.controller = c;
    pad.instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    // The name comes from the device: only printable characters reach the screen.
    const char* name = SDL_GameControllerName(c);
    std::snprintf(pad.name, sizeof pad.name, "%s", name && *name ? name : "game pad");
    for (char* ch = pad.name; *ch; ch++)
        if ((unsigned char)*ch < 32 || (unsigned char)*ch > 126) *ch = '?';
    // Plugging a pad in means playing with it.
    joystickEnabled = 1;
    char line[180];
    std::snprintf(line, sizeof line, "pad %i: %s connected", n, pad.name);
    showMessage(line, 100);
    std::printf("%s\n", line);
    if (debugMode) printPadDetails(n);
}

void disconnectPad(int n) {
    Pad& pad = pads[n];
    releaseHeld(pad);
    if (pad.controller) SDL_GameControllerClose(controllerOf(pad));
    std::memset(&pad, 0, sizeof pad);
    char line[40];
    std::snprintf(line, sizeof line, "pad %i disconnected", n);
    showMessage(line, 100);
    std::printf("%s\n", line);
}

bool isOurs(SDL_JoystickID id) {
    for (int n = 1; n <= PAD_SLOTS; n++)
        if (pads[n].connected && pads[n].instance == id) return true;
    return false;
}

// Gives every free pad number to a game controller that has none yet, in
// SDL's device order.
void takeWaitingPads() {
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        int n = 1;
        while (n <= PAD_SLOTS && pads[n].connected) n++;
        if (n > PAD_SLOTS) return;
        if (!SDL_IsGameController(i) || isOurs(SDL_JoystickGetDeviceInstanceID(i))) continue;
        connectPad(n, i);
    }
}

// Hot-plugging. Only the device events are enabled (startPads), so the queue
// is empty in an ordinary frame.
void handleDeviceEvents() {
    SDL_Event events[8];
    bool added = false;
    int got;
    while ((got = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < got; i++) {
            const SDL_Event& e = events[i];
            if (e.type == SDL_CONTROLLERDEVICEADDED) {
                added = true;
            } else if (e.type == SDL_CONTROLLERDEVICEREMOVED || e.type == SDL_JOYDEVICEREMOVED) {
                SDL_JoystickID id = e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which;
                for (int n = 1; n <= PAD_SLOTS; n++)
                    if (pads[n].connected && pads[n].instance == id) {
                        disconnectPad(n);
                        added = true;  // a waiting third pad may take its place
                    }
            }
        }
    }
    if (added) takeWaitingPads();
}

// What a pad's buttons and stick say now.
void readPad(Pad& pad, uint32_t& buttons, int& x, int& y) {
    SDL_GameController* c = controllerOf(pad);
    buttons = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
        if (SDL_GameControllerGetButton(c, (SDL_GameControllerButton)b)) buttons |= padBit(b);
    if (padAxisScale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) > PAD_THRESHOLD)
        buttons |= padBit(PAD_LEFTTRIGGER);
    if (padAxisScale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) > PAD_THRESHOLD)
        buttons |= padBit(PAD_RIGHTTRIGGER);
    x = padAxisScale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    y = padAxisScale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    // the d-pad is the stick pushed all the way
    if (buttons & padBit(PAD_DPLEFT)) x = -1000;
    else if (buttons & padBit(PAD_DPRIGHT)) x = 1000;
    if (buttons & padBit(PAD_DPUP)) y = -1000;
    else if (buttons & padBit(PAD_DPDOWN)) y = 1000;
}

// Beyond the threshold a direction is on, short of it off, and exactly on it
// it stays as it was.
uint8_t stickDirections(uint8_t before, int x, int y) {
    struct {
        int value, sign, slot;
    } dirs[4] = {{y, -1, KEY_UP}, {y, 1, KEY_DOWN}, {x, -1, KEY_LEFT}, {x, 1, KEY_RIGHT}};
    uint8_t out = 0;
    for (const auto& d : dirs) {
        int v = d.value * d.sign;
        bool on = v > PAD_THRESHOLD || (v == PAD_THRESHOLD && (before & slotBit(d.slot)));
        if (on) out |= slotBit(d.slot);
    }
    return out;
}

// A pad button released while the key window waits: it becomes the binding
// (on the release, as a key does, so the button does not also act at once).
// Start and Back leave the window waiting, as Enter and Escape do.
void rebindFromPad(uint32_t released) {
    uint32_t candidates = released & kBindable;
    if (!candidates || rebindAction < 0 || rebindAction > 6) return;
    if (rebindPlayer < 1 || rebindPlayer > 2) return;
    int button = 0;
    while (!(candidates & padBit(button))) button++;
    std::printf("pad button fun: changing %i for %i\n", rebindAction, rebindPlayer);
    padBindings[rebindPlayer][kRebindSlots[rebindAction]] = padBit(button);
    awaitingKey = 0;
    hideLoadingScreen();
}

// One pad, one frame.
void drivePad(int n, bool on) {
    Pad& pad = pads[n];
    if (!on) {
        // switched off (F4) or a replay owns the fighters: let go of everything
        releaseHeld(pad);
        pad.buttons = 0;
        return;
    }
    uint32_t buttons;
    int x, y;
    readPad(pad, buttons, x, y);
    uint32_t pressed = buttons & ~pad.buttons, released = pad.buttons & ~buttons;
    pad.buttons = buttons;
    pad.x = x;
    pad.y = y;
    if (debugMode && pressed)
        for (int b = 0; b < PAD_BUTTON_COUNT; b++)
            if (pressed & padBit(b)) std::printf("pad %i button %s\n", n, kButtonNames[b]);

    // Start and Back are the Enter and Escape keys.
    if (pressed & padBit(PAD_START)) onKeyDown(KEY_CODE_ENTER, 0, 0);
    if (pressed & padBit(PAD_BACK)) onKeyDown(KEY_CODE_ESCAPE, 0, 0);
    if (released & padBit(PAD_START)) onKeyUp(KEY_CODE_ENTER, 0, 0);
    if (released & padBit(PAD_BACK)) onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    if (awaitingKey && released) rebindFromPad(released);

    int player = padsMayTouchFighters() ? padPlayer(n) : 0;
    if (player != pad.player) {
        // A new fighter (or none): what the pad held on the old one is let
        // go, and what it holds now counts only once pressed again.
        releaseHeld(pad);
        pad.player = player;
        pad.stick = stickDirections(0, x, y);
        uint8_t asked = pad.stick;
        if (player)
            for (int slot : kSlotOrder)
                if (buttons & padBindings[player][slot]) asked |= slotBit(slot);
        pad.asked = asked;
        return;
    }
    if (!player) return;

    pad.stick = stickDirections(pad.stick, x, y);
    uint8_t asked = pad.stick;
    for (int slot : kSlotOrder)
        if (buttons & padBindings[player][slot]) asked |= slotBit(slot);
    uint8_t rising = asked & ~pad.asked;
    uint8_t falling = pad.held & ~asked;
    pad.asked = asked;

    Player& p = players[player];
    // Presses: a slot the fighter already holds (another key) is not pressed
    // again, but the pad holds it too and lets go of it when it lets go.
    for (int slot : kSlotOrder) {
        if (!(rising & slotBit(slot)) || awaitingKey) continue;
        pad.held |= slotBit(slot);
        if (!*heldFlag(p, slot)) pressAction(player, slot);
    }
    for (int slot : kSlotOrder) {
        if (!(falling & slotBit(slot))) continue;
        pad.held &= ~slotBit(slot);
        if (*heldFlag(p, slot)) releaseAction(player, slot);
    }
}

}  // namespace

// ---- bindings ------------------------------------------------------------------------------

uint32_t defaultPadBinding(int slot) {
    switch (slot) {
        case KEY_ATTACK1: return padBit(PAD_A);
        case KEY_ATTACK2: return padBit(PAD_B) | padBit(PAD_X);
        case KEY_KI: return padBit(PAD_Y) | padBit(PAD_X);
        default: return 0;
    }
}

void setDefaultPadBindings() {
    for (int p = 0; p < 3; p++)
        for (int slot = 0; slot < 7; slot++) padBindings[p][slot] = defaultPadBinding(slot);
}

namespace {
// The bindings hold their defaults from the start of the program.
struct DefaultPadBindings {
    DefaultPadBindings() { setDefaultPadBindings(); }
} defaultPadBindings;
}  // namespace

const char* padButtonName(int button) {
    return button >= 0 && button < PAD_BUTTON_COUNT ? kButtonNames[button] : nullptr;
}

int padButtonFromName(const char* name) {
    if (!name) return -1;
    for (int b = 0; b < PAD_BUTTON_COUNT; b++)
        if (!std::strcmp(name, kButtonNames[b])) return b;
    return -1;
}

// ---- start-up and the frame ---------------------------------------------------------------------

int padAxisScale(int raw) {
    if (raw < -32767) raw = -32767;
    if (raw > 32767) raw = 32767;
    return raw * 1000 / 32767;
}

int padPlayer(int n) {
    if (n < 1 || n > PAD_SLOTS || !pads[n].connected) return 0;
    if (netActive || settings.computerOpponent) {
        // one human fighter: the first pad plugged in drives it
        int first = 1;
        while (first <= PAD_SLOTS && !pads[first].connected) first++;
        if (n != first) return 0;
        if (netActive) return netSide == 2 ? 2 : 1;
        return 2;
    }
    return n;
}

bool startPads() {
    if (padsStarted) return true;
    // The game keeps its own handling of Ctrl-C and termination.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // There is no SDL window: pads count whichever window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
        std::printf("No game pads: %s\n", SDL_GetError());
        if (debugMode) std::printf("%i \n", 0);
        return false;
    }
    // The pads are read by state once a frame; only plugging and unplugging
    // are events worth queuing.
    const Uint32 quiet[] = {SDL_JOYAXISMOTION,         SDL_JOYBALLMOTION,         SDL_JOYHATMOTION,
                            SDL_JOYBUTTONDOWN,         SDL_JOYBUTTONUP,           SDL_JOYBATTERYUPDATED,
                            SDL_CONTROLLERAXISMOTION,  SDL_CONTROLLERBUTTONDOWN,  SDL_CONTROLLERBUTTONUP,
                            SDL_CONTROLLERDEVICEREMAPPED, SDL_CONTROLLERTOUCHPADDOWN,
                            SDL_CONTROLLERTOUCHPADMOTION, SDL_CONTROLLERTOUCHPADUP,
                            SDL_CONTROLLERSENSORUPDATE};
    for (Uint32 type : quiet) SDL_EventState(type, SDL_IGNORE);
    padsStarted = 1;
    std::memset(pads, 0, sizeof pads);
    SDL_GameControllerUpdate();
    handleDeviceEvents();
    takeWaitingPads();
    if (debugMode) std::printf("%i \n", pads[1].connected ? buttonCount(controllerOf(pads[1])) : 0);
    return true;
}

void stopPads() {
    if (!padsStarted) return;
    for (int n = 1; n <= PAD_SLOTS; n++) {
        if (!pads[n].connected) continue;
        releaseHeld(pads[n]);
        SDL_GameControllerClose(controllerOf(pads[n]));
    }
    std::memset(pads, 0, sizeof pads);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    padsStarted = 0;
}

void pollPads() {
    if (!padsStarted) return;
    // reads every pad and looks for pads plugged in or out
    SDL_GameControllerUpdate();
    handleDeviceEvents();
    bool on = joystickEnabled != 0;
    bool any = false;
    for (int n = 1; n <= PAD_SLOTS; n++) {
        if (!pads[n].connected) continue;
        any = true;
        drivePad(n, on);
    }
    // As after a key press: in a network game the other machine's fighter
    // keeps only what that machine sends.
    if (on && any && padsMayTouchFighters()) clearRemoteKeys();
}
