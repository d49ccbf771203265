// The computer opponent that drives player 1.
#pragma once

void updateComputerOpponent();
void resetComputerOpponent();   // the counters a match start resets
