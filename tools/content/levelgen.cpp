// The shipped levels and their backdrops.
//
// A level is a 512 by 512 picture whose alpha is the ground (255) or air (0).
// Each arena is first shaped as a solid/air mask, then painted: grass or snow
// on the upward faces, soil under it, wavy strata, rock and ore deeper down,
// and explicit materials (trees, bricks, planks, lava, crystals, tiles) where
// the shape put them; last a bevel light from the upper left.
//
// The game checks the byte sums of level0..level7 (content/levels.cpp): a
// change here changes those sums, and the level tests say so.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "tools/content/gen_util.h"
#include "tools/content/generate.h"
#include "tools/content/tga_write.h"

using namespace gen;

namespace {

const int N = 512;

// Material codes stored in Level::mat. M_AUTO is 0, so a fresh Level, whose mat is zero-filled, is
// all M_AUTO. paintLevel layers M_AUTO ground by depth and hands every other value to
// paintExplicit.
enum Material : uint8_t {
    M_AUTO = 0,  // layered by depth: top cover, soil, strata, rock, ore
    // paintExplicit has no case for a value outside this list and paints it magenta.
    M_TRUNK, M_LEAVES, M_PINE, M_BRICK, M_WOOD, M_ROPE, M_LAVA, M_CRYSTAL, M_ICE,
    M_TILE, M_BASALT, M_STONE
};

// The look of the layered ground of one arena.
struct Biome {
    // paintLevel blends from topLight at the surface toward topDark at the bottom of the cover;
    // the blend weight d/(topD+1) stays below 1, so topDark itself is never reached.
    Col topLight, topDark;  // grass, snow or sand
    double topDepth;        // pixels of top cover
    Col soil, soilDark;
    double soilDepth;
    // Chosen cyclically by band index modulo 4 in the ground below the soil.
    Col strata[4];
    // Height in pixels of one stratum band, measured along the warped row coordinate.
    double bandHeight;
    // rock and rockDark are mixed by noise, and the result replaces the strata colour by up to 85%
    // as depth goes from 60 to 160 rows.
    Col rock, rockDark;
    // The low bit of hash3 of the ore cell picks one of the two colours.
    Col ore[2];
    double oreAmount;  // 0..1
    bool blades;       // grass blades on the top cover
    // Every noise call in paintLevel and paintExplicit adds a fixed offset to this seed, so biomes
    // that differ only in seed get different patterns.
    int seed;
    // The air is clear (alpha 0) but coloured like the sky: the menus show
    // level pictures without blending.
    Col skyTop = {0.23, 0.48, 0.84}, skyBottom = {0.81, 0.91, 1.0};
};

// The mask and material planes are parallel N*N byte arrays, row-major with index y*N + x. put and
// clear update both planes together, and a cleared pixel returns to mat 0 (M_AUTO). put, clear and
// isSolid ignore or reject pixels outside the square; s and m do no bounds check.
struct Level {
    std::vector<uint8_t> solid, mat;
    Level() : solid(N * N, 0), mat(N * N, 0) {}
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < N && y < N; }
    // y counts up from the bottom row
    uint8_t& s(int x, int y) { return solid[y * N + x]; }
    // Unchecked like s: callers must pass coordinates inside the square.
    uint8_t& m(int x, int y) { return mat[y * N + x]; }
    // Anything outside the square counts as air, which is how surfaceAt and reachableAir treat the
    // border.
    bool isSolid(int x, int y) const { return in(x, y) && solid[y * N + x]; }
    // Overwrites any earlier material, so a later shape wins where shapes overlap.
    void put(int x, int y, uint8_t material) {
        if (!in(x, y)) return;
        solid[y * N + x] = 1;
        mat[y * N + x] = material;
    }
    void clear(int x, int y) {
        if (!in(x, y)) return;
        solid[y * N + x] = 0;
        mat[y * N + x] = 0;
    }
    // Fills every pixel where f(x, y) < 0 (a signed distance) with `material`.
    void shape(int x0, int y0, int x1, int y1, uint8_t material,
               const std::function<double(double, double)>& f) {
        // f is sampled at pixel centres (x+0.5, y+0.5). The box only limits the search, so pixels
        // outside it stay untouched even where f < 0; each caller's box must contain its shape.
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (in(x, y) && f(x + 0.5, y + 0.5) < 0) put(x, y, material);
    }
    // Same scan as shape, but clear resets both mask and material to air.
    void carve(int x0, int y0, int x1, int y1, const std::function<double(double, double)>& f) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (in(x, y) && f(x + 0.5, y + 0.5) < 0) clear(x, y);
    }
    // The box is padded by one pixel beyond the radius so the int truncation of its corners never
    // clips the rim. Example: a disc at (100,100) with r = 10 scans 89..111 on both axes.
    void disc(double cx, double cy, double r, uint8_t material) {
        shape((int)(cx - r - 1), (int)(cy - r - 1), (int)(cx + r + 1), (int)(cy + r + 1), material,
              [&](double x, double y) { return dsqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r; });
    }
};

// ---- decorations -----------------------------------------------------------------------------
// First solid row from the top in column x at or below `from`, or -1.
int surfaceAt(const Level& lv, int x, int from = N - 1) {
    // Scans downward (decreasing y) from `from`. An out-of-range x or an all-air column below
    // `from` gives -1.
    for (int y = from; y >= 0; y--)
        if (lv.isSolid(x, y)) return y;
    return -1;
}

// The trunk is drawn first, then seven noisy leaf blobs. The trunk starts two rows under `ground`
// so it is set into the soil.
void broadleafTree(Level& lv, int x, int ground, double size, int seed) {
    Rng rng(seed);
    // Example: size 1 gives trunkH 22 and trunkW 5, so dx runs -2..2.
    int trunkH = (int)(22 * size), trunkW = (int)(3 + 2 * size);
    for (int y = ground - 2; y < ground + trunkH; y++)
        for (int dx = -trunkW / 2; dx <= trunkW / 2; dx++) {
            // The flare widens only the rows below ground+4. At y = ground-2 the flare is 3.6, so
            // f runs 0..3 and adds up to three pixels per side. At ground+3 it is 0.6 and adds
            // nothing.
            double flare = (y < ground + 4) ? (ground + 4 - y) * 0.6 : 0;
            for (int f = 0; f <= (int)flare; f++) {
                lv.put(x + dx - f, y, M_TRUNK);
                lv.put(x + dx + f, y, M_TRUNK);
            }
        }
    // The canopy centre sits 8*size rows above the trunk top.
    double cy = ground + trunkH + 8 * size;
    for (int i = 0; i < 7; i++) {
        // Each blob draws ox, oy and r in this fixed order from one seeded Rng, so the seed alone
        // fixes the canopy; reordering the draws changes the level bytes.
        double ox = rng.range(-14, 14) * size, oy = rng.range(-6, 10) * size;
        double r = rng.range(9, 14) * size;
        // The box is padded four pixels beyond r to leave room for the noise-scaled edge.
        lv.shape((int)(x + ox - r - 4), (int)(cy + oy - r - 4), (int)(x + ox + r + 4), (int)(cy + oy + r + 4),
                 M_LEAVES, [&](double px, double py) {
                     double d = dsqrt((px - x - ox) * (px - x - ox) + (py - cy - oy) * (py - cy - oy));
                     // The radius is scaled by 0.85 + 0.3 times a value noise sampled at quarter
                     // scale, which roughens the blob outline.
                     return d - r * (0.85 + 0.3 * valueNoise(px * 0.25, py * 0.25, seed));
                 });
    }
}

// The trunk runs up a quarter of the height h; four stacked triangles of M_PINE form the crown.
void pineTree(Level& lv, int x, int ground, double size) {
    int h = (int)(60 * size);
    for (int y = ground - 2; y < ground + h / 4; y++)
        for (int dx = -2; dx <= 2; dx++) lv.put(x + dx, y, M_TRUNK);
    for (int tier = 0; tier < 4; tier++) {
        // Each tier spans 0.38h but starts only 0.2h above the one below, so the tiers overlap.
        // Example: size 1 gives h = 60, tier 0 from ground+9 to ground+31.8, and tier 1 from
        // ground+21.
        double base = ground + h * (0.15 + tier * 0.2), top = base + h * 0.38;
        // The half-width drops 4.5*size per tier: 22, 17.5, 13 and 8.5 at size 1.
        double half = (22 - tier * 4.5) * size;
        lv.shape((int)(x - half - 1), (int)base, (int)(x + half + 1), (int)top + 1, M_PINE,
                 [&](double px, double py) {
                     double t = (py - base) / (top - base);
                     // The width falls linearly from `half` at the base to 1 at the top, so the
                     // tip stays two pixel centres wide instead of vanishing.
                     double w = half * (1 - t) + 1;
                     return std::fabs(px - x) - w;
                 });
    }
}

