// Input handlers. Between frames they set the fighters' held keys and move
// states and drive the menus, text entry, chat, rebinding, pause and the
// function keys; the next frame update acts on what they set.
#include "ui/input.h"

#include <cstdio>
#include <cstring>

#include "content/sound.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "match/player.h"
#include "net/master.h"
#include "net/net.h"
#include "ui/gui.h"
#include "ui/menus.h"
#include "ui/replays.h"
#include "ui/settings.h"

uint8_t fullScreen = 1;
uint8_t joystickEnabled = 0;
uint8_t awaitingKey = 0;
int32_t rebindPlayer = 1;
int32_t rebindAction = 0;
uint8_t chatTyping = 0;
// appendLimited lets this line grow to 81 characters.
char chatInput[100];
char roomInput[100];
float mouseX = 0, mouseY = 0;

InputFrontEnd inputFrontEnd = {};
InputNetHooks inputNet = {};
// Its order differs from kActionSlots, so a rebindAction must be mapped through this table.
const int kRebindSlots[7] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ATTACK1, KEY_ATTACK2, KEY_KI};

uint8_t* heldFlag(Player& p, int slot) {
    switch (slot) {
        case KEY_UP: return &p.keyUp;
        case KEY_DOWN: return &p.keyDown;
        case KEY_LEFT: return &p.keyLeft;
        case KEY_RIGHT: return &p.keyRight;
        case KEY_ATTACK1: return &p.keyAttack1;
        case KEY_ATTACK2: return &p.keyAttack2;
        default: return &p.keyKi;
    }
}

