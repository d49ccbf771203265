// The server browser's rows, colours and clickable areas, on a list filled by
// hand (no network: "join" is only tried where it stops before connecting).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "content/levels.h"
#include "core/app.h"
#include "match/player.h"
#include "net/master.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "ui/browser.h"
#include "ui/input.h"

namespace {

// Fills entry i of the list. Entries are 80 bytes each after 4 bytes at the front. Bytes 0 and 1
// are both set to mark the entry listed. Build and level are written low byte first at offsets 4
// and 8 (3928 becomes 88, 15, 0, 0). The name goes at 12 in at most 40 bytes and the address at 52
// in at most 28, both ended by snprintf. The ping goes to the same index in serverPings.
void setEntry(int i, int build, int level, const char* name, int ping) {
    uint8_t* e = serverList + 4 + 80 * i;
    e[0] = e[1] = 1;
    for (int k = 0; k < 4; k++) {
        e[4 + k] = (uint8_t)((uint32_t)build >> (8 * k));
        e[8 + k] = (uint8_t)((uint32_t)level >> (8 * k));
    }
    std::snprintf((char*)e + 12, 40, "%s", name);
    std::snprintf((char*)e + 52, 28, "127.0.0.1");
    serverPings[i] = ping;
}

// Sets the mouse position the browser reads, then clicks; button 0 is the left button and 2 the
// right one, as used below.
void clickAt(float x, float y, int button = 0) {
    mouseX = x;
    mouseY = y;
    browserClick(button);
}

class Browser : public ::testing::Test {
protected:
    // Each test starts from an empty list with every ping at 999, and with three levels whose
    // checksums 100, 200 and 300 are what an entry's level field is matched against.
    void SetUp() override {
        installFakeSeam();
        std::memset(serverList, 0, sizeof serverList);
        for (auto& p : serverPings) p = 999;
        levelCount = 3;
        levelChecksum[0] = 100;
        levelChecksum[1] = 200;
        levelChecksum[2] = 300;
        currentLevel = 0;
        hoveredRow = selectedRow = -1;
        loadingScreenActive = 0;
        hosting = 0;
    }
};

}  // namespace

// Rows are numbered over listed entries only, so entries 4, 7 and 12 become rows 0, 1 and 2, and
// any row past the last gives -1.
TEST_F(Browser, RowsCountListedEntriesOnlyAndAreColouredByState) {
    setEntry(4, 3928, 100, "fast", 40);
    setEntry(7, 3928, 100, "slow", 501);
    setEntry(12, 3929, 100, "new", 120);
    serverList[4 + 80 * 9] = 1;  // one validity byte only: not listed
    ASSERT_EQ(browserRowCount(), 3);
    EXPECT_EQ(browserEntryOfRow(0), 4);
    EXPECT_EQ(browserEntryOfRow(2), 12);
    EXPECT_EQ(browserEntryOfRow(3), -1);

    // Each case sets hover and selection and reads one row. A hovered row shows its version
    // instead of its ping. White turns yellow when the row is hovered and green when it is
    // selected. A ping over 500 makes the row red whatever else holds.
    struct Case { int hovered, selected, row; const char* text; float r, g, b; } cases[] = {
        {-1, -1, 0, "fast ping:40", 1, 1, 1},
        {0, -1, 0, "fast version:3928", 1, 1, 0},
        {-1, 0, 0, "fast ping:40", 0, 1, 0},
        {1, -1, 1, "slow version:3928", 1, 0, 0},  // above 500: red even when hovered
        {-1, 1, 1, "slow ping:501", 1, 0, 0},     // ... or selected
    };
    for (const Case& c : cases) {
        hoveredRow = c.hovered;
        selectedRow = c.selected;
        char text[80];
        float rgb[3];
        browserRowText(c.row, text, sizeof text);
        browserRowColour(c.row, rgb);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(rgb[0], c.r) << c.text;
        EXPECT_EQ(rgb[1], c.g) << c.text;
        EXPECT_EQ(rgb[2], c.b) << c.text;
    }

    // Hover and click by row bands; a point between the bands changes nothing.
    mouseX = 1.5f;
    // Rows sit 0.1 apart going down from 1.8, so 1.6 is row 2; the later click at 1.65 falls
    // halfway between rows 1 and 2.
    mouseY = 1.8f - 0.1f * 2;
    browserHover();
    EXPECT_EQ(hoveredRow, 2);
    clickAt(1.5f, 1.8f - 0.1f * 1);
    EXPECT_EQ(selectedRow, 1);
    clickAt(1.5f, 1.75f - 0.1f * 1);
    EXPECT_EQ(selectedRow, 1);
    selectedRow = 9;
    clampSelectedRow();
    EXPECT_EQ(selectedRow, 3);
}

// The cases make 3928 the accepted build. A newer build, an older build and a level whose checksum
// matches none are each refused with the loading screen up, a notice, noticeValue 1, and the
// current level left at 0.
TEST_F(Browser, JoinRefusesOtherBuildsAndUnknownLevelsAndDoesNothingWithoutRows) {
    clickAt(2, 0);  // "join" on an empty list
    EXPECT_FALSE(loadingScreenActive);

    struct Case { int build, level; const char* notice; } cases[] = {
        {3929, 100, "your version is too old"},
        {3927, 100, "the server has an old version"},
        {3928, 999, "you do not have this level"},
    };
    for (const Case& c : cases) {
        std::memset(serverList, 0, sizeof serverList);
        setEntry(2, c.build, c.level, "game", 30);
        selectedRow = 0;
        loadingScreenActive = 0;
        clickAt(2, 0);
        EXPECT_TRUE(loadingScreenActive);
        EXPECT_STREQ(noticeText, c.notice);
        EXPECT_EQ(noticeValue, 1);
        EXPECT_EQ(currentLevel, 0);
    }
}

// A click on the picture at (1.8, -1) steps currentLevel by one, forward with the left button and
// back with the right, wrapping over the three levels: 0 goes back to 2, 2 goes on to 0, then to
// 1. While hosting, a click leaves the level as it is.
TEST_F(Browser, LevelPictureStepsThroughTheLevelsUnlessHosting) {
    clickAt(1.8f, -1, 2);  // right button on level 0: the last level
    EXPECT_EQ(currentLevel, 2);
    clickAt(1.8f, -1, 0);
    EXPECT_EQ(currentLevel, 0);
    clickAt(1.8f, -1, 0);
    EXPECT_EQ(currentLevel, 1);
    hosting = 1;
    clickAt(1.8f, -1, 0);
    EXPECT_EQ(currentLevel, 1);
    hosting = 0;
}

// Only the first character decides: a leading # gives red, a leading > gives yellow, and
// everything else is white, the empty line included; a # later in the line does not count.
TEST_F(Browser, ChatLineColoursByTheirMark) {
    float rgb[3];
    struct Case { const char* line; float r, g, b; } cases[] = {
        {"#bob entered the room", 1, 0, 0}, {">2 in the room:", 1, 1, 0}, {"bob: hi #all", 1, 1, 1}, {"", 1, 1, 1}};
    for (const Case& c : cases) {
        chatLineColour(c.line, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.line;
        EXPECT_EQ(rgb[1], c.g) << c.line;
        EXPECT_EQ(rgb[2], c.b) << c.line;
    }
}
