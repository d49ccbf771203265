// The replay viewer and the "replays" menu window.
#include "ui/replays.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "content/characters.h"
#include "content/sound.h"
#include "content/textures.h"
#include "core/app.h"
#include "core/frame.h"
#include "replay/replay.h"
#include "match/player.h"
#include "ui/input.h"
#include "ui/menus.h"
#include "ui/settings.h"

// Rebuilt from scratch by fillWindow each time the list or the page changes. Its on-screen
// position is kept only while it is visible.
GuiWindow replaysWindow;
uint8_t replayViewerOn = 0;
// An index into kSpeeds and kSpeedNames; 2 is normal speed. startWatching resets it to 2.
int32_t replayViewerSpeed = 2;
uint8_t replayViewerPaused = 0;
int32_t replayListCount = 0;
char replayListNames[REPLAY_LIST_MAX][128];

namespace {

// Multiplies real seconds into recorded seconds that may be played. Index 2 plays at the
// recording's own pace.
const double kSpeeds[5] = {0.25, 0.5, 1, 2, 4};
const char* const kSpeedNames[5] = {"1/4x", "1/2x", "1x", "2x", "4x"};

// Set by replayWatch and consumed by replayViewerFrame. An empty string means no replay is waiting
// to start.
char pendingPath[REPLAY_PATH_LENGTH] = "";
char watchedName[64] = "";
ReplayInfo watched;
double lastReal = 0;
double budget = 0;         // recorded seconds the viewer may still play
double playedSeconds = 0;
uint8_t ended = 0;
int32_t statusFrames = 0;  // drawn frames the status line stays up

// What watching changes and leaving gives back.
struct Kept {
    Settings settings;
    int32_t gameMode, fragLimit, currentLevel, warmup;
    uint8_t transitionEnabled, grabEnabled, uncappedPower;
    float fighterSize;
    int32_t characters[3];
};
// Filled by keep before playback starts. Both a refused replay and replayViewerLeave restore from
// it.
Kept kept;

// Runs before replayStartPlayback, so the snapshot holds the player's own values, not the
// replay's. characters[0] is left unused.
void keep() {
    kept.settings = settings;
    kept.gameMode = gameMode;
    kept.fragLimit = fragLimit;
    kept.currentLevel = currentLevel;
    kept.warmup = warmup;
    kept.transitionEnabled = transitionEnabled;
    kept.grabEnabled = grabEnabled;
    kept.uncappedPower = uncappedPower;
    kept.fighterSize = fighterSize;
    for (int i = 1; i <= 2; i++) kept.characters[i] = players[i].characterIndex;
}

// A fighter is reselected only when it differs from the kept one and the kept index is in range
// and loaded. Otherwise the current fighter stays.
void giveBack() {
    settings = kept.settings;
    gameMode = kept.gameMode;
    fragLimit = kept.fragLimit;
    currentLevel = kept.currentLevel;
    warmup = kept.warmup;
    transitionEnabled = kept.transitionEnabled;
    grabEnabled = kept.grabEnabled;
    uncappedPower = kept.uncappedPower;
    fighterSize = kept.fighterSize;
    for (int i = 1; i <= 2; i++)
        if (players[i].characterIndex != kept.characters[i] && kept.characters[i] >= 0 &&
            kept.characters[i] < characterCount && characters[kept.characters[i]].loaded)
            selectCharacter(i, kept.characters[i]);
}

// Does nothing without a messageLine. messageTime and statusFrames both keep the line on screen
// after it is written.
void status(const char* text) {
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    messageTime = 100;
    statusFrames = 120;
}

// Times are truncated to whole seconds and shown as minutes:seconds, e.g. playedSeconds 75.9 gives
// "1:15". At the end, the line tells whether the final state matched the recording.
void showStatus() {
    char line[180];
    int at = (int)playedSeconds, total = (int)watched.seconds;
    if (ended)
        std::snprintf(line, sizeof line, "replay over (%s) - escape: menu",
                      replayPlaybackMatches() ? "same end as recorded" : "the end differs from the recording");
    else
        std::snprintf(line, sizeof line, "replay %s %s %i:%02i / %i:%02i", kSpeedNames[replayViewerSpeed],
                      replayViewerPaused ? "paused" : "", at / 60, at % 60, total / 60, total % 60);
    status(line);
}

// On refusal the snapshot is given back and the reason is printed and shown as a notice, with the
// game paused. On success the viewer state is reset, the file name after the last slash is kept
// (at most 63 characters), and the GUI and any window but the toolbar are hidden.
void startWatching(const char* path) {
    keep();
    char why[200];
    if (!replayStartPlayback(path, &watched, why, sizeof why)) {
        std::printf("Replay %s refused: %s\n", path, why);
        giveBack();
        char notice[180];
        std::snprintf(notice, sizeof notice, "replay refused: %.150s", why);
        showLoadingScreen(notice, 1);
        paused = 1;
        return;
    }
    const char* slash = std::strrchr(path, '/');
    std::snprintf(watchedName, sizeof watchedName, "%.63s", slash ? slash + 1 : path);
    std::printf("Watching replay %s: %u frames, %.1f s\n", path, watched.frameCount, watched.seconds);
    stopSound(SOUND_ALL_CHANNELS);
    replayViewerOn = 1;
    replayViewerPaused = 0;
    replayViewerSpeed = 2;
    ended = 0;
    budget = 0;
    playedSeconds = 0;
    // Restarts the real clock, so the first viewer frame measures its time from here.
    lastReal = nowSeconds();
    guiVisible = 0;
    startMenuOpen = 0;
    loadingScreenActive = 0;
    if (currentWindow && currentWindow != &toolbarWindow) currentWindow->visible = 0;
    showStatus();
}

// One recorded frame; false at the end.
bool playOne() {
    if (!replayPlaybackStep()) return false;
    playedSeconds += frameTime;
    if (replayFramesPlayed() >= replayFramesTotal()) {
        ended = 1;
        std::printf("Replay %s over: %s\n", watchedName,
                    replayPlaybackMatches() ? "the final state matches the recording"
                                            : "the final state differs from the recording");
        showStatus();
    }
    return true;
}

}  // namespace

