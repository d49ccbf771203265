// Game pads, on SDL's virtual joysticks with a game-controller layout: the
// test moves their sticks and presses their buttons, plugs them in and out,
// and runs the real frame update, which polls the pads once a frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/combat_arena.h"
#include "tests/support/fake_seam.h"
#include "ui/input.h"
#include "ui/pads.h"
#include "ui/settings.h"

namespace {

// ---- virtual pads ---------------------------------------------------------------------------

struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
};

VirtualPad plugIn(const char* name) {
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = name;
    VirtualPad pad;
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    if (index < 0) return pad;
    pad.joystick = SDL_JoystickOpen(index);
    pad.instance = SDL_JoystickInstanceID(pad.joystick);
    // triggers at rest
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return pad;
}

void unplug(VirtualPad& pad) {
    if (!pad.joystick) return;
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance) index = i;
    SDL_JoystickClose(pad.joystick);
    pad.joystick = nullptr;
    ASSERT_GE(index, 0);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
}

void unplugAll() {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

// A value on the game's -1000..1000 scale as SDL's raw axis value.
int16_t raw(int scaled) {
    int r = scaled * 32767 / 1000;
    while (padAxisScale(r) < scaled) r++;
    while (padAxisScale(r) > scaled) r--;
    return (int16_t)r;
}

void stick(VirtualPad& pad, int x, int y) {
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTX, raw(x));
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTY, raw(y));
}

void button(VirtualPad& pad, SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad.joystick, b, down ? 1 : 0);
}

// ---- the match ----------------------------------------------------------------------------------

void clearKeys(Player& p) {
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

// One frame of the real frame update (it polls the pads).
void frame() { runFrames(1, 1.0 / 60); }

// A match in the open arena on the fake clock, pads started with none
// plugged in.
void padMatch() {
    testing::internal::CaptureStdout();
    startArenaMatch();
    testing::internal::GetCapturedStdout();
    setDefaultPadBindings();
    if (!messageLine) messageLine = new char[180]();
    messageLine[0] = 0;
    netActive = netConnected = 0;
    netSide = 0;
    awaitingKey = 0;
    loadingScreenActive = 0;
    debugMode = 0;
    placeFighter(1, -2, 4);
    placeFighter(2, 2, 4);
    for (int i = 1; i <= 2; i++) {
        clearKeys(players[i]);
        players[i].state = STATE_FREE;
        players[i].boosted = 0;
        players[i].boostSoundLatch = 0;
    }
    ASSERT_TRUE(startPads());
    unplugAll();
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    joystickEnabled = 0;
}

// One frame, returning what it printed.
std::string framePrinting() {
    testing::internal::CaptureStdout();
    frame();
    return testing::internal::GetCapturedStdout();
}

// The seven held flags as a string "UDLR12K" with '.' for a flag not held.
std::string held(int player) {
    const Player& p = players[player];
    std::string s = ".......";
    if (p.keyUp) s[0] = 'U';
    if (p.keyDown) s[1] = 'D';
    if (p.keyLeft) s[2] = 'L';
    if (p.keyRight) s[3] = 'R';
    if (p.keyAttack1) s[4] = '1';
    if (p.keyAttack2) s[5] = '2';
    if (p.keyKi) s[6] = 'K';
    return s;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempFile(const char* name) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tovpads.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir + "/" + name;
}

}  // namespace

TEST(Pads, PluggedInPadIsAnnouncedAndSwitchesPadsOn) {
    padMatch();
    VirtualPad pad = plugIn("Test Pad One");
    std::string out = framePrinting();
    EXPECT_STREQ(messageLine, "pad 1: Test Pad One connected");
    EXPECT_GT(messageTime, 0);
    EXPECT_NE(out.find("pad 1: Test Pad One connected\n"), std::string::npos) << out;
    EXPECT_EQ(joystickEnabled, 1);
    EXPECT_EQ(pads[1].connected, 1);
    EXPECT_EQ(padPlayer(1), 1);
    unplug(pad);
}

