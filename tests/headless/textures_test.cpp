// The TGA reader and texture slots, the byte sum, the screenshot writer and
// the graphics list.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/levels.h"
#include "content/textures.h"
#include "core/app.h"
#include "tests/support/fake_seam.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// An 18-byte header of the accepted kind for a side x side picture.
Bytes header(int width, int height, int depth = 32) {
    // Byte 2 is the image type, where 10 means run-length encoded true colour; the zeroed bytes 0
    // to 11 mean no image ID, no colour map and a zero origin. Width and height are little-endian
    // at 12 to 15: a width of 256 gives h[12] = 0 and h[13] = 1. Byte 16 is bits per pixel, and
    // the 8 in byte 17 gives eight alpha bits with bottom-first rows.
    Bytes h(18, 0);
    h[2] = 10;
    h[12] = (uint8_t)(width & 255);
    h[13] = (uint8_t)(width >> 8);
    h[14] = (uint8_t)(height & 255);
    h[15] = (uint8_t)(height >> 8);
    h[16] = (uint8_t)depth;
    h[17] = 8;
    return h;
}

// TGA keeps each pixel as blue, green, red, alpha, so callers pass colours in that file order.
void pixel(Bytes& b, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
    b.insert(b.end(), {blue, green, red, alpha});
}

// A valid 2 x 2 picture: one raw packet of four pixels.
Bytes smallPicture(uint8_t shade = 10) {
    Bytes b = header(2, 2);
    // A packet byte with the top bit clear is a raw packet of (low seven bits + 1) pixels, so 3
    // announces the four pixels that follow.
    b.push_back(3);
    for (int i = 0; i < 4; i++) pixel(b, shade, (uint8_t)(20 + i), 30, 255);
    return b;
}

std::string writeTemp(const Bytes& bytes, const char* name) {
    // The process id in the name keeps parallel test runs from overwriting each other's files; if
    // fopen fails the path is still returned, so the loader meets a missing file.
    std::string path = std::string("/tmp/tovtex_") + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void resetSlots() {
    // A count of -1 means no slot is used yet, so the next successful load takes slot 0. Zeroed
    // sums keep pictures from earlier tests from being taken as duplicates.
    textureCount = -1;
    std::memset(textureSums, 0, sizeof textureSums);
}

struct DecodeCase {
    const char* name;
    Bytes bytes;
    int slot;             // expected result of loadTexture
    const char* message;  // a line it must print
    bool counted;         // the slot was used even though the load failed
};

std::vector<DecodeCase> decodeCases() {
    std::vector<DecodeCase> cases;
    // Only this case and the two 16 x 16 ones at the end decode; every other case must return -1.
    cases.push_back({"valid", smallPicture(), 0, "\tNow loading: 0,", false});
    {
        Bytes b = smallPicture();
        // Type 2 is uncompressed true colour, which the loader refuses because it accepts only the
        // run-length type.
        b[2] = 2;  // uncompressed
        cases.push_back({"type 2", b, -1, "should be RLE encoded 32 bit TGA with ALPHA MAP!!!", false});
    }
    {
        Bytes b = smallPicture();
        b[0] = 4;  // an image ID
        cases.push_back({"image ID", b, -1, "should be RLE encoded 32 bit TGA with ALPHA MAP!!!", false});
    }
    {
        Bytes b = smallPicture();
        b[10] = 1;  // y origin
        cases.push_back({"origin", b, -1, "should be RLE encoded 32 bit TGA with ALPHA MAP!!!", false});
    }
    // Only the header is present, so the refusal has to come from the header alone, before any
    // packet is read.
    cases.push_back({"256 x 128", header(256, 128), -1, "should be as wide as it is high...", false});
    {
        Bytes b = smallPicture();
        b[16] = 24;
        cases.push_back({"depth 24", b, -1, "should be RLE encoded 32 bit TGA with ALPHA MAP!!!", false});
    }
    // An oversized square and a zero size fail with the same leading words as the format errors,
    // so only that shared prefix is matched.
    cases.push_back({"8192 square", header(8192, 8192), -1, "should be RLE encoded 32 bit TGA", false});
    cases.push_back({"zero size", header(0, 0), -1, "should be RLE encoded 32 bit TGA", false});
    const Bytes full = smallPicture();
    // Eleven bytes stop short of the header, giving a read error; fourteen bytes cover the type
    // but not the height, and are reported as a wrong format.
    cases.push_back({"short header", Bytes(full.begin(), full.begin() + 11), -1, "\tError loading: ", false});
    cases.push_back({"no size fields", Bytes(full.begin(), full.begin() + 14), -1,
                     "should be RLE encoded 32 bit TGA with ALPHA MAP!!!", false});
    // For the cases marked counted, the header passes and the slot is taken before the packets
    // fail, so textureCount ends at 0 even though the result is -1.
    cases.push_back({"no packets", header(2, 2), -1, "\tError reading RLE type TGA...\n", true});
    {
        Bytes b = header(2, 2);
        // 0x81 has the top bit set, so it is a run, and its low bits 1 mean 1 + 1 = 2 pixels.
        b.push_back(0x81);  // a run of two...
        b.push_back(1);     // ...whose pixel is cut short
        cases.push_back({"run cut", b, -1, "\tError could not read from file\n", true});
    }
    {
        Bytes b = header(2, 2);
        b.push_back(3);
        pixel(b, 1, 2, 3, 4);
        pixel(b, 1, 2, 3, 4);  // two of four raw pixels
        cases.push_back({"raw cut", b, -1, "\tError could not read image data\n", true});
    }
    {
        Bytes b = header(2, 2);
        // 0x7F + 1 = 128 pixels, far more than the 2 x 2 = 4 the header allows.
        b.push_back(0xFF);  // 128 pixels into a picture of 4
        pixel(b, 1, 2, 3, 4);
        cases.push_back({"too many", b, -1, "\tError too many pixels read\n", true});
    }
    {
        // A 16 x 16 picture is 256 pixels, exactly two full packets of 128; "b=4" in the message
        // is the bytes per pixel.
        Bytes b = header(16, 16);
        for (int k = 0; k < 2; k++) {
            b.push_back(0xFF);
            pixel(b, 9, 8, 7, 6);
        }
        cases.push_back({"run 0xFF", b, 0, "\tTGA== w=16 h=16 bpp=32, b=4\n", false});
    }
    {
        Bytes b = header(16, 16);
        for (int k = 0; k < 2; k++) {
            b.push_back(0x7F);
            for (int i = 0; i < 128; i++) pixel(b, (uint8_t)i, (uint8_t)k, 0, 255);
        }
        cases.push_back({"raw 0x7F", b, 0, "\tTGA== w=16 h=16 bpp=32, b=4\n", false});
    }
    return cases;
}

}  // namespace

