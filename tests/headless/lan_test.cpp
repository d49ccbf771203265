// Games on the local network, without sockets: the query and the answer byte
// by byte, what the in-game record scan makes of them, where the queries go,
// and the rows of the "join net" window and the browser filled by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/levels.h"
#include "core/app.h"
#include "core/frame.h"
#include "match/player.h"
#include "net/lan.h"
#include "net/master.h"
#include "net/net.h"
#include "net/records.h"
#include "net/repair.h"
#include "net/sync.h"
#include "tests/support/fake_seam.h"
#include "ui/browser.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/lan_rows.h"
#include "ui/menus.h"
#include "ui/settings.h"

namespace {

// Checks LAN game discovery without opening sockets. A query is a fixed-size block of magic, a hex
// cookie and zero padding. An answer repeats the cookie and spells out the host's numbers and name
// as hex digits. The helpers build good datagrams, which each test reads back or breaks one byte
// at a time; the same datagrams then go through every record reader and scanDatagram to show a
// running match ignores them. Other tests check which addresses lanTargets takes from the
// LANBROADCAST setting, and fill lanGames by hand to check the join window's rows and the browser
// list, resetting shared globals such as settings, hosting and netSide before use.
const char kCookie[] = "0123456789abcdef";

// Encodes a query for the given cookie into a buffer of exactly LAN_QUERY_SIZE bytes; the EXPECT
// fails the calling test if the encoder reports any other length.
std::vector<uint8_t> query(const char* cookie = kCookie) {
    std::vector<uint8_t> q(LAN_QUERY_SIZE);
    EXPECT_EQ(encodeLanQuery(cookie, q.data()), LAN_QUERY_SIZE);
    return q;
}

// Zeroes the whole struct first so unused name bytes are zero, then sets every field to a distinct
// value; the checksum is negative so a round trip must keep its sign, and snprintf cuts a name
// that does not fit the field.
LanAnswer sampleAnswer(const char* name = "Tenkai") {
    LanAnswer a;
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.cookie, sizeof a.cookie, "%s", kCookie);
    a.hostId = 0xC0FFEE42u;  // a 0x42 in a number travels as hex digits
    a.build = 3928;
    a.levelChecksum = -123456;
    a.levelNumber = 29;
    a.waiting = 1;
    std::snprintf(a.name, sizeof a.name, "%s", name);
    return a;
}

// Encodes into a buffer of the largest answer size and then shrinks it to the length
// encodeLanAnswer returns, so the vector holds exactly the bytes that would be sent.
std::vector<uint8_t> answer(const LanAnswer& a) {
    std::vector<uint8_t> out(LAN_ANSWER_MAX);
    out.resize((size_t)encodeLanAnswer(a, out.data()));
    return out;
}

// Treats the bytes as characters, for prefix compares and readable failure output.
std::string text(const std::vector<uint8_t>& d) { return std::string(d.begin(), d.end()); }

}  // namespace

// ---- the datagrams ------------------------------------------------------------------------

TEST(LanCodec, QueryIsPaddedToItsFullSizeAndReadsBack) {
    // The first 24 bytes are the 8-byte magic followed by the 16 cookie digits; every byte after
    // them up to LAN_QUERY_SIZE must be zero.
    std::vector<uint8_t> q = query();
    EXPECT_EQ(text(std::vector<uint8_t>(q.begin(), q.begin() + 24)), std::string("TOVLAN?1") + kCookie);
    for (size_t i = 24; i < q.size(); i++) EXPECT_EQ(q[i], 0) << i;
    // Room for the 16 digits plus the terminating zero that decodeLanQuery writes.
    char cookie[LAN_COOKIE_DIGITS + 1];
    ASSERT_TRUE(decodeLanQuery(q.data(), q.size(), cookie));
    EXPECT_STREQ(cookie, kCookie);
    EXPECT_TRUE(isLanQuery(q.data(), q.size()));
}

