// The input handlers: both players' binding tables, press and release actions,
// text entry, rebinding, pause, Escape and the function keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/levels.h"
#include "content/sound.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/settings.h"

namespace {

// Zeroes the seven held-input flags.
void clearKeys(Player& p) {
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

// A character binding pairs the kind KEY_KIND_CHARACTER with the key's byte.
void bindChar(int player, int slot, unsigned char c) {
    players[player].keyKinds[slot] = KEY_KIND_CHARACTER;
    players[player].keyChars[slot] = c;
}

// A special-key binding stores the key code as its kind and '*' as its character, the same shape
// rebinding gives a special key.
void bindSpecial(int player, int slot, int code) {
    players[player].keyKinds[slot] = code;
    players[player].keyChars[slot] = '*';
}

// A match in play with empty binding tables.
void freshInput() {
    installFakeSeam();
    setDefaultSettings();
    // Distinct sample ids, so fake.played shows which sound each handler played.
    soundSamples[SND_BOOST] = 10;
    soundSamples[SND_KIUSE] = 11;
    // Allocated once and kept for every later test.
    if (!messageLine) messageLine = new char[180]();
    if (!connectAddress) connectAddress = new char[180]();
    std::strcpy(connectAddress, "127.0.0.1");
    for (int i = 1; i <= 2; i++) {
        Player& p = players[i];
        clearKeys(p);
        // Kind 0 and character 0 in every slot leave both binding tables empty.
        std::memset(p.keyKinds, 0, sizeof p.keyKinds);
        std::memset(p.keyChars, 0, sizeof p.keyChars);
        p.state = STATE_FREE;
        p.boosted = 0;
        p.boostSoundLatch = 0;
        p.inputBlocked = 0;
    }
    paused = 0;
    gameRunning = 1;
    frameUpdating = 0;
    freezeRequest = 0;
    awaitingKey = 0;
    loadingScreenActive = 0;
    chatTyping = 0;
    netActive = netConnected = 0;
    netSide = 0;
    hosting = 0;
    browserOpen = 0;
    selectingCharacters = 0;
    debugMode = 0;
    // Full screen starts on, so the first Backspace in BackspaceTogglesFullScreenOnlyInPlay turns
    // it off.
    fullScreen = 1;
    joystickEnabled = 0;
    windowWidth = 800;
    windowHeight = 600;
    levelCount = 0;  // resetPlay then touches no level pixels
}

}  // namespace

TEST(InputTest, OneKeyBoundForBothPlayersTriggersBothActions) {
    freshInput();
    bindChar(1, KEY_LEFT, 'a');
    bindChar(2, KEY_ATTACK1, 'a');
    // Both players' tables are searched for each event, so one key presses player 1's left and
    // player 2's attack1 at once, and its release clears both.
    onKeyDown('a', 0, 0);
    EXPECT_EQ(players[1].keyLeft, 1);
    EXPECT_EQ(players[2].keyAttack1, 1);
    onKeyUp('a', 0, 0);
    EXPECT_EQ(players[1].keyLeft, 0);
    EXPECT_EQ(players[2].keyAttack1, 0);
}

TEST(InputTest, StarAndF9ReachTheOtherKindOfBinding) {
    struct Case {
        const char* what;
        bool special;  // the event is a special key (else a character key)
        int code;
        bool expectSpecialBound, expectCharBound;
    } cases[] = {
        {"the real up arrow", true, 101, true, false},
        {"the real 'w'", false, 'w', false, true},
        {"'*' hits every special-key binding", false, '*', true, false},
        {"F9 hits every character binding", true, SPECIAL_F9, false, true},
    };
    // '*' typed as a character reaches the special binding, whose character is '*', and F9 as a
    // special key reaches the character binding; the real keys reach only their own kind.
    for (const Case& c : cases) {
        freshInput();
        bindSpecial(1, KEY_UP, 101);
        bindChar(1, KEY_DOWN, 'w');
        if (c.special) onSpecialDown(c.code, 0, 0);
        else onKeyDown((unsigned char)c.code, 0, 0);
        EXPECT_EQ(players[1].keyUp, c.expectSpecialBound ? 1 : 0) << c.what;
        EXPECT_EQ(players[1].keyDown, c.expectCharBound ? 1 : 0) << c.what;
        if (c.special) onSpecialUp(c.code, 0, 0);
        else onKeyUp((unsigned char)c.code, 0, 0);
        EXPECT_EQ(players[1].keyUp + players[1].keyDown, 0) << c.what;
    }
}

TEST(InputTest, EachKiReleaseFlipsBoosted) {
    freshInput();
    bindChar(2, KEY_KI, 'l');
    // Pressing ki enters the power-up state and plays sample 10 on channel -1; releasing it flips
    // boosted and plays sample 11 on channel 4.
    onKeyDown('l', 0, 0);
    EXPECT_EQ(players[2].state, STATE_POWER_UP);
    EXPECT_EQ(players[2].keyKi, 1);
    ASSERT_EQ(fake.played.size(), 1u);  // "boost.wav" on a free channel
    EXPECT_EQ(fake.played[0], std::make_pair(-1, 10));
    onKeyUp('l', 0, 0);
    EXPECT_EQ(players[2].boosted, 1);
    EXPECT_EQ(players[2].state, STATE_FREE);
    EXPECT_EQ(fake.played.back(), std::make_pair(4, 11));  // "kiuse.wav" on channel 4
    EXPECT_TRUE(fake.channelPlaying[4]);

    // While boosted, the press plays nothing, and the release turns boosted off and stops channel
    // 4.
    onKeyDown('l', 0, 0);
    EXPECT_EQ(fake.played.size(), 2u);  // no boost sound while boosted
    onKeyUp('l', 0, 0);
    EXPECT_EQ(players[2].boosted, 0);
    EXPECT_FALSE(fake.channelPlaying[4]);
    EXPECT_EQ(fake.stopped.back(), 4);
}

TEST(InputTest, DirectionPressLeavesTheBeamAlone) {
    struct Case {
        int32_t before, after;
    } cases[] = {{STATE_BEAM, STATE_BEAM}, {STATE_CHARGE_BALL, STATE_FREE}, {STATE_POWER_UP, STATE_FREE}};
    for (const Case& c : cases) {
        freshInput();
        bindChar(1, KEY_RIGHT, 'd');
        // A direction press returns a charging or powering-up player to free, but a beam stays.
        players[1].state = c.before;
        onKeyDown('d', 0, 0);
        EXPECT_EQ(players[1].state, c.after) << c.before;
    }
}

TEST(InputTest, CodesAbove127BindAndTrigger) {
    freshInput();
    // Codes from 128 to 255 are matched on the whole byte, so 0x69, which differs only in the high
    // bit, leaves the binding alone.
    bindChar(1, KEY_ATTACK2, 0xE9);
    onKeyDown(0xE9, 0, 0);
    EXPECT_EQ(players[1].keyAttack2, 1);
    onKeyDown(0x69, 0, 0);  // the same code without the high bit is another key
    onKeyUp(0xE9, 0, 0);
    EXPECT_EQ(players[1].keyAttack2, 0);
}

TEST(InputTest, UnboundSlotsMatchNothing) {
    freshInput();
    // Empty slots have kind 0, and a code of 0 reaches none of them in either handler.
    onKeyDown(0, 0, 0);
    onSpecialDown(0, 0, 0);
    EXPECT_EQ(players[1].keyUp + players[1].keyAttack1 + players[1].keyKi, 0);
}

TEST(InputTest, PressesAreIgnoredWhilePausedOrBlockedButReleasesApply) {
    struct Case {
        const char* what;
        uint8_t paused, blocked1;
        int held1, held2;
    } cases[] = {
        {"in play", 0, 0, 1, 1},
        {"menu open", 1, 0, 0, 0},
        {"player 1 blocked", 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        freshInput();
        bindChar(1, KEY_UP, 'w');
        bindChar(2, KEY_UP, 'i');
        // While paused, or while the player's inputBlocked is set, a press sets nothing. A release
        // clears the flag in every case, so a key held when play stops does not stay pressed.
        paused = c.paused;
        players[1].inputBlocked = c.blocked1;
        onKeyDown('w', 0, 0);
        onKeyDown('i', 0, 0);
        EXPECT_EQ(players[1].keyUp, c.held1) << c.what;
        EXPECT_EQ(players[2].keyUp, c.held2) << c.what;
        players[1].keyUp = 1;
        onKeyUp('w', 0, 0);
        EXPECT_EQ(players[1].keyUp, 0) << c.what;
    }
}

TEST(InputTest, NetworkGameClearsTheRemoteFightersKeys) {
    struct Case {
        int side;
        int remote;
    } cases[] = {{2, 1}, {1, 2}};
    for (const Case& c : cases) {
        freshInput();
        bindChar(1, KEY_LEFT, 'a');
        bindChar(2, KEY_LEFT, 'a');
        // In a connected network game only the local fighter takes keys: netSide 2 leaves player 2
        // pressed and player 1 cleared, and netSide 1 does the opposite.
        netActive = netConnected = 1;
        netSide = c.side;
        onKeyDown('a', 0, 0);
        EXPECT_EQ(players[c.remote].keyLeft, 0) << c.side;
        EXPECT_EQ(players[3 - c.remote].keyLeft, 1) << c.side;
    }
    // The network flags are globals, so they are reset for later tests.
    netActive = netConnected = 0;
}

TEST(InputTest, AddressTakesFifteenCharactersAndA16thOverwritesTheLast) {
    freshInput();
    paused = 1;
    clearMenus();
    buildMenus();
    currentWindow = &joinWindow;
    joinWindow.visible = 1;
    // Typing goes to the hovered button, so hovered is set directly instead of through the mouse.
    joinWindow.hovered = &joinWindow.button(0);
    std::strcpy(connectAddress, "192.168.100.10");  // 14 characters
    // The address holds 15 characters: the 15th is appended, a 16th replaces the last one, and
    // Backspace removes one.
    onKeyUp('1', 0, 0);
    EXPECT_STREQ(connectAddress, "192.168.100.101");
    onKeyUp('9', 0, 0);
    EXPECT_STREQ(connectAddress, "192.168.100.109");
    EXPECT_STREQ(joinWindow.button(0).caption, "ip:192.168.100.109");
    onKeyUp(KEY_CODE_BACKSPACE, 0, 0);
    EXPECT_STREQ(connectAddress, "192.168.100.10");
    EXPECT_STREQ(joinWindow.button(0).caption, "ip:192.168.100.10");
}

TEST(InputTest, NicknameStopsAtTenCharacters) {
    freshInput();
    paused = 1;
    clearMenus();
    buildMenus();
    currentWindow = &internetWindow;
    internetWindow.visible = 1;
    internetWindow.hovered = &internetWindow.button(0);
    settings.netName[0] = 0;
    // The name takes 10 characters, so "k" and "l" are dropped.
    for (const char* c = "abcdefghijkl"; *c; c++) onKeyUp((unsigned char)*c, 0, 0);
    EXPECT_STREQ(settings.netName, "abcdefghij");
    EXPECT_STREQ(internetWindow.button(0).caption, "nick:abcdefghij");
    onKeyUp(KEY_CODE_BACKSPACE, 0, 0);
    EXPECT_STREQ(settings.netName, "abcdefghi");
    // In a match, or with the window closed, the keys go nowhere near the name.
    paused = 0;
    onKeyUp('x', 0, 0);
    paused = 1;
    internetWindow.visible = 0;
    onKeyUp('y', 0, 0);
    EXPECT_STREQ(settings.netName, "abcdefghi");
}

TEST(InputTest, NoticeSwallowsPressesAndTheNextReleaseClosesIt) {
    freshInput();
    bindChar(1, KEY_UP, 'w');
    showLoadingScreen("settings saved", 1);
    guiVisible = 0;
    // While the notice is up a press reaches no binding. A key release closes the notice and keeps
    // the windows hidden; a mouse release closes it and shows them, and a mouse press alone leaves
    // it open.
    onKeyDown('w', 0, 0);
    EXPECT_EQ(players[1].keyUp, 0);
    onKeyUp('w', 0, 0);
    EXPECT_FALSE(loadingScreenActive);
    EXPECT_FALSE(guiVisible);  // a key closes the notice without showing the windows

    showLoadingScreen("settings saved", 1);
    guiVisible = 0;
    onMouseButton(2, 0, 10, 10);
    EXPECT_TRUE(loadingScreenActive);  // pressing does not close it
    onMouseButton(2, 1, 10, 10);
    EXPECT_FALSE(loadingScreenActive);
    EXPECT_TRUE(guiVisible);
}

TEST(InputTest, RebindingTakesTheNextKeyOfTheRightKind) {
    struct Case {
        const char* what;
        bool special;
        int code;
        bool done;
        int kind;
        unsigned char character;
    } cases[] = {
        {"a letter", false, 'j', true, 9, 'j'},
        {"Escape keeps waiting", false, 27, false, 0, 0},
        {"Enter keeps waiting", false, 13, false, 0, 0},
        {"an arrow", true, 100, true, 100, '*'},
        {"a function key", true, SPECIAL_F5, true, SPECIAL_F5, '*'},
    };
    for (const Case& c : cases) {
        freshInput();
        rebindPlayer = 2;
        rebindAction = 6;  // charge
        awaitingKey = 1;
        // Escape (27) and Enter (13) are not taken, so the wait goes on. A letter binds as a
        // character key, and a special key binds with its code as kind and '*' as character.
        // Action 6 writes the KEY_KI slot, and only player 2's table changes.
        if (c.special) onSpecialUp(c.code, 0, 0);
        else onKeyUp((unsigned char)c.code, 0, 0);
        EXPECT_EQ(awaitingKey, c.done ? 0 : 1) << c.what;
        EXPECT_EQ(players[2].keyKinds[KEY_KI], c.kind) << c.what;
        EXPECT_EQ(players[2].keyChars[KEY_KI], c.character) << c.what;
        EXPECT_EQ(players[1].keyKinds[KEY_KI], 0) << c.what;
    }
    awaitingKey = 0;
}

TEST(InputTest, EnterPausesOnlyOutsideNetworkGames) {
    freshInput();
    // In local play Enter toggles gameRunning off and on; it does nothing in a network game or in
    // the menu.
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    EXPECT_EQ(gameRunning, 0);
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    EXPECT_EQ(gameRunning, 1);
    netActive = 1;
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    EXPECT_EQ(gameRunning, 1);
    netActive = 0;
    paused = 1;
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    EXPECT_EQ(gameRunning, 1);
}

TEST(InputTest, PauseHoldsTheFrameUntilResumed) {
    freshInput();
    firstRunLoading = 0;
    static int resumes = 0;
    resumes = 0;
    // Pausing and then running a frame leaves that frame stopped at its pause check.
    onKeyUp(KEY_CODE_ENTER, 0, 0);  // pause
    runFrames(1, 1.0 / 60);
    // The frame stopped at the pause test and stays "updating": the display
    // callback no longer starts frames, so nothing moves.
    EXPECT_EQ(frameUpdating, 1);
    onKeyUp(KEY_CODE_ENTER, 0, 0);  // resume without a toolkit: the next frame runs
    EXPECT_EQ(gameRunning, 1);
    EXPECT_EQ(frameUpdating, 0);

    // The counter is static so the captureless lambda can reach it.
    inputFrontEnd.resumeAfterPause = [] { resumes++; };
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    runFrames(1, 1.0 / 60);
    onKeyUp(KEY_CODE_ENTER, 0, 0);  // resume: one frame 40 ms from now
    // With the hook set, resuming calls the hook and leaves frameUpdating at 1 for the frame it
    // schedules.
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(frameUpdating, 1);
    gameRunning = 0;
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);  // Escape out of a pause resumes too
    EXPECT_EQ(resumes, 2);
    // The hooks are globals, so they are cleared for later tests.
    inputFrontEnd.resumeAfterPause = nullptr;
    frameUpdating = 0;
}

TEST(InputTest, BackspaceTogglesFullScreenOnlyInPlay) {
    freshInput();
    // These are static so the captureless lambda can reach them.
    static int calls = 0, lastOn = -1;
    calls = 0;
    inputFrontEnd.setFullScreen = [](int on) {
        calls++;
        lastOn = on;
    };
    // In play, Backspace flips fullScreen and passes the new value to the hook. In the menu it
    // edits text instead, and neither fullScreen nor the call count changes.
    onKeyUp(KEY_CODE_BACKSPACE, 0, 0);
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(lastOn, 0);
    paused = 1;
    onKeyUp(KEY_CODE_BACKSPACE, 0, 0);
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(calls, 1);
    inputFrontEnd.setFullScreen = nullptr;
}

TEST(InputTest, EscapeEndsTheMatchAndReturnsToTheMenu) {
    freshInput();
    clearMenus();
    buildMenus();
    matchOver = 1;
    currentLevel = 3;
    selectingCharacters = 1;
    gameRunning = 0;
    guiVisible = 0;
    players[1].kills = 4;
    // Escape after a match resets it: the menu is shown, the level goes back to 0, the select
    // screen closes and kills are cleared.
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(gameRunning, 1);
    EXPECT_EQ(guiVisible, 1);
    EXPECT_EQ(matchOver, 0);
    EXPECT_EQ(currentLevel, 0);
    EXPECT_EQ(selectingCharacters, 0);
    EXPECT_EQ(players[1].kills, 0);  // the match was reset
}

TEST(InputTest, EscapeInTheMenuHidesTheCurrentWindowButNeverTheToolbar) {
    freshInput();
    clearMenus();
    buildMenus();
    paused = 1;
    gameWindow.visible = 1;
    currentWindow = &gameWindow;
    // Escape hides currentWindow, except the toolbar, which stays visible.
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_FALSE(gameWindow.visible);
    currentWindow = &toolbarWindow;
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_TRUE(toolbarWindow.visible);
}

TEST(InputTest, EscapeDuringANetworkGameEndsIt) {
    freshInput();
    netActive = netConnected = 1;
    // Escape in a connected network game turns the network off and returns to the menu.
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_EQ(netActive, 0);
    EXPECT_EQ(paused, 1);
}

TEST(InputTest, FunctionKeys) {
    freshInput();
    settings.drawOutlines = 1;
    settings.useModels = 1;
    grabEnabled = 1;
    // F2, F3 and F6 flip outlines, models and grab, and F6 also posts "TK OFF" with messageTime
    // 50; F4 turns the joystick on with its own message.
    onSpecialUp(SPECIAL_F2, 0, 0);
    EXPECT_EQ(settings.drawOutlines, 0);
    onSpecialUp(SPECIAL_F3, 0, 0);
    EXPECT_EQ(settings.useModels, 0);
    onSpecialUp(SPECIAL_F6, 0, 0);
    EXPECT_EQ(grabEnabled, 0);
    EXPECT_STREQ(messageLine, "TK OFF");
    EXPECT_EQ(messageTime, 50);
    onSpecialUp(SPECIAL_F4, 0, 0);
    EXPECT_EQ(joystickEnabled, 1);
    EXPECT_STREQ(messageLine, "joystick ON");
    // In the menu and on the select screen F2 and F3 do nothing.
    paused = 1;
    onSpecialUp(SPECIAL_F2, 0, 0);
    EXPECT_EQ(settings.drawOutlines, 0);
    paused = 0;
    selectingCharacters = 1;
    onSpecialUp(SPECIAL_F3, 0, 0);
    EXPECT_EQ(settings.useModels, 0);
    selectingCharacters = 0;
}

TEST(InputTest, DebugKeysOnlyWhileStoppedInDebugMode) {
    freshInput();
    players[1].power = 1;
    players[1].ki = 0;
    players[2].health = 20;
    players[2].deadTime = 0;
    gameRunning = 0;
    // Debug keys need debugMode and a stopped game. F1 fills player 1's ki to 200, F4 sets player
    // 2's health to 150, F7 raises player 1's power from 1 to 2, F12 drops health to 1, and F10
    // toggles freezeRequest.
    onSpecialUp(SPECIAL_F1, 0, 0);  // not in debug mode
    EXPECT_EQ(players[1].ki, 0);
    debugMode = 1;
    onSpecialUp(SPECIAL_F1, 0, 0);
    EXPECT_FLOAT_EQ(players[1].ki, 200);
    onSpecialUp(SPECIAL_F4, 0, 0);
    EXPECT_FLOAT_EQ(players[2].health, 150);
    onSpecialUp(SPECIAL_F7, 0, 0);
    EXPECT_FLOAT_EQ(players[1].power, 2);
    onSpecialUp(SPECIAL_F12, 0, 0);
    EXPECT_FLOAT_EQ(players[2].health, 1);
    onSpecialUp(SPECIAL_F10, 0, 0);
    EXPECT_EQ(freezeRequest, 1);
    onSpecialUp(SPECIAL_F10, 0, 0);
    EXPECT_EQ(freezeRequest, 0);
    gameRunning = 1;  // while the game runs the function keys are commands again
    // With the game running, F7 leaves the power at 2.
    onSpecialUp(SPECIAL_F7, 0, 0);
    EXPECT_FLOAT_EQ(players[1].power, 2);
    debugMode = 0;
}

TEST(InputTest, MousePositionInGuiUnits) {
    freshInput();
    struct Case {
        int x, y;
        float gx, gy;
    } cases[] = {{0, 0, -2.75f, 2.1f}, {800, 600, 2.75f, -2.1f}, {400, 300, 0, 0}, {200, 450, -1.375f, -1.05f}};
    for (const Case& c : cases) {
        // This is the inverse of pixelX and pixelY: (200, 450) gives -2.75 + 200 / 800 * 5.5 =
        // -1.375 and 2.1 - 450 / 600 * 4.2 = -1.05.
        onMouseMove(c.x, c.y);
        EXPECT_NEAR(mouseX, c.gx, 1e-5);
        EXPECT_NEAR(mouseY, c.gy, 1e-5);
    }
}

TEST(InputTest, ChatLineInANetworkGame) {
    freshInput();
    netActive = netConnected = 1;
    // Static so the captureless lambda can store into it.
    static std::string sent;
    sent.clear();
    inputNet.sendChatLine = [](const char* line) { sent = line; };
    // Releasing 't' in a connected network game starts a chat line. Releases then type and presses
    // are ignored; Backspace removes the "!", and Enter sends "hi", stops typing and empties the
    // line.
    onKeyUp('t', 0, 0);
    EXPECT_TRUE(chatTyping);
    onKeyDown('x', 0, 0);  // presses are ignored while typing
    for (const char* c = "hi!"; *c; c++) onKeyUp((unsigned char)*c, 0, 0);
    onKeyUp(KEY_CODE_BACKSPACE, 0, 0);
    onKeyUp(KEY_CODE_ENTER, 0, 0);
    EXPECT_EQ(sent, "hi");
    EXPECT_FALSE(chatTyping);
    EXPECT_STREQ(chatInput, "");
    // The line takes at most 81 characters.
    onKeyUp('t', 0, 0);
    // 120 releases of 'z' leave 81 characters.
    for (int i = 0; i < 120; i++) onKeyUp('z', 0, 0);
    EXPECT_EQ(std::strlen(chatInput), 81u);
    onKeyUp(KEY_CODE_ESCAPE, 0, 0);
    EXPECT_FALSE(chatTyping);
    EXPECT_EQ(std::strlen(chatInput), 81u);  // Escape keeps the text
    // chatInput is global, so it is emptied for later tests.
    chatInput[0] = 0;
    inputNet.sendChatLine = nullptr;
    netActive = netConnected = 0;
}