// Each case goes through the file loader and then through the in-memory decoder, and both must
// agree on success.
TEST(ContentTextures, DecoderTable) {
    installFakeSeam();
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        resetSlots();
        std::string path = writeTemp(c.bytes, "case.tga");
        testing::internal::CaptureStdout();
        int slot = loadTexture(path.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(slot, c.slot);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // A slot counts as used when the load succeeded, or when it failed only after the header
        // was accepted.
        EXPECT_EQ(textureCount, (c.slot >= 0 || c.counted) ? 0 : -1);
        // the decoder on memory agrees with the file loader
        int w = 0, h = 0;
        testing::internal::CaptureStdout();
        // decodeTga returns a buffer the caller owns, freed below with std::free; a null result
        // means the bytes were refused.
        uint8_t* px = decodeTga(c.bytes.data(), (long)c.bytes.size(), &w, &h);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(px != nullptr, c.slot >= 0);
        std::free(px);
        std::remove(path.c_str());
    }
}

// A 4 x 4 picture as one sees it: the top row red, then green, grey, and the
// bottom row blue. Written in either row order, with packets as the usual
// writers make them.
TEST(ContentTextures, RowOrderFollowsTheDescriptor) {
    // Colours are written as red, green, blue in viewing order, so they are reversed into blue,
    // green, red when written to the file.
    const uint8_t seen[4][3] = {{255, 0, 0}, {0, 255, 0}, {90, 90, 90}, {0, 0, 255}};  // top to bottom
    struct {
        const char* name;
        uint8_t descriptor;
        bool topFirst;
        // Descriptor bit 5 (0x20) marks top-first rows; 0x08 keeps bottom-first with eight alpha
        // bits, and 0x20 alone gives no alpha bit count.
        bool crossRows;  // one run over the two middle rows, as some writers do
    } cases[] = {
        {"bottom first, as the game's files", 0x08, false, false},
        {"top first (bit 5), one packet per row", 0x28, true, false},
        {"top first, a run across rows", 0x28, true, true},
        {"top first, no alpha bits given", 0x20, true, false},
    };
    installFakeSeam();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = header(4, 4);
        b[17] = c.descriptor;
        for (int r = 0; r < 4; r++) {
            // A bottom-first file starts with the bottom viewed row, seen[3], and a top-first file
            // starts with seen[0].
            const uint8_t* col = seen[c.topFirst ? r : 3 - r];
            if (c.crossRows && r == 1) {
                // 0x80 + 7 is a run of eight pixels, covering the two four-pixel middle rows at
                // once; r++ skips the row it already covered.
                b.push_back(0x80 + 7);  // eight pixels: rows 1 and 2 in one run
                pixel(b, col[2], col[1], col[0], 255);
                r++;
                continue;
            }
            b.push_back(0x80 + 3);
            pixel(b, col[2], col[1], col[0], 255);
        }
        // with a run across rows both middle rows take the first one's colour
        auto expectRow = [&](const uint8_t* px, int textureRow) {
            // Texture row 0 is the bottom, so textureRow 1 becomes fromTop 2. With a run across
            // rows in a top-first file, both middle rows take seen[1]: textureRow 1 gives fromTop
            // 2, then 1, which is green.
            int fromTop = 3 - textureRow;
            if (c.crossRows && fromTop == 2) fromTop = c.topFirst ? 1 : 2;
            if (c.crossRows && fromTop == 1) fromTop = c.topFirst ? 1 : 2;
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(px[(textureRow * 4 + x) * 4 + k], seen[fromTop][k]) << "row " << textureRow;
        };
        int w = 0, h = 0;
        uint8_t* px = decodeTga(b.data(), (long)b.size(), &w, &h);
        ASSERT_NE(px, nullptr);
        for (int row = 0; row < 4; row++) expectRow(px, row);  // texture row 0 is the bottom
        std::free(px);
        // the file loader agrees
        resetSlots();
        std::string path = writeTemp(b, "rows.tga");
        // 4 x 4 pixels at 4 bytes each is 64 bytes; loadTextureKeep copies the decoded pixels
        // there and sets keptIt.
        uint8_t kept[4 * 4 * 4];
        bool keptIt = false;
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadTextureKeep(path.c_str(), kept, sizeof kept, &keptIt), 0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(keptIt);
        for (int row = 0; row < 4; row++) expectRow(kept, row);
        std::remove(path.c_str());
    }
}