// ---- finishing and painting ------------------------------------------------------------------
// The bottom rows are always ground, whatever the arena.
void solidBottom(Level& lv, int rows) {
    // Fills only air, with M_AUTO, so explicit materials already in rows 0..rows-1 keep their
    // material.
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < N; x++)
            if (!lv.s(x, y)) lv.put(x, y, M_AUTO);
}

// Labels the air reachable from `seeds`; used to make sure the fighters
// start in the open arena and to fill sealed pockets.
std::vector<uint8_t> reachableAir(const Level& lv, int sx, int sy) {
    // A flood fill with an explicit stack rather than recursion, over up to 262144 pixels. It is
    // 4-connected, so air that touches only diagonally is not joined. A solid start pixel yields
    // an all-zero mask.
    std::vector<uint8_t> seen(N * N, 0);
    std::vector<int> stack;
    if (!lv.isSolid(sx, sy)) stack.push_back(sy * N + sx);
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        // A pixel can be pushed more than once before it is visited; repeats are skipped here.
        if (seen[p]) continue;
        seen[p] = 1;
        int x = p % N, y = p / N;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int i = 0; i < 4; i++)
            if (lv.in(nx[i], ny[i]) && !lv.isSolid(nx[i], ny[i]) && !seen[ny[i] * N + nx[i]])
                stack.push_back(ny[i] * N + nx[i]);
    }
    return seen;
}

// Seals air pockets that cannot be reached from the open top of the arena
// (they would only trap a fighter), unless `keepPockets` (windows).
void sealPockets(Level& lv, bool keepPockets, uint8_t fillMaterial) {
    // The fill starts at the leftmost air pixel of the top row. If the top row is all solid,
    // nothing is sealed.
    int sx = -1;
    for (int x = 0; x < N && sx < 0; x++)
        if (!lv.isSolid(x, N - 1)) sx = x;
    if (sx < 0) return;
    // Air in the top row that has no air path to that pixel is not marked open, so it is filled
    // like any sealed pocket.
    std::vector<uint8_t> open = reachableAir(lv, sx, N - 1);
    // With keepPockets the mask is computed and dropped, and every pocket stays air.
    if (keepPockets) return;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++)
            if (!lv.s(x, y) && !open[y * N + x]) lv.put(x, y, fillMaterial);
}

// The fighters start at x = -1 and 1 from near the bottom and rise to the
// first free pixel: that pixel must be open arena.
bool spawnsOpen(const Level& lv) {
    // Picks the same seed pixel as sealPockets, so "open" means the same region in both functions.
    int sx = -1;
    for (int x = 0; x < N && sx < 0; x++)
        if (!lv.isSolid(x, N - 1)) sx = x;
    if (sx < 0) return false;
    std::vector<uint8_t> open = reachableAir(lv, sx, N - 1);
    const int cols[2] = {213, 298};
    for (int c : cols) {
        // Climbs from row 11 through solid pixels to the first air pixel. Example: if ground fills
        // the column up to row 120, row 121 must be in the open region.
        int y = 11;
        while (y < N && lv.isSolid(c, y)) y++;
        // y >= N means the column is solid to the top edge.
        if (y >= N || !open[y * N + c]) {
            std::fprintf(stderr, "column %i first air %i\n", c, y);
            return false;
        }
    }
    return true;
}

// The same offset goes to all three channels, so the colour brightens or darkens without shifting
// hue. The offset depends only on x, y and seed.
Col jitter(Col c, double amount, int x, int y, int seed) {
    double j = (hash01(x, y, seed) - 0.5) * amount;
    return {c.r + j, c.g + j, c.b + j};
}

// Courses are 8 rows high and bricks 16 pixels wide, and odd rows shift 8 pixels. Example: x = 20,
// y = 9 gives row 1, off 8 and brick column 1; it is not mortar, since 9 % 8 = 1 and 28 % 16 = 12.
Col brickColour(int x, int y, int seed) {
    int row = y / 8;
    int off = (row & 1) ? 8 : 0;
    int col = (x + off) / 16;
    // The bottom row of each course and the column where (x+off) is a multiple of 16 form the
    // mortar lines.
    bool mortar = (y % 8 == 0) || ((x + off) % 16 == 0);
    if (mortar) return jitter(hex(0x4a4540), 0.05, x, y, seed);
    // Tint comes from a hash of the brick's (col, row), so a whole brick shares it; fbm then adds
    // surface texture.
    double t = hash01(col, row, seed + 3);
    Col c = mix(hex(0x8a8478), hex(0x6e675c), t);
    c = mix(c, hex(0x7a6a58), hash01(col, row, seed + 4) * 0.5);
    double n = fbm(x * 0.2, y * 0.2, seed + 5, 3);
    c = scale(c, 0.85 + 0.3 * n);
    if ((y % 8) == 7) c = scale(c, 1.12);  // lit upper edge of each brick
    return jitter(c, 0.04, x, y, seed);
}

// Each pattern depends only on (x, y, seed), so a pixel's colour does not depend on its neighbours
// or on painting order.
Col paintExplicit(uint8_t m, int x, int y, int seed) {
    switch (m) {
        case M_TRUNK: {
            // The x frequency is about eight times the y frequency, which stretches the noise into
            // vertical grain.
            double n = fbm(x * 0.5, y * 0.06, seed + 11, 3);
            return jitter(mix(hex(0x3d2a1a), hex(0x6b4a2e), n), 0.05, x, y, seed);
        }
        case M_LEAVES: {
            double n = fbm(x * 0.18, y * 0.18, seed + 12, 4);
            double c = cellNoise(x * 0.22, y * 0.22, seed + 13);
            // n*1.3 - 0.15 is clamped to stretch contrast before the blend.
            Col col = mix(hex(0x1f5a1c), hex(0x5fa830), clamp01(n * 1.3 - 0.15));
            col = mix(col, hex(0x143d12), smoothstep(0.55, 0.9, c) * 0.6);
            return jitter(col, 0.06, x, y, seed);
        }
        case M_PINE: {
            double n = fbm(x * 0.2, y * 0.3, seed + 14, 3);
            Col col = mix(hex(0x12361f), hex(0x2e6b3d), n);
            return jitter(col, 0.05, x, y, seed);
        }
        case M_BRICK: return brickColour(x, y, seed);
        case M_WOOD: {
            // Planks are 12 pixels wide. Each plank's brightness is hashed from its index, and
            // column x%12 == 0 is darkened to 0.6 as a seam.
            int plank = x / 12;
            double n = fbm(x * 0.08, y * 0.9, seed + 15, 3);
            Col col = mix(hex(0x6b4423), hex(0x9a6a3a), n);
            col = scale(col, 0.9 + 0.2 * hash01(plank, 0, seed + 16));
            if (x % 12 == 0) col = scale(col, 0.6);
            return jitter(col, 0.04, x, y, seed);
        }
        case M_ROPE: return jitter(hex(0xb89a62), 0.08, x, y, seed);
        case M_LAVA: {
            double c = cellNoise(x * 0.06, y * 0.06, seed + 17);
            double n = fbm(x * 0.05, y * 0.05, seed + 18, 4);
            Col hot = mix(hex(0xffd24a), hex(0xff7a10), clamp01(n * 1.4 - 0.2));
            return mix(hot, hex(0x7a1a08), smoothstep(0.6, 0.85, c));
        }
        case M_CRYSTAL: {
            double n = valueNoise(x * 0.15, y * 0.15, seed + 19);
            Col col = mix(hex(0x3fd0ff), hex(0xb070ff), n);
            // Parity of the two integer quotients alternates along diagonal stripes. As 0 or 1 it
            // scales the colour by 0.85 or 1.1.
            double facet = ((x + y) / 5 + (x - y) / 7) & 1;
            return scale(col, 0.85 + 0.25 * facet);
        }
        case M_ICE: {
            double n = fbm(x * 0.05, y * 0.1, seed + 20, 3);
            return jitter(mix(hex(0x9fd6f0), hex(0xe6f6ff), n), 0.03, x, y, seed);
        }
        case M_TILE: {
            // Tiles are 24 by 12 pixels, with one-pixel joints on the multiples.
            bool joint = (x % 24 == 0) || (y % 12 == 0);
            double v = ridged(x * 0.03, y * 0.03, seed + 21, 4);
            Col col = mix(hex(0xd8d0c0), hex(0xa89c88), v * 0.6);
            if (joint) col = hex(0x5c554a);
            return jitter(col, 0.03, x, y, seed);
        }
        case M_BASALT: {
            double c = cellNoise(x * 0.08, y * 0.05, seed + 22);
            Col col = mix(hex(0x3a3434), hex(0x232020), smoothstep(0.3, 0.8, c));
            return jitter(col, 0.05, x, y, seed);
        }
        case M_STONE: {
            double n = fbm(x * 0.06, y * 0.06, seed + 23, 4);
            return jitter(mix(hex(0x8d8a84), hex(0xb5b0a6), n), 0.04, x, y, seed);
        }
        default: return hex(0xff00ff);
    }
}

