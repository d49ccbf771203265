// The TGA reader, the texture slot table, the two small file operations the
// loaders share, the screenshot writer and the graphics list.
#include "content/textures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/levels.h"
#include "core/app.h"
#include "core/pool.h"
#include "core/seam.h"
#include "ui/menus.h"

int32_t textureSums[MAX_TEXTURES];
int32_t textureCount = -1;
float loadingProgress = 0;
bool (*readWindowPixels)(uint8_t* rgb, int w, int h) = nullptr;

// ---- decoding -------------------------------------------------------------------------
// The only header start the game accepts: no image ID, no colour map, type 10
// (RLE true colour), origin 0,0.
static const uint8_t tgaHeaderStart[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static const char* const msgFormat =
    "\tInvalid texture format!!!! should be RLE encoded 32 bit TGA with ALPHA MAP!!!\n";

// Checks an 18-byte header of which `have` bytes could be read. Prints the
// message of the first failing test and returns false, or fills w, h and the
// bytes per pixel. Nothing is allocated before this has passed.
static bool checkTgaHeader(const uint8_t* head, long have, const char* path, int* w, int* h,
                           int* depth, bool* topFirst) {
    if (have < 12) {
        std::printf("\tError loading: %s \n", path);
        return false;
    }
    if (std::memcmp(head, tgaHeaderStart, 12) != 0 || have < 18) {
        std::printf("%s", msgFormat);
        return false;
    }
    int width = head[12] | (head[13] << 8);
    int height = head[14] | (head[15] << 8);
    if (width != height) {
        std::printf("\tInvalid texture format!!!! should be as wide as it is high...\n");
        return false;
    }
    // Four bytes per pixel is all the pixel buffer holds; a picture of no
    // pixels or above 4096 by 4096 is no texture the game can use.
    if (head[16] != 32 || width == 0 || width > TGA_MAX_SIDE) {
        std::printf("%s", msgFormat);
        return false;
    }
    *w = width;
    *h = height;
    *depth = head[16];
    // Bit 5 of the image descriptor: the file's first row is the top row.
    // The game's own files are written bottom row first.
    *topFirst = (head[17] & 0x20) != 0;
    return true;
}

// Turns a picture upside down in place, so that row 0 is the bottom row.
static void flipRows(uint8_t* pixels, int w, int h) {
    const size_t row = (size_t)w * 4;
    uint8_t line[TGA_MAX_SIDE * 4];
    for (int y = 0; y < h / 2; y++) {
        uint8_t* a = pixels + (size_t)y * row;
        uint8_t* b = pixels + (size_t)(h - 1 - y) * row;
        std::memcpy(line, a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line, row);
    }
}

// Decodes the run-length packets that follow the header into `out`
// (w x h x 4 bytes, RGBA). Returns false after the message when the data ends
// early or a packet would store more pixels than the picture has.
static bool decodeTgaPackets(const uint8_t* data, long size, int w, int h, uint8_t* out) {
    const long total = (long)w * h;
    long stored = 0;
    long pos = 0;
    while (stored < total) {
        if (pos >= size) {
            std::printf("\tError reading RLE type TGA...\n");
            return false;
        }
        int header = data[pos++];
        bool run = header >= 128;
        long count = run ? header - 127 : header + 1;
        if (stored + count > total) {
            std::printf("\tError too many pixels read\n");
            return false;
        }
        if (run) {
            if (size - pos < 4) {
                std::printf("\tError could not read from file\n");
                return false;
            }
            const uint8_t* p = data + pos;
            pos += 4;
            uint8_t px[4] = {p[2], p[1], p[0], p[3]};  // BGRA in the file
            uint8_t* o = out + stored * 4;
            for (long i = 0; i < count; i++, o += 4) std::memcpy(o, px, 4);
            stored += count;
        } else {
            for (long i = 0; i < count; i++) {
                if (size - pos < 4) {
                    std::printf("\tError could not read image data\n");
                    return false;
                }
                const uint8_t* p = data + pos;
                pos += 4;
                uint8_t* o = out + stored * 4;
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                o[3] = p[3];
                stored++;
            }
        }
    }
    return true;
}

// The most packet bytes a picture of `pixels` pixels can use: every pixel in
// a packet of its own.
static long maxPacketBytes(long pixels) { return pixels * 5; }

uint8_t* decodeTga(const uint8_t* data, long size, int* w, int* h) {
    if (!data || size < 0) size = 0;
    int width = 0, height = 0, depth = 0;
    bool topFirst = false;
    if (!checkTgaHeader(data, size, "(memory)", &width, &height, &depth, &topFirst)) return nullptr;
    uint8_t* pixels = (uint8_t*)std::malloc((size_t)width * height * 4);
    if (!pixels) return nullptr;
    if (!decodeTgaPackets(data + 18, size - 18, width, height, pixels)) {
        std::free(pixels);
        return nullptr;
    }
    if (topFirst) flipRows(pixels, width, height);
    *w = width;
    *h = height;
    return pixels;
}

// ---- files ---------------------------------------------------------------------------------
bool fileExists(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

void loadNumberedFiles(const char* pattern, int max, const char* notice, int (*load)(const char*)) {
    char path[64];
    int n = 0;
    for (int i = 0; i < max; i++) {
        std::snprintf(path, sizeof path, pattern, i);
        if (fileExists(path)) n++;
    }
    for (int p = 0; p < n; p++) {
        // With a single file the bar is simply full.
        float progress = n > 1 ? (float)p / (float)(n - 1) : 1.0f;
        loadingProgress = progress > 1 ? 1 : progress;
        showLoadingScreen(notice, 0);
        std::snprintf(path, sizeof path, pattern, p);
        if (fileExists(path)) load(path);
    }
}

int32_t fileChecksum(const char* path, int32_t expected) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("File not found!\n");
        std::fflush(stdout);
        shutdown(1);
        return 0;  // only inside a network game does shutdown come back
    }
    static uint8_t chunk[65536];
    uint32_t sum = 0;
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        for (size_t i = 0; i < n; i++) sum += chunk[i];
    }
    std::fclose(f);
    if (debugMode) std::printf("\tChecksum of %s is: %i\n", path, (int32_t)sum);
    if (expected != 0 && (int32_t)sum != expected) {
        std::printf("checking of %s FAILED!\n DONT MESS WITH THE ORIGINALS!\n", path);
        std::fflush(stdout);
        shutdown(543);
    }
    return (int32_t)sum;
}

