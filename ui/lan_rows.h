// The games found on the local network as rows of the menus: below the
// buttons of the "join net" window (one button per game, at most
// LAN_MAX_GAMES) and at the top of the server browser's list (ui/browser.*).
//
// Order within a frame (core/frame.cpp, with the other network services):
// updateLanSearch runs the search of net/lan.* while the join window is shown
// or the browser is open (it asks at once when one opens, then once a second)
// and rewrites the join window's rows from what was found. The input handlers
// run between frames, so a row clicked is the game the row showed.
#pragma once

// The join window's buttons before its rows: "ip:", "connect", "close".
enum { JOIN_FIRST_ROW = 3 };
// Rows of the join window: glyph size and spacing (GUI units).
constexpr float JOIN_ROW_TEXT = 0.045f;
constexpr float JOIN_ROW_PITCH = 0.25f;

// Every frame: starts, runs or ends the search, and refreshes the rows.
void updateLanSearch();
// The join window's rows from lanGames: captions, greyed when the build is
// another, the window grown to hold them and kept on the screen.
void refreshJoinRows();
// A row's caption: "%s  level %i  build %i  ping %i" (name cut to 12 characters).
void lanRowCaption(int game, char* out, int size);
// The callback of a row: its address goes into "ip:", then the join with the
// browser's checks (build, level).
void menuJoinLanRow();
