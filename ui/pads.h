// Game pads: up to two, read through SDL's game-controller layer (which knows
// the button layout of most pads), plugged in or out while the game runs.
//
// A pad works like a pair of hands on the keyboard: once a frame (pollPads,
// from the frame update where the input is fixed for the frame) it presses
// and releases its fighter's held keys through the same press and release
// actions as the keys (ui/input.h), so the fighter update and the replay
// recorder see no difference between a pad and a keyboard.
//
// Which fighter a pad drives:
//   two players at home       pad 1 drives player 1, pad 2 player 2
//   against the computer      the first pad drives player 2 (the human); the other waits
//   network game              the first pad drives this machine's fighter; the other waits
// A pad plugged in takes the first free number (the first player without a
// pad); a third pad waits until one of the two is unplugged.
//
// Directions come from the left stick or the d-pad on a -1000..1000 scale: a
// direction is pressed beyond 100 and released at 99 or less (exactly 100
// keeps what it was). Each press or release happens once, when the pad's own
// input changes, so a resting pad never releases a key held on the keyboard.
// Buttons act by the player's pad bindings (rebindable like keys and saved in
// keys.conf); Start is Enter and Back is Escape.
#pragma once
#include <cstdint>

// ---- buttons ------------------------------------------------------------------------------
// SDL's game-controller buttons in SDL's order, then the two triggers (pressed
// beyond 100 on their 0..1000 scale). Names as in keys.conf and SDL's mappings.
enum PadButton {
    PAD_A = 0, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_GUIDE, PAD_START, PAD_LEFTSTICK, PAD_RIGHTSTICK,
    PAD_LEFTSHOULDER, PAD_RIGHTSHOULDER, PAD_DPUP, PAD_DPDOWN, PAD_DPLEFT, PAD_DPRIGHT, PAD_MISC1,
    PAD_PADDLE1, PAD_PADDLE2, PAD_PADDLE3, PAD_PADDLE4, PAD_TOUCHPAD, PAD_LEFTTRIGGER,
    PAD_RIGHTTRIGGER, PAD_BUTTON_COUNT
};
inline uint32_t padBit(int button) { return 1u << button; }

enum {
    PAD_SLOTS = 2,        // pads 1 and 2
    PAD_THRESHOLD = 100,  // a direction counts beyond this, on the -1000..1000 scale
    PAD_NAME_SIZE = 64,
};

// ---- process-wide pad state ----------------------------------------------------------------
struct Pad {
    uint8_t connected;
    int32_t instance;        // SDL's joystick instance id
    void* controller;        // SDL_GameController
    char name[PAD_NAME_SIZE];// printable characters only
    int32_t player;          // the fighter it drove at the last poll, 0 none
    uint32_t buttons;        // padBit()s down at the last poll
    int32_t x, y;            // the last direction reading, -1000..1000 (y grows downwards)
    uint8_t stick;           // directions beyond the threshold (bits 1 << KEY_UP .. KEY_RIGHT)
    uint8_t asked;           // slots its input asked for at the last poll (bits 1 << KeySlot)
    uint8_t held;            // slots it pressed and has not released yet
};
extern Pad pads[PAD_SLOTS + 1];  // index 1 and 2; 0 stays empty
extern uint8_t padsStarted;      // SDL's game-controller layer is up

// Per player (1, 2) and slot (KEY_ATTACK1 .. KEY_RIGHT of match/player.h): the
// buttons bound to it. Defaults: A attack 1, B attack 2, Y ki, and X both
// attack 2 and ki (the aura blast in one press); no button moves (the stick
// and the d-pad do).
extern uint32_t padBindings[3][7];
void setDefaultPadBindings();
uint32_t defaultPadBinding(int slot);

// ---- start-up and the frame ------------------------------------------------------------------
// Starts SDL's game-controller and joystick subsystems only (the window stays
// the toolkit's) and takes the pads already plugged in. With debugMode it
// prints "%i \n" with pad 1's number of buttons (0 without a pad). False, with
// a line on the console, when SDL cannot start: the game runs on without pads.
bool startPads();
void stopPads();
// Once a frame: hot-plugging, then each pad's presses and releases.
void pollPads();

// The fighter pad n drives now (0: none).
int padPlayer(int n);
// SDL's axis value (-32768..32767) on the -1000..1000 scale.
int padAxisScale(int raw);

// "a", "leftshoulder", "lefttrigger", ...; null for an unknown number.
const char* padButtonName(int button);
// The button of a name, -1 for an unknown one.
int padButtonFromName(const char* name);
