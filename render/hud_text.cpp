/*
 * Turns HUD values into text, colours and screen positions using plain arithmetic and no drawing
 * calls. It covers the power level with dot-separated thousands, the health bar's red and green,
 * the warm-up line, and where a centred number starts.
 */
#include "render/hud_text.h"

#include <cstdio>

int formatPowerLevel(float power, int boosted, char* out, int size) {
    if (!out || size <= 0) return 0;
    // A power of 2.5 unboosted gives exactly 25000000. A NaN product fails the lower-bound
    // comparison below and is shown as 0.
    double shown = (double)power * (boosted ? 15000000.0 : 10000000.0);
    // hold absurd powers to what the number can carry
    if (!(shown > -9.0e17)) shown = shown != shown ? 0 : -9.0e17;
    if (shown > 9.0e17) shown = 9.0e17;
    long long n = (long long)shown;  // truncated toward zero
    char digits[32];
    int count = std::snprintf(digits, sizeof digits, "%lld", n < 0 ? -n : n);
    int written = 0;
    if (n < 0 && written < size - 1) out[written++] = '-';
    for (int i = 0; i < count && written < size - 1; i++) {
        out[written++] = digits[i];
        int left = count - 1 - i;  // digits still to come
        // With 8 digits, a dot follows i = 1 and i = 4, when 6 and then 3 digits are left, so
        // 25000000 is written "25.000.000".
        if (left > 0 && left % 3 == 0 && written < size - 1) out[written++] = '.';
    }
    out[written] = 0;
    return written;
}

void healthBarColour(float h, float rgb[3]) {
    if (h < 75) {
        rgb[0] = 1;
        rgb[1] = h / 75;
    } else {
        rgb[0] = 2 - h / 75;
        rgb[1] = h / 75;
    }
    rgb[2] = 0;
}

void formatWarmup(int warmup, char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, (size_t)size, "WARMUP: %1.2f", warmup / 250.0 * 10);
}

float barNumberX(float barCentre, int length) { return barCentre / 2 - (length - 1) * 0.04f / 2; }

float textX = 0, textY = 0;
