// Replays: every local match is recorded into "replays/" as it is played, and
// a recorded match can be played back through the real frame update, in the
// window or headless (tools/replay, the fixtures in tests/replays).
//
// What a replay holds. The simulation is deterministic given where it starts,
// the frame times and what the input handlers change between frames. So a
// file holds:
//   - a header: build number, the levels (checksums, count, the level played),
//     both characters (index, name, checksum, skins), game mode, frag limit,
//     every setting the simulation reads, the random generator's state;
//   - per frame, what entered the simulation from outside since the previous
//     frame ended: the frame time (in 1/8192 s, delta and run-length coded),
//     and every change to the "input side" fields (held keys, the move state
//     and boost flags the key handlers set, the pause flags, grabbing, the
//     debug keys' ki/health/power/fighter size, the settings the function
//     keys flip, the statistics timer's frame counter reset ...);
//   - a trailer: the frame count and a checksum of the final state (both
//     Player records field by field, the match state, every level's pixels).
// Header and stream each carry a CRC-32; a damaged file is refused.
//
// Where a match starts. Recording starts on the first frame after the
// character select of a local match ends, and it starts from a canonical
// state: every pool, effect, counter and fighter field the simulation keeps
// is put back to its start-of-process value and resetPlay runs. Playback
// puts the same canonical state in place from the header, so a replay does
// not depend on what ran before it in either process.
//
// Order inside updateFrame: the clock and the input poll run, then
// replayFrameInput (records or plays back the frame's intake and fixes the
// frame time), then the simulation clock advances, then the rest of the
// frame; replayFrameDone runs where the frame ends (also the early end of a
// paused frame).
#pragma once
#include <cstddef>
#include <cstdint>

enum ReplayMode : int32_t { REPLAY_OFF = 0, REPLAY_RECORDING = 1, REPLAY_PLAYING = 2 };

enum {
    REPLAY_FORMAT_VERSION = 2,             // 2: the computer's strength; 1 is still read
    REPLAY_TIME_UNITS = 8192,               // frame times are kept in 1/8192 s
    REPLAY_MAX_BYTES = 16 * 1024 * 1024,    // larger files are refused; recordings stop there
    REPLAY_NAME_LENGTH = 32,                // character names kept in the header
    REPLAY_PATH_LENGTH = 512,
};
#define REPLAY_FILE_SUFFIX ".tovreplay"
#define REPLAY_FOLDER "replays"

// ---- state ----------------------------------------------------------------------------------
extern int32_t replayMode;
// The game switches it on at start-up: local matches then record themselves
// into REPLAY_FOLDER. Tests and tools leave it off and record explicitly.
extern uint8_t replayAutoRecord;

// ---- the header -------------------------------------------------------------------------------
struct ReplayFighter {
    int32_t characterIndex;
    char name[REPLAY_NAME_LENGTH];
    uint64_t checksum;  // the character's record and its models' animation tables
    int32_t skins[3];
};
struct ReplayHeader {
    uint32_t buildNumber;
    int32_t levelCount;
    int32_t level;                // the level the match starts on
    uint64_t levelChecksum;       // that level's pixels as loaded
    uint64_t allLevelsChecksum;   // every level as loaded (side changes visit them)
    ReplayFighter fighters[2];    // players 1 and 2
    int32_t gameMode, fragLimit, warmup;
    uint8_t transitionEnabled, grabEnabled, useModels, uncappedPower;
    int32_t computerOpponent, showBlood, showParticles;
    int32_t aiLevel;              // the computer's strength (format 1: always 1, normal)
    float fighterSize;
    uint32_t randomState;         // before the canonical start (which draws)
    int64_t recordedAt;           // seconds since 1970 (information only)
    // the computer opponent's counters that carry over from match to match
    int32_t aiShotLimit, aiCalmTimer, aiTapCount, aiBeamHold, aiChargeCount;
    uint8_t aiRapidFire;
    float aiBlastWait;
};
// What the trailer says, once a whole file has been checked.
struct ReplayInfo {
    ReplayHeader header;
    uint32_t frameCount;
    uint64_t finalChecksum;
    double seconds;               // the recorded frame times added up
};

// ---- hooks of the frame update and the input handlers ----------------------------------------
void replayFrameInput();   // after the input poll (see the order above)
void replayFrameDone();    // where the frame ends
// The match is being left (Escape, shutdown): a recording ends here.
void replayMatchLeft();

// ---- recording -------------------------------------------------------------------------------
// Starts recording the match from the canonical state. `path` null: a new
// file in REPLAY_FOLDER named after the date and the characters. Call it
// between frames (or let replayAutoRecord start it). False when it cannot
// write (the match then simply is not recorded).
bool replayBeginRecording(const char* path);
// Writes the trailer and renames the temporary file to its name. Between
// frames only. Returns false when nothing was recording or writing failed
// (the temporary file is then removed).
bool replayEndRecording();
// The file the last completed recording was written to ("" when none).
const char* replayLastRecording();

// Puts the canonical start in place from the live settings and match values
// (level, game mode, frag limit, random state ...), the computer's carried
// counters at their start-of-process values, without recording: every level's
// fresh ground, every pool empty, both fighters as a match starts them.
void replayFreshStart();

// ---- reading and playing back -------------------------------------------------------------------
// Checks a whole file in memory: magic, format version, header CRC, build
// number, the frame stream opcode by opcode, its CRC, the trailer. On
// failure `why` says what is wrong in one line.
bool replayCheckBytes(const uint8_t* data, size_t size, ReplayInfo* info, char* why, size_t whySize);
// Reads a file into the playback buffer and checks it; then checks that this
// game has the levels and characters it needs, and puts the canonical start
// in place. From then on every updateFrame plays one recorded frame.
bool replayStartPlayback(const char* path, ReplayInfo* info, char* why, size_t whySize);
// The same on bytes in memory (copied).
bool replayStartPlaybackBytes(const uint8_t* data, size_t size, ReplayInfo* info, char* why,
                              size_t whySize);
// Runs the next recorded frame through updateFrame; false when none is left.
bool replayPlaybackStep();
uint32_t replayFramesPlayed();
uint32_t replayFramesTotal();
// True once every frame has been played and the final state matches the file.
bool replayPlaybackMatches();
uint64_t replayExpectedChecksum();
void replayStopPlayback();

// ---- checksums -------------------------------------------------------------------------------------
// Both Player records (every field but the pointers, field by field), the
// match state, the frame's global effects, the random state and every level's
// live pixels.
uint64_t replayStateChecksum();
// Recomputes both CRCs of a file after an edit (tests and the fuzzer use it
// to reach the decoder behind the CRC check). Does nothing to bytes too
// short or too odd to hold the two.
void replayResealBytes(uint8_t* data, size_t size);
