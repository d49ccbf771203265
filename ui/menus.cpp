// The menu windows: every button, rectangle, caption and callback.
#include "ui/menus.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "content/levels.h"
#include "content/sound.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "core/pool.h"
#include "match/player.h"
#include "net/net.h"
#include "net/updater.h"
#include "ui/browser.h"
#include "ui/input.h"
#include "ui/replays.h"
#include "ui/select.h"
#include "ui/settings.h"
#include "world/ai.h"

// startWebBrowser passes this process environment unchanged to the spawned browser program.
extern char** environ;

// These windows are globals that buildMenus fills and clearMenus resets; the callbacks below reach
// them by name or through currentWindow.
GuiWindow mainMenuWindow;
GuiWindow gameWindow;
GuiWindow internetWindow;
GuiWindow joinWindow;
GuiWindow hostWindow;
GuiWindow optionsWindow;
GuiWindow keysWindow;
GuiWindow toolbarWindow;
// buildMenus sets this before filling any window, and refreshJoinRows and updateLanSearch check it
// before they touch joinWindow.
uint8_t menusBuilt = 0;

char webPageAddress[256] = "https://tov-game.example.org/";
char webBrowserProgram[256] = "xdg-open";
// menuOpenWebsite sets the request; tickOpenSiteRequest, called once a second, counts its calls in
// openSiteTicks and clears both when it starts the browser.
uint8_t openSiteRequest = 0;
int32_t openSiteTicks = 0;
// tickOpenSiteRequest polls this with waitpid and sets it back to 0 once the browser has ended.
int32_t webBrowserPid = 0;

