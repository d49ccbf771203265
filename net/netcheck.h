// Watching a network game from outside: the ground checksum and the match's
// figures printed on request, and the frame timings a long run is judged by.
//
// SIGUSR2 (always): at the next frame the game prints one line to standard
// output:
//   "netcheck: ground %08x level %i changed %.3f ago kills %i %i net %i side %i
//    frames %i worst-update %.2f ms worst-frame %.2f ms slow-updates %i stalls %i
//    repair %u/%u/%u impacts %u/%u"
// (ground: the checksum of the current level's pixels; changed: seconds since
// this machine last changed them; worst-* and the counts cover the frames of a
// network game or a waiting host since the previous line: slow-updates are
// frame updates over 20 ms, stalls frames over 100 ms from one to the next).
// With TOV_SOAK set in the environment a run plays itself for the soak
// (tests/soak/soak.sh): TOV_AUTOHOST=1 starts hosting once the content is
// loaded, TOV_NETTEST=1 does what --nettest does (the computer plays the local
// fighter), each side takes the fighter under its cursor on the select screen,
// and SIGHUP holds both fighters still (no keys) so that the ground can settle
// at the end of a run.
#pragma once
#include <cstdint>

extern uint8_t soakHold;  // set by SIGHUP under TOV_SOAK: fighters take no keys

// Installs the signal handlers (once); the frame driver's first frame calls it.
void netCheckStart();
// Once per displayed frame, with the time the frame update took.
void netCheckFrame(double updateSeconds);
// The status line itself, into text (room bytes).
void formatNetCheck(char* text, int room);