// Paints the mask into RGBA pixels (row 0 = bottom, as the game stores them).
std::vector<uint8_t> paintLevel(const Level& lv, const Biome& b) {
    // vertical depth under the nearest air above, and height over the air below
    std::vector<int> depth(N * N, 0), under(N * N, 0);
    // Two column passes. depth scans down from the top; under scans up from the bottom.
    for (int x = 0; x < N; x++) {
        // Air and explicit materials reset d to 0, so M_AUTO ground under a tree or a brick wall
        // also gets top cover. Starting at 1000 keeps columns solid up to the top edge from
        // showing cover there. Example: air at row 200 gives d = 1 at row 199 and 5 at row 195.
        int d = 1000;  // the top edge of the level counts as deep ground
        for (int y = N - 1; y >= 0; y--) {
            if (!lv.solid[y * N + x] || lv.mat[y * N + x] != M_AUTO) d = 0;
            else d++;
            depth[y * N + x] = d;
        }
        // Counts solid rows above the nearest air below. Only air resets it, and the 1000 start
        // keeps the bottom rows out of the overhang shadow.
        int u = 1000;
        for (int y = 0; y < N; y++) {
            if (!lv.solid[y * N + x]) u = 0;
            else u++;
            under[y * N + x] = u;
        }
    }
    // a blurred mask gives the bevel light
    std::vector<float> soft(N * N, 0.f), tmp(N * N, 0.f);
    // A separable 7-by-7 box blur: horizontal sums into tmp, vertical sums of tmp into soft.
    const int R = 3;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            int sum = 0;
            // This parses as (solid or outside the left/right edge) ? 1 : 0, so pixels beyond the
            // sides count as ground.
            for (int k = -R; k <= R; k++) sum += lv.isSolid(x + k, y) || (x + k < 0 || x + k >= N) ? 1 : 0;
            tmp[y * N + x] = sum / (float)(2 * R + 1);
        }
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float sum = 0;
            for (int k = -R; k <= R; k++) {
                int yy = y + k;
                // Rows below 0 count as fully solid, and rows above the top repeat the top row's
                // horizontal value.
                sum += (yy < 0) ? 1.f : (yy >= N ? tmp[(N - 1) * N + x] : tmp[yy * N + x]);
            }
            soft[y * N + x] = sum / (2 * R + 1);
        }

    std::vector<uint8_t> out(N * N * 4, 0);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            int i = y * N + x;
            // Air keeps alpha 0 but still gets RGB.
            if (!lv.solid[i]) {
                // y/(N-1) runs from 0 at the bottom row, which gets skyBottom, to 1 at the top
                // row, which gets skyTop.
                Col sky = mix(b.skyBottom, b.skyTop, (double)y / (N - 1));
                uint8_t* p = &out[i * 4];
                p[0] = (uint8_t)(clamp01(sky.r) * 255 + 0.5);
                p[1] = (uint8_t)(clamp01(sky.g) * 255 + 0.5);
                p[2] = (uint8_t)(clamp01(sky.b) * 255 + 0.5);
                continue;
            }
            Col c;
            uint8_t m = lv.mat[i];
            if (m != M_AUTO) {
                c = paintExplicit(m, x, y, b.seed);
            } else {
                int d = depth[i];
                // Both thicknesses are scaled by noise sampled along x only, so they vary along
                // the surface but are constant down a column.
                double topD = b.topDepth * (0.7 + 0.6 * valueNoise(x * 0.08, 3, b.seed + 1));
                double soilD = b.soilDepth * (0.7 + 0.6 * fbm(x * 0.02, 7, b.seed + 2, 3));
                // Example with the meadow values and noise scale 1: depths 1..5 are top cover,
                // 6..31 soil, and below that strata and rock.
                if (d <= topD) {
                    double t = d / (topD + 1);
                    c = mix(b.topLight, b.topDark, t);
                    c = scale(c, 0.9 + 0.2 * fbm(x * 0.3, y * 0.3, b.seed + 3, 3));
                } else if (d <= topD + soilD) {
                    double n = fbm(x * 0.07, y * 0.07, b.seed + 4, 4);
                    c = mix(b.soil, b.soilDark, clamp01(n * 1.4 - 0.2));
                    double pebble = cellNoise(x * 0.2, y * 0.2, b.seed + 5);
                    if (pebble < 0.18) c = mix(c, scale(b.rock, 1.1), 0.6);
                    // the soil gets darker toward the rock
                    c = scale(c, 1.0 - 0.25 * (d - topD) / (soilD + 1));
                } else {
                    // The row coordinate is warped by low-frequency fbm and a sine in x, so the
                    // bands wave instead of lying flat.
                    double wy = y + 26 * fbm(x * 0.006, y * 0.004, b.seed + 6, 3) + 10 * dsin(x * 0.013);
                    // ifloor keeps bands consistent when wy is negative, and ((band%4)+4)%4 maps
                    // negative bands into 0..3. Example: band -1 gives -1 % 4 = -1, then 3.
                    int band = ifloor(wy / b.bandHeight);
                    // The position inside the band, from 0 up to 1, drives the edge shading below.
                    double within = wy / b.bandHeight - band;
                    Col sc = b.strata[((band % 4) + 4) % 4];
                    // deep is 0 above depth 60 and 1 below depth 160.
                    double deep = smoothstep(60, 160, d);
                    double rn = fbm(x * 0.04, y * 0.04, b.seed + 7, 5);
                    Col rock = mix(b.rock, b.rockDark, clamp01(rn * 1.5 - 0.25));
                    c = mix(sc, rock, deep * 0.85);
                    // The lowest 15% of each band is brightened up to 1.03, and the top 15%
                    // darkened down to 0.95 of that.
                    c = scale(c, 0.93 + 0.1 * smoothstep(0.0, 0.15, within) - 0.08 * smoothstep(0.85, 1.0, within));
                    // cracks
                    double crack = ridged(x * 0.02, y * 0.03, b.seed + 8, 3);
                    c = scale(c, 1 - 0.3 * smoothstep(0.8, 0.95, crack));
                    // ore in clusters
                    double cell = cellNoise(x * 0.07, y * 0.07, b.seed + 9);
                    // Ore cells are about 14 pixels across, 1/0.07. The hash of the cell index
                    // decides per cell whether ore appears, and d > 40 keeps ore at least 40 rows
                    // below the surface.
                    int cx = ifloor(x * 0.07), cy = ifloor(y * 0.07);
                    double pick = hash01(cx, cy, b.seed + 10);
                    if (pick < b.oreAmount && cell < 0.22 && d > 40) {
                        Col oc = b.ore[hash3(cx, cy, b.seed) & 1];
                        double glint = hash01(x, y, b.seed + 11) > 0.8 ? 0.35 : 0;
                        // The smoothstep edges go from high to low, so the ore weight rises as
                        // cell falls below 0.22.
                        c = mix(c, add(oc, {glint, glint, glint}), smoothstep(0.22, 0.12, cell));
                    }
                }
                // undersides of overhangs are in shadow
                if (under[i] < 6) c = scale(c, 0.7 + 0.05 * under[i]);
            }
            // bevel light from the upper left
            double gx = (x + 1 < N ? soft[i + 1] : 1) - (x > 0 ? soft[i - 1] : 1);
            // At the top row the pixel's own value replaces the row above; below row 0 counts as
            // fully solid.
            double gy = (y + 1 < N ? soft[i + N] : soft[i]) - (y > 0 ? soft[i - N] : 1);
            // A flat top with air above makes gy negative and lit positive, so it brightens.
            // Clamped to ±0.6, the brightness factor stays between 0.67 and 1.33.
            double lit = (gx * 0.7 - gy * 0.9);  // air to the upper left lights the edge
            c = scale(c, 1.0 + 0.55 * clampd(lit, -0.6, 0.6));
            c = jitter(c, 0.025, x, y, b.seed + 12);
            uint8_t* p = &out[i * 4];
            p[0] = (uint8_t)(clamp01(c.r) * 255 + 0.5);
            p[1] = (uint8_t)(clamp01(c.g) * 255 + 0.5);
            p[2] = (uint8_t)(clamp01(c.b) * 255 + 0.5);
            p[3] = 255;
        }
    }
    // blades of grass standing on the top cover (ground, so they can be shot away)
    if (b.blades) {
        for (int x = 0; x < N; x++) {
            for (int y = 1; y < N - 6; y++) {
                int i = y * N + x;
                // A blade grows from an M_AUTO ground pixel with air directly above. The y range
                // 1..N-7 keeps i+N inside the array.
                if (!lv.solid[i] || lv.mat[i] != M_AUTO || lv.solid[i + N]) continue;
                double h = hash01(x, y, b.seed + 13);
                // Pixels with h below 0.45 get no blade. len = 1 + (int)(h*4), so h = 0.45 gives 2
                // and h = 0.9 gives 4.
                if (h < 0.45) continue;
                int len = 1 + (int)(h * 4);
                // A blade stops at the first solid pixel or the top edge. It exists only in the
                // picture: alpha 255 makes it ground for the game, while lv is unchanged.
                for (int k = 1; k <= len && y + k < N && !lv.solid[(y + k) * N + x]; k++) {
                    uint8_t* p = &out[((y + k) * N + x) * 4];
                    // The blade colour moves from topLight toward the lighter colour by k/6 per
                    // pixel up the blade.
                    Col c = mix(b.topLight, hex(0xd8f0a0), k / 6.0);
                    p[0] = (uint8_t)(clamp01(c.r) * 255 + 0.5);
                    p[1] = (uint8_t)(clamp01(c.g) * 255 + 0.5);
                    p[2] = (uint8_t)(clamp01(c.b) * 255 + 0.5);
                    p[3] = 255;
                }
            }
        }
    }
    return out;
}