namespace {

// The button the callback works on: the one just clicked in the current window.
GuiButton* selectedButton() { return currentWindow ? currentWindow->selected : nullptr; }

void setSelectedCaption(const char* text) {
    // With no current window or no selected button, nothing changes.
    if (GuiButton* b = selectedButton()) b->setCaption(text);
}

// Flips a 0/1 setting and gives the clicked button its "on" or "off" caption.
void flipSetting(int32_t& setting, const char* name) {
    // Any nonzero value counts as on and becomes 0, and 0 becomes 1; for example, 2 becomes 0.
    setting = setting == 0 ? 1 : 0;
    char caption[GUI_CAPTION_SIZE];
    // For example, name "blood" with setting 1 gives "blood: on", in the same form the options
    // window is built with.
    std::snprintf(caption, sizeof caption, "%s: %s", name, setting ? "on" : "off");
    setSelectedCaption(caption);
}

// The choice stays in settings; the button also names gameWindow as its target, and play starts
// from there.
void menuOnePlayer() { settings.computerOpponent = 1; }
void menuTwoPlayer() { settings.computerOpponent = 0; }
// showStartMenu reads this flag every frame.
void menuStart() { startMenuOpen = 1; }
void menuSaveSettings() { saveSettings(); }
void menuKeysForLeft() {
    // The number picks the row of padBindings that rebindFromPad writes: 1 for the left fighter, 2
    // for the right one.
    rebindPlayer = 1;
    std::printf("changing keys for left\n");
}
void menuKeysForRight() {
    rebindPlayer = 2;
    std::printf("changing keys for right\n");
}

// The seven rebinding buttons: wait for the next key, with a notice.
void awaitKey(int action, const char* notice) {
    // While awaitingKey is set, pad presses do not reach the fighters. rebindFromPad accepts only
    // actions 0 to 6 and maps them through kRebindSlots.
    awaitingKey = 1;
    showLoadingScreen(notice, 0);
    rebindAction = action;
}
void menuKeyUp() { awaitKey(0, "new key for up"); }
void menuKeyDown() { awaitKey(1, "new key for down"); }
void menuKeyLeft() { awaitKey(2, "new key for left"); }
void menuKeyRight() { awaitKey(3, "new key for right"); }
void menuKeyAttack1() { awaitKey(4, "new key for attack1"); }
void menuKeyAttack2() { awaitKey(5, "new key for attack2"); }
void menuKeyCharge() { awaitKey(6, "new key for charge"); }

void add(GuiWindow& w, float l, float t, float r, float b, const char* caption, GuiCallback cb,
         GuiWindow* target = nullptr) {
    // The button is set up locally and then handed to addButton; the main menu passes as target
    // the window each button leads to.
    GuiButton button;
    button.init(l, t, r, b, caption, cb, target);
    w.addButton(button);
}

void addLevelButton(GuiWindow& w, float l, float t, float r, float b) {
    GuiButton button;
    button.init(l, t, r, b, "level", menuNextLevel, nullptr);
    // With no levels loaded the button shows the plain button texture; otherwise it shows the
    // first level's picture, and menuNextLevel steps through the rest.
    button.setTexture(levelCount > 0 ? levelImageSlot[0] : SLOT_BUTTON);
    button.noBlend = 1;
    w.addButton(button);
}

void frame(GuiWindow& w, float l, float t, float r, float b, float x, float y) {
    // The rectangle is in window coordinates: refreshJoinRows adds posX and posY to its edges to
    // keep the window on the plane.
    w.setRect(l, t, r, b);
    w.setPosition(x, y);
}

void buildMainMenu() {
    GuiWindow& w = mainMenuWindow;
    // The buttons are 0.2 tall, and their tops step down by 0.3, which leaves a 0.1 gap between
    // them.
    frame(w, -0.9f, 3, 0.9f, -0.8f, -1.85f, -0.1f);
    w.fixed = 1;
    add(w, -0.8f, 1.9f, 0.8f, 1.7f, "1 player", menuOnePlayer, &gameWindow);
    add(w, -0.8f, 1.6f, 0.8f, 1.4f, "2 player", menuTwoPlayer, &gameWindow);
    add(w, -0.8f, 1.3f, 0.8f, 1.1f, "internet", guiNothing, &internetWindow);
    add(w, -0.8f, 1.0f, 0.8f, 0.8f, "host net", guiNothing, &hostWindow);
    add(w, -0.8f, 0.7f, 0.8f, 0.5f, "join net", guiNothing, &joinWindow);
    add(w, -0.8f, 0.4f, 0.8f, 0.2f, "options", guiNothing, &optionsWindow);
    add(w, -0.8f, 0.1f, 0.8f, -0.1f, "update", checkForUpdate);
    add(w, -0.8f, -0.2f, 0.8f, -0.4f, "replays", menuOpenReplays, &replaysWindow);
    add(w, -0.8f, -0.5f, 0.8f, -0.7f, "exit", menuExit);
}

void buildGameMenu() {
    GuiWindow& w = gameWindow;
    // The captions are built from the current fragLimit, gameMode and transitionEnabled, in the
    // same words the callbacks write when they change them.
    frame(w, -1.2f, 2, 1.2f, -1.4f, 0, -0.3f);
    char caption[GUI_CAPTION_SIZE];
    addLevelButton(w, -1, 1.9f, 1, 0.2f);
    add(w, -1.1f, 0.1f, 1.1f, -0.1f, "play game", menuPlayGame);
    std::snprintf(caption, sizeof caption, "fraglimit: %i", fragLimit);
    add(w, -1.1f, -0.2f, 1.1f, -0.4f, caption, menuNextFragLimit);
    add(w, -1.1f, -0.5f, 1.1f, -0.7f, gameMode == 1 ? "capture game" : "deathmatch game",
        menuSwitchGameMode);
    add(w, -1.1f, -0.8f, 1.1f, -1.0f, transitionEnabled ? "transition on" : "transition off",
        menuSwitchTransition);
    add(w, -1.1f, -1.1f, 1.1f, -1.3f, "close", menuClose);
}

void buildInternetMenu() {
    GuiWindow& w = internetWindow;
    frame(w, -1.2f, 2, 1.2f, 0.4f, 0, -1.25f);
    char caption[GUI_CAPTION_SIZE];
    std::snprintf(caption, sizeof caption, "nick:%s", settings.netName);
    add(w, -1.1f, 1.9f, 1.1f, 1.7f, caption, guiNothing);
    // The button just added is at index buttonCount - 1; its caption starts out with the current
    // netName.
    w.button(w.buttonCount - 1).setValue(GUI_VALUE_NICK);
    add(w, -1.1f, 1.6f, 1.1f, 1.4f, "open netplay", menuOpenNetplay);
    add(w, -1.1f, 1.3f, 1.1f, 1.1f, "open website", menuOpenWebsite);
    add(w, -1.1f, 1.0f, 1.1f, 0.8f, "save settings", menuSaveSettings);
    add(w, -1.1f, 0.7f, 1.1f, 0.5f, "close", menuClose);
}

void buildJoinMenu() {
    GuiWindow& w = joinWindow;
    // Without rows, refreshJoinRows sets this same rectangle back. The three buttons must stay at
    // indices 0 to 2, because the rows start at JOIN_FIRST_ROW and menuJoinLanRow writes the
    // address into buttons[0].
    frame(w, -1.2f, 2, 1.2f, 1, 0, -1.5f);
    char caption[GUI_CAPTION_SIZE];
    // When connectAddress is null, the caption is just "ip:".
    std::snprintf(caption, sizeof caption, "ip:%s", connectAddress ? connectAddress : "");
    add(w, -1.1f, 1.9f, 1.1f, 1.7f, caption, guiNothing);
    w.button(w.buttonCount - 1).setValue(GUI_VALUE_ADDRESS);
    add(w, -1.1f, 1.6f, 1.1f, 1.4f, "connect", menuConnect);
    add(w, -1.1f, 1.3f, 1.1f, 1.1f, "close", menuClose);
}

void buildHostMenu() {
    GuiWindow& w = hostWindow;
    frame(w, -1.2f, 2, 1.2f, -0.8f, 0, -0.6f);
    addLevelButton(w, -1, 1.9f, 1, -0.1f);
    add(w, -1.1f, -0.2f, 1.1f, -0.4f, "start server", menuStartServer);
    add(w, -1.1f, -0.5f, 1.1f, -0.7f, "close", menuClose);
}

void buildOptionsMenu() {
    GuiWindow& w = optionsWindow;
    frame(w, -1.2f, 2, 1.2f, -1.1f, 0, -0.45f);
    // These captions follow the "name: on/off" form that flipSetting writes, so a click keeps the
    // same style.
    add(w, -1.1f, 1.9f, 1.1f, 1.7f, settings.showBlood ? "blood: on" : "blood: off", menuFlipBlood);
    add(w, -1.1f, 1.6f, 1.1f, 1.4f, settings.showParticles ? "particles: on" : "particles: off",
        menuFlipParticles);
    add(w, -1.1f, 1.3f, 1.1f, 1.1f, settings.zooming ? "zooming: on" : "zooming: off",
        menuFlipZooming);
    add(w, -1.1f, 1.0f, 1.1f, 0.8f, settings.drawOutlines ? "outlines: on" : "outlines: off",
        menuFlipOutlines);
    add(w, -1.1f, 0.7f, 1.1f, 0.5f, settings.splitScreen ? "splitscreen: on" : "splitscreen: off",
        menuFlipSplitScreen);
    add(w, -1.1f, 0.4f, 1.1f, 0.2f, "keys for left", menuKeysForLeft, &keysWindow);
    add(w, -1.1f, 0.1f, 1.1f, -0.1f, "keys for right", menuKeysForRight, &keysWindow);
    add(w, -1.1f, -0.2f, 1.1f, -0.4f, "save settings", menuSaveSettings);
    add(w, -1.1f, -0.5f, 1.1f, -0.7f, computerCaption(), menuNextComputerLevel);
    add(w, -1.1f, -0.8f, 1.1f, -1.0f, "close", menuClose);
}

void buildKeysMenu() {
    GuiWindow& w = keysWindow;
    frame(w, -1.2f, 2, 1.2f, -0.8f, 0, -0.6f);
    add(w, -1.1f, 1.9f, 1.1f, 1.7f, "key for up", menuKeyUp);
    add(w, -1.1f, 1.6f, 1.1f, 1.4f, "key for down", menuKeyDown);
    add(w, -1.1f, 1.3f, 1.1f, 1.1f, "key for left", menuKeyLeft);
    add(w, -1.1f, 1.0f, 1.1f, 0.8f, "key for right", menuKeyRight);
    add(w, -1.1f, 0.7f, 1.1f, 0.5f, "key for attack1", menuKeyAttack1);
    add(w, -1.1f, 0.4f, 1.1f, 0.2f, "key for attack2", menuKeyAttack2);
    add(w, -1.1f, 0.1f, 1.1f, -0.1f, "key for charge", menuKeyCharge);
    add(w, -1.1f, -0.2f, 1.1f, -0.4f, "save settings", menuSaveSettings);
    add(w, -1.1f, -0.5f, 1.1f, -0.7f, "close", menuClose);
}

void buildToolbar() {
    GuiWindow& w = toolbarWindow;
    // The toolbar spans the plane's full width, -3 to 3, at its top edge. It is the only window
    // made visible here; its "start" button is index 0, which the texture call relies on.
    frame(w, -3, 2.1f, 3, 1.9f, 0, 0);
    w.fixed = 1;
    w.visible = 1;
    w.backgroundSlot = SLOT_TOOLBAR;
    add(w, -2.8f, 2.1f, -1.5f, 1.9f, "start", menuStart);
    w.button(0).setTexture(SLOT_START_BUTTON);
}

// An address the browser may be started on: http or https, printable, no
// blanks. Anything else (a file, another scheme, an option word) is refused.
bool acceptableAddress(const char* address) {
    if (std::strncmp(address, "http://", 7) != 0 && std::strncmp(address, "https://", 8) != 0)
        return false;
    for (const unsigned char* c = (const unsigned char*)address; *c; c++)
        if (*c <= 32 || *c >= 127) return false;
    return true;
}

}  // namespace

