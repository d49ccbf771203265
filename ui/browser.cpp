// The server browser's logic: the rows of the list, the clickable areas and
// the "open netplay" callback.
#include "ui/browser.h"

#include <cstdio>
#include <cstring>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/lan.h"
#include "net/master.h"
#include "net/net.h"
#include "ui/input.h"
#include "ui/settings.h"

// Set by browserHover to a row band under the mouse; it keeps its last value when the mouse leaves
// the list.
int32_t hoveredRow = 0;
// Changed by a click on a row band; joinSelected acts on it.
int32_t selectedRow = 0;

namespace {

// The comparisons are strict, so a point exactly on an edge is outside.
bool inside(float x, float y, float left, float bottom, float right, float top) {
    return x > left && x < right && y > bottom && y < top;
}

// The band of list row r.
bool onRow(float x, float y, int r) { return inside(x, y, 1.2f, 1.75f - 0.1f * r, 2.5f, 1.85f - 0.1f * r); }

// Does nothing when messageLine is null; otherwise writes at most 180 bytes and shows the text for
// the given number of frames.
void statusMessage(const char* text, int frames) {
    if (!messageLine) return;
    std::snprintf(messageLine, 180, "%s", text);
    messageTime = frames;
}

// A LAN game on the row takes precedence; otherwise the row's list entry is joined, and a row with
// neither does nothing.
void joinSelected() {
    int game = browserLanGameOfRow(selectedRow);
    if (game >= 0) {
        joinListedGame(lanGames[game].build, lanGames[game].levelChecksum, lanGames[game].address);
        return;
    }
    int entry = browserEntryOfRow(selectedRow);
    if (entry < 0) return;
    char address[32];
    serverEntryAddress(entry, address, sizeof address);
    joinListedGame(serverEntryBuild(entry), serverEntryLevel(entry), address);
}

// Toggles hosting. Stopping pauses the game and tells the chat room. Starting sets
// announceToMaster before startHosting and, when the port is taken, returns without resetting
// play.
void hostOrStop() {
    if (hosting) {
        stopHosting();
        paused = 1;
        statusMessage("Server has been canceled!", 100);
        sendChatRoomLine("I stopped my server\n");
        return;
    }
    announceToMaster = 1;
    if (!startHosting(GAME_PORT)) return;  // the port is taken: its notice is shown
    resetPlay();
    paused = 0;
    transitionEnabled = 0;
    warmup = 0;
    settings.computerOpponent = 0;
    sendChatRoomLine("I started a server\n");
}

// Thin wrappers with the signatures the inputNet hooks take.
void sendRoomLine(const char* line) { sendChatRoomLine(line); }
void closeBrowser() { closeChatRoom(); }
void connectChatRoom() { openChatRoom(); }
void stopHostingHook() { stopHosting(); }

}  // namespace

// On a build mismatch the notice says which side is older. Example: ours 10 and the server's 12
// gives "your version is too old".
bool joinListedGame(int32_t build, int32_t code, const char* address) {
    if (build != buildNumber) {
        showLoadingScreen(buildNumber < build ? "your version is too old" : "the server has an old version", 1);
        return false;
    }
    int found = -1;
    // When checksums repeat, the last matching level wins; the loop is bounded by MAX_LEVELS as
    // well as levelCount.
    for (int i = 0; i < levelCount && i < MAX_LEVELS; i++)
        if (levelChecksum[i] == code) found = i;
    if (found < 0) {
        showLoadingScreen("you do not have this level", 1);
        return false;
    }
    currentLevel = found;
    std::printf("Level found!\n");
    // netSide is set before joinGame; gameSocket is left unchanged when the join fails.
    netSide = 2;
    std::printf("Connecting to %s!\n", address);
    int socket = joinGame(address, GAME_PORT);
    if (socket >= 0) gameSocket = socket;
    return socket >= 0;
}

void menuOpenNetplay() {
    // The chat room is opened only when the server list request succeeds.
    if (requestServerList()) openChatRoom();
    // Without a master server the browser still opens, with its notice on
    // top: the games on the local network are listed and joinable.
    browserOpen = 1;
    if (chatSocket >= 0) sendChatRoomLine(chatRoomName());  // the nick, or the fighter's name when it is empty
    guiVisible = 0;
}

int browserRowCount() {
    int rows = lanGameCount;
    for (int i = 0; i < SERVER_LIST_ENTRIES; i++)
        if (serverEntryUsed(i)) rows++;
    return rows;
}

int browserLanGameOfRow(int row) { return row >= 0 && row < lanGameCount ? row : -1; }

