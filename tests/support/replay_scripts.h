// Scripted local matches, played headless through the real frame update and
// the real key handlers, for the replay fixtures (tests/replays), the
// record-then-replay test, the replay benchmarks and `tov-replay
// --record-fixtures`.
//
// A script is a list of key holds per player over time and a way of pacing
// frames (60 frames a second with jitter and the odd hitch, and so on); it
// starts like a player would: "play game", both pick a character, and the
// recording starts with the first frame after the select.
#pragma once
#include <cstdint>

enum ReplayScript { SCRIPT_DUEL = 0, SCRIPT_COMPUTER, SCRIPT_SIDES, SCRIPT_HARD, SCRIPT_COUNT };
extern const char* const replayScriptNames[SCRIPT_COUNT];  // "duel", "computer", "sides", "hard"

// What a scripted match went through (to see that a fixture shows what it
// is meant to).
struct ScriptCoverage {
    int kiBalls, beams, spiritBombs, auraBlasts, grabs, transforms, bursts, dashes, vanishes;
    int kills, levelChanges, pauses;
    int frames;
};

// Loads the game's content headless once (the run folder must be the working
// directory) with the scripts' own hand-driven clock. False when it failed.
bool loadReplayContent();
// The scripts' clock (seconds); frames of the scripts advance it.
extern double scriptClock;
// Frames a second for every script when above 0 (the benchmarks vary it).
extern double scriptFpsOverride;
// Plays script `which` and records it into `path`; `seconds` 0 plays the
// script's own length, more repeats its key pattern. Returns false when the
// recording could not be written.
bool recordScriptedMatch(int which, const char* path, double seconds = 0, ScriptCoverage* coverage = nullptr);
// Plays a recorded file through to its end, headless. Returns true when the
// final state matched; *frames gets the frames played, *why a refusal.
bool replayFileMatches(const char* path, uint32_t* frames = nullptr, char* why = nullptr, int whySize = 0);
