// Watching a network game from outside: the ground checksum and the match's
// figures printed on request, and the frame timings a long run is judged by.
//
// SIGUSR2 (always): at the next frame the game prints one line to standard
// output:
//   "netcheck: ground %08x level %i changed %.3f ago kills %i %i net %i side %i
//    frames %i worst-update %.2f ms worst-frame %.2f ms slow-updates %i
//    stalls %i clock-worst-update %.2f ms clock-worst-frame %.2f ms
//    clock-stalls %i repair %u/%u/%u impacts %u/%u sent-bytes %lld
//    repair-bytes %llu sums-bytes %llu impact-bytes %llu deaths %i %i
//    keyed %i proven %i dropped %u/%u/%u/%u"
// ground: the checksum of the current level's pixels; changed: seconds since
// this machine last changed them. The frame figures cover the frames of a
// network game or a waiting host since the previous line: worst-update and
// worst-frame are the processor time the game's own thread spent in the frame
// update and in the whole frame, slow-updates counts updates over 20 ms and
// stalls frames over 100 ms of it; the clock-* figures are the same by the
// clock (they include the time the machine gave to other programs). repair:
// wants sent / slices sent / slices applied; impacts: sent / applied; the
// bytes: everything this game sent since start-up, and of that, since the
// network game started, the repair's records, its sums alone and the
// numbered impacts; deaths: the deaths of fighters 1 and 2 this machine has
// seen since the match started; keyed and proven: the session's tags and the
// peer's address proof (net/guard.h); dropped: datagrams dropped untagged /
// with a wrong tag / replayed / too old.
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
// Once per displayed frame, with the time the frame update took by the clock
// and in processor time of this thread.
void netCheckFrame(double updateSeconds, double updateCpuSeconds);
// Processor time of the calling thread, in seconds.
double threadSeconds();
// The status line itself, into text (room bytes).
void formatNetCheck(char* text, int room);
