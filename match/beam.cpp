// The three big attacks: the Kame beam, the Spirit bomb and the aura blast,
// with their explosion timers.
#include "match/combat.h"
#include "match/player.h"

void updateBeamCharge(Player&, int) {}
void updateAuraBlast(Player&, int) {}
void updateSpiritCharge(Player&, int) {}
bool updateSpiritFlight(Player&, int) { return true; }
bool updateBeam(Player&, int) { return true; }
void updateExplosionTimers(Player&, int) {}
void updateAuraBlastHit(Player&, int) {}
bool sendExplosionRecord(int, int) { return true; }
bool isJoiningSide() { return false; }
