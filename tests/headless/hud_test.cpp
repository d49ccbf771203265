// The numbers and colours of the HUD.
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "render/hud_text.h"

TEST(HudNumbers, PowerLevelGroupsOfThree) {
    struct Case {
        float power;
        int boosted;
        const char* shown;
    } cases[] = {
        {2.5f, 0, "25.000.000"}, {2.5f, 1, "37.500.000"}, {2.9f, 0, "29.000.000"},
        {0.00029001f, 0, "2.900"}, {0.0000290001f, 0, "290"},  {0.1f, 0, "1.000.000"},
        {0, 0, "0"},             {10, 1, "150.000.000"},
    };
    for (const Case& c : cases) {
        char out[40];
        // The power is shown times ten million, times 1.5 more when boosted, in groups of three
        // separated by dots, so 2.5 boosted gives 37.500.000. The return value is the length
        // written.
        int n = formatPowerLevel(c.power, c.boosted, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.power;
        EXPECT_EQ(n, (int)std::string(c.shown).size());
    }
}

TEST(HudNumbers, PowerLevelNeverOverrunsItsBuffer) {
    char out[6];
    // A 6-byte buffer holds 5 characters plus the terminator; 0.0f / 0.0f below is NaN, which is
    // shown as "0".
    int n = formatPowerLevel(1e30f, 1, out, sizeof out);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out[5], 0);
    char nan[40];
    formatPowerLevel(0.0f / 0.0f, 0, nan, sizeof nan);
    EXPECT_STREQ(nan, "0");
}

TEST(HudNumbers, HealthBarColour) {
    struct Case {
        float health, r, g;
    } cases[] = {
        {150, 0, 2},        // green (red 0, green above 1 saturates)
        {37.5f, 1, 0.5f},   // orange-red
        {75, 1, 1},         // yellow
        {0, 1, 0},          // red
    };
    for (const Case& c : cases) {
        float rgb[3];
        // Green is health / 75, so it passes 1 above 75 and reaches 2 at 150; red is 1 at 75 and
        // below and 0 at 150; blue is always 0.
        healthBarColour(c.health, rgb);
        EXPECT_FLOAT_EQ(rgb[0], c.r) << c.health;
        EXPECT_FLOAT_EQ(rgb[1], c.g) << c.health;
        EXPECT_FLOAT_EQ(rgb[2], 0);
    }
}

TEST(HudNumbers, WarmupLine) {
    char line[40];
    // The warmup count is shown divided by 25 with two decimals: 125 gives 5.00 and 60 gives 2.40.
    formatWarmup(125, line, sizeof line);
    EXPECT_STREQ(line, "WARMUP: 5.00");
    formatWarmup(60, line, sizeof line);
    EXPECT_STREQ(line, "WARMUP: 2.40");
}

TEST(HudNumbers, BarNumberCentred) {
    // a health of 150 on player 1's bar: centre -1.95, three digits
    EXPECT_NEAR(barNumberX(1.5f / 2 - 2.7f, 3), -0.975f - 0.04f, 1e-6);
    EXPECT_NEAR(barNumberX(0, 1), 0, 1e-6);
}

TEST(HudNumbers, GlyphCellOfA) {
    fillGlyphTables();
    // Index 65 is 'A' in ASCII.
    EXPECT_FLOAT_EQ(glyphU[65], 0.0625f);
    EXPECT_FLOAT_EQ(glyphV[65], 0.6875f);
}