TEST(ContentTextures, RunAndRawPacketsStorePixels) {
    // 0xFF: 128 equal pixels; 0x7F: 128 pixels read one by one; BGRA becomes RGBA.
    for (const DecodeCase& c : decodeCases()) {
        if (std::string(c.name) != "run 0xFF" && std::string(c.name) != "raw 0x7F") continue;
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        uint8_t* px = decodeTga(c.bytes.data(), (long)c.bytes.size(), &w, &h);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 16);
        // The run case stores file bytes 9, 8, 7, 6 (blue, green, red, alpha) as red 7, green 8,
        // blue 9, alpha 6. In the raw case packet k wrote blue i and green k, so pixel i holds
        // blue i % 128 and green i / 128.
        for (int i = 0; i < 256; i++) {
            const uint8_t* p = px + i * 4;
            // The first two letters tell "run 0xFF" apart from "raw 0x7F".
            if (c.name[0] == 'r' && c.name[1] == 'u') {
                EXPECT_EQ(p[0], 7);
                EXPECT_EQ(p[1], 8);
                EXPECT_EQ(p[2], 9);
                EXPECT_EQ(p[3], 6);
            } else {
                EXPECT_EQ(p[2], i % 128);  // blue in the file's first byte
                EXPECT_EQ(p[1], i / 128);
            }
        }
        std::free(px);
    }
}