// ---- the viewer ---------------------------------------------------------------------------------

void replayWatch(const char* path) {
    // Only records the request; a null path becomes an empty one, which asks for nothing.
    std::snprintf(pendingPath, sizeof pendingPath, "%s", path ? path : "");
}

// A pending request counts only after the first load finishes, so the normal update keeps running
// the loading until then.
bool replayViewerBusy() { return replayViewerOn || (pendingPath[0] && !firstRunLoading); }

void replayViewerFrame() {
    // The request is cleared before startWatching, so a refused file is not retried every frame. A
    // viewer that is already on leaves first, so that keep snapshots the player's settings rather
    // than the previous replay's.
    if (pendingPath[0]) {
        char path[REPLAY_PATH_LENGTH];
        std::snprintf(path, sizeof path, "%s", pendingPath);
        pendingPath[0] = 0;
        if (replayViewerOn) replayViewerLeave();
        startWatching(path);
        return;
    }
    if (!replayViewerOn) return;
    double now = nowSeconds();
    double dt = now - lastReal;
    lastReal = now;
    // Catches a negative or NaN difference from the clock.
    if (!(dt >= 0)) dt = 0;
    if (dt > 0.25) dt = 0.25;  // a stall of the window is not played through in one go
    if (!replayViewerPaused && !ended) {
        // For example, dt 0.016 at 2x adds 0.032. With frameTime 0.01, four frames play and the
        // -0.008 left over is carried to the next drawn frame. At most 64 recorded frames play per
        // drawn frame.
        budget += dt * kSpeeds[replayViewerSpeed];
        for (int ran = 0; budget > 0 && ran < 64 && !ended; ran++) {
            if (!playOne()) {
                ended = 1;
                break;
            }
            // a recorded pause (long frame) is waited out for at most half a second
            budget -= frameTime < 0.5 ? frameTime : 0.5;
        }
        // A backlog beyond half a second is dropped instead of caught up in a burst later.
        if (budget > 0.5) budget = 0.5;
    }
    // While paused or ended, the status line is pinned. Otherwise it is redrawn every 15th frame
    // with the new time until statusFrames runs out, and then it may expire.
    if (replayViewerPaused || ended) {
        messageTime = 100;  // the status stays up
    } else if (statusFrames > 0) {
        statusFrames--;
        if (statusFrames % 15 == 0) showStatus();
        else messageTime = 100;
    }
}

