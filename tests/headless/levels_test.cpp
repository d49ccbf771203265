// Level files: add-ons, the shipped-level check, the level list, and the
// generator that writes the shipped levels.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/levels.h"
#include "content/textures.h"
#include "core/seam.h"
#include "tests/support/fake_seam.h"

namespace {

// Checks how level and character files are found, numbered, checked and loaded, and what the two
// content tools write. Each test that touches files works in an AddonFolder, a fresh temporary
// folder that becomes the working folder and is removed afterwards. It writes small pictures there
// and runs installAddons, loadLevels or loadLevel against them. Loads depend on the shared globals
// textureCount and textureSums, so tests set them to 45 and zero before loading. The level tool
// and the generator run as separate programs through the shell, and checkShippedLevels runs in a
// forked child whose standard input and output are a pipe and a file, so its exit status and its
// wait for a key can be seen.
std::string makeTempDir() {
    char tmpl[] = "/tmp/tovlevels.XXXXXX";
    char* d = mkdtemp(tmpl);
    return d ? d : "";
}

void removeTree(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

// A small valid picture whose bytes (and so byte sum) depend on `n`.
void writePicture(const std::string& path, int n) {
    // An 18-byte header followed by five data bytes, two of which are n's low bytes; level i is
    // written with n = i + 1, so each file gets its own byte sum.
    std::vector<uint8_t> b(18, 0);
    b[2] = 10;
    b[12] = b[14] = 2;
    b[16] = 32;
    b.push_back(0x83);
    b.insert(b.end(), {(uint8_t)n, (uint8_t)(n >> 8), 40, 255});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A relative path, so it resolves inside the AddonFolder that is the current working folder.
std::string levelName(int i) { return "data/levels/level" + std::to_string(i) + ".tga"; }

// A fresh folder with data/levels and data/characters, made the working folder.
struct AddonFolder {
    std::string dir;
    char old[1024] = {};
    AddonFolder() {
        dir = makeTempDir();
        // The old working folder is saved to return to later; if getcwd fails it stays empty and
        // is not restored.
        if (!getcwd(old, sizeof old)) old[0] = 0;
        mkdir((dir + "/data").c_str(), 0755);
        mkdir((dir + "/data/levels").c_str(), 0755);
        mkdir((dir + "/data/characters").c_str(), 0755);
        // dir is cleared when chdir fails, so the tests' ASSERT_FALSE(dir.empty()) stops before
        // anything is written into the real folder.
        if (chdir(dir.c_str()) != 0) dir.clear();
    }
    ~AddonFolder() {
        // Returns to the old folder first, then deletes the temporary tree.
        if (old[0] && chdir(old) != 0) std::perror("chdir");
        removeTree(dir);
    }
};

// Reads the whole file as bytes; a missing file gives an empty string, which waitForText treats as
// "not yet".
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// ---- add-ons ------------------------------------------------------------------------------
struct AddonCase {
    const char* name;
    int levels;        // level0..level(levels-1) present
    bool addon, addonBg;
    int movedTo;       // number the add-on gets, -1: nothing moves
};

TEST(ContentLevels, AddonTable) {
    // Ten levels take numbers 0 to 9, so the add-on becomes level 10 and its backdrop follows it.
    // A backdrop on its own moves nothing. With thirty levels the add-on stays where it is. With
    // no levels the add-on becomes level 0.
    const AddonCase cases[] = {
        {"tenth gets number 10 with its backdrop", 10, true, true, 10},
        {"backdrop alone moves nothing", 10, false, true, -1},
        {"thirty levels: the add-on stays", 30, true, false, -1},
        {"first level", 0, true, false, 0},
    };
    installFakeSeam();
    for (const AddonCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddonFolder folder;
        ASSERT_FALSE(folder.dir.empty());
        for (int i = 0; i < c.levels; i++) writePicture(levelName(i), i + 1);
        if (c.addon) writePicture("data/levels/addon.tga", 1000);
        if (c.addonBg) writePicture("data/levels/addon.tga.bg", 1001);
        // Standard output is captured to check the "Moved addon" messages.
        testing::internal::CaptureStdout();
        installAddons();
        std::string out = testing::internal::GetCapturedStdout();
        if (c.movedTo >= 0) {
            std::string name = levelName(c.movedTo);
            EXPECT_TRUE(fileExists(name.c_str()));
            EXPECT_FALSE(fileExists("data/levels/addon.tga"));
            EXPECT_NE(out.find("\tMoved addon level to " + name + "\n"), std::string::npos) << out;
            EXPECT_EQ(fileExists((name + ".bg").c_str()), c.addonBg);
            if (c.addonBg) EXPECT_NE(out.find("\textra backdrop found!\n"), std::string::npos);
        } else {
            EXPECT_EQ(out.find("Moved addon"), std::string::npos) << out;
            EXPECT_EQ(fileExists("data/levels/addon.tga"), c.addon);
            EXPECT_EQ(fileExists("data/levels/addon.tga.bg"), c.addonBg);
        }
        if (c.movedTo == 10) {
            // the list then holds eleven levels, the last with its own backdrop
            textureCount = 45;
            std::memset(textureSums, 0, sizeof textureSums);
            testing::internal::CaptureStdout();
            loadLevels();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(levelCount, 11);
            EXPECT_NE(levelBackdropSlot[10], 45);
            // Level 10's own backdrop gets a slot above 45, while level 9, with no ".bg", uses
            // slot 45.
            EXPECT_GE(levelBackdropSlot[10], 46);
            EXPECT_EQ(levelBackdropSlot[9], 45);  // no ".bg": the default backdrop
        }
    }
}

TEST(ContentLevels, AddonCharacterTakesTheFirstFreeNumber) {
    AddonFolder folder;
    ASSERT_FALSE(folder.dir.empty());
    // char0 to char2 exist, so the add-on character becomes char3, the first free number.
    for (int i = 0; i < 3; i++) writePicture("data/characters/char" + std::to_string(i) + ".lcf", i);
    writePicture("data/characters/addon.lcf", 77);
    testing::internal::CaptureStdout();
    installAddons();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fileExists("data/characters/char3.lcf"));
    EXPECT_FALSE(fileExists("data/characters/addon.lcf"));
    EXPECT_NE(out.find("\tMoved addon character to data/characters/char3.lcf\n"), std::string::npos) << out;
}

TEST(ContentLevels, GapInNumberingStopsTheList) {
    installFakeSeam();
    AddonFolder folder;
    ASSERT_FALSE(folder.dir.empty());
    // Level 6 is missing, so the list stops after level 5 and level 7 is never read or mentioned.
    for (int i : {0, 1, 2, 3, 4, 5, 7}) writePicture(levelName(i), i + 1);
    textureCount = 45;
    std::memset(textureSums, 0, sizeof textureSums);
    testing::internal::CaptureStdout();
    loadLevels();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(levelCount, 6);
    EXPECT_EQ(out.find("level7"), std::string::npos);
    EXPECT_STREQ(levelPath[5], "data/levels/level5.tga");
    // The stored checksum is the file's sum as fileChecksum(path, 0) gives it.
    EXPECT_EQ(levelChecksum[5], fileChecksum("data/levels/level5.tga", 0));
}

// ---- levels that share a byte sum ----------------------------------------------------------
// A 512 x 512 level of one colour (blue, green, red as the file orders them).
static std::vector<uint8_t> flatLevel(uint8_t b, uint8_t g, uint8_t r) {  // red r once decoded
    // Each five-byte group covers 128 pixels, so 512 * 512 / 128 = 2048 groups fill the picture;
    // every pixel has alpha 255, making the whole level ground.
    std::vector<uint8_t> out(18, 0);
    out[2] = 10;
    out[13] = out[15] = 2;  // 512
    out[16] = 32;
    for (int i = 0; i < 512 * 512 / 128; i++) out.insert(out.end(), {0xFF, b, g, r, 255});
    return out;
}

// "wb" creates or truncates the file, so an empty vector gives an empty file, which the empty-file
// case needs.
static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct SharedSumCase {
    const char* name;
    std::vector<uint8_t> earlier;  // a picture loaded before the levels (empty: none)
    bool earlierIsLevel;           // ...as level 0 rather than as a sprite
    std::vector<uint8_t> level;    // the level under test
    bool ownSlot;                  // it gets a texture slot of its own
    int red;                       // red of its ground (-1: it has no ground)
    const char* message;
};

TEST(ContentLevels, LevelKeepsItsOwnPixelsWhenItsSumIsTaken) {
    // flatLevel(10, 20, 30) and flatLevel(30, 20, 10) hold the same three bytes and so share a
    // byte sum but not their pixels. Red is the last file byte, so the reordered level decodes
    // with red 10, while an exact copy keeps red 30 and shares the earlier slot.
    const SharedSumCase cases[] = {
        // The same three bytes in another order: the same byte sum, other pixels.
        {"sum of a sprite", flatLevel(10, 20, 30), false, flatLevel(30, 20, 10), true, 10,
         "has the byte sum of texture slot 46 but is no copy of a level: it is read on its own"},
        {"sum of another level", flatLevel(10, 20, 30), true, flatLevel(30, 20, 10), true, 10,
         "is no copy of a level"},
        {"copy of a level", flatLevel(10, 20, 30), true, flatLevel(10, 20, 30), false, 30, "double data found"},
        {"empty file", {}, false, {}, true, -1, "could not be read as a picture: its ground stays empty"},
    };
    installFakeSeam();
    for (const SharedSumCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddonFolder folder;
        ASSERT_FALSE(folder.dir.empty());
        // Textures and levels are reset in every case, as if nothing had been loaded yet.
        textureCount = 45;
        std::memset(textureSums, 0, sizeof textureSums);
        levelCount = 0;
        testing::internal::CaptureStdout();
        int first = 46;
        if (!c.earlier.empty()) {
            writeBytes(c.earlierIsLevel ? "data/levels/level0.tga" : "data/sprite.tga", c.earlier);
            first = c.earlierIsLevel ? loadLevel("data/levels/level0.tga") : loadTexture("data/sprite.tga");
            ASSERT_GE(first, 0);
            // For an earlier level it is the slot its image got that matters, not the index
            // loadLevel returned.
            if (c.earlierIsLevel) first = levelImageSlot[0];
        }
        writeBytes("data/levels/level1.tga", c.level);
        int index = loadLevel("data/levels/level1.tga");
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_GE(index, 0);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The flat levels are 512 by 512, and the empty file fails before any size check, so no
        // size complaint may appear.
        EXPECT_EQ(out.find("is not 512 by 512"), std::string::npos) << out;
        if (c.red < 0) {
            // An unreadable file gets no image slot, and its pristine copy has alpha 0, so it has
            // no ground.
            EXPECT_EQ(levelImageSlot[index], -1);
            EXPECT_EQ(levelPristine[index][3], 0);  // no ground
            continue;
        }
        // A level gets its own slot unless its pixels equal the earlier picture's; a matching byte
        // sum alone is not enough to share.
        EXPECT_EQ(levelImageSlot[index] != first, c.ownSlot) << levelImageSlot[index];
        const uint8_t* px = levelPristine[index];
        EXPECT_EQ(px[0], c.red);
        EXPECT_EQ(px[3], 255);
        // The working pixel copy must start identical to the pristine one.
        EXPECT_EQ(std::memcmp(levelPixels[index], px, 512 * 512 * 4), 0);
    }
}

// ---- tov-level: levels and pictures from PNG files ---------------------------------------
// A PNG of 8-bit RGBA pixels given top row first, as image editors write
// them (the image data in stored deflate blocks).
static std::vector<uint8_t> pngOf(int w, int h, uint32_t (*rgba)(int x, int y)) {
    // Standard CRC-32 with the reflected polynomial 0xEDB88320, which PNG puts on every chunk; 0u
    // - (c & 1) is all ones when the low bit is set, so the step needs no branch.
    auto crc = [](const uint8_t* d, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; i++) {
            c ^= d[i];
            for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // Writes numbers most significant byte first, as PNG stores them.
    auto be32 = [](std::vector<uint8_t>& o, uint32_t v) {
        for (int i = 3; i >= 0; i--) o.push_back((uint8_t)(v >> (8 * i)));
    };
    // Each row starts with filter type 0, followed by the RGBA bytes taken from 0xRRGGBBAA, top
    // row first.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; x++) {
            uint32_t c = rgba(x, y);
            raw.insert(raw.end(), {(uint8_t)(c >> 24), (uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c});
        }
    }
    // A zlib header followed by stored deflate blocks. Each block carries a final flag, its length
    // LEN and the ones' complement NLEN low byte first, then up to 65535 raw bytes. For 512 by
    // 512, 512 rows of 2049 bytes make 1,049,088 bytes: 16 full blocks and a last block of 528.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)~n, (uint8_t)(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    }
    // Adler-32 of the uncompressed bytes, appended big-endian as the zlib trailer.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each chunk is its length, then its type and data, then the CRC of type plus data.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, (uint32_t)data.size());
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, crc(body.data(), body.size()));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, (uint32_t)w);
    be32(ihdr, (uint32_t)h);
    // Bit depth 8 and colour type 6 (RGBA), followed by compression, filter and interlace all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

// Ground in the lower half (red, the top row of the ground a lighter red), air above.
static uint32_t levelPixel(int, int y) { return y < 256 ? 0 : (y == 256 ? 0xFF8080FFu : 0xFF0000FFu); }
// Top half blue, bottom half green.
static uint32_t twoTone(int, int y) { return y < 100 ? 0x0000FFFFu : 0x00FF00FFu; }

// The tool's combined output goes to said.txt in the working folder and is read back. The result
// is the exit code, or -1 if the tool did not exit normally.
static int runTool(const std::string& args, std::string* said) {
    std::string tool = std::string(TOV_BINARY_DIR) + "/tools/level/tov-level";
    int status = std::system((tool + " " + args + " >said.txt 2>&1").c_str());
    *said = readFile("said.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The decoded picture of a written file, RGBA rows bottom first; side 0 when unreadable.
static std::vector<uint8_t> decodedFile(const std::string& path, int* side) {
    // decodeTga prints as it reads, so its output is captured and dropped.
    std::string bytes = readFile(path);
    int w = 0, h = 0;
    *side = 0;
    testing::internal::CaptureStdout();
    uint8_t* px = decodeTga((const uint8_t*)bytes.data(), (long)bytes.size(), &w, &h);
    testing::internal::GetCapturedStdout();
    if (!px) return {};
    std::vector<uint8_t> out(px, px + (size_t)w * h * 4);
    // The decoded buffer is copied and then released with std::free.
    std::free(px);
    *side = w;
    return out;
}

TEST(LevelTool, ChecksEverythingBeforeWritingAnything) {
    struct Case {
        const char* name;
        const char* args;
        bool levelsFolder;       // run from a game folder (data/levels there)
        int status;
        const char* message;
        const char* written;     // the file it writes ("" none)
        int side;                // its side
        uint32_t topRow;         // RGBA of its top row as one sees it
        const char* alsoWritten; // a second file ("" none)
    } cases[] = {
        {"a level and a backdrop", "level.png wide.png", true, 0, "wrote data/levels/addon.tga.bg (512 by 512",
         "data/levels/addon.tga", 512, 0, "data/levels/addon.tga.bg"},
        {"a backdrop that is no PNG", "level.png junk.png", true, 1, "is not a PNG picture; nothing was written",
         "", 0, 0, ""},
        {"a level of the wrong size", "wide.png", true, 1, "a level must be exactly 512 by 512", "", 0, 0, ""},
        {"no game folder here and no -o", "level.png", false, 1, "there is no data/levels folder here", "", 0, 0,
         ""},
        {"a picture stretched to a square", "--picture wide.png", false, 0, "(512 by 512, stretched from 300 by 200)",
         "wide.tga", 512, 0x0000FFFFu, ""},
        {"a picture of a size asked for", "--picture --size 64 -o skin.tga wide.png", false, 0, "(64 by 64",
         "skin.tga", 64, 0x0000FFFFu, ""},
        {"a picture that is no PNG", "--picture junk.png", false, 1, "junk.png is not a PNG picture", "", 0, 0,
         ""},
    };
    // Each case runs in a fresh folder with the same three inputs: a 512 by 512 level, a 300 by
    // 200 two-tone picture and nine bytes that are not a PNG. Failing cases must exit 1 and leave
    // no output file behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddonFolder folder;
        ASSERT_FALSE(folder.dir.empty());
        // Without a data folder the tool has no default place to put a level.
        if (!c.levelsFolder) removeTree("data");
        writeBytes("level.png", pngOf(512, 512, levelPixel));
        writeBytes("wide.png", pngOf(300, 200, twoTone));
        writeBytes("junk.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
        std::string said;
        EXPECT_EQ(runTool(c.args, &said), c.status) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (!c.written[0]) {
            // nothing at all was left behind
            EXPECT_FALSE(fileExists("data/levels/addon.tga"));
            EXPECT_FALSE(fileExists("data/levels/addon.tga.bg"));
            EXPECT_FALSE(fileExists("addon.tga"));
            EXPECT_FALSE(fileExists("junk.tga"));
            continue;
        }
        int side = 0;
        std::vector<uint8_t> px = decodedFile(c.written, &side);
        ASSERT_EQ(side, c.side);
        // Rows are stored bottom first, so the top row starts at byte (side - 1) * side * 4, which
        // is 1,046,528 for side 512.
        const uint8_t* top = &px[(size_t)(side - 1) * side * 4];  // the last row is the top
        // A topRow of 0 marks a level case rather than a picture with a known colour.
        if (c.topRow) {
            EXPECT_EQ(top[0], (uint8_t)(c.topRow >> 24));
            EXPECT_EQ(top[1], (uint8_t)(c.topRow >> 16));
            EXPECT_EQ(top[2], (uint8_t)(c.topRow >> 8));
            EXPECT_EQ(top[3], (uint8_t)c.topRow);
        } else {
            // a level: air above, the ground's lighter top row right below the middle
            EXPECT_EQ(top[3], 0);
            // Row 255 from the bottom is y = 256 counted from the top, the lighter red row whose
            // green is 0x80. px[3] is the alpha of the bottom-left pixel, which is ground.
            EXPECT_EQ(px[(size_t)255 * side * 4 + 1], 0x80);
            EXPECT_EQ(px[3], 255);
        }
        if (c.alsoWritten[0]) {
            int bgSide = 0;
            // The backdrop only needs to decode and be 512 wide; wide.png was stretched to get
            // there.
            decodedFile(c.alsoWritten, &bgSide);
            EXPECT_EQ(bgSide, 512);
        }
    }
}

// ---- the shipped levels -----------------------------------------------------------------------
TEST(ContentLevels, GeneratorWritesTheBuiltInSums) {
    // The run folder's data comes from the build's generator.
    for (int i = 0; i < SHIPPED_LEVELS; i++) {
        // Every shipped level's byte sum must match the table built into the game.
        std::string name = "./data/levels/level" + std::to_string(i) + ".tga";
        EXPECT_EQ(fileChecksum(name.c_str(), 0), shippedLevelSums[i]) << name;
    }
}

TEST(ContentLevels, ShippedLevelsAreArenas) {
    // 512 by 512, ground and air only, the bottom row solid, and each one
    // different from the others.
    installFakeSeam();
    // The same starting state as the other loads: 45 textures and no earlier sums.
    textureCount = 45;
    std::memset(textureSums, 0, sizeof textureSums);
    testing::internal::CaptureStdout();
    loadLevels();
    testing::internal::GetCapturedStdout();
    ASSERT_GE(levelCount, SHIPPED_LEVELS);
    for (int i = 0; i < SHIPPED_LEVELS; i++) {
        SCOPED_TRACE(levelPath[i]);
        const uint8_t* px = levelPristine[i];
        ASSERT_NE(px, nullptr);
        long ground = 0, other = 0;
        // Alpha 255 counts as ground and any other nonzero alpha as a mixed pixel. Ground must be
        // more than 10,240 and fewer than 204,800 pixels, that is between 20 and 400 full rows.
        for (long p = 0; p < 512 * 512; p++) {
            uint8_t a = px[p * 4 + 3];
            if (a == 255) ground++;
            else if (a != 0) other++;
        }
        EXPECT_EQ(other, 0);
        EXPECT_GT(ground, 512 * 20);
        EXPECT_LT(ground, 512 * 400);
        // Storage is bottom first, so the first 512 pixels form the bottom row.
        for (int x = 0; x < 512; x++) ASSERT_EQ(px[x * 4 + 3], 255) << "bottom row, x " << x;
        EXPECT_EQ(std::memcmp(levelPixels[i], levelPristine[i], 512 * 512 * 4), 0);
        EXPECT_NE(levelImageSlot[i], -1);
    }
}

// Runs `body` in a child process with standard output in a file and standard
// input on a pipe. Returns the child's pid; the caller writes to *stdinWrite.
static pid_t runChild(void (*body)(), const std::string& outPath, int* stdinWrite) {
    int fds[2];
    // Returns -1 when no pipe can be made; a failed fork also leads to -1, returned through the
    // parent's path.
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The child reads standard input from the pipe and closes the write end, so once the
        // parent closes its end the child sees end of input.
        dup2(fds[0], 0);
        close(fds[1]);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        // Unbuffered, so every line reaches the file at once and waitForText can see it while the
        // child still runs.
        setvbuf(stdout, nullptr, _IONBF, 0);
        seamInstallNull();  // shutdown waits on the real clock
        body();
        // _exit ends the child without running the test runner's exit handlers.
        _exit(0);
    }
    // The parent keeps only the write end, which it returns through stdinWrite.
    close(fds[0]);
    *stdinWrite = fds[1];
    return pid;
}

static bool waitForText(const std::string& path, const std::string& text, double seconds) {
    // Polls 50 times a second, 20 ms apart, so 20 seconds means 1000 reads of the file.
    for (int i = 0; i < seconds * 50; i++) {
        if (readFile(path).find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}

// A plain function of no arguments, as runChild's body must be.
static void checkLevels() { checkShippedLevels(); }

TEST(ContentLevels, MissingShippedLevelEndsWithStatus1) {
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    // Level 3 is removed from the game folder's data before the check runs.
    std::remove("./data/levels/level3.tga");
    std::string out = dir + "/out.txt";
    int in = -1;
    pid_t pid = runChild(checkLevels, out, &in);
    ASSERT_GT(pid, 0);
    // Standard input is closed at once: the missing-file path exits with status 1 by itself,
    // without waiting for a key.
    close(in);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string log = readFile(out);
    EXPECT_NE(log.find("Checking for original levels\nFile not found!\n"), std::string::npos) << log;
}

TEST(ContentLevels, ChangedShippedLevelWaitsForAKeyThenEnds543) {
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    {
        // one byte of the picture changed
        FILE* f = std::fopen("./data/levels/level5.tga", "r+b");
        ASSERT_NE(f, nullptr);
        // The byte at offset 100 goes up by one, 255 wrapping to 0, so the file's byte sum no
        // longer matches.
        std::fseek(f, 100, SEEK_SET);
        int c = std::fgetc(f);
        std::fseek(f, 100, SEEK_SET);
        std::fputc((c + 1) & 255, f);
        std::fclose(f);
    }
    std::string out = dir + "/out.txt";
    int in = -1;
    pid_t pid = runChild(checkLevels, out, &in);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForText(out, "DONT MESS WITH THE ORIGINALS!\n", 20)) << readFile(out);
    // the message stays up: the program waits for a key before it stops
    usleep(300000);
    int status = 0;
    // WNOHANG returns 0 while the child is still running.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
    EXPECT_EQ(readFile(out).find("stopping"), std::string::npos);
    // A single newline serves as the key press that lets the child stop.
    ASSERT_EQ(write(in, "\n", 1), 1);
    close(in);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 543 is 512 + 31, so the parent sees status 31.
    EXPECT_EQ(WEXITSTATUS(status), 543 & 255);  // the system keeps the low byte of 543
    std::string log = readFile(out);
    EXPECT_NE(log.find("checking of ./data/levels/level5.tga FAILED!\n DONT MESS WITH THE ORIGINALS!\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("stopping....\n"), std::string::npos) << log;
}

// ---- the generator -------------------------------------------------------------------------------
static std::vector<std::string> listFiles(const std::string& root, const std::string& sub = "") {
    std::vector<std::string> out;
    DIR* d = opendir((root + "/" + sub).c_str());
    if (!d) return out;
    // Walks the tree depth first and returns file paths relative to root; stat decides whether an
    // entry is a folder to descend into.
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = sub.empty() ? name : sub + "/" + name;
        struct stat st;
        if (stat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (auto& f : listFiles(root, rel)) out.push_back(f);
        } else {
            out.push_back(rel);
        }
    }
    closedir(d);
    return out;
}

TEST(ContentLevels, GeneratorIsDeterministic) {
    std::string a = makeTempDir(), b = makeTempDir();
    std::string gen = std::string(TOV_BINARY_DIR) + "/tools/content/tov-content";
    // The generator runs twice, writing into two separate temporary folders.
    ASSERT_EQ(std::system((gen + " " + a + "/data >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((gen + " " + b + "/data >/dev/null 2>&1").c_str()), 0);
    std::vector<std::string> files = listFiles(a + "/data");
    // More than 40 files, so an empty or partial output cannot pass the comparison below.
    EXPECT_GT(files.size(), 40u);
    for (const std::string& f : files) {
        if (f.find("font512") != std::string::npos) continue;  // FreeType's rendering
        // Every other file must be byte-for-byte identical between the two runs.
        EXPECT_EQ(readFile(a + "/data/" + f), readFile(b + "/data/" + f)) << f;
    }
    // and the levels are the ones the game expects
    for (int i = 0; i < SHIPPED_LEVELS; i++) {
        std::string name = a + "/data/levels/level" + std::to_string(i) + ".tga";
        EXPECT_EQ(fileChecksum(name.c_str(), 0), shippedLevelSums[i]) << name;
    }
    removeTree(a);
    removeTree(b);
}

TEST(ContentLevels, GeneratorWritesTwelveSamples) {
    const char* names[] = {"fire", "explosion1", "explosion2", "explosion3", "hit", "tier",
                           "zanzoken", "elec", "kame", "use", "boost", "kiuse"};
    for (const char* n : names) {
        std::string data = readFile(std::string("./data/sound/") + n + ".wav");
        // Longer than 44 bytes, the size of a plain WAV header, so the header reads below stay
        // inside the data.
        ASSERT_GT(data.size(), 44u) << n;
        EXPECT_EQ(data.substr(0, 4), "RIFF");
        const uint8_t* h = (const uint8_t*)data.data();
        EXPECT_EQ(h[22], 1) << n;                                  // mono
        // The sample rate is stored low byte first at offset 24; three bytes are enough to hold
        // 22050.
        EXPECT_EQ(h[24] | (h[25] << 8) | (h[26] << 16), 22050) << n;  // rate
        EXPECT_EQ(h[34], 16) << n;                                 // bits
    }
}