// ---- building ------------------------------------------------------------------------------------

void buildMenus() {
    // Later calls return here at once, so the windows are filled only once.
    if (menusBuilt) return;
    menusBuilt = 1;
    currentWindow = &toolbarWindow;  // from now on there always is a current window
    buildMainMenu();
    buildGameMenu();
    buildInternetMenu();
    buildJoinMenu();
    buildHostMenu();
    buildOptionsMenu();
    buildKeysMenu();
    buildToolbar();
}

void clearMenus() {
    // clearMenus resets all eight windows, plus replaysWindow (the "replays" button's target), to
    // default-constructed windows.
    GuiWindow* all[8] = {&mainMenuWindow, &gameWindow,    &internetWindow, &joinWindow,
                         &hostWindow,     &optionsWindow, &keysWindow,     &toolbarWindow};
    for (GuiWindow* w : all) *w = GuiWindow();
    replaysWindow = GuiWindow();
    // With no current window, selectedButton returns null until buildMenus runs again.
    currentWindow = nullptr;
    startMenuOpen = 0;
    menusBuilt = 0;
}

bool showStartMenu() {
    // Every call, not only the first, makes the main menu visible and current while the flag stays
    // set.
    if (!startMenuOpen) return false;
    mainMenuWindow.visible = 1;
    currentWindow = &mainMenuWindow;
    return true;
}

