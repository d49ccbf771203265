// tov-arena: plays computer fighters against each other headless and counts.
// See --help. The game's own log goes to /dev/null unless -v is given.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/arena/arena.h"

namespace {

// The stream every report line goes to; main swaps it for a line-buffered copy of the real
// standard output when the game's own output is silenced, so report prints must use `out` and not
// stdout.
FILE* out = stdout;

// The stuck threshold in the text is filled in from ARENA_STUCK_SECONDS, so the help follows the
// constant.
void help(FILE* f) {
    std::fprintf(f,
                 "usage: tov-arena [options] A B\n"
                 "Plays side A against side B headless through the game's own frame update with a\n"
                 "fixed frame time, as fast as the machine allows, on every level (or the ones\n"
                 "named) and several seeds, and prints per level and in total: matches won, kills\n"
                 "and damage a minute, time to the first damage and the first kill, and how often\n"
                 "a fighter went %.0f s without getting closer to its foe or hurting it (stuck).\n"
                 "A and B are easy, normal, hard (the computer's strengths) or idle (a stand-in\n"
                 "that does nothing, put standing on the ground at the start, after each respawn\n"
                 "and on arriving at the next level; with --matches each line says after how many\n"
                 "of those comebacks it was not standing on the ground: adrift). The last line reads\n"
                 "  arena: A vs B: A won W of N, kills a minute K, stuck S\n"
                 "(K counts both sides' kills, S both sides' stuck stretches).\n"
                 "\n"
                 "options:\n"
                 "  --levels L,L,...  the levels to play (numbers from 0; default: all)\n"
                 "  --seeds N         matches per level, seeds 0 to N-1 (default 5); side A plays\n"
                 "                    fighter 1 on even seeds and fighter 2 on odd ones\n"
                 "  --first-seed F    begin at seed F instead (seeds F to F+N-1): check a change on\n"
                 "                    matches it was not tuned on\n"
                 "  --frags N         the frag limit that ends a match (default 7)\n"
                 "  --minutes M       a match still running after M minutes is stopped (default 10)\n"
                 "  --fps F           frames a second of the fixed frame time (default 60)\n"
                 "  --stay            no level change through the sides\n"
                 "  --trace S         a line about both fighters every S seconds on standard error\n"
                 "  --matches         a line for every match\n"
                 "  -C RUNFOLDER      the game's run folder (default: the working directory when it\n"
                 "                    has data/, else the build's)\n"
                 "  -v                let the game's log through\n"
                 "  --help            this text\n",
                 ARENA_STUCK_SECONDS);
}

// Accepts s only when all of it parses as a number within [lo, hi]: "7x" fails because end stops
// at 'x', "" fails because end == s, and "1e2" gives 100. The negated range test also rejects NaN,
// since any comparison with NaN is false.
bool number(const char* s, double lo, double hi, double* v) {
    char* end = nullptr;
    double d = std::strtod(s, &end);
    if (!end || *end || end == s || !(d >= lo && d <= hi)) return false;
    *v = d;
    return true;
}

// Running totals of finished matches; main keeps one per level and one for the whole run, feeds
// each match to both with add, and prints each once.
struct Sum {
    int matches = 0, wonA = 0, wonB = 0, ended = 0;
    double seconds = 0, damage[2] = {0, 0};
    int kills[2] = {0, 0}, stuck[2] = {0, 0};
    double firstDamageSum = 0, firstDamageWorst = 0, firstKillWorst = 0, longestStuck = 0;
    int firstDamageCount = 0, noDamage = 0, noKill = 0;
    // A winner of -1 (a draw) counts toward neither side, so print derives draws as matches - wonA
    // - wonB.
    void add(const ArenaMatch& m) {
        matches++;
        if (m.winner == 0) wonA++;
        if (m.winner == 1) wonB++;
        ended += m.ended;
        seconds += m.seconds;
        for (int i = 0; i < 2; i++) {
            damage[i] += m.tally.side[i].damage;
            kills[i] += m.tally.side[i].kills;
            stuck[i] += m.tally.side[i].stuck;
            if (m.tally.side[i].longestStuck > longestStuck) longestStuck = m.tally.side[i].longestStuck;
        }
        // First damage and first kill are gathered for side A only. A negative time means it never
        // happened; such a match is counted in noDamage or noKill and stays out of the average and
        // the worst.
        const ArenaSideStats& a = m.tally.side[0];
        if (a.firstDamage >= 0) {
            firstDamageSum += a.firstDamage;
            firstDamageCount++;
            if (a.firstDamage > firstDamageWorst) firstDamageWorst = a.firstDamage;
        } else {
            noDamage++;
        }
        if (a.firstKill >= 0) {
            if (a.firstKill > firstKillWorst) firstKillWorst = a.firstKill;
        } else {
            noKill++;
        }
    }
    // buf must hold 48 characters. Any match without the event outweighs the worst time: never = 2
    // gives "never in 2 matches", never = 1 gives "never in 1 match", never = 0 prints v as "12.3
    // s".
    static const char* worst(int never, double v, char* buf) {
        if (never) std::snprintf(buf, 48, "never in %d match%s", never, never > 1 ? "es" : "");
        else std::snprintf(buf, 48, "%.1f s", v);
        return buf;
    }
    // Rates are per simulated minute; with no time played (minutes 0) each rate prints as 0 rather
    // than dividing by zero. The first-damage average divides only by the matches where side A
    // dealt damage.
    void print(const char* what, const char* nameA, const char* nameB) const {
        double minutes = seconds / 60;
        char w1[48], w2[48];
        std::fprintf(out,
                     "%s: %s won %d of %d (%s %d, draws %d, %d to the frag limit); kills a minute %s %.2f %s %.2f;"
                     " damage a minute %s %.0f %s %.0f; %s's first damage avg %.1f s worst %s; first kill worst %s;"
                     " stuck %s %d %s %d, longest stretch without progress %.1f s; %.1f minutes played\n",
                     what, nameA, wonA, matches, nameB, wonB, matches - wonA - wonB, ended, nameA,
                     minutes > 0 ? kills[0] / minutes : 0, nameB, minutes > 0 ? kills[1] / minutes : 0, nameA,
                     minutes > 0 ? damage[0] / minutes : 0, nameB, minutes > 0 ? damage[1] / minutes : 0, nameA,
                     firstDamageCount ? firstDamageSum / firstDamageCount : 0,
                     worst(noDamage, firstDamageWorst, w1), worst(noKill, firstKillWorst, w2),
                     nameA, stuck[0], nameB, stuck[1], longestStuck, minutes);
    }
};

}  // namespace