TEST(LanCodec, BadQueriesAreRefused) {
    // Each case starts from a good query, resizes it (new bytes are zero) and may overwrite one
    // byte, so each case breaks a single rule.
    struct Case {
        const char* what;
        size_t length;  // of the datagram made from a good query (longer: zero bytes added)
        int at;         // a byte changed, -1 none
        uint8_t value;
    } cases[] = {
        {"short by one byte", LAN_QUERY_SIZE - 1, -1, 0},
        {"only the magic", 8, -1, 0},
        {"long by one byte", LAN_QUERY_SIZE + 1, -1, 0},
        {"twice the size", 2 * LAN_QUERY_SIZE, -1, 0},
        {"another form", LAN_QUERY_SIZE, 7, '2'},
        {"an answer's magic", LAN_QUERY_SIZE, 6, '!'},
        {"upper-case cookie digit", LAN_QUERY_SIZE, 10, 'A'},
        {"cookie digit not hex", LAN_QUERY_SIZE, 23, 'g'},
        {"cookie cut short by a zero", LAN_QUERY_SIZE, 20, 0},
        {"padding not zero", LAN_QUERY_SIZE, 100, 'x'},
        {"last padding byte not zero", LAN_QUERY_SIZE, LAN_QUERY_SIZE - 1, 1},
    };
    // The magic takes offsets 0 to 7 and the cookie 8 to 23, so offsets 6 and 7 break the magic,
    // 10, 20 and 23 break the cookie, and 100 and the last byte break the padding.
    for (const Case& c : cases) {
        std::vector<uint8_t> q = query();
        // Filling with zeros means the longer cases only add valid-looking padding, so only the
        // length rule can refuse them.
        q.resize(c.length, 0);
        if (c.at >= 0) q[(size_t)c.at] = c.value;
        char cookie[LAN_COOKIE_DIGITS + 1];
        EXPECT_FALSE(decodeLanQuery(q.data(), q.size(), cookie)) << c.what;
    }
    char cookie[LAN_COOKIE_DIGITS + 1];
    // A null buffer is refused even when the length claims a full query.
    EXPECT_FALSE(decodeLanQuery(nullptr, LAN_QUERY_SIZE, cookie));
    // A prefix of the magic and a two-byte datagram are both too short to be taken for a query.
    EXPECT_FALSE(isLanQuery((const uint8_t*)"TOVLAN", 6));
    EXPECT_FALSE(isLanQuery((const uint8_t*)"PI", 2));
}

TEST(LanCodec, AnswerReadsBackWithItsCookieOnly) {
    std::vector<uint8_t> a = answer(sampleAnswer());
    // Each of the six characters of "Tenkai" goes out as two hex digits, so the answer is 12 bytes
    // longer than its fixed part.
    EXPECT_EQ(a.size(), (size_t)LAN_ANSWER_FIXED + 2 * 6);
    EXPECT_EQ(text(a).substr(0, 8), "TOVLAN!1");
    LanAnswer back;
    ASSERT_TRUE(decodeLanAnswer(a.data(), a.size(), kCookie, back));
    EXPECT_EQ(back.hostId, 0xC0FFEE42u);
    EXPECT_EQ(back.build, 3928);
    EXPECT_EQ(back.levelChecksum, -123456);
    EXPECT_EQ(back.levelNumber, 29);
    EXPECT_EQ(back.waiting, 1);
    EXPECT_STREQ(back.name, "Tenkai");

    // another build reads back as it is (the rows grey it, see below)
    LanAnswer other = sampleAnswer("Vorn");
    other.build = 3929;
    // The waiting flag is cleared as well, to show it is carried as 0 as well as 1.
    other.waiting = 0;
    std::vector<uint8_t> o = answer(other);
    ASSERT_TRUE(decodeLanAnswer(o.data(), o.size(), kCookie, back));
    EXPECT_EQ(back.build, 3929);
    EXPECT_EQ(back.waiting, 0);

    // a name's control bytes arrive as '?'
    std::vector<uint8_t> odd = answer(sampleAnswer("Ky\x01ra\x7f"));
    // Both \x01 and \x7f become '?', while the printable bytes of the name pass through unchanged.
    ASSERT_TRUE(decodeLanAnswer(odd.data(), odd.size(), kCookie, back));
    EXPECT_STREQ(back.name, "Ky?ra?");
}