// With `shareEqualSums` a file whose byte sum an earlier slot has gets that slot.
static int loadTextureInto(const char* path, uint8_t* keep, long keepBytes, bool* kept, bool shareEqualSums) {
    if (kept) *kept = false;
    // Keep the loading screen current while files load.
    seam.drawFrame();

    int32_t sum = fileChecksum(path, 0);
    for (int i = 0; shareEqualSums && i <= textureCount; i++) {
        if (textureSums[i] == sum) {
            std::printf("\t\t!!double data found!!\n\t\tNot loading %s again\n", path);
            return i;
        }
    }

    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    uint8_t head[18];
    long have = (long)std::fread(head, 1, 18, f);
    int w = 0, h = 0, depth = 0;
    bool topFirst = false;
    if (!checkTgaHeader(head, have, path, &w, &h, &depth, &topFirst)) {
        std::fclose(f);
        return -1;
    }
    if (textureCount >= MAX_TEXTURES - 1) {
        std::printf("\tNo texture slot left for %s\n", path);
        std::fclose(f);
        return -1;
    }

    // The packets are read in one go, at most as many bytes as the largest
    // valid encoding of this size can have.
    const long pixelBytes = (long)w * h * 4;
    const long packetCap = maxPacketBytes((long)w * h);
    uint8_t* pixels = (uint8_t*)std::malloc((size_t)pixelBytes);
    uint8_t* packets = (uint8_t*)std::malloc((size_t)packetCap);
    if (!pixels || !packets) {
        std::free(pixels);
        std::free(packets);
        std::fclose(f);
        std::printf("\tError loading: %s \n", path);
        return -1;
    }
    textureCount += 1;
    int slot = textureCount;
    textureSums[slot] = sum;
    std::printf("\tNow loading: %i,%s\n", slot, path);
    std::printf("\tTGA== w=%i h=%i bpp=%i, b=%i\n", w, h, depth, depth / 8);

    long got = (long)std::fread(packets, 1, (size_t)packetCap, f);
    std::fclose(f);
    bool ok = decodeTgaPackets(packets, got, w, h, pixels);
    std::free(packets);
    if (!ok) {
        std::free(pixels);
        return -1;
    }
    if (topFirst) flipRows(pixels, w, h);
    seam.createTexture(slot, pixels, w, h);
    if (keep && keepBytes == pixelBytes) {
        std::memcpy(keep, pixels, (size_t)pixelBytes);
        if (kept) *kept = true;
    }
    std::free(pixels);
    return slot;
}