// Escape and F1 are handled before the others. Any key not listed returns without refreshing the
// status line.
void replayViewerKey(unsigned char key, int special) {
    if (!replayViewerOn) return;
    if (key == KEY_CODE_ESCAPE) {
        replayViewerLeave();
        return;
    }
    if (special == SPECIAL_F1) {
        takeScreenshot();
        return;
    }
    bool faster = key == '+' || key == '=' || special == KEYKIND_UP;
    bool slower = key == '-' || special == KEYKIND_DOWN;
    if (key == ' ' || key == 13 || key == 'p') {
        replayViewerPaused = !replayViewerPaused;
        if (replayViewerPaused) stopSound(SOUND_ALL_CHANNELS);
        // Resetting the clock and the budget keeps the time spent paused from being played
        // afterwards.
        lastReal = nowSeconds();
        budget = 0;
    } else if (key == '.' || special == KEYKIND_RIGHT) {
        replayViewerPaused = 1;
        if (!ended) playOne();
    } else if (key >= '1' && key <= '5') {
        // Maps '1' to index 0 (a quarter speed) and '5' to index 4.
        replayViewerSpeed = key - '1';
    } else if (faster && replayViewerSpeed < 4) {
        replayViewerSpeed++;
    } else if (slower && replayViewerSpeed > 0) {
        replayViewerSpeed--;
    } else {
        return;
    }
    showStatus();
}

// Stops playback and restores the kept settings. It then puts the game back into a paused state
// with the menu shown and the freeze, select and match-over flags cleared.
void replayViewerLeave() {
    if (!replayViewerOn) return;
    replayStopPlayback();
    replayViewerOn = 0;
    replayViewerPaused = 0;
    stopSound(SOUND_ALL_CHANNELS);
    giveBack();
    messageTime = 0;
    guiVisible = 1;
    gameRunning = 1;
    freezeRequest = 0;
    selectingCharacters = 0;
    frameUpdating = 0;
    resetPlay();
    paused = 1;
    matchOver = 0;
}

// ---- the list of files ---------------------------------------------------------------------------