TEST(LanCodec, BadAnswersAreRefused) {
    // Kept const and copied for each case, so every case breaks one thing in an otherwise valid
    // answer.
    const std::vector<uint8_t> good = answer(sampleAnswer());
    struct Case {
        const char* what;
        int length;     // -1: as encoded; else cut or grown (with '0' digits)
        int at;         // a byte changed, -1 none
        uint8_t value;
        const char* cookie;
    } cases[] = {
        {"wrong cookie", -1, -1, 0, "0123456789abcdee"},
        {"cookie of another length", -1, -1, 0, "0123456789abcde"},
        {"short: no name and one digit less", LAN_ANSWER_FIXED - 1, -1, 0, kCookie},
        {"odd number of name digits", (int)good.size() - 1, -1, 0, kCookie},
        {"long: past the largest answer", LAN_ANSWER_MAX + 1, -1, 0, kCookie},
        {"query's magic", -1, 6, '?', kCookie},
        {"build not hex", -1, 33, 'x', kCookie},
        {"level checksum upper case", -1, 41, 'F', kCookie},
        {"level number not hex", -1, 49, ' ', kCookie},
        {"neither waiting nor playing", -1, 50, 'q', kCookie},
        {"name digit not hex", -1, LAN_ANSWER_FIXED + 1, 'z', kCookie},
    };
    // The cookie cases differ from kCookie in the last digit or in length. Offset 33 lies in the
    // build digits, 41 in the checksum, 49 in the level number and 50 is the waiting flag. The
    // name starts at LAN_ANSWER_FIXED, so LAN_ANSWER_FIXED + 1 is the second digit of its first
    // character.
    for (const Case& c : cases) {
        std::vector<uint8_t> a = good;
        // Growing pads with '0', a valid hex digit, so the length rule alone must refuse those
        // cases; cutting to LAN_ANSWER_FIXED - 1 drops the name and one digit of the fixed part.
        if (c.length >= 0) a.resize((size_t)c.length, '0');
        if (c.at >= 0) a[(size_t)c.at] = c.value;
        LanAnswer back;
        EXPECT_FALSE(decodeLanAnswer(a.data(), a.size(), c.cookie, back)) << c.what;
    }
}

TEST(LanCodec, AnswerNeverOutgrowsTheQuery) {
    // the longest name there is, of the characters that cost the most
    char longest[64];
    // 63 'B's and a zero; snprintf keeps as many as a.name holds, and the decoded name comes back
    // LAN_NAME_MAX long.
    std::memset(longest, 'B', sizeof longest - 1);
    longest[sizeof longest - 1] = 0;
    LanAnswer a = sampleAnswer();
    std::snprintf(a.name, sizeof a.name, "%s", longest);
    std::vector<uint8_t> out = answer(a);
    // With the longest name the answer reaches LAN_ANSWER_MAX exactly and is still shorter than a
    // query.
    EXPECT_EQ(out.size(), (size_t)LAN_ANSWER_MAX);
    EXPECT_LT(out.size(), (size_t)LAN_QUERY_SIZE);
    LanAnswer back;
    ASSERT_TRUE(decodeLanAnswer(out.data(), out.size(), kCookie, back));
    EXPECT_EQ(std::strlen(back.name), (size_t)LAN_NAME_MAX);

    // the waiting host's answer to a query cut short is not sent at all
    setDefaultSettings();
    hosting = 1;
    sockaddr_in nowhere;
    std::memset(&nowhere, 0, sizeof nowhere);
    std::vector<uint8_t> q = query();
    EXPECT_FALSE(answerLanQuery(-1, q.data(), q.size(), nowhere));  // no socket
    hosting = 0;
    EXPECT_FALSE(answerLanQuery(0, q.data(), q.size(), nowhere));   // not hosting
}

TEST(LanCodec, FreshCookiesAreHexAndDiffer) {
    char a[LAN_COOKIE_DIGITS + 1], b[LAN_COOKIE_DIGITS + 1];
    // Two cookies made back to back must differ and be exactly LAN_COOKIE_DIGITS long; sending one
    // through a query shows that its digits pass the decoder's hex check.
    makeLanCookie(a);
    makeLanCookie(b);
    EXPECT_EQ(std::strlen(a), (size_t)LAN_COOKIE_DIGITS);
    EXPECT_STRNE(a, b);
    std::vector<uint8_t> q = query(a);
    char back[LAN_COOKIE_DIGITS + 1];
    ASSERT_TRUE(decodeLanQuery(q.data(), q.size(), back));
    EXPECT_STREQ(back, a);
}

// ---- what a game that knows only the older records sees --------------------------------