int loadTextureKeep(const char* path, uint8_t* keep, long keepBytes, bool* kept) {
    return loadTextureInto(path, keep, keepBytes, kept, true);
}

int loadTextureOwnSlot(const char* path, uint8_t* keep, long keepBytes, bool* kept) {
    return loadTextureInto(path, keep, keepBytes, kept, false);
}

int loadTexture(const char* path) { return loadTextureKeep(path, nullptr, 0, nullptr); }

// ---- screenshots ------------------------------------------------------------------------------
void takeScreenshot() {
    char name[64];
    for (int i = 0; i < 4000; i++) {
        std::snprintf(name, sizeof name, "screenshots/shot%04i.tga", i);
        if (!fileExists(name)) {
            writeScreenshot(name);
            return;
        }
    }
}

void writeScreenshot(const char* path) {
    int w = windowWidth, h = windowHeight;
    if (w <= 0 || h <= 0) return;
    size_t bytes = (size_t)w * h * 3;
    uint8_t* rgb = (uint8_t*)std::calloc(1, bytes);
    if (!rgb) return;
    if (readWindowPixels) readWindowPixels(rgb, w, h);
    showLoadingScreen("screenshot", 0);
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::free(rgb);
        return;
    }
    uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    header[12] = (uint8_t)(w & 255);
    header[13] = (uint8_t)(w >> 8);
    header[14] = (uint8_t)(h & 255);
    header[15] = (uint8_t)(h >> 8);
    header[16] = 24;
    header[17] = 0;
    std::fwrite(header, 1, 18, f);
    for (size_t i = 0; i < bytes; i += 3) {  // RGB in memory, BGR in the file
        uint8_t t = rgb[i];
        rgb[i] = rgb[i + 2];
        rgb[i + 2] = t;
    }
    std::fwrite(rgb, 1, bytes, f);
    std::free(rgb);
    std::fclose(f);
    hideLoadingScreen();
    std::printf("Screenhot %s taken\n", path);
}

// ---- the graphics list ----------------------------------------------------------------------
// Each entry is a fixed slot; a null path leaves the slot empty. `progress`
// (when not negative) is shown by the loading bar before the entry loads.
struct GraphicEntry {
    int slot;
    const char* path;
    float progress;
};

static const GraphicEntry graphicsList[] = {
    {0, "./data/graphics/energyparticle.tga", -1},
    {1, "./data/graphics/kiball.tga", -1},
    {2, "./data/graphics/font512.tga", -1},
    {3, "./data/graphics/font512chat.tga", 0.1f},
    {4, "./data/graphics/bar.tga", -1},
    {6, "./data/menu/button.tga", 0.2f},
    {7, "./data/menu/mouse.tga", -1},
    {8, "./data/menu/start_button1.tga", 0.3f},
    {9, "./data/graphics/explosion.tga", 0.4f},
    {10, "./data/graphics/blood.tga", -1},
    {11, "./data/menu/menu_bg3.tga", 0.5f},
    {12, "./data/menu/toolbar2.tga", -1},
    {15, "./data/graphics/balk.tga", 0.6f},
    {16, "./data/graphics/kamehead.tga", -1},
    {21, "./data/graphics/kaexp.tga", 0.7f},
    {22, "./data/graphics/spiritbomb.tga", -1},
    {23, "./data/graphics/light.tga", -1},
    {26, "./data/graphics/hit.tga", 0.8f},
    {27, "./data/graphics/ag.tga", -1},
    {28, "./data/menu/kill.tga", -1},
    {34, "./data/graphics/smoke.tga", 0.9f},
    {41, "./data/menu/logo1.tga", -1},
    {45, "./data/graphics/background1.tga", 1.0f},
};

void loadGraphics() {
    std::printf("Loading graphics\n");
    for (const GraphicEntry& e : graphicsList) {
        if (e.progress >= 0) loadingProgress = e.progress;
        // the slots before this one stay empty (their names have no image)
        while (textureCount < e.slot - 1) textureCount += 1;
        loadTexture(e.path);
        // A file that failed or duplicated an earlier one must not shift the
        // fixed slots of everything after it: its slot simply stays empty.
        if (textureCount < e.slot) textureCount = e.slot;
        if (e.slot == 2 || e.slot == 7) showLoadingScreen("Loading graphics", 0);
    }
    loadLevels();
    buildMenus();
}