// ---- the arenas ------------------------------------------------------------------------------
// Ground up to a height line h(x) (pixels from the bottom).
void groundLine(Level& lv, const std::function<double(double)>& h) {
    // Fills rows 0..top inclusive with M_AUTO. (int) truncates the height, and heights at or above
    // N are clipped by y < N.
    for (int x = 0; x < N; x++) {
        int top = (int)h(x + 0.5);
        for (int y = 0; y <= top && y < N; y++) lv.put(x, y, M_AUTO);
    }
}

// Positional aggregate in Biome field order: top colours and depth, soil colours and depth,
// strata, bandHeight, rock colours, ore colours and amount, blades, seed. The two sky colours keep
// their defaults, so reordering Biome's fields would silently reassign these values.
Biome meadowBiome(int seed) {
    return Biome{hex(0x6cc43c), hex(0x3a8a26), 5,
                 hex(0x7a5433), hex(0x4e3420), 26,
                 {hex(0x9a7a5a), hex(0x857059), hex(0xa88a66), hex(0x7d6650)}, 14,
                 hex(0x777371), hex(0x4d4a49),
                 {hex(0xe8b84a), hex(0x4fc1b5)}, 0.1, true, seed};
}

// 0: rolling hills with trees
void levelHills(Level& lv) {
    groundLine(lv, [](double x) {
        return 120 + 70 * fbm(x * 0.006, 0.5, 201, 4) + 22 * dsin(x * 0.021 + 1.0) + 10 * dsin(x * 0.05);
    });
    // a grassy ledge hanging over the left valley and a rock arch on the right
    lv.shape(40, 190, 190, 260, M_AUTO, [](double x, double y) {
        // The ledge is a slab between bottom and top. The product of the two smoothsteps is 1 at x
        // = 115, where the underside hangs 26 rows lower, at 196.
        double top = 232 + 6 * dsin(x * 0.05), bottom = 222 - 26 * smoothstep(40, 115, x) * smoothstep(190, 115, x);
        // max(y-top, bottom-y) is negative inside the slab. The +50 removes everything outside x
        // 55..175, and subtracting noise roughens the edges.
        return std::max(y - top, bottom - y) + (x < 55 || x > 175 ? 50 : 0) - 8 * valueNoise(x * 0.1, y * 0.1, 202);
    });
    lv.shape(330, 120, 470, 280, M_AUTO, [](double x, double y) {
        // Two ellipses centred at (400, 140): outer radii 62 by 110, inner 38 by 84. max(outer,
        // -inner) keeps the ring between them, and the 0.08 noise term is in those normalised
        // units.
        double dx = (x - 400) / 62, dy = (y - 140) / 110;
        double outer = dsqrt(dx * dx + dy * dy) - 1;
        double ix = (x - 400) / 38, iy = (y - 140) / 84;
        double inner = dsqrt(ix * ix + iy * iy) - 1;
        return std::max(outer, -inner) - 0.08 * valueNoise(x * 0.08, y * 0.08, 203);
    });
    // Each entry is an x position and a size in ninths.
    const int trees[][2] = {{30, 9}, {95, 7}, {150, 11}, {255, 8}, {360, 10}, {470, 9}};
    for (int i = 0; i < 6; i++) {
        int x = trees[i][0];
        // Each tree's ground is searched from row 200 downward.
        broadleafTree(lv, x, surfaceAt(lv, x, 200) , trees[i][1] / 9.0, 210 + i);
    }
    // The scan starts at row 300, above the ledge that spans x = 120.
    broadleafTree(lv, 120, surfaceAt(lv, 120, 300), 0.8, 220);
}