// Every record reader of the game, tried at every byte offset of the datagram
// as the in-game scan does, and the handshake's own tests at its start.
int recordsFoundAnywhere(const std::vector<uint8_t>& d) {
    int found = 0;
    const uint8_t* p = d.data();
    size_t n = d.size();
    // Every reader gets the whole buffer and a start offset i and returns nonzero on a parse, so
    // the sum is 0 only if no offset parses as any record.
    for (size_t i = 0; i < n; i++) {
        KeyRecord k;
        UpdateRecord u;
        PaintRecord pr;
        ChatRecord c;
        ExplosionRecord e;
        found += decodeKeyRecord(p, n, i, k) + decodeUpdateRecord(p, n, i, u) + decodePaintRecord(p, n, i, pr) +
                 decodeChatRecord(p, n, i, c) + decodeExplosionRecord(p, n, i, e);
        // A mark byte followed by an extra type counts as one more record start.
        if (p[i] == RECORD_MARK && i + 1 < n && isExtraType(p[i + 1])) found++;
    }
    // The connect and ping checks only look at the start of the datagram, so they run once rather
    // than per offset.
    ConnectRecord cr;
    found += decodeConnectRecord(p, n, cr) + isPing(p, n);
    return found;
}

TEST(LanRecords, NoOffsetOfAQueryOrAnAnswerReadsAsARecord) {
    std::vector<std::vector<uint8_t>> datagrams;
    // Two hundred fresh random cookies cover many digit combinations in the query.
    for (int i = 0; i < 200; i++) {
        char cookie[LAN_COOKIE_DIGITS + 1];
        makeLanCookie(cookie);
        datagrams.push_back(query(cookie));
    }
    // The name and numbers are built from the bytes 0x42 and 0x05, which can reach the datagram
    // only as hex digits.
    datagrams.push_back(answer(sampleAnswer("Brakka B\x42\x05 c PI")));
    LanAnswer marks = sampleAnswer("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
    marks.build = 0x42424242;
    marks.levelChecksum = 0x05420542;
    marks.hostId = 0x42050542;
    datagrams.push_back(answer(marks));
    for (const auto& d : datagrams) {
        EXPECT_EQ(recordsFoundAnywhere(d), 0) << text(d);
        // Beyond the parse at every offset, no single byte of any datagram may equal RECORD_MARK
        // or RECORD_END.
        for (uint8_t b : d) {
            EXPECT_NE(b, RECORD_MARK);
            EXPECT_NE(b, RECORD_END);
        }
    }
}

TEST(LanRecords, TheInGameScanLeavesARunningGameAsItWas) {
    installFakeSeam();
    setDefaultSettings();
    netSide = 2;  // the joining side: every reader is on, paint and explosion too
    netActive = netConnected = 1;
    int32_t upds = recvUpds, mols = recvMols, keys = recvKeys;
    Player before = players[1];
    std::string chat = chatHistoryLine(2);
    LanAnswer a = sampleAnswer("Yune");
    std::vector<std::vector<uint8_t>> datagrams = {query(), answer(a)};
    // Both datagrams go through scanDatagram as traffic would during a match; every value saved
    // above must come out unchanged.
    for (const auto& d : datagrams) scanDatagram(d.data(), (int)d.size(), 1);
    EXPECT_EQ(recvUpds, upds);
    EXPECT_EQ(recvMols, mols);
    EXPECT_EQ(recvKeys, keys);
    EXPECT_EQ(chatHistoryLine(2), chat);
    EXPECT_EQ(players[1].x, before.x);
    EXPECT_EQ(players[1].keyUp, before.keyUp);
    // The connection globals go back to zero so later tests start unconnected.
    netActive = netConnected = 0;
    netSide = 0;
}

// ---- where the queries go ---------------------------------------------------------------------

TEST(LanTargets, TheSettingReplacesTheInterfacesAndBadWordsAreSkipped) {
    setDefaultSettings();
    struct Case {
        const char* setting;
        std::vector<std::string> targets;
        bool complaint;
    } cases[] = {
        {"127.255.255.255", {"127.255.255.255"}, false},
        {"127.255.255.255,127.0.0.1", {"127.255.255.255", "127.0.0.1"}, false},
        {"127.0.0.1,127.0.0.1,", {"127.0.0.1"}, false},
        {"lan.example,127.0.0.2", {"127.0.0.2"}, true},
        {"300.1.1.1", {}, true},
        {",,", {}, true},
    };
    for (const Case& c : cases) {
        // lanTargets reads the addresses from settings.lanBroadcast, so each case writes its own
        // setting there.
        std::snprintf(settings.lanBroadcast, sizeof settings.lanBroadcast, "%s", c.setting);
        in_addr_t out[LAN_MAX_TARGETS];
        // Standard error is captured to check whether a complaint naming LANBROADCAST was printed.
        // Duplicates and a trailing comma pass silently. A host name or an out-of-range address is
        // skipped with a complaint. A setting of commas only gives no targets and a complaint.
        testing::internal::CaptureStderr();
        int n = lanTargets(out, LAN_MAX_TARGETS);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(n, (int)c.targets.size()) << c.setting;
        for (int i = 0; i < n; i++) {
            char a[INET_ADDRSTRLEN];
            // Converted back to dotted text so the targets are compared as strings, in the order
            // the setting lists them.
            inet_ntop(AF_INET, &out[i], a, sizeof a);
            EXPECT_EQ(c.targets[(size_t)i], a) << c.setting;
        }
        EXPECT_EQ(err.find("LANBROADCAST") != std::string::npos, c.complaint) << c.setting << ": " << err;
    }
}

TEST(LanTargets, AutoAsksTheInterfacesEverywhereAndThisMachine) {
    setDefaultSettings();
    EXPECT_STREQ(settings.lanBroadcast, "auto");
    in_addr_t out[LAN_MAX_TARGETS];
    int n = lanTargets(out, LAN_MAX_TARGETS);  // only computed here: nothing is sent
    bool everywhere = false, self = false;
    for (int i = 0; i < n; i++) {
        // htonl because out holds addresses in network byte order.
        everywhere |= out[i] == htonl(INADDR_BROADCAST);
        self |= out[i] == htonl(INADDR_LOOPBACK);
        // No address may appear twice among the targets.
        for (int k = 0; k < i; k++) EXPECT_NE(out[i], out[k]);
    }
    EXPECT_TRUE(everywhere);
    EXPECT_TRUE(self);
    EXPECT_EQ(lanTargets(out, 1), 1);  // a full table takes no more
}

// ---- the rows -----------------------------------------------------------------------------

namespace {

// Each test starts with three levels whose checksums are 100, 200 and 300, no hosting, an empty
// master list, freshly built menus, a visible join window and no LAN games; a game with checksum
// 100 or 200 is therefore one this client has.
class LanRows : public testing::Test {
protected:
    void SetUp() override {
        installFakeSeam();
        setDefaultSettings();
        firstRunLoading = 0;
        // Allocated only while null, so repeated SetUp calls reuse the same buffers.
        if (!messageLine) messageLine = new char[180]();
        if (!connectAddress) connectAddress = new char[180]();
        // The join window's first caption shows this address until a row is clicked.
        std::strcpy(connectAddress, "127.0.0.1");
        levelCount = 3;
        levelChecksum[0] = 100;
        levelChecksum[1] = 200;
        levelChecksum[2] = 300;
        currentLevel = 0;
        hosting = 0;
        loadingScreenActive = 0;
        browserOpen = 0;
        hoveredRow = selectedRow = -1;
        std::memset(serverList, 0, sizeof serverList);
        clearMenus();
        levelCount = 0;  // the level buttons need no pictures
        buildMenus();
        // Restored after the menus are built, so the rows and the join checks see three levels.
        levelCount = 3;
        joinWindow.visible = 1;
        lanGameCount = 0;
    }
    // Clears the games and refreshes before clearMenus, so the join window is back to its built
    // buttons.
    void TearDown() override {
        lanGameCount = 0;
        refreshJoinRows();
        clearMenus();
    }
    // Fills the next slot of lanGames and marks it waiting; callers keep the count within
    // LAN_MAX_GAMES.
    void addGame(const char* name, int build, int checksum, int level, const char* address, int ping) {
        LanGame& g = lanGames[lanGameCount++];
        std::memset(&g, 0, sizeof g);
        std::snprintf(g.name, sizeof g.name, "%s", name);
        g.build = build;
        g.levelChecksum = checksum;
        g.levelNumber = level;
        g.waiting = 1;
        std::snprintf(g.address, sizeof g.address, "%s", address);
        g.ping = ping;
    }
    // Clicks row i of the join window as the mouse would.
    void clickRow(int i) {
        refreshJoinRows();
        GuiButton& b = joinWindow.buttons[JOIN_FIRST_ROW + i];
        // Button edges are relative to the window, so the window position is added to click the
        // button's centre.
        float x = (b.left + b.right) / 2 + joinWindow.posX, y = (b.top + b.bottom) / 2 + joinWindow.posY;
        currentWindow = &joinWindow;
        ASSERT_EQ(joinWindow.click(x, y), JOIN_FIRST_ROW + i);
    }
};

}  // namespace

TEST_F(LanRows, JoinWindowGrowsARowPerGameAndGreysOtherBuilds) {
    // With no games the window holds only its JOIN_FIRST_ROW fixed buttons; its edges are saved to
    // compare after the rows are gone.
    EXPECT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW);
    float spareLeft = joinWindow.targetLeft, spareBottom = joinWindow.targetBottom;
    addGame("Sheng", 3928, 200, 1, "127.0.0.5", 3);
    addGame("a name longer than twelve", 3929, 100, 0, "127.0.0.6", 12);
    refreshJoinRows();
    ASSERT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW + 2);
    EXPECT_STREQ(joinWindow.buttons[0].caption, "ip:127.0.0.1");  // the buttons stay
    EXPECT_STREQ(joinWindow.buttons[2].caption, "close");
    // Name, level, build and ping are separated by two spaces, and names are cut to 12 characters,
    // so "a name longer than twelve" shows as "a name longe".
    EXPECT_STREQ(joinWindow.buttons[3].caption, "Sheng  level 1  build 3928  ping 3");
    EXPECT_STREQ(joinWindow.buttons[4].caption, "a name longe  level 0  build 3929  ping 12");
    EXPECT_TRUE(joinWindow.buttons[3].enabled);
    // The row of build 3929 is disabled while the row of build 3928 stays enabled.
    EXPECT_FALSE(joinWindow.buttons[4].enabled);
    // Added rows move the window's target bottom down and its left edge to the left.
    EXPECT_LT(joinWindow.targetBottom, spareBottom);
    EXPECT_LT(joinWindow.targetLeft, spareLeft);

    // eight games: the window stays on the plane, even dragged down and aside
    joinWindow.posX = 2;
    joinWindow.posY = -2;
    // Fills lanGames up to LAN_MAX_GAMES.
    for (int i = 2; i < LAN_MAX_GAMES; i++) addGame("Kira", 3928, 100, 0, "127.0.0.7", 1);
    refreshJoinRows();
    ASSERT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW + LAN_MAX_GAMES);
    // Even after being moved to posX 2 and posY -2, the window's bottom stays at or above -2.1 and
    // its right edge at or below 2.75.
    EXPECT_GE(joinWindow.posY + joinWindow.targetBottom, -2.1f);
    EXPECT_LE(joinWindow.posX + joinWindow.targetRight, 2.75f);
    // Every button lies inside the window's target edges. For example, "Sheng  level 1  build 3928
    // ping 3" has 34 characters, so it needs 68 x textSize units of width.
    for (int i = 0; i < joinWindow.buttonCount; i++) {
        const GuiButton& b = joinWindow.buttons[i];
        EXPECT_GT(b.bottom, joinWindow.targetBottom) << i;
        EXPECT_LT(b.top, joinWindow.targetTop) << i;
        EXPECT_GT(b.left, joinWindow.targetLeft) << i;
        EXPECT_LT(b.right, joinWindow.targetRight) << i;
        // a row's caption fits on its button (glyphs step 2 x textSize GUI units)
        EXPECT_LE(std::strlen(b.caption) * 2 * b.textSize, b.right - b.left) << b.caption;
    }

    // the games go: the window is as built again
    lanGameCount = 0;
    // Refreshing with no games must give back exactly the edges saved before any row was added.
    refreshJoinRows();
    EXPECT_EQ(joinWindow.buttonCount, JOIN_FIRST_ROW);
    EXPECT_FLOAT_EQ(joinWindow.targetLeft, spareLeft);
    EXPECT_FLOAT_EQ(joinWindow.targetBottom, spareBottom);
}