TEST(ContentTextures, SameBytesShareTheFirstSlot) {
    installFakeSeam();
    resetSlots();
    // Shades 10 and 11 give different byte sums; again.tga holds the same bytes as a.tga.
    std::string a = writeTemp(smallPicture(10), "a.tga");
    std::string b = writeTemp(smallPicture(11), "b.tga");
    std::string again = writeTemp(smallPicture(10), "again.tga");
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadTexture(a.c_str()), 0);
    EXPECT_EQ(loadTexture(b.c_str()), 1);
    // A matching sum returns the earlier slot without creating a texture, so the count stays at 1
    // and only two textures are made.
    EXPECT_EQ(loadTexture(again.c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(textureCount, 1);
    EXPECT_EQ(fake.texturesCreated, 2);
    EXPECT_NE(out.find("\t\t!!double data found!!\n\t\tNot loading " + again + " again\n"), std::string::npos);
    for (auto& p : {a, b, again}) std::remove(p.c_str());
}

TEST(ContentTextures, ByteSumOfAbc) {
    std::string path = writeTemp(Bytes{'a', 'b', 'c'}, "abc");
    // 'a' + 'b' + 'c' = 97 + 98 + 99 = 294; passing 294 as the second argument gives the same 294,
    // so that argument is not added to the sum here.
    EXPECT_EQ(fileChecksum(path.c_str(), 0), 294);
    EXPECT_EQ(fileChecksum(path.c_str(), 294), 294);
    EXPECT_TRUE(fileExists(path.c_str()));
    std::remove(path.c_str());
    EXPECT_FALSE(fileExists(path.c_str()));
}

TEST(ContentTextures, ScreenshotTakesTheNextFreeNumber) {
    installFakeSeam();
    std::string dir = enterTempGameDir();
    ASSERT_FALSE(dir.empty());
    // shot0000 to shot0002 already exist, so the screenshot has to take 0003.
    for (int i = 0; i < 3; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "screenshots/shot%04i.tga", i);
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    windowWidth = 800;
    windowHeight = 600;
    testing::internal::CaptureStdout();
    takeScreenshot();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Screenhot screenshots/shot0003.tga taken\n"), std::string::npos) << out;
    FILE* f = std::fopen("screenshots/shot0003.tga", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[18];
    ASSERT_EQ(std::fread(head, 1, 18, f), 18u);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    // An uncompressed 800 x 600 picture at 3 bytes per pixel is 1,440,000 bytes after the 18-byte
    // header.
    EXPECT_EQ(size, 18 + 1440000);
    // Type 2 is uncompressed; 800 = 0x0320 and 600 = 0x0258 are stored low byte first; the depth
    // is 24 and the descriptor 0.
    const uint8_t expected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 24, 0};
    EXPECT_EQ(std::memcmp(head, expected, 18), 0);
    EXPECT_EQ(loadingScreenActive, 0);  // the word showed for one frame only
}

TEST(ContentTextures, GraphicsListFillsTheFixedSlots) {
    installFakeSeam();
    resetSlots();
    testing::internal::CaptureStdout();
    loadGraphics();
    std::string out = testing::internal::GetCapturedStdout();
    struct Fixed {
        int slot;
        const char* path;
    } fixed[] = {{0, "./data/graphics/energyparticle.tga"}, {2, "./data/graphics/font512.tga"},
                 {4, "./data/graphics/bar.tga"},          {11, "./data/menu/menu_bg3.tga"},
                 {16, "./data/graphics/kamehead.tga"},    {28, "./data/menu/kill.tga"},
                 {41, "./data/menu/logo1.tga"},           {45, "./data/graphics/background1.tga"}};
    // A filled slot holds the byte sum of the file loaded into it, so matching sums show which
    // file landed in each slot.
    for (const Fixed& f : fixed) EXPECT_EQ(textureSums[f.slot], fileChecksum(f.path, 0)) << f.path;
    const int empty[] = {5, 13, 14, 17, 18, 19, 20, 24, 25, 29, 30, 31, 32, 33, 35, 40, 42, 43, 44};
    // The slots in this list must keep their zero sum, which shows the graphics list left them
    // unused.
    for (int s : empty) EXPECT_EQ(textureSums[s], 0) << "slot " << s;
    // The first level's picture comes right after the last fixed slot, 45.
    EXPECT_EQ(levelImageSlot[0], 46);
    EXPECT_GE(levelCount, 8);
    EXPECT_FLOAT_EQ(loadingProgress, 1.0f);
    EXPECT_EQ(out.find("Loading graphics\n"), 0u) << out.substr(0, 200);
}

// Every file below `dir` (dot files aside), paths relative to the run folder.
static void listDataFiles(const std::string& dir, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // Skipping names that start with a dot also skips "." and "..", which would otherwise recurse
    // forever; entries that stat cannot read are passed over.
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) listDataFiles(path, out);
        else out->push_back(path);
    }
    closedir(d);
}

TEST(ContentTextures, EveryShippedFileHasADistinctSum) {
    // Equal byte sums would make a picture share another's slot; the generator
    // gives every file it writes a sum of its own.
    std::vector<std::string> all;
    listDataFiles("./data", &all);
    // Sorting fixes the visiting order, so a clash is always reported between the same two paths.
    std::sort(all.begin(), all.end());
    long pictures = 0;
    for (const std::string& p : all) pictures += p.find(".tga") != std::string::npos;
    // 23 + 8 + 6 * 4 = 55 pictures at least.
    EXPECT_GE(pictures, 23 + 8 + 6 * 4);  // the graphics list, the levels, each character's pictures
    std::map<int32_t, std::string> seen;
    for (const std::string& p : all) {
        int32_t s = fileChecksum(p.c_str(), 0);
        auto it = seen.find(s);
        // gtest builds the message only when the check fails, and at that point it->second is the
        // earlier path with the same sum.
        EXPECT_TRUE(it == seen.end()) << p << " and " << it->second << " both sum to " << s;
        seen[s] = p;
    }
}
