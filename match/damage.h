// Damage, death and scoring steps that the frame update calls.
#pragma once

// Step 14.3: the health change of the frame is divided by (power + 0.9); ki spent raises intensity.
void applyDamageScaling();
// Step 14.6: deaths of both fighters.
void checkDeaths();
// Step 15: the level transition, instead of the fighters.
void updateLevelChange();