// 1: a cave system under a grassy crust
void levelCaves(Level& lv) {
    // Solid up to a crust near row 440; everything below is then hollowed out.
    groundLine(lv, [](double x) { return 440 + 25 * fbm(x * 0.01, 1.5, 301, 3); });
    // winding tunnels and rounded chambers
    lv.carve(0, 0, N - 1, 430, [](double x, double y) {
        double w = fbm(x * 0.009, y * 0.012, 302, 4);
        // Tunnels follow the thin band where fbm is within 0.016 of 0.5, and chambers are where a
        // second fbm exceeds 0.66. min joins the two; the 400 and 300 factors only scale the
        // values, since only the sign is tested.
        double tunnel = std::fabs(w - 0.5) - 0.016;
        double chamber = fbm(x * 0.008 + 9, y * 0.008 + 3, 303, 3) - 0.66;
        return std::min(tunnel * 400, -chamber * 300);
    });
    // the great hall where the fight starts, and shafts to the surface
    lv.carve(60, 18, 452, 190, [](double x, double y) {
        // The hall is an ellipse centred at (256, 84) with radii 170 by 62, its edge roughened by
        // fbm.
        double dx = (x - 256) / 170, dy = (y - 84) / 62;
        return dsqrt(dx * dx + dy * dy) - 1 + 0.18 * (fbm(x * 0.03, y * 0.03, 304, 3) - 0.5);
    });
    lv.carve(0, 0, N - 1, N - 1, [](double x, double y) {
        // Two wavy vertical shafts around x = 110 and x = 400, with half-widths of about 22 and 20
        // plus noise.
        double a = std::fabs(x - (110 + 30 * dsin(y * 0.02))) - 22 - 6 * valueNoise(y * 0.05, 1, 305);
        double b = std::fabs(x - (400 + 25 * dsin(y * 0.025 + 2))) - 20 - 6 * valueNoise(y * 0.05, 2, 305);
        // Below row 120 the function returns 99, so nothing is carved. From row 120 up, max(...,
        // -1e9) leaves min(a, b) unchanged, so the shafts run from there to the top.
        double gate = (y < 120) ? 99 : -1;
        return std::max(std::min(a, b), gate > 0 ? gate : -1e9);
    });
    // Sealing here, before the decorations, makes the stalactite and crystal tests see the final
    // open cave; generateLevels repeats both calls afterwards.
    solidBottom(lv, 12);
    sealPockets(lv, false, M_AUTO);
    // stalactites and crystals on the cave walls
    Rng rng(306);
    // A stalactite needs air with solid directly above. It grows down len rows, its half-width
    // tapering from w toward 0, and fills only air.
    for (int i = 0; i < 70; i++) {
        int x = 8 + rng.below(N - 16), y = 20 + rng.below(400);
        // The Rng draws for x and y happen before this test, so rejected tries still consume
        // numbers and the sequence stays fixed.
        if (lv.isSolid(x, y) || !lv.isSolid(x, y + 1)) continue;
        int len = 6 + rng.below(18);
        double w = 2 + rng.uniform() * 3;
        for (int k = 0; k < len; k++) {
            double hw = w * (1 - (double)k / len);
            for (int dx = -(int)hw; dx <= (int)hw; dx++)
                if (!lv.isSolid(x + dx, y - k)) lv.put(x + dx, y - k, M_AUTO);
        }
    }
    // Crystals reuse the same Rng after the stalactites, so changing either loop moves every later
    // crystal. Each needs air with solid directly below.
    for (int i = 0; i < 60; i++) {
        int x = 8 + rng.below(N - 16), y = 14 + rng.below(400);
        if (lv.isSolid(x, y) || !lv.isSolid(x, y - 1)) continue;
        double h = 6 + rng.below(12), w = 3 + rng.uniform() * 3;
        lv.shape(x - 8, y - 2, x + 8, y + (int)h, M_CRYSTAL, [&](double px, double py) {
            double t = (py - y) / h;
            // Width shrinks linearly to 0 at height h, and the crystal leans 2 pixels to the right
            // over its height.
            return std::fabs(px - x - t * 2) - w * (1 - t);
        });
    }
}

// 2: floating islands over a low shore
void levelIslands(Level& lv) {
    // A low shore around row 34 under the islands.
    groundLine(lv, [](double x) { return 34 + 14 * fbm(x * 0.01, 2.5, 401, 3) + 10 * dsin(x * 0.02); });
    struct Isle {
        // Centre x, top row y, half-width w, and how far the underside hangs below y.
        double x, y, w, depth;
    } isles[] = {{90, 150, 70, 70}, {250, 240, 85, 95}, {420, 170, 65, 75}, {150, 350, 55, 60},
                 {370, 370, 60, 70}, {256, 450, 40, 45}, {40, 280, 30, 40}, {480, 300, 28, 38}};
    int seed = 410;
    for (const Isle& is : isles) {
        // Seeds 411 and up are shared by the outline noise, the root Rng and the tree.
        seed++;
        lv.shape((int)(is.x - is.w - 8), (int)(is.y - is.depth - 8), (int)(is.x + is.w + 8), (int)(is.y + 14),
                 M_AUTO, [&](double x, double y) {
                     double t = (x - is.x) / is.w;
                     if (std::fabs(t) > 1.2) return 1.0;
                     // The top bulges by up to 6 rows at the centre, plus a little noise.
                     double top = is.y + 6 * dsqrt(clamp01(1 - t * t)) + 3 * valueNoise(x * 0.1, 0, seed);
                     // the underside tapers to a rocky point
                     double bottom = is.y - is.depth * dpow(clamp01(1 - t * t), 1.6) *
                                                (0.75 + 0.5 * fbm(x * 0.05, 1, seed, 3));
                     return std::max(y - top, bottom - y) + (std::fabs(t) > 1 ? 1 : 0) * 5;
                 });
        // hanging roots and a tree or two
        Rng rng(seed);
        // Each root picks an x within ±0.6 half-widths, finds the island top with surfaceAt, walks
        // down to the first air under the island, and hangs len wavy trunk pixels from there.
        for (int r = 0; r < 6; r++) {
            int rx = (int)(is.x + rng.range(-0.6, 0.6) * is.w);
            int ry = surfaceAt(lv, rx, (int)is.y) ;
            int bottom = ry;
            while (bottom > 0 && lv.isSolid(rx, bottom)) bottom--;
            int len = 6 + rng.below(22);
            for (int k = 0; k < len; k++) lv.put(rx + (int)(2 * dsin(k * 0.3 + r)), bottom - k, M_TRUNK);
        }
        // Only islands wider than 50 get a tree, at 0.3 half-widths right of centre.
        if (is.w > 50) broadleafTree(lv, (int)(is.x + is.w * 0.3), surfaceAt(lv, (int)(is.x + is.w * 0.3), (int)is.y + 20), 0.75, seed);
    }
}

// 3: a canyon between red cliffs
void levelCanyon(Level& lv) {
    for (int x = 0; x < N; x++) {
        double left = 420 - 10 * fbm(x * 0.02, 0, 501, 3);
        double wallL = 120 + 30 * fbm(3, x * 0.01, 502, 3);
        double wallR = 392 + 30 * fbm(5, x * 0.01, 503, 3);
        (void)wallL;
        (void)wallR;
        (void)left;
    }
    lv.shape(0, 0, N - 1, N - 1, M_AUTO, [](double x, double y) {
        // cliff faces stepped by the rock layers
        double step = ifloor(y / 36.0) * 7.0;
        // The smoothstep term narrows the canyon by up to 10 pixels per side near the rim, between
        // rows 300 and 420.
        double l = 120 + 24 * fbm(y * 0.02, 1, 504, 3) - step * 0.6 + 10 * smoothstep(300, 420, y);
        double r = 392 - 24 * fbm(y * 0.02, 2, 505, 3) + step * 0.6 - 10 * smoothstep(300, 420, y);
        double top = 430 + 20 * fbm(x * 0.01, 3, 506, 3);
        double floor = 40 + 12 * fbm(x * 0.02, 4, 507, 3);
        // cliff is positive (air) between the walls or above `top`. The min with y - floor keeps
        // everything below the floor solid across the full width.
        double walls = std::min(x - l, r - x);  // > 0 between the walls
        double cliff = std::max(walls, y - top);
        return std::min(cliff, y - floor);
    });
    // a natural arch spanning the canyon and two mesas on its floor
    lv.shape(100, 250, 412, 330, M_AUTO, [](double x, double y) {
        double c = 256, span = 150;
        // t is -1 at x = 106 and 1 at x = 406.
        double t = (x - c) / span;
        double mid = 300 - 20 * (1 - t * t) * 0 + 25 * t * t;
        // The arch is 12 rows thick in the middle and 34 at t = ±1.
        double thick = 12 + 22 * t * t;
        // |t+0.12| < 0.16 covers x ≈ 214..262. Adding 40, more than the thickness there, turns
        // that stretch to air.
        double broken = std::fabs(t + 0.12) < 0.16 ? 40 : 0;  // the arch has fallen in here
        return std::fabs(y - mid) - thick + 4 * valueNoise(x * 0.08, y * 0.08, 508) + broken;
    });
    // A mesa centred at x = 180 with a flat top near row 128. Its half-width grows from 22 at the
    // top toward 28 at the base.
    lv.shape(150, 30, 210, 150, M_AUTO, [](double x, double y) {
        double top = 128 + 3 * valueNoise(x * 0.2, 0, 509);
        double half = 22 + 6 * smoothstep(120, 40, y);
        return std::max(std::fabs(x - 180) - half, y - top);
    });
    // A second, lower mesa at x = 340, topping out near row 100.
    lv.shape(310, 30, 370, 120, M_AUTO, [](double x, double y) {
        double top = 100 + 3 * valueNoise(x * 0.2, 0, 510);
        double half = 18 + 8 * smoothstep(95, 40, y);
        return std::max(std::fabs(x - 340) - half, y - top);
    });
}

