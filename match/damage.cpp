// Damage, death and scoring.
#include "match/damage.h"
#include "match/combat.h"
#include "match/player.h"

void applyDamageScaling() {}
void checkDeaths() {}
void updateLevelChange() {}

void applyNetworkMatchRules() {}
void updateStun(Player&, int) {}
void updateMatchRules(Player&, int) {}
void updateCorpseStep(Player&, int) {}
void updateKnockedDown(Player&, int) {}
void updateBodyClash(Player&, int) {}
void updateLevelBounds(Player&, int) {}
void updateDeadWait(Player&, int) {}
