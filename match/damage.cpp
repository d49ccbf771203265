#include "match/damage.h"
// not built yet: the combat module replaces these
void applyDamageScaling() {}
void checkDeaths() {}
void updateLevelChange() {}
