// Character select screen and the notice panel.
#pragma once

void updateCharacterSelect();
void startCharacterSelect(int player1Chooses, int player2Chooses);
