// Menu windows, buttons, the menu callbacks and the character select step,
// driven headless through the input handlers and the real frame update.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "content/characters.h"
#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "tests/support/fake_seam.h"
#include "tests/support/web_servers.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/select.h"
#include "ui/settings.h"

namespace {

// Every button built by twoButtonWindow calls countPress, so this one counter shows whether any
// callback ran; it outlives each case, so tests set it to 0 before every click.
int pressCount = 0;
void countPress() { pressCount++; }

// A window at (1, 0.5) with two buttons one above the other and a gap between.
GuiWindow twoButtonWindow() {
    GuiWindow w;
    // The rectangle is relative to the window position, so with position (1, 0.5) the window
    // covers x 0 to 2 and y -0.5 to 1.5 on screen, the edges
    // WindowContainsIsStrictAndIgnoresVisibility probes.
    w.setRect(-1, 1, 1, -1);
    w.setPosition(1, 0.5f);
    w.visible = 1;
    GuiButton b;
    // Button coordinates also have the window position added, so the upper button spans x 0.5 to
    // 1.5 and y 0.75 to 1.25 and the lower one y 0 to 0.5, which leaves the gap 0.5 to 0.75 that
    // the click cases aim at.
    b.init(-0.5f, 0.75f, 0.5f, 0.25f, "upper", countPress, nullptr);
    w.addButton(b);
    b.init(-0.5f, 0, 0.5f, -0.5f, "lower", countPress, nullptr);
    w.addButton(b);
    return w;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which
// TwoSavesWriteIdenticalFiles treats as a failed save.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Window pixels of a GUI point on the 800 by 600 window.
int pixelX(float gx) { return (int)std::lround((gx + 2.75f) / 5.5f * 800); }
int pixelY(float gy) { return (int)std::lround((2.1f - gy) / 4.2f * 600); }

// Moves the mouse onto a GUI point and clicks the left button there.
void clickAt(float gx, float gy) {
    // The move comes first so the hover state is on the point before the press; then button 0 goes
    // down (state 0) and up (state 1).
    onMouseMove(pixelX(gx), pixelY(gy));
    onMouseButton(0, 0, pixelX(gx), pixelY(gy));
    onMouseButton(0, 1, pixelX(gx), pixelY(gy));
}

// The centre of button i of a window, in GUI units.
void buttonCentre(GuiWindow& w, int i, float* x, float* y) {
    // Button edges are stored relative to their window, so the window position is added: the upper
    // button of twoButtonWindow has its centre at (0, 0.5) + (1, 0.5) = (1, 1).
    GuiButton& b = w.button(i);
    *x = (b.left + b.right) / 2 + w.posX;
    *y = (b.top + b.bottom) / 2 + w.posY;
}

void clickButton(GuiWindow& w, int i) {
    float x, y;
    buttonCentre(w, i, &x, &y);
    clickAt(x, y);
}

// The menus as they stand after loading, with the windows shown.
void freshMenus() {
    // Every global the menus read is set here, because globals keep their values from earlier
    // tests in the same process.
    installFakeSeam();
    setDefaultSettings();
    windowWidth = 800;
    windowHeight = 600;
    firstRunLoading = 0;
    // Both buffers are allocated once, as 180 zeroed bytes, and reused by every later call.
    if (!messageLine) messageLine = new char[180]();
    if (!connectAddress) {
        connectAddress = new char[180]();
        std::strcpy(connectAddress, "127.0.0.1");
    }
    // With paused at 1 the menus are active, so clicks and typing go to the windows and not to the
    // match.
    paused = 1;
    guiVisible = 1;
    gameRunning = 1;
    awaitingKey = 0;
    loadingScreenActive = 0;
    selectingCharacters = 0;
    // fragLimit 7 is where the sequence in FragLimitRunsThroughItsSequence starts.
    fragLimit = 7;
    gameMode = 0;
    transitionEnabled = 1;
    levelCount = 0;  // resetPlay then touches no level pixels
    // BuildingTwiceAddsNothing shows that a build on windows that are already filled adds no
    // buttons, so clearing first is what lets the captions come from the current settings.
    clearMenus();
    buildMenus();
}

// Opens a window from the main menu: "start", then the main menu button.
void openFromMainMenu(int mainButton) {
    // Toolbar button 0 is "start". A failed ASSERT here ends only this helper and not the calling
    // test, so callers check currentWindow afterwards.
    clickButton(toolbarWindow, 0);
    ASSERT_TRUE(showStartMenu());
    clickButton(mainMenuWindow, mainButton);
}

}  // namespace

// ---- buttons and windows -------------------------------------------------------------------

TEST(GuiWindowTest, ClicksHitOnlyStrictlyInsideAButton) {
    // A click counts only strictly inside a button: every case on an edge gives -1, while 0.5001,
    // just past the left edge at 0.5, hits.
    struct Case {
        const char* what;
        float x, y;
        int expected;
    } cases[] = {
        {"middle of the upper button", 1.0f, 1.0f, 0},
        {"middle of the lower button", 1.0f, 0.25f, 1},
        {"gap between the buttons", 1.0f, 0.625f, -1},
        {"exactly on the upper button's bottom edge", 1.0f, 0.75f, -1},
        {"exactly on the upper button's top edge", 1.0f, 1.25f, -1},
        {"exactly on the lower button's top edge", 1.0f, 0.5f, -1},
        {"exactly on the left edge", 0.5f, 1.0f, -1},
        {"exactly on the right edge", 1.5f, 1.0f, -1},
        {"just inside the left edge", 0.5001f, 1.0f, 0},
        {"outside the window", -2.0f, -2.0f, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh window, so a selected button from an earlier case cannot carry
        // over.
        GuiWindow w = twoButtonWindow();
        pressCount = 0;
        int got = w.click(c.x, c.y);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(pressCount, c.expected >= 0 ? 1 : 0) << c.what;
        // selected must point at the window's own stored button, compared by address, and must
        // stay null on a miss.
        EXPECT_EQ(w.selected, c.expected >= 0 ? &w.button(c.expected) : nullptr) << c.what;
    }
}

TEST(GuiWindowTest, HiddenWindowTakesNoClicks) {
    GuiWindow w = twoButtonWindow();
    w.visible = 0;
    pressCount = 0;
    // A hidden window returns -1 and runs no callback, even at the upper button's centre.
    EXPECT_EQ(w.click(1.0f, 1.0f), -1);
    EXPECT_EQ(pressCount, 0);
}

TEST(GuiWindowTest, WindowContainsIsStrictAndIgnoresVisibility) {
    GuiWindow w = twoButtonWindow();
    w.visible = 0;
    // contains answers for a hidden window too; (1, 0.5) is the centre of the span x 0 to 2, y
    // -0.5 to 1.5.
    EXPECT_TRUE(w.contains(1.0f, 0.5f));
    EXPECT_FALSE(w.contains(2.0f, 0.5f));  // on the right edge
    EXPECT_FALSE(w.contains(1.0f, 1.5f));  // on the top edge
    EXPECT_FALSE(w.contains(1.0f, -0.5f));  // on the bottom edge
}

TEST(GuiWindowTest, DraggingMovesButtonsAndLeavesThePanelBehind) {
    struct Case {
        const char* what;
        uint8_t fixed, visible;
        bool moves;
    } cases[] = {
        {"draggable", 0, 1, true},
        {"fixed", 1, 1, false},
        {"hidden", 0, 0, false},
    };
    for (const Case& c : cases) {
        GuiWindow w = twoButtonWindow();
        w.fixed = c.fixed;
        w.visible = c.visible;
        // The shown rectangle is the one drawn; it starts equal to the layout rectangle, so the
        // drag's effect on it can be read directly.
        w.setShownRect(-1, 1, 1, -1);
        w.drag(0.5f, -0.25f);
        // A drag of (0.5, -0.25) moves the position from (1, 0.5) to (1.5, 0.25) and shifts the
        // shown rectangle the opposite way, shownLeft from -1 to -1.5 and shownTop from 1 to 1.25.
        if (c.moves) {
            EXPECT_FLOAT_EQ(w.posX, 1.5f) << c.what;
            EXPECT_FLOAT_EQ(w.posY, 0.25f) << c.what;
            // On screen the panel has not moved yet: shown + position is unchanged.
            EXPECT_FLOAT_EQ(w.shownLeft + w.posX, 0.0f) << c.what;
            EXPECT_FLOAT_EQ(w.shownTop + w.posY, 1.5f) << c.what;
        } else {
            // A fixed or hidden window ignores the drag: its position and shown rectangle keep
            // their starting values.
            EXPECT_FLOAT_EQ(w.posX, 1.0f) << c.what;
            EXPECT_FLOAT_EQ(w.posY, 0.5f) << c.what;
            EXPECT_FLOAT_EQ(w.shownLeft, -1.0f) << c.what;
        }
    }
}

TEST(GuiWindowTest, FixedMenusDoNotDragWithTheMouse) {
    freshMenus();
    clickButton(toolbarWindow, 0);
    ASSERT_TRUE(showStartMenu());
    float x0 = mainMenuWindow.posX, y0 = mainMenuWindow.posY;
    // (-1.85, 1.0) lies on the main menu, as MovingOffTheMainMenuHidesIt shows, so this press and
    // drag would move the menu if it were not fixed.
    onMouseMove(pixelX(-1.85f), pixelY(1.0f));
    onMouseDrag(pixelX(-1.2f), pixelY(0.2f));
    EXPECT_FLOAT_EQ(mainMenuWindow.posX, x0);
    EXPECT_FLOAT_EQ(mainMenuWindow.posY, y0);
    // The second drag starts near the top of the screen, and the toolbar's position must stay at
    // (0, 0).
    onMouseMove(pixelX(0), pixelY(2.0f));
    onMouseDrag(pixelX(1), pixelY(1.0f));
    EXPECT_FLOAT_EQ(toolbarWindow.posX, 0);
    EXPECT_FLOAT_EQ(toolbarWindow.posY, 0);
}

TEST(GuiWindowTest, DraggingAnOpenWindowFollowsTheMouse) {
    freshMenus();
    openFromMainMenu(1);  // "2 player" opens the game window
    ASSERT_EQ(currentWindow, &gameWindow);
    float x0 = gameWindow.posX, y0 = gameWindow.posY;
    // The drag is 0.55 units right and 0.5 down. One pixel is 5.5 / 800 = 0.0069 units across and
    // 4.2 / 600 = 0.007 units up, so rounding to whole pixels stays within the 0.01 tolerance.
    onMouseMove(pixelX(0.0f), pixelY(1.5f));
    onMouseDrag(pixelX(0.55f), pixelY(1.0f));
    EXPECT_NEAR(gameWindow.posX - x0, 0.55f, 0.01f);
    EXPECT_NEAR(gameWindow.posY - y0, -0.5f, 0.01f);
}

TEST(GuiWindowTest, OpenedWindowGrowsOutOfItsButtonAtThreeUnitsPerSecond) {
    for (double fps : {20.0, 60.0}) {
        GuiWindow target;
        target.setRect(-1.2f, 2, 1.2f, -1.4f);
        target.setPosition(0, -0.3f);
        GuiButton opener;
        opener.init(-0.8f, 1.6f, 0.8f, 1.4f, "2 player", guiNothing, &target);
        opener.setPosition(-1.85f, -0.1f);
        // Pressing a button that has a target window shows that window and makes it currentWindow.
        opener.press();
        EXPECT_TRUE(target.visible);
        EXPECT_EQ(currentWindow, &target);
        // The shown rectangle starts on the button, seen from the target's position.
        EXPECT_FLOAT_EQ(target.shownLeft, -0.8f - 1.85f);
        EXPECT_FLOAT_EQ(target.shownTop, 1.6f + 0.2f);
        EXPECT_FLOAT_EQ(target.shownBottom, 1.4f + 0.2f);

        // The largest edge distance is the bottom: 1.6 - (-1.4) = 3 units, one second.
        realFramesPerTick = 0.05 * fps;
        double step = 0.15 / realFramesPerTick;
        int frames = 0;
        auto arrived = [&] {
            return std::fabs(target.shownLeft - target.targetLeft) <= step &&
                   std::fabs(target.shownRight - target.targetRight) <= step &&
                   std::fabs(target.shownTop - target.targetTop) <= step &&
                   std::fabs(target.shownBottom - target.targetBottom) <= step;
        };
        // The 1000-frame cap ends the loop if the edges never come within a step, so the timing
        // check fails instead of the test hanging.
        while (!arrived() && frames < 1000) {
            target.slide();
            frames++;
        }
        // Allows 1.5 frames either way, to cover the last partial step.
        EXPECT_NEAR(frames / fps, 1.0, 1.5 / fps) << fps << " frames per second";
        // It then stays within a step of its rectangle.
        for (int i = 0; i < 10; i++) target.slide();
        EXPECT_TRUE(arrived());
    }
}

TEST(GuiWindowTest, HoveredStaysOnTheLastButtonAfterTheMouseLeaves) {
    GuiWindow w = twoButtonWindow();
    mouseX = 1.0f;
    mouseY = 0.25f;
    // placeButtons reads the global mouseX and mouseY. A point over a button makes that button
    // hovered, while the gap and a point off the window leave the last one in place.
    w.placeButtons();
    EXPECT_EQ(w.hovered, &w.button(1));
    mouseX = 1.0f;
    mouseY = 0.625f;  // the gap
    w.placeButtons();
    EXPECT_EQ(w.hovered, &w.button(1));
    mouseX = -2.5f;  // off the window
    w.placeButtons();
    EXPECT_EQ(w.hovered, &w.button(1));
}

TEST(GuiWindowTest, TypingGoesToTheHoveredButtonAfterTheMouseLeft) {
    freshMenus();
    std::strcpy(settings.netName, "abc");
    openFromMainMenu(2);  // "internet"
    ASSERT_EQ(currentWindow, &internetWindow);
    // The point (0, 0.55) lies on the internet window's "nick:" button, which the ASSERT confirms
    // before the mouse leaves.
    mouseX = 0;
    mouseY = 1.8f - 1.25f;  // on "nick:"
    internetWindow.placeButtons();
    ASSERT_EQ(internetWindow.hovered, &internetWindow.button(0));
    mouseX = 2.6f;  // leave the button (and the window)
    mouseY = 2.0f;
    internetWindow.placeButtons();
    // Text goes in on key release, into the hovered button's value, so the name grows from "abc"
    // to "abcd" even though the mouse is no longer over the button.
    onKeyUp('d', 0, 0);
    EXPECT_STREQ(settings.netName, "abcd");
    // The caption is rebuilt as "nick:" followed by the name.
    EXPECT_STREQ(internetWindow.button(0).caption, "nick:abcd");
}

TEST(GuiWindowTest, WindowHoldsAtMostItsFixedNumberOfButtons) {
    GuiWindow w;
    GuiButton b;
    // addButton returns the new index, from 0 up to GUI_MAX_BUTTONS - 1, and returns -1 once the
    // window is full, leaving buttonCount at the maximum.
    for (int i = 0; i < GUI_MAX_BUTTONS; i++) EXPECT_EQ(w.addButton(b), i);
    EXPECT_EQ(w.addButton(b), -1);
    EXPECT_EQ(w.buttonCount, GUI_MAX_BUTTONS);
}

// ---- the menus ---------------------------------------------------------------------------------

TEST(MenusTest, EveryWindowHasItsButtonsInOrder) {
    freshMenus();
    struct Case {
        GuiWindow* window;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {&mainMenuWindow, 9, "1 player", "exit"},
        {&gameWindow, 6, "level", "close"},
        {&internetWindow, 5, "nick:noname", "close"},
        {&joinWindow, 3, "ip:127.0.0.1", "close"},
        {&hostWindow, 3, "level", "close"},
        {&optionsWindow, 10, "blood: on", "close"},
        {&keysWindow, 9, "key for up", "close"},
        {&toolbarWindow, 1, "start", "start"},
    };
    for (const Case& c : cases) {
        // This is an ASSERT rather than an EXPECT, so a wrong count stops before button(c.count -
        // 1) reads a slot that may not be filled.
        ASSERT_EQ(c.window->buttonCount, c.count) << c.first;
        EXPECT_STREQ(c.window->button(0).caption, c.first);
        EXPECT_STREQ(c.window->button(c.count - 1).caption, c.last);
    }
    // The main menu and the toolbar are fixed, which FixedMenusDoNotDragWithTheMouse relies on;
    // the game window can be dragged.
    EXPECT_TRUE(mainMenuWindow.fixed);
    EXPECT_TRUE(toolbarWindow.fixed);
    EXPECT_FALSE(gameWindow.fixed);
    EXPECT_EQ(toolbarWindow.backgroundSlot, 12);
    EXPECT_EQ(toolbarWindow.button(0).textureSlot, 8);
    EXPECT_EQ(gameWindow.backgroundSlot, 11);
    // The value tags tie a button to the text it edits, the nick button to settings.netName and
    // the address button to connectAddress, as the typing tests show.
    EXPECT_EQ(internetWindow.button(0).value, GUI_VALUE_NICK);
    EXPECT_EQ(joinWindow.button(0).value, GUI_VALUE_ADDRESS);
    EXPECT_TRUE(gameWindow.button(0).noBlend);
    EXPECT_TRUE(hostWindow.button(0).noBlend);
}

TEST(MenusTest, BuildingTwiceAddsNothing) {
    freshMenus();
    // With no clearMenus in between, the second build adds no buttons to windows that are already
    // filled.
    int before = gameWindow.buttonCount;
    buildMenus();
    EXPECT_EQ(gameWindow.buttonCount, before);
}

TEST(MenusTest, OptionCaptionsFollowTheSettings) {
    freshMenus();
    settings.showBlood = 1;
    settings.showParticles = 0;
    settings.zooming = 0;
    clearMenus();
    buildMenus();  // the built captions show the state at build time
    EXPECT_STREQ(optionsWindow.button(0).caption, "blood: on");
    EXPECT_STREQ(optionsWindow.button(1).caption, "particles: off");
    EXPECT_STREQ(optionsWindow.button(2).caption, "zooming: off");

    struct Case {
        int button;
        int32_t* setting;
        const char* after;
    } cases[] = {
        {0, &settings.showBlood, "blood: off"},
        {1, &settings.showParticles, "particles: on"},
        {2, &settings.zooming, "zooming: on"},
        {4, &settings.splitScreen, "splitscreen: off"},
    };
    // Main menu button 5 opens the options window.
    openFromMainMenu(5);  // "options"
    ASSERT_EQ(currentWindow, &optionsWindow);
    for (const Case& c : cases) {
        int32_t before = *c.setting;
        clickButton(optionsWindow, c.button);
        // Each click flips the setting between 0 and 1 and rewrites that button's caption in
        // place.
        EXPECT_EQ(*c.setting, before ? 0 : 1) << c.after;
        EXPECT_STREQ(optionsWindow.button(c.button).caption, c.after);
    }
    // Outlines start from the default, which a single click turns to 0.
    clickButton(optionsWindow, 3);
    EXPECT_EQ(settings.drawOutlines, 0);
    EXPECT_STREQ(optionsWindow.button(3).caption, "outlines: off");
}

TEST(MenusTest, ComputerButtonStepsThroughTheStrengths) {
    freshMenus();
    settings.aiLevel = 1;
    clearMenus();
    buildMenus();
    EXPECT_STREQ(optionsWindow.button(8).caption, "computer: normal");
    openFromMainMenu(5);  // "options"
    ASSERT_EQ(currentWindow, &optionsWindow);
    const struct {
        int32_t level;
        const char* caption;
    } steps[] = {{2, "computer: hard"}, {0, "computer: easy"}, {1, "computer: normal"}};
    for (const auto& step : steps) {
        // Each click raises aiLevel by one and wraps after 2: from 1 (normal) to 2 (hard), then 0
        // (easy), then back to 1.
        clickButton(optionsWindow, 8);
        EXPECT_EQ(settings.aiLevel, step.level);
        EXPECT_STREQ(optionsWindow.button(8).caption, step.caption);
    }
}

TEST(MenusTest, NextLevelWrapsToTheFirstAndShowsItsPicture) {
    freshMenus();
    int32_t savedCount = levelCount;  // only the picture slots matter here
    // Three levels with distinct picture slots, so the button's textureSlot shows which level is
    // selected.
    levelCount = 3;
    levelImageSlot[0] = 46;
    levelImageSlot[1] = 48;
    levelImageSlot[2] = 50;
    openFromMainMenu(1);
    currentLevel = 1;
    // From level 1 the next is level 2, and the button takes its slot 50; one more click wraps
    // past the last level to level 0 and slot 46.
    clickButton(gameWindow, 0);
    EXPECT_EQ(currentLevel, 2);
    EXPECT_EQ(gameWindow.button(0).textureSlot, 50);
    clickButton(gameWindow, 0);
    EXPECT_EQ(currentLevel, 0);
    EXPECT_EQ(gameWindow.button(0).textureSlot, 46);
    // levelCount is global and outlives the test, so it is put back.
    levelCount = savedCount;
}

TEST(MenusTest, FragLimitRunsThroughItsSequence) {
    freshMenus();
    openFromMainMenu(1);
    // fragLimit starts at 7 and grows by 5. After 22 it wraps to 2, then goes on to 7 and 12.
    const int expected[] = {12, 17, 22, 2, 7, 12};
    for (int value : expected) {
        clickButton(gameWindow, 2);
        EXPECT_EQ(fragLimit, value);
        // The caption is "fraglimit: " followed by the number in decimal.
        EXPECT_EQ(std::string(gameWindow.button(2).caption), "fraglimit: " + std::to_string(value));
    }
}

TEST(MenusTest, GameModeAndTransitionCaptions) {
    freshMenus();
    openFromMainMenu(1);
    // Button 3 toggles gameMode between 0 (deathmatch) and 1 (capture), button 4 flips
    // transitionEnabled from its starting 1, and button 5 closes the window.
    clickButton(gameWindow, 3);
    EXPECT_EQ(gameMode, 1);
    EXPECT_STREQ(gameWindow.button(3).caption, "capture game");
    clickButton(gameWindow, 3);
    EXPECT_EQ(gameMode, 0);
    EXPECT_STREQ(gameWindow.button(3).caption, "deathmatch game");
    clickButton(gameWindow, 4);
    EXPECT_EQ(transitionEnabled, 0);
    EXPECT_STREQ(gameWindow.button(4).caption, "transition off");
    clickButton(gameWindow, 5);  // close
    EXPECT_FALSE(gameWindow.visible);
}

TEST(MenusTest, OnePlayerAndTwoPlayerSetTheComputerOpponent) {
    freshMenus();
    // "1 player" turns the computer opponent on and "2 player" turns it off. Both open the game
    // window and close the start menu, so the second call reopens the start menu through the
    // toolbar.
    openFromMainMenu(0);
    EXPECT_EQ(settings.computerOpponent, 1);
    EXPECT_EQ(currentWindow, &gameWindow);
    EXPECT_FALSE(startMenuOpen);
    openFromMainMenu(1);
    EXPECT_EQ(settings.computerOpponent, 0);
}

TEST(MenusTest, FirstClickOnlyBringsTheWindowsBack) {
    freshMenus();
    // With the windows hidden, the first click on "start" only shows them; the start menu opens on
    // the next click.
    guiVisible = 0;
    clickButton(toolbarWindow, 0);
    EXPECT_TRUE(guiVisible);
    EXPECT_FALSE(startMenuOpen);
    clickButton(toolbarWindow, 0);
    EXPECT_TRUE(startMenuOpen);
}

TEST(MenusTest, MovingOffTheMainMenuHidesIt) {
    freshMenus();
    clickButton(toolbarWindow, 0);
    ASSERT_TRUE(showStartMenu());
    // At (-1.85, 1.0) the pointer is on the main menu, which stays open. Moving to (1.5, 0) leaves
    // it, which closes the start menu and hides the window.
    onMouseMove(pixelX(-1.85f), pixelY(1.0f));
    EXPECT_TRUE(startMenuOpen);
    onMouseMove(pixelX(1.5f), pixelY(0.0f));
    EXPECT_FALSE(startMenuOpen);
    EXPECT_FALSE(mainMenuWindow.visible);
}

// "connect" and "start server" start network games (tests/net) and "open
// netplay" asks the master server (tests/master): all may use the game's ports.
TEST(MenusTest, UpdateAsksTheServer) {
    freshMenus();
    clickButton(toolbarWindow, 0);
    ASSERT_TRUE(showStartMenu());
    // freeLoopbackPort gives a loopback port with no listener, so the update request is refused
    // and the reason appears on the loading screen.
    std::snprintf(settings.updateServer, sizeof settings.updateServer, "127.0.0.1:%d", freeLoopbackPort());
    clickButton(mainMenuWindow, 6);  // update: nobody listens on that port
    EXPECT_TRUE(loadingScreenActive);
    EXPECT_STREQ(noticeText, "connection refused");
}

TEST(MenusTest, RebindingButtonsWaitForTheNextKey) {
    freshMenus();
    openFromMainMenu(5);
    // Options button 6 sets rebindPlayer to 2 and opens the keys window; keys button 4 then arms
    // the wait for action 4 and shows the prompt.
    clickButton(optionsWindow, 6);  // keys for right
    EXPECT_EQ(rebindPlayer, 2);
    ASSERT_EQ(currentWindow, &keysWindow);
    clickButton(keysWindow, 4);  // key for attack1
    EXPECT_TRUE(awaitingKey);
    EXPECT_EQ(rebindAction, 4);
    EXPECT_STREQ(noticeText, "new key for attack1");
    EXPECT_EQ(noticeValue, 0);
    // The release of 'q' both stores the binding in player 2's attack1 slot and ends the wait,
    // which closes the notice and leaves the windows shown.
    onKeyUp('q', 0, 0);
    EXPECT_FALSE(awaitingKey);
    EXPECT_EQ(players[2].keyKinds[KEY_ATTACK1], 9);
    EXPECT_EQ(players[2].keyChars[KEY_ATTACK1], 'q');
    EXPECT_FALSE(loadingScreenActive);
    EXPECT_TRUE(guiVisible);
}

TEST(MenusTest, TwoSavesWriteIdenticalFiles) {
    // The saves write etc/tov.conf and etc/keys.conf under the current directory, which
    // enterTempGameDir moves to a fresh one. The chdir back to TOV_GAME_DIR at the end returns
    // later tests to the game directory.
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    freshMenus();
    openFromMainMenu(5);
    clickButton(optionsWindow, 7);  // save settings
    std::string conf1 = readFile("etc/tov.conf"), keys1 = readFile("etc/keys.conf");
    ASSERT_FALSE(conf1.empty());
    // Saving shows a notice that takes the next click for itself, so the notice is closed before
    // the second save click.
    hideLoadingScreen();
    clickButton(optionsWindow, 7);
    // Saving twice must give the same output, so both files are compared byte for byte.
    EXPECT_EQ(readFile("etc/tov.conf"), conf1);
    EXPECT_EQ(readFile("etc/keys.conf"), keys1);
    EXPECT_STREQ(noticeText, "settings saved");
    ASSERT_EQ(chdir(TOV_GAME_DIR), 0);
}

TEST(MenusTest, PlayGameStartsTheSelectScreen) {
    freshMenus();
    openFromMainMenu(1);
    // startDelay becomes the warmup count when play starts.
    settings.startDelay = 125;
    // "play game" leaves the menu (paused 0), starts the warmup and opens the select screen with
    // both players still to choose.
    clickButton(gameWindow, 1);  // play game
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(warmup, 125);
    EXPECT_TRUE(selectingCharacters);
    EXPECT_EQ(players[1].characterChosen, 0);
    EXPECT_EQ(players[2].characterChosen, 0);
    ASSERT_FALSE(fake.stopped.empty());
    EXPECT_EQ(fake.stopped.back(), -3);
}

// ---- the web page --------------------------------------------------------------------------------

TEST(MenusTest, OpenWebsiteWaitsThreeTicksAndPassesTheAddressAsOneArgument) {
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    // A stand-in browser that records its arguments, one per line.
    std::string browser = dir + "/browser.sh";
    {
        std::ofstream s(browser);
        // The script writes each argument it receives on its own line into args.txt in the
        // temporary directory.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir
          << "/args.txt\n";
    }
    // The script needs execute permission so the game can start it.
    chmod(browser.c_str(), 0755);
    std::snprintf(webBrowserProgram, sizeof webBrowserProgram, "%s", browser.c_str());
    // The address holds ;, $( ), backquotes, | and ${IFS}. The expectations below require it to
    // reach the browser as one unchanged argument, with no pwned file created, so no shell
    // interprets it.
    const char* address = "https://example.org/a;touch${IFS}pwned;$(touch${IFS}pwned2)|`id`";
    std::snprintf(webPageAddress, sizeof webPageAddress, "%s", address);
    freshMenus();
    openFromMainMenu(2);
    clickButton(internetWindow, 2);  // open website
    EXPECT_TRUE(openSiteRequest);
    // The request waits: after two ticks no browser has started, and the third tick starts it,
    // clears openSiteRequest and records its pid.
    tickOpenSiteRequest();
    tickOpenSiteRequest();
    EXPECT_EQ(webBrowserPid, 0);  // nothing yet after two ticks
    tickOpenSiteRequest();
    EXPECT_FALSE(openSiteRequest);
    ASSERT_GT(webBrowserPid, 0);
    // Polls up to 200 times at 20 ms, four seconds in all, for the script to end; a tick sets
    // webBrowserPid back to 0 once the child has exited.
    for (int i = 0; i < 200 && webBrowserPid > 0; i++) {
        usleep(20000);
        tickOpenSiteRequest();
    }
    EXPECT_EQ(webBrowserPid, 0);
    EXPECT_EQ(readFile(dir + "/args.txt"), std::string(address) + "\n");
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_NE(access("pwned2", F_OK), 0);
    // webBrowserProgram is global, so the default program name is restored for later tests.
    std::snprintf(webBrowserProgram, sizeof webBrowserProgram, "xdg-open");
    ASSERT_EQ(chdir(TOV_GAME_DIR), 0);
}

TEST(MenusTest, BrowserIsOnlyStartedOnWebAddresses) {
    // Only well-formed web addresses start a browser: other schemes, text that reads as an option,
    // a space, a newline and the empty string all return -1.
    const char* refused[] = {"file:///etc/passwd", "--help", "javascript:alert(1)",
                             "https://a b", "https://x\n", ""};
    for (const char* a : refused) EXPECT_EQ(startWebBrowser(a), -1) << a;
}

// ---- the character select step ----------------------------------------------------------------

namespace {

// Zeroes every held input so that only the key a case sets acts on the cursor.
void clearKeys(Player& p) {
    p.keyUp = p.keyDown = p.keyLeft = p.keyRight = 0;
    p.keyAttack1 = p.keyAttack2 = p.keyKi = 0;
}

}  // namespace

TEST(SelectTest, CursorMovesAndIsClampedToTheLastCharacter) {
    installFakeSeam();
    characterCount = 7;
    // The cells form rows of five: up and down move by 5, left and right move by 1, and the result
    // is held between 0 and characterCount - 1. So down from 4 gives min(9, 6) = 6, up from 6
    // gives 1, and up from 2 gives 0.
    struct Case {
        int from;
        int key;  // 0 up, 1 down, 2 left, 3 right
        int expected;
    } cases[] = {
        {4, 1, 6},  // down from cell 4 reaches 6, the last, not 9
        {1, 1, 6},
        {6, 3, 6},
        {0, 2, 0},
        {2, 0, 0},
        {6, 0, 1},
        {3, 2, 2},
    };
    for (const Case& c : cases) {
        // The two arguments mark which players still choose, here player 1 only.
        startCharacterSelect(1, 0);
        Player& p = players[1];
        clearKeys(p);
        p.characterIndex = c.from;
        uint8_t* keys[] = {&p.keyUp, &p.keyDown, &p.keyLeft, &p.keyRight};
        *keys[c.key] = 1;
        updateCharacterSelect();
        EXPECT_EQ(p.characterIndex, c.expected) << "from " << c.from << " key " << c.key;
        // The key that moved the cursor is consumed, leaving all four directions at 0, so one
        // press moves one cell.
        EXPECT_EQ(p.keyUp + p.keyDown + p.keyLeft + p.keyRight, 0);
        EXPECT_TRUE(selectingCharacters);
    }
}

TEST(SelectTest, BothPlayersChoosingOnOneFrameCloseTheScreen) {
    installFakeSeam();
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    // Two characters whose model definitions name a mesh that is not there.
    { std::ofstream model("empty.def"); model << "mesh missing.md2\n"; }
    const char* names[] = {"alpha", "beta"};
    for (int i = 0; i < 2; i++) {
        Character& c = characters[i];
        // Each slot is cleared to zero and then given only a name, a picture of -1 and the model
        // files.
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.loaded = 1;
        c.picture = -1;
        std::strcpy(c.name, names[i]);
        std::strcpy(c.modelNormal, "empty.def");
        std::strcpy(c.modelSsj3, "empty.def");
    }
    characterCount = 2;
    firstRunLoading = 0;
    paused = 0;
    gameRunning = 1;
    // Both players still choose.
    startCharacterSelect(1, 1);
    for (int i = 1; i <= 2; i++) {
        clearKeys(players[i]);
        players[i].inputBlocked = 0;
        // Attack1 becomes a character binding for each player, 'g' for player 1 and 'k' for player
        // 2.
        players[i].keyKinds[KEY_ATTACK1] = 9;
    }
    players[1].keyChars[KEY_ATTACK1] = 'g';
    players[2].keyChars[KEY_ATTACK1] = 'k';
    players[1].characterIndex = 1;
    players[2].characterIndex = 0;
    // Both presses arrive before the frame, so a single 1/60 s frame sees both choices. Each
    // player takes the character under the cursor and its name, the press is consumed and the
    // select screen closes.
    onKeyDown('g', 0, 0);
    onKeyDown('k', 0, 0);
    runFrames(1, 1.0 / 60);
    EXPECT_FALSE(selectingCharacters);
    EXPECT_TRUE(players[1].characterChosen);
    EXPECT_TRUE(players[2].characterChosen);
    EXPECT_EQ(players[1].characterIndex, 1);
    EXPECT_EQ(players[2].characterIndex, 0);
    EXPECT_EQ(players[1].keyAttack1, 0);
    EXPECT_STREQ(players[1].name, "beta");
    EXPECT_STREQ(players[2].name, "alpha");
    ASSERT_EQ(chdir(TOV_GAME_DIR), 0);
}

TEST(SelectTest, OnlyTheChoosingPlayerMoves) {
    installFakeSeam();
    characterCount = 7;
    // Player 1 has already chosen and only player 2 moves: right takes player 2 from 0 to 1, while
    // player 1 keeps both the cell and the pressed key.
    startCharacterSelect(0, 1);
    players[1].characterIndex = 0;
    players[2].characterIndex = 0;
    players[1].keyRight = 1;
    players[2].keyRight = 1;
    updateCharacterSelect();
    EXPECT_EQ(players[1].characterIndex, 0);
    EXPECT_EQ(players[1].keyRight, 1);  // a player who has chosen keeps his keys
    EXPECT_EQ(players[2].characterIndex, 1);
}