// Exit status is 2 on any bad option, a missing side, a failed load or an unknown level, and 0
// after the report.
int main(int argc, char** argv) {
    ArenaOptions o;
    const char* runFolder = nullptr;
    std::vector<int> levels;
    int seeds = 5, firstSeed = 0;
    bool verbose = false, perMatch = false;
    std::vector<int> kinds;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        double v = 0;
        // An option that needs a value but has none, or whose value number() rejects, falls
        // through to the last else and is reported as unusable.
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            help(stdout);
            return 0;
        } else if (!std::strcmp(a, "--levels") && hasValue) {
            // Each comma-separated item must be a whole number from 0 to 29. The loop runs while
            // at <= size, so a trailing or doubled comma yields an empty item that is rejected:
            // "3,5" gives 3 and 5, "3," fails on "".
            std::string list = argv[++i];
            size_t at = 0;
            while (at <= list.size()) {
                size_t comma = list.find(',', at);
                std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                // v != (int)v rejects fractions such as 2.5.
                if (!number(item.c_str(), 0, 29, &v) || v != (int)v) {
                    std::fprintf(stderr, "tov-arena: bad level \"%s\" (numbers 0 to 29, comma separated)\n", item.c_str());
                    return 2;
                }
                levels.push_back((int)v);
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        } else if (!std::strcmp(a, "--seeds") && hasValue && number(argv[i + 1], 1, 1000, &v)) {
            seeds = (int)v;
            i++;
        } else if (!std::strcmp(a, "--first-seed") && hasValue && number(argv[i + 1], 0, 1000000, &v) && v == (int)v) {
            firstSeed = (int)v;
            i++;
        } else if (!std::strcmp(a, "--frags") && hasValue && number(argv[i + 1], 1, 1000, &v)) {
            o.fragLimit = (int)v;
            i++;
        } else if (!std::strcmp(a, "--minutes") && hasValue && number(argv[i + 1], 0.01, 1000, &v)) {
            o.maxSeconds = v * 60;
            i++;
        } else if (!std::strcmp(a, "--fps") && hasValue && number(argv[i + 1], 10, 1000, &v)) {
            o.fps = v;
            i++;
        } else if (!std::strcmp(a, "--trace") && hasValue && number(argv[i + 1], 0.01, 1000, &v)) {
            o.trace = v;
            i++;
        } else if (!std::strcmp(a, "--stay")) {
            o.sides = false;
        } else if (!std::strcmp(a, "--matches")) {
            perMatch = true;
        } else if (!std::strcmp(a, "-C") && hasValue) {
            runFolder = argv[++i];
        } else if (!std::strcmp(a, "-v")) {
            verbose = true;
        } else if (a[0] != '-' && arenaKindFromName(a) >= 0) {
            kinds.push_back(arenaKindFromName(a));
        } else {
            std::fprintf(stderr, "tov-arena: cannot use \"%s\" here (see --help)\n", a);
            return 2;
        }
    }
    if (kinds.size() != 2) {
        std::fprintf(stderr, "tov-arena: name two sides, e.g. \"tov-arena hard normal\" (see --help)\n");
        return 2;
    }
    o.kind[0] = kinds[0];
    o.kind[1] = kinds[1];
    // Without -C the working directory is used when it holds the first level's image, otherwise
    // the build's game folder.
    if (!runFolder) runFolder = access("data/levels/level0.tga", R_OK) == 0 ? "." : TOV_GAME_DIR;
    if (!verbose) {  // the game talks on standard output; the report goes to the real one
        // Keeps a duplicate of descriptor 1, points descriptor 1 at /dev/null so the game's prints
        // vanish, and reopens the kept duplicate as the report stream. Flushing first keeps
        // already buffered text from being lost into /dev/null. If either call fails, nothing is
        // redirected and the game's output stays visible.
        int keep = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (keep >= 0 && null >= 0) {
            std::fflush(stdout);
            dup2(null, 1);
            close(null);
            out = fdopen(keep, "w");
            // Line buffering makes each report line appear as soon as it is printed.
            setvbuf(out, nullptr, _IOLBF, 0);
        }
    }
    char why[300];
    if (!arenaLoad(runFolder, why, sizeof why)) {
        std::fprintf(stderr, "tov-arena: %s\n", why);
        return 2;
    }
    // The level count is known only after loading, so the default list and the range check on
    // named levels both come after arenaLoad.
    if (levels.empty())
        for (int l = 0; l < arenaLevelCount(); l++) levels.push_back(l);
    for (int l : levels)
        if (l >= arenaLevelCount()) {
            std::fprintf(stderr, "tov-arena: there is no level %d (the game has %d)\n", l, arenaLevelCount());
            return 2;
        }

    const char* nameA = arenaKindName(o.kind[0]);
    const char* nameB = arenaKindName(o.kind[1]);
    // the same strength on both sides: "hard" and "hard'" in the report
    std::string b = nameB;
    if (o.kind[0] == o.kind[1]) b += "'";
    nameB = b.c_str();
    Sum total;
    // Both wall time and processor time are measured, so the speed line can show how many times
    // faster than real time the run went by either clock.
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    for (int level : levels) {
        Sum sum;
        // Seeds run from firstSeed to firstSeed + seeds - 1: --first-seed 10 --seeds 3 plays seeds
        // 10, 11 and 12 on every level.
        for (int seed = firstSeed; seed < firstSeed + seeds; seed++) {
            ArenaMatch m;
            arenaPlayMatch(o, level, seed, &m);
            sum.add(m);
            total.add(m);
            char standIn[80] = "";
            if (o.kind[0] == ARENA_IDLE || o.kind[1] == ARENA_IDLE)
                std::snprintf(standIn, sizeof standIn, "; stand-in adrift after %d of %d comebacks", m.standInAdrift,
                              m.standInComebacks);
            // The longest stuck stretch shown is whichever side's is larger, with that side's name
            // and end time; on a tie side A is named.
            if (perMatch)
                std::fprintf(out,
                             "  level %d seed %d (%s is fighter %d): %d : %d in %.1f s%s; first damage %.1f s,"
                             " first kill %.1f s; stuck %d : %d, longest %.1f s (%s, ending at %.1f s)%s\n",
                             level, seed, nameA, m.aIsFighter, m.tally.side[0].kills, m.tally.side[1].kills, m.seconds,
                             m.ended ? "" : " (stopped)", m.tally.side[0].firstDamage, m.tally.side[0].firstKill,
                             m.tally.side[0].stuck, m.tally.side[1].stuck,
                             std::max(m.tally.side[0].longestStuck, m.tally.side[1].longestStuck),
                             m.tally.side[1].longestStuck > m.tally.side[0].longestStuck ? nameB : nameA,
                             m.tally.side[1].longestStuck > m.tally.side[0].longestStuck ? m.tally.side[1].longestStuckEnd
                                                                                        : m.tally.side[0].longestStuckEnd,
                             standIn);
        }
        std::string what = "level " + std::to_string(level);
        sum.print(what.c_str(), nameA, nameB);
    }
    // The clocks are read before the totals are printed, so printing is not counted in the speed.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = (double)(std::clock() - c0) / CLOCKS_PER_SEC;
    total.print("total", nameA, nameB);
    std::fprintf(out, "speed: %.0f s of play in %.1f s (%.1f s of processor time), %.0f times real time (%.0f on the processor)\n",
                 total.seconds, wall, cpu, wall > 0 ? total.seconds / wall : 0, cpu > 0 ? total.seconds / cpu : 0);
    // The last line uses the plain kind names, without the prime added for a mirror match, and
    // sums both sides' kills and both sides' stuck stretches, matching the format given in the
    // help.
    double minutes = total.seconds / 60;
    std::fprintf(out, "arena: %s vs %s: %s won %d of %d, kills a minute %.2f, stuck %d\n", arenaKindName(o.kind[0]),
                 arenaKindName(o.kind[1]), arenaKindName(o.kind[0]), total.wonA, total.matches,
                 minutes > 0 ? (total.kills[0] + total.kills[1]) / minutes : 0, total.stuck[0] + total.stuck[1]);
    return 0;
}