// 4: towers and bridges
void levelTowers(Level& lv) {
    groundLine(lv, [](double x) { return 44 + 10 * fbm(x * 0.015, 4.5, 601, 3); });
    struct Tower {
        int x, w, top;
    } towers[] = {{48, 56, 380}, {150, 44, 250}, {362, 44, 300}, {462, 52, 420}};
    for (const Tower& t : towers) {
        // Bricks start at row 20, under the ground line, so each tower stands on buried footing.
        for (int y = 20; y < t.top; y++)
            for (int x = t.x - t.w / 2; x <= t.x + t.w / 2; x++) lv.put(x, y, M_BRICK);
        // battlements
        for (int x = t.x - t.w / 2 - 4; x <= t.x + t.w / 2 + 4; x++) {
            for (int y = t.top; y < t.top + 8; y++) lv.put(x, y, M_BRICK);
            if (((x - (t.x - t.w / 2 - 4)) / 8) % 2 == 0)
                for (int y = t.top + 8; y < t.top + 18; y++) lv.put(x, y, M_BRICK);
        }
        // arched windows the sky shows through
        for (int wy = 90; wy < t.top - 40; wy += 70) {
            // Each window is 14 pixels wide with a round head of radius 7, centred 20 rows above
            // the sill. This level is planned with keepPockets, so enclosed windows stay air.
            lv.carve(t.x - 8, wy, t.x + 8, wy + 30, [&](double x, double y) {
                double dx = x - t.x, arch = y - (wy + 20);
                if (arch > 0) return dsqrt(dx * dx + arch * arch) - 7;
                return std::fabs(dx) - 7;
            });
        }
    }
    // plank bridges with rope rails between the towers, sagging a little
    // Every bridge is broken somewhere (a shell took it out), so the ground
    // between two towers is never sealed off.
    auto bridge = [&](int x0, int x1, int y0, int y1, double gapAt, double gapWidth) {
        for (int x = x0; x <= x1; x++) {
            // t runs 0..1 from x0 to x1.
            double t = (double)(x - x0) / (x1 - x0);
            if (std::fabs(t - gapAt) < gapWidth) {
                // the loose ends hang down
                double e = std::fabs(t - gapAt) - gapWidth;
                if (e > -0.03) {
                    // The same sag curve as the deck, with a 14-row drop at mid-span.
                    double y = lerp(y0, y1, t) - 14 * dsin(t * PI);
                    for (int k = 0; k < 16; k++) lv.put(x, (int)y - 6 - k, M_WOOD);
                }
                continue;
            }
            double y = lerp(y0, y1, t) - 14 * dsin(t * PI);
            for (int k = 0; k < 6; k++) lv.put(x, (int)y - k, M_WOOD);
            // The rail runs 20 rows above the ends and sags only 8, so it sits higher above the
            // deck in the middle.
            double rail = lerp(y0, y1, t) + 20 - 8 * dsin(t * PI);
            lv.put(x, (int)rail, M_ROPE);
            lv.put(x, (int)rail + 1, M_ROPE);
            // A rope post runs from the deck to the rail every 18 pixels.
            if ((x - x0) % 18 == 0)
                for (int k = (int)y; k < (int)rail; k++) lv.put(x, k, M_ROPE);
        }
    };
    bridge(76, 128, 240, 240, 0.7, 0.12);
    bridge(172, 340, 244, 290, 0.45, 0.1);
    bridge(384, 436, 290, 300, 0.3, 0.12);
    // a high walkway from the left tower toward the middle
    bridge(76, 230, 370, 360, 2, 0);
    // A stone block at the walkway's right end spans x 224..260; its lower rows widen vertically
    // by up to 8 through the smoothstep.
    lv.shape(222, 330, 262, 366, M_STONE, [](double x, double y) {
        return std::max(std::fabs(x - 242) - 18, std::fabs(y - 350) - 10 - 8 * smoothstep(345, 330, y));
    });
}

// 5: snowy peaks with pines
void levelSnow(Level& lv) {
    groundLine(lv, [](double x) {
        // Squaring the ridged noise sharpens the peaks, up to 330 above the base of 90. A Gaussian
        // of depth 150 centred at x = 256 cuts the valley, and the floor is row 60.
        double r = ridged(x * 0.005 + 0.3, 5.5, 701, 4);
        double peaks = 90 + 330 * r * r;
        double valley = 150 * dexp(-((x - 256) * (x - 256)) / 9000.0);
        return std::max(60.0, peaks - valley);
    });
    // an ice shelf over the valley
    lv.shape(180, 150, 330, 190, M_ICE, [](double x, double y) {
        double top = 175 + 2 * valueNoise(x * 0.1, 0, 702);
        // The shelf's underside drops by up to 8 rows in the middle, with the full drop around x =
        // 255.
        double bottom = 165 - 8 * smoothstep(190, 255, x) * smoothstep(320, 255, x);
        return std::max(y - top, bottom - y) + (x < 190 || x > 320 ? 5 : 0);
    });
    for (int x = 185; x < 325; x += 6) {  // icicles under the shelf
        // Each icicle is 4 + (int)(14*hash) rows long.
        int len = 4 + (int)(hash01(x, 0, 703) * 14);
        int y0 = 166;
        while (y0 > 0 && lv.isSolid(x, y0 - 1) && lv.m(x, y0 - 1) == M_ICE) y0--;
        for (int k = 0; k < len; k++)
            for (int dx = -1; dx <= 1; dx++)
                if (k < len - 2 || dx == 0) lv.put(x + dx, y0 - k, M_ICE);
    }
    const int pines[] = {30, 70, 110, 400, 440, 480, 150};
    for (int i = 0; i < 7; i++) {
        int x = pines[i];
        // Sizes are 0.7 plus up to 0.3 from a hash of the index; the ground is searched from the
        // top row.
        pineTree(lv, x, surfaceAt(lv, x), 0.7 + 0.3 * hash01(i, 1, 704));
    }
}

// 6: a volcano with lava veins
void levelVolcano(Level& lv) {
    groundLine(lv, [](double x) {
        // A cone with slope 1.25 peaks at 330 at x = 256, cut by a Gaussian crater 70 deep. The
        // max with a noisy base near 50 gives the flanks a floor.
        double cone = 330 - std::fabs(x - 256) * 1.25;
        double crater = 70 * dexp(-((x - 256) * (x - 256)) / 1200.0);
        return std::max(50.0 + 20 * fbm(x * 0.02, 6.5, 801, 3), cone - crater + 15 * fbm(x * 0.03, 1, 802, 3));
    });
    // a magma chamber open to the crater, and lava seams in the flanks
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            if (!lv.isSolid(x, y)) continue;
            // Veins follow the thin band where fbm is near 0.5. depth is measured under the ideal
            // cone line, ignoring crater and noise, so lava stays 20 rows inside and basalt 10.
            double vein = std::fabs(fbm(x * 0.012, y * 0.012, 803, 4) - 0.5);
            double depth = 330 - std::fabs(x - 256) * 1.25 - y;
            // Only the material changes; the mask is untouched.
            if (vein < 0.018 && depth > 20) lv.m(x, y) = M_LAVA;
            else if (depth > 10 && fbm(x * 0.03, y * 0.03, 804, 3) > 0.62) lv.m(x, y) = M_BASALT;
        }
    // An ellipse with radii 46 by 24 at (256, 215). shape makes it solid ground painted as lava.
    lv.shape(200, 170, 312, 270, M_LAVA, [](double x, double y) {
        double dx = (x - 256) / 46, dy = (y - 215) / 24;
        return dsqrt(dx * dx + dy * dy) - 1;
    });
    // floating basalt rocks
    lv.shape(40, 260, 120, 300, M_AUTO, [](double x, double y) {
        // Flat ellipses with radii 36 by 12. M_AUTO gives them the layered look, not M_BASALT.
        double dx = (x - 80) / 36, dy = (y - 280) / 12;
        return dsqrt(dx * dx + dy * dy) - 1 + 0.2 * valueNoise(x * 0.1, y * 0.1, 806);
    });
    lv.shape(392, 290, 472, 330, M_AUTO, [](double x, double y) {
        double dx = (x - 432) / 36, dy = (y - 310) / 12;
        return dsqrt(dx * dx + dy * dy) - 1 + 0.2 * valueNoise(x * 0.1, y * 0.1, 807);
    });
}

