// The numbers and colours the HUD shows, kept apart from the drawing so they
// can be checked headless.
#pragma once

// The power level as shown: power x 10,000,000 (x 15,000,000 while boosted),
// truncated, with a "." between every group of three digits from the right
// ("25.000.000", "2.900", "290"). Writes at most size bytes, always terminated;
// returns the number of characters written.
int formatPowerLevel(float power, int boosted, char* out, int size);

// Health bar colour: red through yellow to green at 150.
void healthBarColour(float health, float rgb[3]);

// The warm-up line: "WARMUP: %1.2f" with warmup / 250 x 10.
void formatWarmup(int warmup, char* out, int size);

// Start x (half units) of a number of `length` characters centred on a bar
// whose middle lies at barCentre (overlay units), glyph advance 0.04.
float barNumberX(float barCentre, int length);

// The text cursor, in half units; drawText starts here and advances it.
extern float textX, textY;

