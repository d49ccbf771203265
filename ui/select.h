// The character select screen and the notice panel.
//
// "play game" (or a network start) opens the select screen; each frame update
// moves the choosing players' cursors with their direction keys and binds a
// character when an attack or the ki key is held. The screen closes when both
// have chosen (or on Escape).
#pragma once
#include <cstdint>

extern int32_t lineNumber;  // the line drawCentredLine writes on

// One step of the select screen; the frame update runs it while
// selectingCharacters is set.
void updateCharacterSelect();
// Opens the select screen; a player with a 0 keeps the character he has.
void startCharacterSelect(int player1Chooses, int player2Chooses);