// ---- callbacks -----------------------------------------------------------------------------------

void menuClose() {
    // This hides whichever window is current, which is the one holding the clicked "close" button.
    if (currentWindow) currentWindow->visible = 0;
}

void menuNextLevel() {
    // The level wraps to 0 after the last one; for example, with 3 levels: 1, 2, 0. With no levels
    // it stays 0.
    currentLevel += 1;
    if (currentLevel >= levelCount) currentLevel = 0;
    if (GuiButton* b = selectedButton())
        if (levelCount > 0) b->setTexture(levelImageSlot[currentLevel]);
}

void menuNextFragLimit() {
    // Starting from 2 the limit cycles 7, 12, 17, 22, then 27 exceeds 25 and it returns to 2.
    fragLimit += 5;
    if (fragLimit > 25) fragLimit = 2;
    char caption[GUI_CAPTION_SIZE];
    std::snprintf(caption, sizeof caption, "fraglimit: %i", fragLimit);
    setSelectedCaption(caption);
}

void menuSwitchGameMode() {
    // Any mode other than 1 becomes 1, matching the gameMode == 1 test that the captions use.
    gameMode = gameMode == 1 ? 0 : 1;
    if (gameWindow.selected)
        gameWindow.selected->setCaption(gameMode == 1 ? "capture game" : "deathmatch game");
}

void menuSwitchTransition() {
    transitionEnabled = !transitionEnabled;
    if (gameWindow.selected)
        gameWindow.selected->setCaption(transitionEnabled ? "transition on" : "transition off");
}

void menuPlayGame() {
    // The order is: reset play, take the warmup from settings.startDelay, silence every channel,
    // unpause, and then begin character selection.
    resetPlay();
    warmup = settings.startDelay;
    stopSound(SOUND_ALL_CHANNELS);
    paused = 0;
    startCharacterSelect(1, 1);
}

void menuConnect() {
    // netSide 2 marks this machine as the joining side, so padPlayer gives the pad fighter 2.
    netSide = 2;
    std::printf("Connecting to %s!\n", connectAddress ? connectAddress : "");
    gameSocket = joinGame(connectAddress, GAME_PORT);
}