TEST_F(LanRows, ClickingARowFillsTheAddressAndRunsTheBrowsersChecks) {
    // A newer build (3929) gives "too old", an older one (3927) gives "old version", and a
    // matching build with checksum 999, which is none of 100, 200 or 300, gives "do not have this
    // level".
    struct Case {
        int build, checksum;
        const char* notice;
    } cases[] = {
        {3929, 200, "your version is too old"},
        {3927, 200, "the server has an old version"},
        {3928, 999, "you do not have this level"},
    };
    for (const Case& c : cases) {
        lanGameCount = 0;
        addGame("Vorn", c.build, c.checksum, 1, "127.0.0.9", 4);
        // Reset for each case, so each notice comes from that case's click.
        loadingScreenActive = 0;
        clickRow(0);
        // The click copies the row's address into connectAddress and into the first caption. The
        // loading screen then shows the refusal while the level stays 0 and no connection starts.
        EXPECT_STREQ(connectAddress, "127.0.0.9");
        EXPECT_STREQ(joinWindow.buttons[0].caption, "ip:127.0.0.9");
        EXPECT_TRUE(loadingScreenActive);
        EXPECT_STREQ(noticeText, c.notice);
        EXPECT_EQ(currentLevel, 0);
        EXPECT_EQ(netActive, 0);
    }
}