TEST(Pads, StickAndDpadAroundTheThreshold) {
    padMatch();
    VirtualPad pad = plugIn("pad");
    frame();
    // The pause key holds the game step: the frame still polls the pads, and
    // the move state stays as the press left it.
    gameRunning = 0;
    struct Step {
        int x, y;
        SDL_GameControllerButton dpad;  // held this step (INVALID: none)
        int32_t stateBefore;            // -1: leave it
        const char* flags;              // player 1's held flags after the frame
        int32_t stateAfter;             // -1: don't check
    } steps[] = {
        {-100, 0, SDL_CONTROLLER_BUTTON_INVALID, STATE_POWER_UP, ".......", STATE_POWER_UP},
        {-101, 0, SDL_CONTROLLER_BUTTON_INVALID, STATE_POWER_UP, "..L....", STATE_FREE},
        {-100, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, "..L....", -1},  // on the threshold: kept
        {-99, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, ".......", -1},
        {101, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, "...R...", -1},
        {100, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, "...R...", -1},
        {99, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, ".......", -1},
        {0, -101, SDL_CONTROLLER_BUTTON_INVALID, STATE_BEAM, "U......", STATE_BEAM},  // a beam keeps firing
        {0, -99, SDL_CONTROLLER_BUTTON_INVALID, -1, ".......", -1},
        {0, 101, SDL_CONTROLLER_BUTTON_INVALID, -1, ".D.....", -1},
        {0, 1000, SDL_CONTROLLER_BUTTON_INVALID, -1, ".D.....", -1},
        {-1000, -1000, SDL_CONTROLLER_BUTTON_INVALID, -1, "U.L....", -1},  // down let go, up and left pushed
        {0, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, ".......", -1},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, STATE_POWER_UP, "U......", STATE_FREE},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, ".D.....", -1},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, "..L....", -1},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, "...R...", -1},
        {50, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, "..L....", -1},  // the d-pad wins over a resting stick
        {0, 0, SDL_CONTROLLER_BUTTON_INVALID, -1, ".......", -1},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " x " << s.x << " y " << s.y << " dpad " << s.dpad);
        if (s.stateBefore >= 0) players[1].state = s.stateBefore;
        stick(pad, s.x, s.y);
        for (int b = SDL_CONTROLLER_BUTTON_DPAD_UP; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; b++)
            button(pad, (SDL_GameControllerButton)b, b == s.dpad);
        frame();
        EXPECT_EQ(held(1), s.flags);
        EXPECT_EQ(held(2), ".......");
        if (s.stateAfter >= 0) {
            EXPECT_EQ(players[1].state, s.stateAfter);
        }
    }
    unplug(pad);
}

TEST(Pads, DefaultButtons) {
    struct Case {
        SDL_GameControllerButton button;
        const char* pressed;  // held flags while the button is down
        int32_t state;        // move state while down
        uint8_t boostedAfter; // after the release
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "....1..", STATE_FREE, 0},
        {SDL_CONTROLLER_BUTTON_B, ".....2.", STATE_FREE, 0},
        {SDL_CONTROLLER_BUTTON_Y, "......K", STATE_POWER_UP, 1},
        {SDL_CONTROLLER_BUTTON_X, ".....2K", STATE_POWER_UP, 1},  // the aura blast in one press
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ".......", STATE_FREE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << SDL_GameControllerGetStringForButton(c.button));
        padMatch();
        VirtualPad pad = plugIn("pad");
        frame();
        gameRunning = 0;
        button(pad, c.button, true);
        frame();
        EXPECT_EQ(held(1), c.pressed);
        EXPECT_EQ(players[1].state, c.state);
        button(pad, c.button, false);
        frame();
        EXPECT_EQ(held(1), ".......");
        EXPECT_EQ(players[1].boosted, c.boostedAfter);
        EXPECT_EQ(held(2), ".......");
        unplug(pad);
    }
}

TEST(Pads, StartPausesAndBackReturnsToTheMenu) {
    padMatch();
    VirtualPad pad = plugIn("pad");
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    frame();
    EXPECT_EQ(gameRunning, 1);  // Enter acts when let go
    button(pad, SDL_CONTROLLER_BUTTON_START, false);
    frame();
    EXPECT_EQ(gameRunning, 0);
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_START, false);
    frame();
    EXPECT_EQ(gameRunning, 1);
    EXPECT_EQ(paused, 0);
    button(pad, SDL_CONTROLLER_BUTTON_BACK, true);
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_BACK, false);
    frame();
    EXPECT_EQ(paused, 1);  // Escape: back in the menu
    EXPECT_EQ(guiVisible, 1);
    unplug(pad);
}