void menuStartServer() {
    announceToMaster = 0;  // a server started here is not listed
    if (!startHosting(GAME_PORT)) return;  // the port is taken: its notice is shown
    // Play is reset only after hosting has started: no transition, no warmup, and no computer
    // opponent.
    resetPlay();
    paused = 0;
    transitionEnabled = 0;
    warmup = 0;
    settings.computerOpponent = 0;
}

// "computer: easy", "computer: normal" or "computer: hard": the strength of
// the computer opponent ("AILEVEL"), kept by "save settings".
const char* computerCaption() {
    // One static buffer serves every call, so each call overwrites the text it returned the time
    // before.
    static char caption[GUI_CAPTION_SIZE];
    std::snprintf(caption, sizeof caption, "computer: %s", aiLevelName(settings.aiLevel));
    return caption;
}
void menuNextComputerLevel() {
    // The level cycles 0, 1, 2, 0; any out-of-range value, negative or above 2, goes to 0.
    settings.aiLevel = settings.aiLevel >= 0 && settings.aiLevel < 2 ? settings.aiLevel + 1 : 0;
    setSelectedCaption(computerCaption());
}

void menuFlipBlood() { flipSetting(settings.showBlood, "blood"); }
void menuFlipParticles() { flipSetting(settings.showParticles, "particles"); }
void menuFlipZooming() { flipSetting(settings.zooming, "zooming"); }
void menuFlipSplitScreen() { flipSetting(settings.splitScreen, "splitscreen"); }
void menuFlipOutlines() {
    settings.drawOutlines = settings.drawOutlines == 0 ? 1 : 0;
    setSelectedCaption(settings.drawOutlines ? "outlines: on" : "outlines: off");
}

void menuOpenWebsite() {
    // The pointer is null until installInputFrontEnd sets it, and then the iconify step is
    // skipped.
    if (inputFrontEnd.iconify) inputFrontEnd.iconify();
    // The browser is not started here; the one-second timer starts it on its third tick, two to
    // three seconds after the click.
    openSiteRequest = 1;
}

void menuExit() { shutdown(0); }

// ---- the web page ------------------------------------------------------------------------------

int startWebBrowser(const char* address) {
    // A null address is refused as well and is printed as empty.
    if (!address || !acceptableAddress(address)) {
        std::printf("Not opening the web page \"%s\": not a web address\n", address ? address : "");
        return -1;
    }
    // The address is handed over as one argument of an argument vector; no
    // shell ever sees it.
    char program[256], page[256];
    // Both strings are copied into writable local buffers because argv holds char pointers;
    // snprintf cuts each one to 255 characters.
    std::snprintf(program, sizeof program, "%s", webBrowserProgram);
    std::snprintf(page, sizeof page, "%s", address);
    char* argv[] = {program, page, nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH. It returns an error number instead of setting
    // errno, so strerror takes err.
    int err = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (err != 0) {
        std::printf("Could not start %s: %s\n", program, std::strerror(err));
        return -1;
    }
    // The child is not waited for here; tickOpenSiteRequest collects it later.
    return (int)pid;
}

void tickOpenSiteRequest() {
    // A browser started earlier: the window comes back once it has ended.
    if (webBrowserPid > 0) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the browser still runs, so the timer never blocks.
        // A failing call is treated like an ended browser, so the window is not left hidden.
        pid_t done = waitpid((pid_t)webBrowserPid, &status, WNOHANG);
        if (done == webBrowserPid || done < 0) {
            webBrowserPid = 0;
            if (inputFrontEnd.showWindow) inputFrontEnd.showWindow();
        }
    }
    if (!openSiteRequest) return;
    // The first and second ticks return below; the third tick, with openSiteTicks at 3, goes on to
    // start the browser.
    openSiteTicks += 1;
    if (openSiteTicks <= 2) return;
    // The request is cleared before the start, so a refused address or a failed start is not
    // retried every second.
    openSiteRequest = 0;
    openSiteTicks = 0;
    int pid = startWebBrowser(webPageAddress);
    // When no browser was started, the window is shown again at once, since no ending browser will
    // bring it back.
    if (pid > 0) webBrowserPid = pid;
    else if (inputFrontEnd.showWindow) inputFrontEnd.showWindow();
}