// 7: the tournament arena
void levelArena(Level& lv) {
    groundLine(lv, [](double x) { return 30 + 6 * fbm(x * 0.02, 7.5, 901, 3); });
    // the raised stage of tiles
    for (int y = 24; y < 92; y++)
        for (int x = 96; x < 416; x++) {
            double slope = (92 - y) * 0.4;
            // Rows above 80 of the stage are tile; the body below is stone.
            if (x > 96 - slope && x < 416 + slope) lv.put(x, y, y > 80 ? M_TILE : M_STONE);
        }
    // For x below 100 or above 412 the bounds become y ≥ 92 and y < 92, so only columns 100..412
    // get tiles, in rows 84..91.
    for (int y = 20; y < 100; y++)
        for (int x = 90; x < 422; x++)
            if (y >= 92 - (x < 100 || x > 412 ? 0 : 8) && y < 92 && lv.in(x, y)) lv.put(x, y, M_TILE);
    // stands at both sides, stepped up and away
    for (int side = 0; side < 2; side++) {
        for (int step = 0; step < 6; step++) {
            int x0 = side == 0 ? 0 : N - 60 + step * 0;
            (void)x0;
            // Six overlapping slabs start at row 30, each 10 pixels narrower and 28 rows taller:
            // step 0 is 70 wide up to row 70, step 5 is 20 wide up to row 210. The top four rows
            // of each slab are tile.
            int w = 70 - step * 10;
            int y0 = 30, y1 = 70 + step * 28;
            for (int y = y0; y < y1; y++)
                for (int k = 0; k < w; k++) {
                    // The right side mirrors the left from the last column.
                    int x = side == 0 ? k : N - 1 - k;
                    lv.put(x, y, (y > y1 - 5) ? M_TILE : M_BRICK);
                }
        }
    }
    // broken pillars on the stage corners and a gate arch above
    const int px[] = {120, 392};
    for (int p : px) {
        // Stone columns 19 pixels wide rise through rows 92..199.
        for (int y = 92; y < 200; y++)
            for (int x = p - 9; x <= p + 9; x++) {
                bool broken = false;
                if (!broken) lv.put(x, y, M_STONE);
            }
        // A 27-pixel tile plinth overwrites the lowest 8 rows of each pillar.
        for (int x = p - 13; x <= p + 13; x++)
            for (int y = 92; y < 100; y++) lv.put(x, y, M_TILE);
    }
    // two floating platforms over the stage
    const int plat[][3] = {{170, 250, 54}, {342, 310, 54}};
    for (const auto& p : plat) {
        for (int y = p[1] - 22; y < p[1]; y++)
            for (int x = p[0] - p[2]; x <= p[0] + p[2]; x++) {
                // Each row lower narrows the platform by 1.1 pixels per side, and the top five
                // rows are tile. Example: top 250 gives rows 228..249, with half-width 29.8 at row
                // 228.
                double taper = (p[1] - y) * 1.1;
                if (std::fabs(x - p[0]) < p[2] - taper) lv.put(x, y, y > p[1] - 5 ? M_TILE : M_STONE);
            }
    }
    // capitals on the pillars
    for (int p : px)
        for (int y = 200; y < 208; y++)
            for (int x = p - 13; x <= p + 13; x++) lv.put(x, y, M_TILE);
}

// ---- backdrops --------------------------------------------------------------------------------
// The backdrop covers x -6..6 and y -4.6..7 of the world; the level ground
// (-2.1 up) hides its lower part.
Image backdrop(const std::function<Col(double, double, int, int)>& f) {
    // u and v are sampled at pixel centres. v is near 1 at row 0 and near 0 at the last row, and
    // the scene functions treat v as height. x and y are passed through for per-pixel hashes.
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            double u = (x + 0.5) / N, v = 1 - (y + 0.5) / N;
            Col c = f(u, v, x, y);
            // Channels are clamped and alpha is set to 1.
            img.set(x, y, {clamp01(c.r), clamp01(c.g), clamp01(c.b)}, 1);
        }
    return img;
}

// A skyline height in v units. Backdrops fill v below it with a hill silhouette.
double hills(double u, double base, double amp, double freq, int seed) {
    return base + amp * (0.6 * ridged(u * freq, seed * 0.1, seed, 4) + 0.4 * fbm(u * freq * 0.7, 0.3, seed + 1, 3));
}

Image caveBackdrop() {
    return backdrop([](double u, double v, int x, int y) {
        double n = fbm(u * 5, v * 5, 1101, 5);
        double c = cellNoise(u * 9, v * 9, 1102);
        Col col = mix(hex(0x1c1714), hex(0x3a2f28), n);
        col = scale(col, 0.8 + 0.35 * smoothstep(0.1, 0.6, c));
        // glowing fungus and crystal light far away
        double glow = 0;
        // Nine glow spots at hashed positions, each with a Gaussian falloff exp(-400 d²).
        for (int i = 0; i < 9; i++) {
            double gx = hash01(i, 0, 1103), gy = 0.2 + 0.6 * hash01(i, 1, 1103);
            double d = (u - gx) * (u - gx) + (v - gy) * (v - gy);
            glow += dexp(-d * 400) * 0.5;
        }
        col = add(col, scale(hex(0x3fa8c8), glow));
        // hanging stalactites in silhouette
        double sx = u * 40;
        // Forty silhouette columns across the width. 1 - 2|frac - 0.5| is 1 mid-column and 0 at
        // its edges, so each tip hangs down to 0.85 - 0.25*hash and narrows back to 0.85.
        double tip = 0.85 - 0.25 * hash01(ifloor(sx), 0, 1104) * (1 - std::fabs(sx - ifloor(sx) - 0.5) * 2);
        if (v > tip) col = scale(col, 0.55);
        return col;
    });
}

Image sunsetBackdrop() {
    return backdrop([](double u, double v, int x, int y) {
        // A sky gradient toward the top of the picture.
        Col c = mix(hex(0xffb36b), hex(0xff6f61), smoothstep(0.3, 0.55, v));
        c = mix(c, hex(0x5b3a8c), smoothstep(0.55, 0.95, v));
        double sun = dsqrt((u - 0.3) * (u - 0.3) + (v - 0.42) * (v - 0.42));
        // The sun disc, centred at (0.3, 0.42), gets a soft edge between radii 0.05 and 0.06; the
        // next line adds a wider glow.
        c = mix(c, hex(0xfff1c1), smoothstep(0.06, 0.05, sun));
        c = add(c, scale(hex(0xffc080), dexp(-sun * 8) * 0.4));
        double cd = smoothstep(0.5, 0.75, fbm(u * 3, v * 8, 1201, 6)) * smoothstep(0.35, 0.6, v);
        c = mix(c, mix(hex(0xffd0a0), hex(0x7a4a8a), smoothstep(0.4, 0.9, v)), cd * 0.8);
        // far islands in silhouette
        for (int i = 0; i < 5; i++) {
            // Five distant islands: each has a flat top at iy, and its underside bulges down by up
            // to 0.06.
            double ix = hash01(i, 0, 1202), iy = 0.45 + 0.35 * hash01(i, 1, 1202), w = 0.05 + 0.05 * hash01(i, 2, 1202);
            double t = (u - ix) / w;
            if (std::fabs(t) < 1 && v < iy + 0.01 && v > iy - 0.06 * (1 - t * t)) c = mix(c, hex(0x6a4a7a), 0.7);
        }
        // The foreground hills keep 30% of the scene colour.
        if (v < hills(u, 0.3, 0.08, 2, 1203)) c = mix(hex(0x8a5a7a), c, 0.3);
        return c;
    });
}

Image desertBackdrop() {
    return backdrop([](double u, double v, int x, int y) {
        Col c = mix(hex(0xffd9a0), hex(0x6fa8dc), smoothstep(0.35, 0.9, v));
        double sun = dsqrt((u - 0.75) * (u - 0.75) + (v - 0.7) * (v - 0.7));
        c = mix(c, hex(0xfffbe8), smoothstep(0.045, 0.035, sun));
        c = add(c, scale(hex(0xffe0a0), dexp(-sun * 10) * 0.35));
        // distant mesas with flat tops
        double m = 0.38 + 0.12 * smoothstep(0.45, 0.55, fbm(u * 6, 0.5, 1301, 2));
        if (v < m) c = mix(hex(0xc77a4a), hex(0xa85a38), fbm(u * 30, v * 60, 1302, 3));
        if (v < hills(u, 0.25, 0.06, 3, 1303)) c = hex(0x8a4a30);
        return c;
    });
}

