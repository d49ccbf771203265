// The menu windows, built once after loading, and their callbacks.
//
// A toolbar across the top holds the "start" button that drops down the main
// menu; the main menu's buttons open the other windows.
#pragma once
#include <cstdint>

#include "ui/gui.h"

// ---- the eight windows (built in this order) -------------------------------------------
extern GuiWindow mainMenuWindow;
extern GuiWindow gameWindow;
extern GuiWindow internetWindow;
extern GuiWindow joinWindow;
extern GuiWindow hostWindow;
extern GuiWindow optionsWindow;
extern GuiWindow keysWindow;
extern GuiWindow toolbarWindow;

// Fills the windows. Runs once, at the end of the graphics loading (after the
// levels, whose pictures the level buttons show); later calls do nothing.
void buildMenus();
extern uint8_t menusBuilt;
// Empties the eight windows so that buildMenus runs again (tests).
void clearMenus();

// While startMenuOpen is set the main menu is shown and is the current
// window; drawGuiLayer asks this every frame. True when it is shown.
bool showStartMenu();

// ---- the web page ("open website") -----------------------------------------------------------
// The button iconifies the game and raises the request; the one-second timer
// starts the browser on the third tick. The browser is started directly, with
// the address as its only argument (no shell), and the game keeps running
// while it is open; the window comes back when the browser program ends.
extern char webPageAddress[256];   // only http:// and https:// addresses are opened
extern char webBrowserProgram[256];  // "xdg-open", looked up on PATH
extern uint8_t openSiteRequest;
extern int32_t openSiteTicks;
extern int32_t webBrowserPid;      // the running browser program, 0 when none
// The one-second timer's part of the request.
void tickOpenSiteRequest();
// Starts the browser program on the page address without waiting for it;
// its process id, or -1 when the address is refused or the start fails.
int startWebBrowser(const char* address);

// ---- the callbacks (also reachable from tests) -----------------------------------------------
void menuClose();
void menuNextLevel();
void menuNextFragLimit();
void menuSwitchGameMode();
void menuSwitchTransition();
void menuPlayGame();
void menuConnect();       // join window "connect": join connectAddress on the game port
void menuStartServer();   // host window "start server": an unlisted host on the game port
void menuFlipBlood();
void menuFlipParticles();
void menuFlipZooming();
void menuFlipOutlines();
void menuFlipSplitScreen();
void menuNextComputerLevel();  // options "computer: ...": easy, normal, hard, easy, ...
const char* computerCaption();
void menuOpenWebsite();
void menuExit();