TEST_F(LanRows, BrowserListsLanGamesFirstMarkedAndGreyed) {
    // The master list is a 4-byte head followed by 80-byte entries; this fills entry 3.
    uint8_t* e = serverList + 4 + 80 * 3;  // one game of the master server's list
    e[0] = e[1] = 1;
    // The build is stored low byte first: 0x0F58 = 3928.
    e[4] = 0x58;  // 3928
    e[5] = 0x0F;
    // The name takes bytes 12 to 51 and the address bytes 52 to 79, which fills the 80-byte entry.
    std::snprintf((char*)e + 12, 40, "listed");
    std::snprintf((char*)e + 52, 28, "127.0.0.1");
    // Pings are indexed like entries, so entry 3's ping shows as 40.
    serverPings[3] = 40;
    addGame("Tenkai", 3928, 100, 0, "127.0.0.5", 7);
    addGame("Brakka", 3929, 100, 0, "127.0.0.6", 9);
    // Two LAN games come first as rows 0 and 1, and the listed entry follows as row 2; each
    // mapping returns -1 for rows of the other kind.
    ASSERT_EQ(browserRowCount(), 3);
    EXPECT_EQ(browserLanGameOfRow(0), 0);
    EXPECT_EQ(browserLanGameOfRow(2), -1);
    EXPECT_EQ(browserEntryOfRow(0), -1);
    EXPECT_EQ(browserEntryOfRow(2), 3);
    struct Case {
        int hovered, row;
        const char* text;
        float r, g, b;
    } cases[] = {
        {-1, 0, "LAN Tenkai ping:7", 1, 1, 1},
        {0, 0, "LAN Tenkai version:3928", 1, 1, 0},
        {-1, 1, "LAN Brakka ping:9", 0.5f, 0.5f, 0.5f},
        {1, 1, "LAN Brakka version:3929", 0.5f, 0.5f, 0.5f},
        {-1, 2, "listed ping:40", 1, 1, 1},
    };
    // Hovering swaps the ping for the version and turns a playable row yellow (1, 1, 0). A row of
    // another build stays grey at 0.5 whether hovered or not. The listed entry shows its name with
    // no "LAN" mark.
    for (const Case& c : cases) {
        hoveredRow = c.hovered;
        char t[80];
        float rgb[3];
        browserRowText(c.row, t, sizeof t);
        browserRowColour(c.row, rgb);
        EXPECT_STREQ(t, c.text);
        EXPECT_EQ(rgb[0], c.r) << c.text;
        EXPECT_EQ(rgb[1], c.g) << c.text;
        EXPECT_EQ(rgb[2], c.b) << c.text;
    }
    // "join" on the greyed LAN row: the browser's refusal
    selectedRow = 1;
    mouseX = 2;
    mouseY = 0;
    // browserClick on the selected LAN row gives the same notice as clicking that game's row in
    // the join window.
    browserClick(0);
    EXPECT_TRUE(loadingScreenActive);
    EXPECT_STREQ(noticeText, "your version is too old");
}