Image nightBackdrop() {
    return backdrop([](double u, double v, int x, int y) {
        Col c = mix(hex(0x1a2a4a), hex(0x05081a), smoothstep(0.3, 1.0, v));
        // Pixels whose hash exceeds 0.996 become stars, brighter the closer the hash is to 1.
        double st = hash01(x, y, 1401);
        if (st > 0.996) c = mix(c, hex(0xfff8e0), (st - 0.996) / 0.004);
        double neb = fbm(u * 4, v * 4, 1402, 5);
        c = add(c, scale(hex(0x3a2a6a), smoothstep(0.55, 0.8, neb) * 0.35));
        double md = dsqrt((u - 0.22) * (u - 0.22) + (v - 0.78) * (v - 0.78));
        double cr = fbm(u * 40, v * 40, 1403, 3);
        // The moon disc at (0.22, 0.78) has radius about 0.07 and is textured by fine fbm; a glow
        // follows.
        c = mix(c, mix(hex(0xf4f1e0), hex(0xc8c4b0), cr), smoothstep(0.07, 0.065, md));
        c = add(c, scale(hex(0x8090c0), dexp(-md * 12) * 0.25));
        if (v < hills(u, 0.33, 0.1, 2.2, 1404)) c = hex(0x0e1424);
        // a far castle
        double cx = std::fabs(u - 0.7);
        // The castle: a central keep within 0.06 of u = 0.7 up to v = 0.5, plus towers from 0.05
        // to 0.075 out that reach 0.56. The next line draws one lit window.
        if ((cx < 0.06 && v < 0.5) || (cx > 0.05 && cx < 0.075 && v < 0.56)) c = hex(0x0a0f1c);
        if (cx < 0.004 && std::fabs(v - 0.46) < 0.008) c = hex(0xffc860);
        return c;
    });
}

Image ashBackdrop() {
    return backdrop([](double u, double v, int x, int y) {
        Col c = mix(hex(0xff6a2a), hex(0x2a0e0e), smoothstep(0.25, 0.85, v));
        // Adding v to the u coordinate skews the smoke diagonally.
        double smoke = fbm(u * 3 + v, v * 5, 1501, 6);
        c = mix(c, hex(0x1a1414), smoothstep(0.4, 0.8, smoke) * 0.8);
        double ember = hash01(x, y, 1502);
        // Embers appear only above v = 0.3.
        if (ember > 0.998 && v > 0.3) c = hex(0xffb050);
        // A volcano silhouette peaking at 0.42 over u = 0.65, sloping 0.9; its vent near the axis
        // glows.
        double vol = 0.42 - std::fabs(u - 0.65) * 0.9;
        if (v < vol) c = mix(hex(0x2a1a18), hex(0xff4a10), smoothstep(0.02, 0.0, std::fabs(u - 0.65) - 0.01) * 0.6);
        if (v < hills(u, 0.22, 0.08, 2.5, 1503)) c = hex(0x1a1010);
        return c;
    });
}

}  // namespace

// ---- the list of shipped levels -------------------------------------------------------------
void generateLevels(const std::string& dataDir) {
    // shape builds the mask, biome paints it, and a null backdrop means no .bg file is written.
    // keepPockets leaves enclosed air unsealed.
    struct Plan {
        void (*shape)(Level&);
        Biome biome;
        Image (*backdrop)();
        bool keepPockets;
    };
    // Starts from the meadow values with seed 701 and overrides the cover, soil, rock and strata;
    // blades are off.
    Biome snow = meadowBiome(701);
    snow.topLight = hex(0xffffff);
    snow.topDark = hex(0xc8daf0);
    snow.topDepth = 10;
    snow.soil = hex(0x6a5a4e);
    snow.soilDark = hex(0x4a3e36);
    snow.soilDepth = 12;
    snow.blades = false;
    snow.rock = hex(0x6a7078);
    snow.rockDark = hex(0x40454c);
    snow.strata[0] = hex(0x7a7f88);
    snow.strata[1] = hex(0x666a72);
    snow.strata[2] = hex(0x8a8e96);
    snow.strata[3] = hex(0x5a5e66);

    Biome cave = meadowBiome(301);
    cave.rock = hex(0x5c534c);
    cave.rockDark = hex(0x3a332e);
    cave.oreAmount = 0.25;
    cave.ore[1] = hex(0xb070ff);
    // Sky colours only tint air pixels, which stay at alpha 0.
    cave.skyTop = hex(0x3a2f28);
    cave.skyBottom = hex(0x1c1714);

    Biome canyon = meadowBiome(501);
    canyon.topLight = hex(0xe8c08a);
    canyon.topDark = hex(0xc89a66);
    canyon.topDepth = 4;
    canyon.soil = hex(0xc0703f);
    canyon.soilDark = hex(0x9a5030);
    canyon.soilDepth = 10;
    canyon.strata[0] = hex(0xc8643a);
    canyon.strata[1] = hex(0xe09a5c);
    canyon.strata[2] = hex(0xa8482a);
    canyon.strata[3] = hex(0xd8b07a);
    canyon.bandHeight = 18;
    canyon.rock = hex(0xa05a3a);
    canyon.rockDark = hex(0x7a3a22);
    canyon.blades = false;
    canyon.oreAmount = 0.06;
    canyon.skyTop = hex(0x6fa8dc);
    canyon.skyBottom = hex(0xffd9a0);

    Biome volcano = meadowBiome(801);
    volcano.topLight = hex(0x5a5450);
    volcano.topDark = hex(0x3a3432);
    volcano.topDepth = 4;
    volcano.soil = hex(0x4a3a34);
    volcano.soilDark = hex(0x2a2220);
    volcano.strata[0] = hex(0x4a403c);
    volcano.strata[1] = hex(0x5a4a42);
    volcano.strata[2] = hex(0x3a302c);
    volcano.strata[3] = hex(0x6a5248);
    volcano.rock = hex(0x3a3434);
    volcano.rockDark = hex(0x201c1c);
    volcano.ore[0] = hex(0xff7a20);
    volcano.ore[1] = hex(0xffc040);
    volcano.oreAmount = 0.15;
    volcano.blades = false;
    volcano.skyTop = hex(0x2a0e0e);
    volcano.skyBottom = hex(0xff6a2a);
    Biome islands = meadowBiome(401);
    islands.skyTop = hex(0x5b3a8c);
    islands.skyBottom = hex(0xffb36b);
    Biome towers = meadowBiome(601);
    towers.skyTop = hex(0x05081a);
    towers.skyBottom = hex(0x1a2a4a);

    // The array index becomes the level number in the file name, so reordering renames the files
    // and moves their sums.
    const Plan plans[8] = {
        {levelHills, meadowBiome(201), nullptr, false},
        {levelCaves, cave, caveBackdrop, false},
        {levelIslands, islands, sunsetBackdrop, false},
        {levelCanyon, canyon, desertBackdrop, false},
        {levelTowers, towers, nightBackdrop, true},
        {levelSnow, snow, nullptr, false},
        {levelVolcano, volcano, ashBackdrop, false},
        {levelArena, meadowBiome(901), nullptr, false},
    };
    for (int i = 0; i < 8; i++) {
        Level lv;
        plans[i].shape(lv);
        // Finishing runs in a fixed order: shape, solid bottom, seal pockets, spawn check, paint.
        // paintLevel's depths and bevel read the final mask, so sealing must come first.
        solidBottom(lv, 12);
        sealPockets(lv, plans[i].keepPockets, M_AUTO);
        // The check only warns; the level is still written.
        if (!spawnsOpen(lv)) std::fprintf(stderr, "level%i: a fighter would start sealed in\n", i);
        std::vector<uint8_t> rgba = paintLevel(lv, plans[i].biome);
        char name[64];
        // The names are appended to dataDir; 64 bytes hold the longest, "/levels/level7.tga.bg".
        std::snprintf(name, sizeof name, "/levels/level%i.tga", i);
        writeTga(dataDir + name, rgba.data(), N, N);
        if (plans[i].backdrop) {
            std::snprintf(name, sizeof name, "/levels/level%i.tga.bg", i);
            // Saved next to the level as "levelN.tga.bg", using Image::save rather than writeTga.
            plans[i].backdrop().save(dataDir + name);
        }
    }
}