// Example: with lanGameCount 2 and used entries 0, 3 and 5, row 2 maps to entry 0, row 4 to entry
// 5, and row 5 to -1.
int browserEntryOfRow(int row) {
    row -= lanGameCount;  // the LAN rows come first
    if (row < 0) return -1;
    for (int i = 0; i < SERVER_LIST_ENTRIES; i++)
        if (serverEntryUsed(i) && row-- == 0) return i;
    return -1;
}

void browserRowText(int row, char* out, int size) {
    int game = browserLanGameOfRow(row);
    if (game >= 0) {
        const LanGame& g = lanGames[game];
        if (row == hoveredRow) std::snprintf(out, size, "LAN %s version:%i", g.name, g.build);
        else std::snprintf(out, size, "LAN %s ping:%i", g.name, g.ping);
        return;
    }
    int entry = browserEntryOfRow(row);
    if (entry < 0) {
        // A row with neither a LAN game nor an entry gets an empty string, provided there is room
        // for one.
        if (size > 0) out[0] = 0;
        return;
    }
    char name[48];
    serverEntryName(entry, name, sizeof name);
    if (row == hoveredRow) std::snprintf(out, size, "%s version:%i", name, serverEntryBuild(entry));
    else std::snprintf(out, size, "%s ping:%i", name, serverPings[entry]);
}

// The checks run in order, and later ones override: a list entry with a ping above 500 is red even
// when hovered, and a LAN game of another build is grey whatever its hover or selection.
void browserRowColour(int row, float rgb[3]) {
    float r = 1, g = 1, b = 1;
    if (row == hoveredRow) b = 0;
    else if (row == selectedRow) r = b = 0;
    int entry = browserEntryOfRow(row);
    if (entry >= 0 && serverPings[entry] > 500) r = 1, g = 0, b = 0;
    // a LAN game of another build is greyed: it cannot be joined
    int game = browserLanGameOfRow(row);
    if (game >= 0 && lanGames[game].build != buildNumber) r = g = b = 0.5f;
    else if (game >= 0 && lanGames[game].ping > 500) r = 1, g = 0, b = 0;
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void chatLineColour(const char* line, float rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 1;
    if (line[0] == '>') rgb[2] = 0;
    else if (line[0] == '#') rgb[1] = rgb[2] = 0;
}

void clampSelectedRow() {
    int rows = browserRowCount();
    if (selectedRow > rows) selectedRow = rows;
}

// Only rows 0..BROWSER_ROWS - 1 are tested, so hoveredRow stays in that range; if no band is under
// the mouse it is left as it was.
void browserHover() {
    for (int r = 0; r < BROWSER_ROWS; r++)
        if (onRow(mouseX, mouseY, r)) hoveredRow = r;
}

void browserClick(int button) {
    float x = mouseX, y = mouseY;
    // The areas are tested in order. The level picture works only while not hosting: button 0
    // steps to the next level and button 2 to the previous, both wrapping. Example: with 3 levels,
    // button 0 on level 2 gives level 0.
    if (!hosting && inside(x, y, 1.2f, -1.5f, 2.5f, -0.6f)) {
        if (levelCount <= 0) return;
        if (button == 0) currentLevel = currentLevel + 1 >= levelCount ? 0 : currentLevel + 1;
        else if (button == 2) currentLevel = currentLevel - 1 < 0 ? levelCount - 1 : currentLevel - 1;
        return;
    }
    if (inside(x, y, 1.1f, -0.4f, 2.6f, -0.2f)) {
        requestServerList();
        return;
    }
    if (inside(x, y, 1.1f, -0.1f, 2.6f, 0.1f)) {
        joinSelected();
        return;
    }
    for (int r = 0; r < BROWSER_ROWS; r++)
        if (onRow(x, y, r)) {
            selectedRow = r;
            return;
        }
    if (inside(x, y, 1.2f, -1.8f, 2.5f, -1.6f)) {
        hostOrStop();
        return;
    }
    if (inside(x, y, -2.5f, 1.6f, -1.5f, 1.8f)) sendChatRoomLine("/players");
}

void installBrowserHooks() {
    inputNet.sendRoomLine = sendRoomLine;
    inputNet.closeBrowser = closeBrowser;
    inputNet.connectChatRoom = connectChatRoom;
    inputNet.browserClick = browserClick;
    inputNet.browserHover = browserHover;
    // An existing stopHosting hook is kept; the others are always overwritten.
    if (!inputNet.stopHosting) inputNet.stopHosting = stopHostingHook;
}