TEST(Pads, TwoPadsTwoPlayers) {
    padMatch();
    VirtualPad one = plugIn("pad one"), two = plugIn("pad two");
    frame();
    ASSERT_TRUE(pads[1].connected && pads[2].connected);
    stick(one, -1000, 0);
    button(two, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    button(two, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_EQ(held(1), "..L....");
    EXPECT_EQ(held(2), "U...1..");
    // the fighters fly on the pads' keys
    float x1 = players[1].x, y2 = players[2].y;
    for (int i = 0; i < 20; i++) frame();
    EXPECT_LT(players[1].x, x1);
    EXPECT_GT(players[2].y, y2);
    stick(one, 0, 0);
    button(two, SDL_CONTROLLER_BUTTON_A, false);
    frame();
    EXPECT_EQ(held(1), ".......");
    EXPECT_EQ(held(2), "U......");
    unplug(one);
    unplug(two);
}

TEST(Pads, WhoDrivesWhichFighter) {
    struct Case {
        const char* what;
        int32_t computer;
        uint8_t net;
        int32_t side;
        int pluggedIn;     // how many pads
        int player1, player2;  // the fighter each pad drives (0: none)
    } cases[] = {
        {"two at home", 0, 0, 0, 2, 1, 2},
        {"against the computer", 1, 0, 0, 1, 2, 0},
        {"against the computer, two pads", 1, 0, 0, 2, 2, 0},
        {"hosting a network game", 0, 1, 1, 2, 1, 0},
        {"joining a network game", 0, 1, 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        padMatch();
        gameRunning = 0;  // the fighter update stays out of it
        settings.computerOpponent = c.computer;
        netActive = c.net;
        netConnected = c.net;
        netSide = c.side;
        VirtualPad p[2];
        for (int i = 0; i < c.pluggedIn; i++) p[i] = plugIn("pad");
        frame();
        EXPECT_EQ(padPlayer(1), c.player1);
        EXPECT_EQ(padPlayer(2), c.player2);
        // left on pad 1 moves its fighter and no other
        stick(p[0], -1000, 0);
        frame();
        for (int f = 1; f <= 2; f++) EXPECT_EQ(held(f), f == c.player1 ? "..L...." : ".......") << f;
        stick(p[0], 0, 0);
        frame();
        for (int i = 0; i < c.pluggedIn; i++) unplug(p[i]);
        frame();
    }
    netActive = netConnected = 0;
}

TEST(Pads, PluggedInWhileTheComputerPlaysPlayerOne) {
    padMatch();
    settings.computerOpponent = 1;
    for (int i = 0; i < 10; i++) frame();
    VirtualPad pad = plugIn("Late Pad");
    frame();
    EXPECT_STREQ(messageLine, "pad 1: Late Pad connected");
    button(pad, SDL_CONTROLLER_BUTTON_Y, true);
    stick(pad, 1000, 0);
    frame();
    EXPECT_EQ(players[2].keyRight, 1);
    EXPECT_EQ(players[2].keyKi, 1);
    button(pad, SDL_CONTROLLER_BUTTON_Y, false);
    stick(pad, 0, 0);
    frame();
    EXPECT_EQ(held(2), ".......");
    EXPECT_EQ(players[2].boosted, 1);
    unplug(pad);
}

TEST(Pads, UnpluggedMidPressLetsGoOfEverything) {
    padMatch();
    VirtualPad pad = plugIn("pad");
    frame();
    // the pause key holds the fighter update, which would make a grab of 1 and 2
    gameRunning = 0;
    stick(pad, -1000, -1000);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    button(pad, SDL_CONTROLLER_BUTTON_X, true);
    frame();
    EXPECT_EQ(held(1), "U.L.12K");
    // a key held on the keyboard for player 2 is none of the pad's business
    players[2].keyRight = 1;
    unplug(pad);
    std::string out = framePrinting();
    EXPECT_STREQ(messageLine, "pad 1 disconnected");
    EXPECT_NE(out.find("pad 1 disconnected\n"), std::string::npos);
    EXPECT_EQ(held(1), ".......");
    EXPECT_EQ(players[1].boosted, 1);  // the ki release happened
    EXPECT_EQ(held(2), "...R...");
    EXPECT_EQ(pads[1].connected, 0);
    // and the fighter does not fly on
    gameRunning = 1;
    for (int i = 0; i < 30; i++) frame();
    float x = players[1].x;
    for (int i = 0; i < 30; i++) frame();
    EXPECT_NEAR(players[1].x, x, 0.05f);
}

TEST(Pads, TheFreeNumberGoesToTheNextPad) {
    padMatch();
    VirtualPad one = plugIn("first"), two = plugIn("second");
    frame();
    unplug(one);
    frame();
    EXPECT_EQ(pads[1].connected, 0);
    EXPECT_EQ(pads[2].connected, 1);
    // pad 2 stays player 2's
    stick(two, -1000, 0);
    frame();
    EXPECT_EQ(held(2), "..L....");
    VirtualPad three = plugIn("third");
    frame();
    EXPECT_STREQ(messageLine, "pad 1: third connected");
    stick(three, 1000, 0);
    frame();
    EXPECT_EQ(held(1), "...R...");
    // a third pad waits for a free number
    VirtualPad four = plugIn("fourth");
    frame();
    EXPECT_STREQ(pads[1].name, "third");
    EXPECT_STREQ(pads[2].name, "second");
    unplug(two);
    frame();
    EXPECT_STREQ(pads[2].name, "fourth");
    EXPECT_EQ(held(2), ".......");
    unplug(three);
    unplug(four);
}

TEST(Pads, F4SwitchesPadsOffAndOn) {
    padMatch();
    VirtualPad pad = plugIn("pad");
    frame();
    stick(pad, -1000, 0);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_EQ(held(1), "..L.1..");
    onSpecialUp(SPECIAL_F4, 0, 0);
    EXPECT_STREQ(messageLine, "joystick OFF");
    frame();
    EXPECT_EQ(held(1), ".......");  // switched off mid-press: let go
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_B, true);
    frame();
    EXPECT_EQ(held(1), ".......");
    onSpecialUp(SPECIAL_F4, 0, 0);
    EXPECT_STREQ(messageLine, "joystick ON");
    frame();
    EXPECT_EQ(held(1), ".......");  // what was held before counts once pressed again
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_EQ(held(1), "....1..");
    unplug(pad);
}

TEST(Pads, RebindAButtonAndReadItBack) {
    padMatch();
    VirtualPad pad = plugIn("pad");
    frame();
    gameRunning = 0;
    // "key for attack1" in the key window, for player 2
    rebindPlayer = 2;
    rebindAction = 4;
    awaitingKey = 1;
    showLoadingScreen("new key for attack1", 0);
    // Start and the d-pad are no binding: the window keeps waiting
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_START, false);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    frame();
    EXPECT_EQ(awaitingKey, 1);
    button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    frame();
    EXPECT_EQ(awaitingKey, 1);  // taken when let go, as a key
    std::string out;
    button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    out = framePrinting();
    EXPECT_EQ(awaitingKey, 0);
    EXPECT_NE(out.find("pad button fun: changing 4 for 2\n"), std::string::npos) << out;
    EXPECT_EQ(padBindings[2][KEY_ATTACK1], padBit(PAD_RIGHTSHOULDER));
    EXPECT_EQ(padBindings[1][KEY_ATTACK1], padBit(PAD_A));
    EXPECT_EQ(held(1) + held(2), "..............");

    // saved, then read back into default bindings
    std::string path = tempFile("keys.conf");
    ASSERT_TRUE(writeKeyFile(path.c_str()));
    EXPECT_NE(readText(path).find("attack1 2 padbutton rightshoulder\n"), std::string::npos) << readText(path);
    setDefaultPadBindings();
    ASSERT_TRUE(readKeyFile(path.c_str()));
    EXPECT_EQ(padBindings[2][KEY_ATTACK1], padBit(PAD_RIGHTSHOULDER));
    for (int slot = KEY_ATTACK2; slot <= KEY_RIGHT; slot++)
        EXPECT_EQ(padBindings[2][slot], defaultPadBinding(slot)) << slot;

    // the shoulder attacks for player 2 (against the computer pad 1 drives player 2)
    settings.computerOpponent = 1;
    frame();
    button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    frame();
    EXPECT_EQ(held(2), "....1..");
    button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_EQ(held(2), ".......");
    unplug(pad);
    setDefaultPadBindings();
}

TEST(Pads, KeyFilesWithAndWithoutPadButtons) {
    struct Case {
        const char* what;
        const char* text;
        uint32_t attack1, attack2, ki;  // player 1's pad bindings after reading
        int32_t upKind;                 // player 1's up key after reading
        uint8_t upChar;
    } cases[] = {
        {"an older file", "attack1 1 f\nup 1 w\nleft 2 left\n", padBit(PAD_A),
         padBit(PAD_B) | padBit(PAD_X), padBit(PAD_Y) | padBit(PAD_X), KEYKIND_CHAR, 'w'},
        {"pad words between keys", "attack1 1 f\nkikey 1 padbutton y\nup 1 w\n", padBit(PAD_A),
         padBit(PAD_B) | padBit(PAD_X), padBit(PAD_Y), KEYKIND_CHAR, 'w'},
        {"two buttons for one action", "attack2 1 padbutton b\nattack2 1 padbutton lefttrigger\nup 1 up\n",
         padBit(PAD_A), padBit(PAD_B) | padBit(PAD_LEFTTRIGGER), padBit(PAD_Y) | padBit(PAD_X), KEYKIND_UP, '*'},
        {"none, and unknown names and players", "attack1 1 padbutton none\nkikey 3 padbutton a\n"
         "attack2 1 padbutton nosuchbutton\nup 1 w\n", 0, 0, padBit(PAD_Y) | padBit(PAD_X), KEYKIND_CHAR, 'w'},
        {"cut off after the pad word", "up 1 w\nattack1 1 padbutton", padBit(PAD_A),
         padBit(PAD_B) | padBit(PAD_X), padBit(PAD_Y) | padBit(PAD_X), KEYKIND_CHAR, 'w'},
    };
    std::string path = tempFile("keys-read.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setDefaultPadBindings();
        std::memset(players[1].keyKinds, 0, sizeof players[1].keyKinds);
        std::memset(players[1].keyChars, 0, sizeof players[1].keyChars);
        {
            std::ofstream out(path, std::ios::binary);
            out << c.text;
        }
        ASSERT_TRUE(readKeyFile(path.c_str()));
        EXPECT_EQ(padBindings[1][KEY_ATTACK1], c.attack1);
        EXPECT_EQ(padBindings[1][KEY_ATTACK2], c.attack2);
        EXPECT_EQ(padBindings[1][KEY_KI], c.ki);
        EXPECT_EQ(players[1].keyKinds[KEY_UP], c.upKind);
        EXPECT_EQ(players[1].keyChars[KEY_UP], c.upChar);
        // what is read is written back the same way
        uint32_t before[3][7];
        std::memcpy(before, padBindings, sizeof before);
        ASSERT_TRUE(writeKeyFile(path.c_str()));
        setDefaultPadBindings();
        ASSERT_TRUE(readKeyFile(path.c_str()));
        EXPECT_EQ(std::memcmp(before, padBindings, sizeof before), 0);
    }
    // default pad buttons add no line: the shipped file is written as it was
    setDefaultPadBindings();
    ASSERT_TRUE(readKeyFile((std::string(TOV_SOURCE_DIR) + "/etc/keys.conf").c_str()));
    ASSERT_TRUE(writeKeyFile(path.c_str()));
    EXPECT_EQ(readText(path), readText(std::string(TOV_SOURCE_DIR) + "/etc/keys.conf"));
}

TEST(Pads, DebugPrintsThePadAndItsButtons) {
    padMatch();
    debugMode = 1;
    VirtualPad pad = plugIn("Debug Pad");
    std::string out = framePrinting();
    EXPECT_NE(out.find("pad 1: Debug Pad\n\tmapping: "), std::string::npos) << out;
    EXPECT_NE(out.find("Debug Pad,a:b0"), std::string::npos) << out;  // SDL's mapping of the pad
    EXPECT_NE(out.find("\tbuttons: a b x y back guide start"), std::string::npos) << out;
    button(pad, SDL_CONTROLLER_BUTTON_B, true);
    out = framePrinting();
    EXPECT_NE(out.find("pad 1 button b\n"), std::string::npos) << out;
    unplug(pad);
    frame();
    // at start-up: pad 1's number of buttons, 0 without a pad
    stopPads();
    EXPECT_EQ(padsStarted, 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(startPads());
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "0 \n");
    debugMode = 0;
}