namespace {
// mtime orders the list; index points into the scan's names array.
struct Listed {
    long long mtime;
    int index;
};
int32_t listPage = 0;

// The name must be longer than the suffix, so a file named only the suffix is left out.
bool hasSuffix(const char* name, const char* suffix) {
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

// Rows are 0.3 apart from the top at 1.9 and each is 0.2 tall. Row 10 spans -1.1 to -1.3, inside
// the window's bottom edge at -1.4.
void addButton(GuiWindow& w, int row, const char* caption, GuiCallback cb) {
    GuiButton b;
    float top = 1.9f - 0.3f * row;
    b.init(-1.1f, top, 1.1f, top - 0.2f, caption, cb, nullptr);
    w.addButton(b);
}

// File buttons come first, at rows 0 to 8; menuPlayReplay relies on each button's index being its
// row. An empty list gets a disabled placeholder in row 0.
void fillWindow() {
    GuiWindow& w = replaysWindow;
    float x = w.posX, y = w.posY;
    uint8_t visible = w.visible;
    w = GuiWindow();
    w.setRect(-1.2f, 2, 1.2f, -1.4f);
    w.setPosition(visible ? x : 0, visible ? y : -0.3f);
    w.visible = visible;
    int first = listPage * REPLAY_LIST_PAGE;
    int row = 0;
    if (replayListCount == 0) {
        addButton(w, row++, "no replays yet", guiNothing);
        w.button(0).setEnabled(0);
    }
    for (int i = first; i < replayListCount && row < REPLAY_LIST_PAGE; i++) {
        char caption[GUI_CAPTION_SIZE];
        replayCaption(replayListNames[i], caption, sizeof caption);
        addButton(w, row++, caption, menuPlayReplay);
    }
    // Fixed rows keep "more" and "close" in place on a short last page.
    row = REPLAY_LIST_PAGE;
    if (replayListCount > REPLAY_LIST_PAGE) addButton(w, row, "more", menuMoreReplays);
    addButton(w, row + 1, "close", menuClose);
}
}  // namespace

// Scans at most four times REPLAY_LIST_MAX entries and skips hidden files, files without the
// suffix, names too long and anything that is not a regular file. The arrays are static, so the
// capture-less comparator can read names.
int listReplayFiles() {
    static char names[REPLAY_LIST_MAX * 4][128];
    static Listed listed[REPLAY_LIST_MAX * 4];
    int n = 0;
    if (DIR* d = opendir(REPLAY_FOLDER)) {
        while (dirent* e = readdir(d)) {
            if (n >= REPLAY_LIST_MAX * 4) break;
            if (e->d_name[0] == '.' || !hasSuffix(e->d_name, REPLAY_FILE_SUFFIX)) continue;
            if (std::strlen(e->d_name) >= sizeof names[0]) continue;
            char path[REPLAY_PATH_LENGTH];
            std::snprintf(path, sizeof path, "%s/%s", REPLAY_FOLDER, e->d_name);
            struct stat st;
            if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            std::snprintf(names[n], sizeof names[n], "%s", e->d_name);
            listed[n] = Listed{(long long)st.st_mtime, n};
            n++;
        }
        closedir(d);
    }
    // Newest first; files with equal times are ordered by name, descending. Only the first
    // REPLAY_LIST_MAX are kept.
    std::sort(listed, listed + n, [](const Listed& a, const Listed& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return std::strcmp(names[a.index], names[b.index]) > 0;
    });
    replayListCount = n < REPLAY_LIST_MAX ? n : REPLAY_LIST_MAX;
    for (int i = 0; i < replayListCount; i++)
        std::snprintf(replayListNames[i], sizeof replayListNames[i], "%s", names[listed[i].index]);
    return replayListCount;
}

// A name is stamped when its first 15 characters are digits with a '-' at position 8. The seconds
// are dropped, and one dash after the stamp is skipped. "MM-DD HH:MM " takes 12 of the 17
// characters a button holds, leaving 5 for the rest.
void replayCaption(const char* name, char* out, int size) {
    char base[128];
    std::snprintf(base, sizeof base, "%s", name ? name : "");
    if (hasSuffix(base, REPLAY_FILE_SUFFIX)) base[std::strlen(base) - std::strlen(REPLAY_FILE_SUFFIX)] = 0;
    // "YYYYMMDD-HHMMSS-rest" becomes "MM-DD HH:MM rest"
    bool stamped = std::strlen(base) >= 15 && base[8] == '-';
    for (int i = 0; stamped && i < 15; i++)
        if (i != 8 && (base[i] < '0' || base[i] > '9')) stamped = false;
    char caption[128];
    if (stamped)
        std::snprintf(caption, sizeof caption, "%.2s-%.2s %.2s:%.2s %s", base + 4, base + 6, base + 9, base + 11,
                      base[15] == '-' ? base + 16 : base + 15);
    else
        std::snprintf(caption, sizeof caption, "%s", base);
    if (std::strlen(caption) > 17) caption[17] = 0;  // what a button holds
    std::snprintf(out, size, "%s", caption);
}

// Rescans the folder on every opening and starts at the first page.
void menuOpenReplays() {
    listReplayFiles();
    listPage = 0;
    fillWindow();
}

// Wraps after the last page: with 20 files, pages start at 0, 9 and 18, then 27 ≥ 20 returns to 0.
void menuMoreReplays() {
    listPage++;
    if (listPage * REPLAY_LIST_PAGE >= replayListCount) listPage = 0;
    fillWindow();
}

// The row comes from the selected button's offset in the button array. Rows of "more" and "close"
// (9 and up) and the empty-list placeholder fail the checks. A valid pick hides the window,
// returns to the toolbar and queues the replay.
void menuPlayReplay() {
    GuiButton* b = replaysWindow.selected;
    if (!b) return;
    int row = (int)(b - &replaysWindow.buttons[0]);
    int i = listPage * REPLAY_LIST_PAGE + row;
    if (row < 0 || row >= REPLAY_LIST_PAGE || i >= replayListCount) return;
    char path[REPLAY_PATH_LENGTH];
    std::snprintf(path, sizeof path, "%s/%s", REPLAY_FOLDER, replayListNames[i]);
    replaysWindow.visible = 0;
    currentWindow = &toolbarWindow;
    replayWatch(path);
}
