#include "world/ai.h"
// not built yet
void updateComputerOpponent() {}
void resetComputerOpponent() {}