namespace {

// The seven bound actions in the order the handlers test them.
const int kActionSlots[7] = {KEY_ATTACK1, KEY_ATTACK2, KEY_KI, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
// rebindAction -> binding slot

// Sound channels of the ki key: the charge loop and the boost loop per player.
int chargeChannel(int player) { return player == 1 ? 1 : 3; }
// Any player other than 1 gets player 2's channels; the same holds for chargeChannel.
int boostChannel(int player) { return player == 1 ? 2 : 4; }


void showMessage(const char* text, int frames) {
    // Nothing happens while messageLine is null. Otherwise the text is cut to 179 characters and
    // messageTime is set to `frames`.
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    messageTime = frames;
}

// Schedules the one frame update that ends a pause. Without a front end the
// display callback simply takes over again on its next call.
void resumeAfterPause() {
    if (inputFrontEnd.resumeAfterPause) inputFrontEnd.resumeAfterPause();
    else frameUpdating = 0;
}

// Appends `key` to `line` while the line is at most `limit` characters long.
void appendLimited(char* line, size_t size, int limit, unsigned char key) {
    size_t n = std::strlen(line);
    // The text grows while it holds up to `limit` characters. With limit 80, an 80-character line
    // still takes one more character, giving 81. The size test keeps room for the terminator.
    if ((int)n > limit || n + 1 >= size) return;
    line[n] = (char)key;
    line[n + 1] = 0;
}

void removeLast(char* line) {
    size_t n = std::strlen(line);
    // An empty line stays as it is.
    if (n > 0) line[n - 1] = 0;
}

// A binding slot that nothing fills (kind 0) never matches.
bool charMatches(const Player& p, int slot, unsigned char key) {
    return p.keyKinds[slot] != 0 && p.keyChars[slot] == key;
}
bool kindMatches(const Player& p, int slot, int code) {
    return p.keyKinds[slot] != 0 && p.keyKinds[slot] == code;
}

// Text typed while the mouse rests on (or last rested on) the "ip:" or
// "nick:" button. Only while the menu is open and that window is shown: keys
// pressed in a match never end up in the nickname or the address.
void typeIntoHoveredButton(unsigned char key) {
    if (!paused || !currentWindow || !currentWindow->visible || !currentWindow->hovered) return;
    GuiButton* b = currentWindow->hovered;
    char caption[GUI_CAPTION_SIZE];
    if (b->value == GUI_VALUE_ADDRESS && connectAddress) {
        // Codes 27 and below, other than backspace, are ignored and the caption is not rewritten.
        if (key > 27) {
            // The address holds at most 15 characters: a 16th overwrites the 15th.
            size_t n = std::strlen(connectAddress);
            size_t at = n < 15 ? n : 14;
            connectAddress[at] = (char)key;
            connectAddress[at + 1] = 0;
        } else if (key == KEY_CODE_BACKSPACE) {
            removeLast(connectAddress);
        } else {
            return;
        }
        std::snprintf(caption, sizeof caption, "ip:%s", connectAddress);
        b->setCaption(caption);
    } else if (b->value == GUI_VALUE_NICK) {
        if (key > 27) {
            size_t n = std::strlen(settings.netName);
            // The nickname stops at 10 characters: an 11th key is dropped, while the address
            // overwrites its last character instead.
            if (n >= 10) return;
            settings.netName[n] = (char)key;
            settings.netName[n + 1] = 0;
        } else if (key == KEY_CODE_BACKSPACE) {
            removeLast(settings.netName);
        } else {
            return;
        }
        // The caption is rebuilt from the stored value, so the button always shows what was kept.
        std::snprintf(caption, sizeof caption, "nick:%s", settings.netName);
        b->setCaption(caption);
    }
}

void escapeToMenu() {
    replayMatchLeft();  // a recorded match ends where the last frame left it
    guiVisible = 1;
    if (netActive) endNetworkGame();
    // If Enter had stopped the game, a resume is scheduled so that frames keep running for the
    // menu.
    if (!gameRunning) resumeAfterPause();
    gameRunning = 1;
    chatTyping = 0;
    selectingCharacters = 0;
    // Escape during play resets the match. Escape while paused closes the current window, except
    // the toolbar.
    if (!paused) {
        resetPlay();
    } else if (currentWindow && currentWindow != &toolbarWindow) {
        // The toolbar stays: it holds the only way back into the menus.
        currentWindow->visible = 0;
        if (currentWindow == &mainMenuWindow) startMenuOpen = 0;
    }
    // Whatever came before, escape always ends in the paused menu with no level and no match over.
    paused = 1;
    matchOver = 0;
    currentLevel = 0;
}

void debugCommand(int code) {
    // The health, ki and size cheats work only during play; F7/F8, F10 and F11/F12 also work while
    // paused.
    bool inPlay = paused == 0;
    switch (code) {
        case SPECIAL_F1:
        case SPECIAL_F2:
            if (inPlay) {
                Player& p = players[code == SPECIAL_F1 ? 1 : 2];
                // A power of 2 gives a ki of 350.
                p.ki = 150 * p.power + 50;
            }
            break;
        case SPECIAL_F3:
        case SPECIAL_F4:
            if (inPlay) players[code == SPECIAL_F3 ? 1 : 2].health = 150;
            break;
        case SPECIAL_F5:
            if (inPlay) fighterSize += 0.01f;
            break;
        case SPECIAL_F7:
        case SPECIAL_F8:
            players[code == SPECIAL_F7 ? 1 : 2].power += 1;
            break;
        case SPECIAL_F10:
            freezeRequest = !freezeRequest;
            break;
        case SPECIAL_F11:
        case SPECIAL_F12: {
            Player& p = players[code == SPECIAL_F11 ? 1 : 2];
            // Only a living fighter is dropped to 1 health.
            if (p.deadTime == 0) p.health = 1;
            break;
        }
    }
}

void functionKeyCommand(int code) {
    switch (code) {
        case SPECIAL_F1:
            takeScreenshot();
            break;
        case SPECIAL_F2:
            // F2 and F3 work only in play, outside character selection.
            if (!paused && !selectingCharacters) settings.drawOutlines = !settings.drawOutlines;
            break;
        case SPECIAL_F3:
            if (!paused && !selectingCharacters) settings.useModels = !settings.useModels;
            break;
        case SPECIAL_F4:
            joystickEnabled = !joystickEnabled;
            showMessage(joystickEnabled ? "joystick ON" : "joystick OFF", 50);
            break;
        case SPECIAL_F5:
            if (!paused) {
                // The chat room is connected only while the browser is closed, but the room's name
                // is sent either way.
                if (!browserOpen && inputNet.connectChatRoom) inputNet.connectChatRoom();
                if (inputNet.sendRoomLine) inputNet.sendRoomLine(chatRoomName());
            }
            break;
        case SPECIAL_F6:
            if (!paused) {
                grabEnabled = !grabEnabled;
                showMessage(grabEnabled ? "TK ON" : "TK OFF", 50);
            }
            break;
    }
}

}  // namespace

// ---- fighter actions ----------------------------------------------------------------------

void pressAction(int player, int slot) {
    Player& p = players[player];
    switch (slot) {
        case KEY_ATTACK1: p.keyAttack1 = 1; break;
        case KEY_ATTACK2: p.keyAttack2 = 1; break;
        case KEY_KI:
            p.state = STATE_POWER_UP;
            // The latch is set on the first press and cleared only on release. A second press
            // before release therefore plays no sound, and a fighter that is already boosted plays
            // none.
            if (!p.boosted && !p.boostSoundLatch) playSound(SOUND_ANY_CHANNEL, SND_BOOST);
            p.boostSoundLatch = 1;
            p.keyKi = 1;
            break;
        case KEY_UP:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
            *heldFlag(p, slot) = 1;
            // Movement does not cut off a beam.
            if (p.state != STATE_BEAM) p.state = STATE_FREE;
            break;
    }
}

void releaseAction(int player, int slot) {
    Player& p = players[player];
    switch (slot) {
        case KEY_UP:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
            *heldFlag(p, slot) = 0;
            break;
        case KEY_ATTACK1:
            p.keyAttack1 = 0;
            // Releasing attack1 frees the fighter's state, but releasing attack2 does not.
            p.state = STATE_FREE;
            break;
        case KEY_ATTACK2: p.keyAttack2 = 0; break;
        case KEY_KI:
            p.keyKi = 0;
            stopSound(chargeChannel(player));
            p.state = STATE_FREE;
            // Each ki release toggles the boost. The first release starts SND_KIUSE on the boost
            // channel, and the next release stops it.
            p.boosted = !p.boosted;
            p.boostSoundLatch = 0;
            if (p.boosted) playSound(boostChannel(player), SND_KIUSE);
            else stopSound(boostChannel(player));
            break;
    }
}

void clearRemoteKeys() {
    if (!netActive || !netConnected) return;
    // The local side is netSide, so the other fighter is cleared: netSide 2 clears player 1, and
    // any other value clears player 2. Every key-down handler calls this, so local keys never hold
    // the remote fighter's keys.
    Player& p = players[netSide == 2 ? 1 : 2];
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

void storeBinding(int player, int action, int kind, unsigned char character) {
    // A player or action out of range leaves every binding unchanged.
    if (player < 1 || player > 2 || action < 0 || action > 6) return;
    int slot = kRebindSlots[action];
    players[player].keyKinds[slot] = kind;
    players[player].keyChars[slot] = character;
}

void setMousePosition(int x, int y) {
    // A zero or negative window size is treated as 1, so the division never uses zero.
    int w = windowWidth > 0 ? windowWidth : 1;
    int h = windowHeight > 0 ? windowHeight : 1;
    // In an 800-pixel-wide window, x 400 maps to 0 and x 0 maps to -2.75. y is flipped, so pixel
    // row 0 maps to the top edge, 2.1.
    mouseX = (float)x / (float)w * 5.5f - 2.75f;
    mouseY = -((float)y / (float)h * 4.2f - 2.1f);
}

// ---- keyboard ------------------------------------------------------------------------------

void onKeyDown(unsigned char key, int, int) {
    if (replayViewerOn) return replayViewerKey(key, 0);
    // The chat line, the browser and the loading screen take no fighter key presses.
    if (chatTyping || browserOpen || loadingScreenActive) return;
    if (!awaitingKey) {
        for (int i = 1; i <= 2; i++) {
            // While paused, no key press reaches either fighter.
            if (players[i].inputBlocked || paused) continue;
            for (int slot : kActionSlots)
                if (charMatches(players[i], slot, key)) pressAction(i, slot);
        }
    }
    clearRemoteKeys();
}

void onSpecialDown(int code, int, int) {
    if (replayViewerOn) return replayViewerKey(0, code);
    if (!awaitingKey) {
        for (int i = 1; i <= 2; i++) {
            if (players[i].inputBlocked || paused) continue;
            for (int slot : kActionSlots)
                if (kindMatches(players[i], slot, code)) pressAction(i, slot);
        }
    }
    clearRemoteKeys();
}

void onKeyUp(unsigned char key, int, int) {
    if (replayViewerOn) return;
    bool connected = netActive && netConnected;

    // Open the chat line.
    if (!chatTyping && connected && key == 't') {
        chatTyping = 1;
        return;
    }
    // Type the chat line.
    if (chatTyping && connected) {
        // While chat is open, every key is consumed. Control codes other than Escape, Backspace
        // and Enter do nothing.
        if (key > 27) {
            appendLimited(chatInput, sizeof chatInput, 80, key);
        } else if (key == KEY_CODE_ESCAPE) {
            chatTyping = 0;
        } else if (key == KEY_CODE_BACKSPACE) {
            removeLast(chatInput);
        } else if (key == KEY_CODE_ENTER) {
            // The line is cleared even when there is no hook to send it.
            if (inputNet.sendChatLine) inputNet.sendChatLine(chatInput);
            chatTyping = 0;
            chatInput[0] = 0;
        }
        return;
    }
    // Type into the master server's chat room.
    if (browserOpen) {
        if (key > 27) {
            appendLimited(roomInput, sizeof roomInput, 80, key);
        } else if (key == KEY_CODE_ESCAPE) {
            if (inputNet.closeBrowser) inputNet.closeBrowser();
            browserOpen = 0;
            // Leaving the browser shows the menu windows again.
            guiVisible = 1;
        } else if (key == KEY_CODE_BACKSPACE) {
            removeLast(roomInput);
        } else if (key == KEY_CODE_ENTER) {
            if (inputNet.sendRoomLine) inputNet.sendRoomLine(roomInput);
            roomInput[0] = 0;
        }
        return;
    }
    // Cancel hosting.
    if (hosting && key == KEY_CODE_ESCAPE) {
        if (inputNet.stopHosting) inputNet.stopHosting();
        else hosting = 0;
        showMessage("Server has been canceled!", 100);
        return;
    }

    if (!awaitingKey) {
        // Typed text is also tested against the bindings, so a letter typed into a button also
        // releases any fighter action bound to it.
        typeIntoHoveredButton(key);
        for (int i = 1; i <= 2; i++)
            for (int slot : kActionSlots)
                if (charMatches(players[i], slot, key)) releaseAction(i, slot);
        // Enter pauses or restarts only an offline game in play, and the resume is scheduled only
        // when turning the game back on.
        if (key == KEY_CODE_ENTER && !paused && !netActive && !netConnected) {
            gameRunning = !gameRunning;
            if (gameRunning) resumeAfterPause();
        }
        // Backspace toggles full screen only in play; in the menu it edits text instead.
        if (key == KEY_CODE_BACKSPACE && !paused) {
            fullScreen = !fullScreen;
            if (inputFrontEnd.setFullScreen) inputFrontEnd.setFullScreen(fullScreen);
        }
        if (key == KEY_CODE_ESCAPE) escapeToMenu();
    } else if (key > 27) {
        std::printf("char key fun: changing %i for %i\n", rebindAction, rebindPlayer);
        storeBinding(rebindPlayer, rebindAction, KEY_KIND_CHARACTER, key);
        awaitingKey = 0;
        hideLoadingScreen();
    }
    // This is reached only when no branch above has returned.
    if (loadingScreenActive) loadingScreenActive = 0;
}

void onSpecialUp(int code, int, int) {
    if (replayViewerOn) return;
    if (awaitingKey) {
        // Any special key is accepted, function keys included.
        std::printf("normal key fun: changing %i for %i\n", rebindAction, rebindPlayer);
        // A special key is stored with its code as the kind and '*' as the character.
        storeBinding(rebindPlayer, rebindAction, code, '*');
        awaitingKey = 0;
        hideLoadingScreen();
        return;
    }
    // Function keys act while the game runs. While it is stopped, they act as cheats, but only
    // offline and in debug mode.
    if (gameRunning) functionKeyCommand(code);
    else if (!netActive && debugMode == 1) debugCommand(code);
    // Releases apply even while paused, so keys held when the pause began are let go.
    for (int i = 1; i <= 2; i++)
        for (int slot : kActionSlots)
            if (kindMatches(players[i], slot, code)) releaseAction(i, slot);
}

// ---- mouse ------------------------------------------------------------------------------------

void onMouseButton(int button, int state, int x, int y) {
    const int released = 1;
    setMousePosition(x, y);
    if (replayViewerOn) return;
    // On the loading screen, a button release only hides the screen.
    if (loadingScreenActive && state == released) {
        hideLoadingScreen();
        return;
    }
    if (paused && !browserOpen) {
        // Only releases of button 0 act on the menus.
        if (button != 0 || state != released) return;
        if (!guiVisible) {
            guiVisible = 1;  // the first click only brings the windows back
            return;
        }
        if (currentWindow && currentWindow->visible && currentWindow->contains(mouseX, mouseY)) {
            // The start-menu flag is cleared before the click, so anything the pressed button sets
            // remains.
            if (startMenuOpen && currentWindow == &mainMenuWindow) startMenuOpen = 0;
            currentWindow->click(mouseX, mouseY);
        }
    } else if (browserOpen && state == released) {
        if (inputNet.browserClick) inputNet.browserClick(button);
    }
}

void onMouseDrag(int x, int y) {
    float oldX = mouseX, oldY = mouseY;
    setMousePosition(x, y);
    // The old position is tested, so a fast move that leaves the window still drags it by the full
    // delta. The mouse buttons are not checked here.
    if (currentWindow && currentWindow->contains(oldX, oldY))
        currentWindow->drag(mouseX - oldX, mouseY - oldY);
}

void onMouseMove(int x, int y) {
    setMousePosition(x, y);
    if (browserOpen) {
        if (inputNet.browserHover) inputNet.browserHover();
        return;
    }
    GuiWindow* const pickable[7] = {&gameWindow, &optionsWindow, &internetWindow,
                                    &hostWindow, &joinWindow,    &keysWindow, &replaysWindow};
    for (GuiWindow* w : pickable)
        if (w->visible && w->contains(mouseX, mouseY)) currentWindow = w;
    if (!mainMenuWindow.contains(mouseX, mouseY)) {
        mainMenuWindow.visible = 0;
        startMenuOpen = 0;
    }
    // The toolbar is tested last, so it takes the mouse over any window beneath it.
    if (toolbarWindow.contains(mouseX, mouseY)) currentWindow = &toolbarWindow;
}
