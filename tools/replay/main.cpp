// tov-replay: checks recorded matches headless.
//
//   tov-replay [-C RUNFOLDER] [-v] FILE...
//       replays each file through the game's own frame update as fast as it
//       can and prints whether the final state matches the recording, and the
//       frames per second it ran at; exit status 1 when any file differs or
//       is refused (another build's file, a damaged one, missing content).
//   tov-replay [-C RUNFOLDER] [-v] --record-fixtures FOLDER [--only NAME]
//       plays the scripted matches (duel, computer, sides, hard) and records
//       them into FOLDER/<name>.tovreplay: the fixtures of tests/replays.
//       --only records just the one named (the others stay as they are).
//
// The game's content is read from the run folder: -C names it; without it
// the working directory is used when it has data/, else the build's run
// folder. The game's own log goes to /dev/null unless -v is given.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "tests/support/replay_scripts.h"

namespace {

FILE* out = stdout;  // the tool's own report (the game's log may be silenced)

bool hasData(const char* folder) {
    std::string p = std::string(folder) + "/data/levels/level0.tga";
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

std::string absolute(const char* path) {
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

void usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: tov-replay [-C RUNFOLDER] [-v] FILE...\n"
                 "       tov-replay [-C RUNFOLDER] [-v] --record-fixtures FOLDER [--only NAME]\n"
                 "Replays recorded matches headless as fast as it can and says for each\n"
                 "whether its final state is the recorded one.\n"
                 "  -C RUNFOLDER        the game's run folder with data/ and etc/ (default: the\n"
                 "                      current folder when it has them, else the build's)\n"
                 "  -v                  show the game's log\n"
                 "  --record-fixtures FOLDER  record the scripted test matches anew into FOLDER\n"
                 "  --only NAME         with --record-fixtures: only the match NAME (duel, computer,\n"
                 "                      sides, hard)\n"
                 "  --help              this text\n"
                 "Exit status: 0 all replays match, 1 any differs or is refused, 2 bad use.\n");
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const char* runFolder = nullptr;
    const char* fixtureFolder = nullptr;
    const char* only = nullptr;
    bool verbose = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-C") && i + 1 < argc) runFolder = argv[++i];
        else if (!std::strcmp(argv[i], "-v")) verbose = true;
        else if (!std::strcmp(argv[i], "--record-fixtures") && i + 1 < argc) fixtureFolder = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        } else if (argv[i][0] == '-') {
            usage();
            return 2;
        } else files.push_back(absolute(argv[i]));
    }
    if ((files.empty() && !fixtureFolder) || (only && !fixtureFolder)) {
        usage();
        return 2;
    }
    if (only) {
        bool known = false;
        for (int s = 0; s < SCRIPT_COUNT; s++) known = known || !std::strcmp(only, replayScriptNames[s]);
        if (!known) {
            std::fprintf(stderr, "tov-replay: there is no scripted match \"%s\"\n", only);
            return 2;
        }
    }
    std::string fixtures = fixtureFolder ? absolute(fixtureFolder) : "";
    if (!runFolder) runFolder = hasData(".") ? "." : TOV_GAME_DIR;
    if (!hasData(runFolder) || chdir(runFolder) != 0) {
        std::fprintf(stderr, "tov-replay: no game content in %s (give the run folder with -C)\n", runFolder);
        return 2;
    }
    // The game talks on standard output; the report goes to the real one.
    if (!verbose) {
        int keep = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (keep >= 0 && null >= 0) {
            std::fflush(stdout);
            dup2(null, 1);
            close(null);
            out = fdopen(keep, "w");
            setvbuf(out, nullptr, _IOLBF, 0);
        }
    }
    if (!loadReplayContent()) {
        std::fprintf(stderr, "tov-replay: the game's content did not load\n");
        return 2;
    }

    if (fixtureFolder) {
        mkdir(fixtures.c_str(), 0755);
        int failed = 0;
        for (int s = 0; s < SCRIPT_COUNT; s++) {
            if (only && std::strcmp(only, replayScriptNames[s])) continue;
            std::string path = fixtures + "/" + replayScriptNames[s] + REPLAY_FILE_SUFFIX;
            ScriptCoverage c;
            if (!recordScriptedMatch(s, path.c_str(), 0, &c)) {
                std::fprintf(out, "%s: NOT RECORDED\n", path.c_str());
                failed++;
                continue;
            }
            struct stat st;
            stat(path.c_str(), &st);
            std::fprintf(out,
                         "%s: %d frames, %lld bytes; ki balls %d, beams %d, spirit bombs %d, aura blasts %d, "
                         "grabs %d, transformations %d, bursts %d, vanishes %d, kills %d, level changes %d, "
                         "pauses %d\n",
                         path.c_str(), c.frames, (long long)st.st_size, c.kiBalls, c.beams, c.spiritBombs,
                         c.auraBlasts, c.grabs, c.transforms, c.bursts, c.vanishes, c.kills, c.levelChanges,
                         c.pauses);
        }
        return failed ? 1 : 0;
    }

    int bad = 0;
    for (const std::string& file : files) {
        char why[200] = "";
        auto t0 = std::chrono::steady_clock::now();
        uint32_t frames = 0;
        bool same = replayFileMatches(file.c_str(), &frames, why, sizeof why);
        double took = secondsSince(t0);
        if (frames == 0 && !same) {
            std::fprintf(out, "%s: REFUSED: %s\n", file.c_str(), why);
        } else {
            std::fprintf(out, "%s: %s, %u frames in %.3f s (%.0f frames/s)\n", file.c_str(),
                         same ? "ok, the final state matches" : "MISMATCH, the final state differs", frames, took,
                         took > 0 ? frames / took : 0.0);
        }
        if (!same) bad++;
    }
    return bad ? 1 : 0;
}
