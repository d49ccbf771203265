// The server browser: the master server's list of open games on the right,
// its chat room on the left, opened by the internet window's "open netplay"
// (or F5 in a game) and closed by Escape or the loss of the chat connection.
//
// The logic (clicks, hover, rows, colours) lives here in the game library;
// ui/browser_draw.cpp draws it. Coordinates are GUI units unless said.
#pragma once
#include <cstdint>

extern int32_t hoveredRow;   // the list row under the mouse
extern int32_t selectedRow;  // the row last clicked

enum { BROWSER_ROWS = 15 };  // rows that can be hovered and clicked

// "open netplay": the list, the chat room, the network name as the first chat
// line, and the windows hidden. A master server that cannot be reached leaves
// its notice over a browser that lists only the games on the local network.
void menuOpenNetplay();
// The checks of "join" and the join itself, for a listed game (the master
// server's list or the local network): the build must be this program's and
// the level (by checksum) one of the loaded levels, else a notice says why.
// True when the game was joined.
bool joinListedGame(int32_t build, int32_t levelChecksum, const char* address);
// The mouse handlers' part (released button; every move while open).
void browserClick(int button);
void browserHover();
// Fills the input handlers' network hooks that belong to the browser.
void installBrowserHooks();

// ---- what the drawing shows -----------------------------------------------------------------
// The games found on the local network come first (rows 0 .. lanGameCount - 1,
// marked "LAN"), then the valid entries of the master server's list in list
// order: the number of rows, the LAN game shown on a row and the list entry
// shown on a row (-1 for none).
int browserRowCount();
int browserLanGameOfRow(int row);
int browserEntryOfRow(int row);
// A row's text: "%s ping:%i", or "%s version:%i" on the hovered row; a LAN
// row begins with "LAN ".
void browserRowText(int row, char* out, int size);
// A row's colour: yellow hovered, green selected, else white; red whenever the
// ping is above 500; grey for a LAN game of another build.
void browserRowColour(int row, float rgb[3]);
// A chat line's colour by its first character: ">" yellow, "#" red, else white.
void chatLineColour(const char* line, float rgb[3]);
// selectedRow beyond the rows becomes the number of rows (the drawing does this each frame).
void clampSelectedRow();
