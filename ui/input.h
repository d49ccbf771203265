// Input handlers: they only set held keys, move states and menu flags; the
// next frame acts on them. Two people share one keyboard: every key event is
// tested against both players' binding tables (keyKinds / keyChars).
//
// The handlers live in the game library. What they need from the window
// toolkit (full screen, iconify, the 40 ms resume timer) goes through the
// hooks of `inputFrontEnd`, which ui/input_gl.cpp fills at start-up; headless
// they stay null and those requests do nothing.
#pragma once
#include <cstdint>

struct Player;

// ---- the toolkit's callbacks ---------------------------------------------------------
void onKeyDown(unsigned char key, int x, int y);
void onKeyUp(unsigned char key, int x, int y);
void onSpecialDown(int code, int x, int y);
void onSpecialUp(int code, int x, int y);
void onMouseButton(int button, int state, int x, int y);
void onMouseDrag(int x, int y);
void onMouseMove(int x, int y);

// ---- key codes ---------------------------------------------------------------------------
enum {
    KEY_CODE_BACKSPACE = 8, KEY_CODE_ENTER = 13, KEY_CODE_ESCAPE = 27,
    SPECIAL_F1 = 1, SPECIAL_F2, SPECIAL_F3, SPECIAL_F4, SPECIAL_F5, SPECIAL_F6, SPECIAL_F7,
    SPECIAL_F8, SPECIAL_F9, SPECIAL_F10, SPECIAL_F11, SPECIAL_F12,
    KEY_KIND_CHARACTER = 9  // the binding kind of a character key
};

// ---- process-wide input state --------------------------------------------------------------
extern uint8_t fullScreen;        // 1
extern uint8_t joystickEnabled;   // the game pads drive their fighters (F4; ui/pads.h)
extern uint8_t awaitingKey;       // the rebinding menu waits for a key
extern int32_t rebindPlayer;      // 1 or 2
extern int32_t rebindAction;      // 0 up, 1 down, 2 left, 3 right, 4 attack1, 5 attack2, 6 charge
extern uint8_t chatTyping;        // a network chat line is being typed
extern char chatInput[100];
extern float mouseX, mouseY;      // GUI units

// ---- what the handlers ask of the window toolkit ---------------------------------------------
struct InputFrontEnd {
    void (*setFullScreen)(int on);  // on: (0, 0) full screen; off: 800 x 600 at (10, 10)
    void (*iconify)();
    void (*showWindow)();
    void (*resumeAfterPause)();     // one updateFrame 40 ms from now
};
extern InputFrontEnd inputFrontEnd;

// ---- what the handlers ask of the network game ----------------------------------------------
// The network game fills these when it exists; while they are null the calls
// do nothing (the network flags then never become set either).
struct InputNetHooks {
    // The in-game chat record; it also moves the chat history up a line and
    // writes "you say: %s" into its last line.
    void (*sendChatLine)(const char* line);
    void (*sendRoomLine)(const char* line);   // a line to the master server's chat room
    void (*closeBrowser)();                   // leave the server browser and its chat room
    void (*stopHosting)();
    void (*connectChatRoom)();
    void (*browserClick)(int button);
    void (*browserHover)();
    const char* (*chatLine)(int i);           // the three in-game chat lines, 0 oldest
};
extern InputNetHooks inputNet;
extern char roomInput[100];       // the chat-room line being typed in the browser

// ---- the fighter actions (shared by keyboard, special keys and game pads) ----------------------
// slot: KEY_ATTACK1 .. KEY_RIGHT of match/player.h
void pressAction(int player, int slot);
// The held flag of a binding slot (KEY_UP .. KEY_KI; anything else: the ki key).
uint8_t* heldFlag(Player& p, int slot);
// The key window's rebindAction (0 up, 1 down, 2 left, 3 right, 4 attack1,
// 5 attack2, 6 charge) -> binding slot.
extern const int kRebindSlots[7];
void releaseAction(int player, int slot);
// Clears the held keys of the fighter the other machine drives in a network game.
void clearRemoteKeys();
// Makes the binding of `player`'s slot for `action` (rebindAction numbering)
// the given kind and character.
void storeBinding(int player, int action, int kind, unsigned char character);
// Window pixels to GUI units.
void setMousePosition(int x, int y);

// ---- front end (ui/input_gl.cpp) ---------------------------------------------------------------
// Fills inputFrontEnd with the toolkit's calls and starts the one-second tick
// of the "open website" request. Called once the window exists.
void installInputFrontEnd();
