// The characters: six fighters, each with a character file, a portrait, three
// skins, the normal and transformed MD2 meshes with their model definition
// files, and for some of them their own beam and Spirit bomb pictures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/content/char_mesh.h"
#include "tools/content/generate.h"
#include "tools/content/tga_write.h"

namespace {

// Colours for the character file, written with three decimals by appendColour; every value in
// looks lies in 0..1, which the attack pictures rely on when blending towards white.
typedef float Rgb[3];

// Everything generateCharacters needs for one fighter: the palette paintSkin uses, the shapes
// buildFighterMesh poses, and the values written to the character file.
struct CharacterLook {
    const char* name;
    // Written to the character file as "drawsize" with three decimals.
    float drawSize;
    // skin colours, 0..255
    uint8_t skin[3], hair[3], top[3], under[3], pants[3], belt[3], boots[3], bands[3], emblem[3];
    // build and hair0 shape the normal mesh; transformedShape scales build and takes hairSsjSpikes
    // in place of hair0.spikes.
    Build build;
    HairStyle hair0;
    int hairSsjSpikes;
    // character file values
    Rgb aura, auraSsj, auraSsj3;
    Rgb kameStart, kameBeam, kameParticle, kameLight, kameExp;
    // Each entry is written as an integer after the key at the same index in switchKeys.
    int switches[8];  // in the file's key order
    // ownBeam adds beam.tga, beamhead.tga and their sprite keys; ownSpirit adds spirit.tga and its
    // key. Without the flag, no sprite key is written.
    bool ownBeam, ownSpirit;
    // Both are written for every fighter; spiritLight also colours the spirit picture when
    // ownSpirit is set.
    Rgb spiritExp, spiritLight;
};

// Index s here pairs with switches[s], so reordering keys changes which value each key receives.
const char* const switchKeys[8] = {"Kamedrawparticle", "Kamerotate",         "Kamedrawbeam", "Kamedrawstart",
                                   "Kamedrawthingie",  "Kamedrawchargeball", "Spiritrotate", "Spiritdrawupeff"};

// Rows follow the member order of CharacterLook: name, draw size, nine skin colours, build, hair,
// transformed spike count, three aura colours, five beam colours, eight switches, two flags, two
// spirit colours. A row's position becomes its folder id (char0, char1, …), so reordering renames
// the output.
const CharacterLook looks[] = {
    {"Tenkai", 1.0f,
     {242, 196, 160}, {24, 22, 30}, {238, 122, 32}, {40, 70, 170}, {238, 122, 32}, {40, 70, 170}, {40, 70, 170},
     {40, 70, 170}, {250, 250, 240},
     {1.0f, 5.2f, 4.0f, 1.0f, 3.7f},
     {11, 4.6f, 0.25f, 0.7f, 0.3f, 0.7f}, 13,
     {1, 1, 1}, {1, 1, 0}, {0.9f, 0.9f, 0},
     {0.7f, 0.8f, 1}, {0.5f, 0.7f, 1}, {0.8f, 0.9f, 1}, {0.6f, 0.7f, 1}, {0, 0, 1},
     {1, 1, 1, 1, 1, 1, 1, 1}, false, false,
     {1, 1, 1}, {1, 1, 1}},
    {"Vorn", 1.0f,
     {236, 190, 150}, {16, 14, 22}, {36, 50, 120}, {36, 50, 120}, {36, 50, 120}, {230, 230, 235}, {235, 235, 240},
     {235, 235, 240}, {230, 190, 60},
     {1.0f, 5.4f, 4.1f, 1.0f, 3.6f},
     {13, 5.5f, 0.85f, 0.15f, 0.0f, 0.0f}, 15,
     {0.7f, 0.7f, 1}, {1, 0.9f, 0.2f}, {1, 1, 0.4f},
     {1, 0.85f, 0.4f}, {1, 0.9f, 0.3f}, {1, 1, 0.6f}, {1, 0.8f, 0.3f}, {1, 0.6f, 0},
     {1, 0, 1, 1, 1, 1, 1, 1}, false, false,
     {1, 0.9f, 0.5f}, {1, 0.9f, 0.6f}},
    {"Sheng", 0.95f,
     {226, 182, 140}, {60, 40, 28}, {60, 150, 80}, {240, 240, 230}, {240, 240, 230}, {130, 60, 160}, {90, 60, 40},
     {130, 60, 160}, {20, 20, 20},
     {0.97f, 5.0f, 3.8f, 0.95f, 3.6f},
     {9, 3.2f, 0.2f, 0.9f, 0.0f, 0.4f}, 12,
     {0.6f, 1, 0.6f}, {1, 1, 0.2f}, {0.9f, 1, 0.3f},
     {0.6f, 1, 0.6f}, {0.4f, 1, 0.5f}, {0.7f, 1, 0.7f}, {0.5f, 1, 0.6f}, {0, 0.6f, 0.2f},
     {1, 1, 1, 0, 1, 0, 1, 1}, false, false,
     {0.8f, 1, 0.8f}, {0.7f, 1, 0.7f}},
    {"Kira", 0.95f,
     {244, 206, 178}, {190, 40, 40}, {110, 50, 150}, {30, 30, 40}, {30, 30, 40}, {220, 180, 50}, {110, 50, 150},
     {220, 180, 50}, {220, 180, 50},
     {0.95f, 4.8f, 3.6f, 0.9f, 3.5f},
     {12, 4.0f, 0.1f, 0.6f, 0.8f, 0.5f}, 14,
     {1, 0.6f, 1}, {1, 0.8f, 0.3f}, {1, 0.9f, 0.5f},
     {1, 0.6f, 1}, {0.9f, 0.4f, 1}, {1, 0.7f, 1}, {0.9f, 0.5f, 1}, {0.6f, 0, 0.8f},
     {1, 1, 1, 1, 1, 1, 0, 1}, true, false,
     {1, 0.7f, 1}, {1, 0.6f, 1}},
    {"Brakka", 1.12f,
     {200, 150, 110}, {200, 90, 30}, {150, 40, 30}, {60, 40, 30}, {70, 60, 50}, {40, 30, 25}, {40, 30, 25},
     {180, 170, 160}, {240, 200, 60},
     {1.05f, 6.0f, 4.8f, 1.25f, 3.8f},
     {7, 5.0f, 1.0f, 0.0f, 0.0f, 0.0f}, 10,
     {1, 0.6f, 0.3f}, {1, 0.8f, 0.1f}, {1, 0.5f, 0.1f},
     {1, 0.6f, 0.3f}, {1, 0.4f, 0.1f}, {1, 0.7f, 0.3f}, {1, 0.5f, 0.2f}, {1, 0.2f, 0},
     {1, 1, 1, 1, 0, 1, 1, 0}, false, true,
     {1, 0.5f, 0.2f}, {1, 0.6f, 0.3f}},
    {"Yune", 0.9f,
     {250, 222, 200}, {200, 210, 225}, {240, 244, 250}, {40, 160, 170}, {40, 160, 170}, {40, 160, 170},
     {240, 244, 250}, {40, 160, 170}, {40, 160, 170},
     {0.93f, 4.6f, 3.5f, 0.85f, 3.5f},
     {14, 4.2f, 0.05f, 0.4f, 0.6f, 0.8f}, 16,
     {0.6f, 1, 1}, {0.8f, 1, 1}, {1, 1, 1},
     {0.6f, 1, 1}, {0.4f, 1, 1}, {0.8f, 1, 1}, {0.5f, 1, 1}, {0, 0.7f, 0.8f},
     {1, 1, 1, 1, 1, 1, 1, 1}, true, true,
     {0.7f, 1, 1}, {0.6f, 1, 1}},
};
// Derived from the array, so adding a row needs no other change.
const int lookCount = (int)(sizeof looks / sizeof looks[0]);

// Side of every skin in pixels; it is also passed to encodeMd2 and used to turn texture
// coordinates into pixels, so all three agree.
const int SKIN = 256;

// ---- small painting helpers ----------------------------------------------------------------
// A repeatable little noise for texture, 0..1.
float noise(int x, int y, int seed) {
    // Mixes coordinates and seed into one 32-bit hash; unsigned arithmetic wraps, so overflow is
    // well defined. Equal inputs give equal results, and each region's own seed keeps textures
    // from matching.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 10 bits, 0..1023, so the result spans exactly 0..1 inclusive.
    return (float)((h ^ (h >> 16)) & 1023) / 1023.0f;
}

struct Canvas {
    int w, h;
    // Bottom-up rows match skinV, where v = 0 is the bottom row, so sampling needs no flip.
    std::vector<uint8_t> px;  // RGBA, row 0 at the bottom
    Canvas(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_ * 4, 0) {}
    void set(int x, int y, float r, float g, float b, float a = 255) {
        // Out-of-range writes are dropped, so painters need no bounds checks of their own.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[((size_t)y * w + x) * 4];
        // Clamping before the cast matters because converting an out-of-range float to uint8_t is
        // undefined behaviour; for example 300 is stored as 255.
        p[0] = (uint8_t)std::clamp(r, 0.0f, 255.0f);
        p[1] = (uint8_t)std::clamp(g, 0.0f, 255.0f);
        p[2] = (uint8_t)std::clamp(b, 0.0f, 255.0f);
        p[3] = (uint8_t)std::clamp(a, 0.0f, 255.0f);
    }
    // Clamps to the nearest edge pixel, so u = 1 reads column 255 instead of 256.
    const uint8_t* at(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return &px[((size_t)y * w + x) * 4];
    }
};

// Pixel rectangle of a skin region.
void regionPixels(int region, int& x0, int& y0, int& x1, int& y1) {
    // Truncates the region's texture rectangle to pixels, e.g. 0.5 × 256 = 128; callers cover
    // x0..x1−1 and y0..y1−1.
    float r[4];
    skinRegionRect(region, r);
    x0 = (int)(r[0] * SKIN), y0 = (int)(r[1] * SKIN), x1 = (int)(r[2] * SKIN), y1 = (int)(r[3] * SKIN);
}

// Fills a region with a colour, lightly textured; `shade(u, v)` may darken it.
template <class F>
void fillRegion(Canvas& c, int region, const uint8_t* col, int seed, F shade) {
    int x0, y0, x1, y1;
    regionPixels(region, x0, y0, x1, y1);
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            // u and v are measured at pixel centres and normalised to the region, e.g. in a
            // 64-pixel-wide region x = x0 gives u = 0.5/64 ≈ 0.008. An empty region never enters
            // the loop, so it never divides by zero.
            float u = (x - x0 + 0.5f) / (x1 - x0), v = (y - y0 + 0.5f) / (y1 - y0);
            // The noise scales colours by 0.94..1.02 before shading; anything above 255 is clamped
            // by set.
            float k = (0.94f + 0.08f * noise(x, y, seed)) * shade(u, v);
            c.set(x, y, col[0] * k, col[1] * k, col[2] * k);
        }
    }
}
// Unshaded version: the shade is always 1.
void fillRegion(Canvas& c, int region, const uint8_t* col, int seed) {
    fillRegion(c, region, col, seed, [](float, float) { return 1.0f; });
}

// Paints on a region where `inside(u, v)` holds.
template <class F>
void paintRegion(Canvas& c, int region, const uint8_t* col, F inside) {
    int x0, y0, x1, y1;
    regionPixels(region, x0, y0, x1, y1);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            float u = (x - x0 + 0.5f) / (x1 - x0), v = (y - y0 + 0.5f) / (y1 - y0);
            if (inside(u, v)) c.set(x, y, col[0], col[1], col[2]);
        }
}

// The skin of one form: 0 normal, 1 transformed, 2 transformed at high power.
Canvas paintSkin(const CharacterLook& L, int form) {
    // Neutral grey for texels outside every region.
    Canvas c(SKIN, SKIN);
    for (int y = 0; y < SKIN; y++)
        for (int x = 0; x < SKIN; x++) c.set(x, y, 128, 128, 128);
    uint8_t hair[3] = {L.hair[0], L.hair[1], L.hair[2]};
    // Transformed forms replace the hair colour; form 2 uses a paler tone.
    if (form == 1) hair[0] = 255, hair[1] = 214, hair[2] = 60;
    if (form == 2) hair[0] = 255, hair[1] = 236, hair[2] = 150;
    const uint8_t white[3] = {250, 250, 250}, black[3] = {12, 10, 14};
    uint8_t iris[3] = {30, 30, 40};
    // Every transformed form shares one iris colour.
    if (form > 0) iris[0] = 20, iris[1] = 170, iris[2] = 160;

    // Head: u runs round the head with the face at u = 0.25, v from chin (0) to crown (1).
    fillRegion(c, REGION_HEAD, L.skin, 1, [](float, float v) { return v < 0.15f ? 0.9f : 1.0f; });
    // Scalp: above v = 0.78 over the face centre, dropping to 0.68 once u is 0.25 or more from it;
    // where u is more than 0.3 from the face centre, hair reaches down to v = 0.45.
    paintRegion(c, REGION_HEAD, hair, [](float u, float v) {
        float d = std::fabs(u - 0.25f);
        return v > 0.78f - 0.1f * std::min(1.0f, d * 4) || (d > 0.3f && v > 0.45f);
    });
    for (int side = -1; side <= 1; side += 2) {
        // The two eyes sit 0.075 either side of the face centre, at u = 0.175 and u = 0.325.
        float eu = 0.25f + side * 0.075f, ev = 0.56f;
        // Eye white: an ellipse with half-axes 0.034 in u and 0.05 in v.
        paintRegion(c, REGION_HEAD, white, [=](float u, float v) {
            float a = (u - eu) / 0.034f, b = (v - ev) / 0.05f;
            return a * a + b * b < 1;
        });
        paintRegion(c, REGION_HEAD, iris, [=](float u, float v) {
            // For both eyes the iris centre is moved 0.012 towards u = 0.25.
            float a = (u - (eu - side * 0.012f)) / 0.017f, b = (v - ev) / 0.04f;
            return a * a + b * b < 1;
        });
        paintRegion(c, REGION_HEAD, black, [=](float u, float v) {
            float a = (u - eu) / 0.045f;
            // Brow: its lower edge sits 0.075 above the eye (0.085 except in form 2) and tilts
            // with slope 0.3, or 0.8 when transformed, so the end nearer the face centre is
            // higher, by 0.8 × 0.045 = 0.036 at full slope.
            float top = ev + 0.075f + (form == 2 ? 0.0f : 0.01f) - side * (u - eu) * (form > 0 ? 0.8f : 0.3f);
            // The bar is 0.09 wide in u and 0.022 tall, or 0.035 in form 2.
            return std::fabs(a) < 1 && v > top && v < top + (form == 2 ? 0.035f : 0.022f);
        });
    }
    const uint8_t mouth[3] = {120, 50, 50};
    // Mouth: a small bar spanning u 0.22..0.28 and v 0.348..0.372.
    paintRegion(c, REGION_HEAD, mouth, [](float u, float v) { return std::fabs(u - 0.25f) < 0.03f && std::fabs(v - 0.36f) < 0.012f; });

    // Hair with darker streaks along its length.
    fillRegion(c, REGION_HAIR, hair, 2, [](float u, float) { return 0.85f + 0.15f * std::fabs(std::sin(u * 37.7f)); });
    fillRegion(c, REGION_SKIN, L.skin, 3);
    // Jacket: the front of the torso is at u = 0.75; a collar opening showing the
    // undershirt and an emblem on the chest.
    fillRegion(c, REGION_TOP, L.top, 4, [](float u, float v) {
        // Brightest (1.0) at the front, u = 0.75, falling to 0.84 at the back, u = 0.25; the
        // bottom tenth is 0.1 darker.
        return 0.92f + 0.08f * std::cos((u - 0.75f) * 6.283f) - (v < 0.1f ? 0.1f : 0.0f);
    });
    // Collar opening: a wedge of undershirt above v = 0.62 whose half-width grows by 0.35 per unit
    // of v, reaching 0.133 at v = 1.
    paintRegion(c, REGION_TOP, L.under, [](float u, float v) { return v > 0.62f && std::fabs(u - 0.75f) < (v - 0.62f) * 0.35f; });
    const uint8_t* em = L.emblem;
    // White backing for the emblem, centred at u = 0.84 (0.09 off the front) and v = 0.55.
    paintRegion(c, REGION_TOP, white, [](float u, float v) {
        float a = (u - 0.84f) / 0.045f, b = (v - 0.55f) / 0.09f;
        return a * a + b * b < 1;
    });
    // The emblem is a smaller ellipse over the backing, with a gap of 0.012 in u at its middle
    // that leaves a thin white line through it.
    paintRegion(c, REGION_TOP, em, [](float u, float v) {
        float a = (u - 0.84f) / 0.03f, b = (v - 0.55f) / 0.06f;
        return a * a + b * b < 1 && std::fabs(u - 0.84f) > 0.006f;
    });
    fillRegion(c, REGION_PANTS, L.pants, 5, [](float u, float) { return 0.9f + 0.1f * std::fabs(std::sin(u * 25.1f)); });
    fillRegion(c, REGION_BELT, L.belt, 6);
    // The top of the boots, v > 0.85, is darkened to 0.8.
    fillRegion(c, REGION_BOOTS, L.boots, 7, [](float, float v) { return v > 0.85f ? 0.8f : 1.0f; });
    fillRegion(c, REGION_BANDS, L.bands, 8);
    fillRegion(c, REGION_UNDER, L.under, 9);
    return c;
}

// ---- the portrait: the fighter's head and shoulders, rendered ---------------------------------
const float rampLevels[16] = {120, 120, 150, 150, 150, 160, 160, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// Draws frame 0 with an orthographic view, a depth buffer, a stepped light ramp and black
// outlines, over a glow in the aura colour.
Canvas paintPortrait(const CharacterLook& L, const FighterMesh& mesh, const Canvas& skin) {
    const int N = 128;
    Canvas c(N, N);
    // Backdrop: the aura colour fading out from the middle.
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // Distance from (64, 60) divided by 90; brightness is 0.8 at that point and never
            // below 0.15 × 0.8 = 0.12.
            float d = std::sqrt((float)((x - 64) * (x - 64) + (y - 60) * (y - 60))) / 90.0f;
            float k = std::max(0.15f, 1.0f - d) * 0.8f;
            c.set(x, y, 255 * L.aura[0] * k, 255 * L.aura[1] * k, 255 * L.aura[2] * k);
        }
    // The first frame, turned a little towards the viewer.
    const std::vector<float>& f = mesh.frames[0];
    const int nv = mesh.vertexCount;
    // Yaw of 0.5 radians about the vertical axis.
    const float yaw = 0.5f, cy = std::cos(yaw), sy = std::sin(yaw);
    float top = -1e9f;
    for (int i = 0; i < nv; i++) top = std::max(top, f[3 * i + 1]);
    // A 19-unit square window whose top sits 1.5 above the highest vertex; on the roughly 40-unit
    // figure this frames the head and shoulders.
    const float viewTop = top + 1.5f, span = 19.0f;
    std::vector<float> px(nv), py(nv), pz(nv);
    for (int i = 0; i < nv; i++) {
        float x = f[3 * i], y = f[3 * i + 1], z = f[3 * i + 2];
        float rx = x * cy + z * sy, rz = -x * sy + z * cy;  // turned about y, the face towards +z
        // Maps rx from −9.5..9.5 onto 0..128, so rx = 0 lands at x = 64.
        px[i] = (rx + span / 2) / span * N;
        // viewTop − span maps to row 0 and viewTop to row 128, which keeps the canvas's bottom-up
        // rows.
        py[i] = (y - (viewTop - span)) / span * N;
        // Larger rz is nearer the viewer, so the depth test keeps the largest value.
        pz[i] = rz;
    }
    // Vertex normals as the game computes them, turned the same way.
    std::vector<float> nx(nv, 0), ny(nv, 0), nz(nv, 0);
    // Each triangle adds its unit normal (R−P)×(Q−P) to its three vertices, so every touching face
    // counts equally, whatever its area.
    for (const MeshTriangle& t : mesh.triangles) {
        const float* P = &f[3 * t.v[0]];
        const float* Q = &f[3 * t.v[1]];
        const float* R = &f[3 * t.v[2]];
        float a[3] = {R[0] - P[0], R[1] - P[1], R[2] - P[2]}, b[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Degenerate triangles are skipped so that dividing by l never happens with l = 0.
        if (l <= 0) continue;
        for (int k = 0; k < 3; k++) {
            nx[t.v[k]] += n[0] / l, ny[t.v[k]] += n[1] / l, nz[t.v[k]] += n[2] / l;
        }
    }
    std::vector<float> light(nv);
    // The light direction has length ≈ 0.999 (0.2025 + 0.36 + 0.4356 = 0.998 squared), so d is
    // close to the cosine between normal and light.
    const float lx = -0.45f, ly = 0.6f, lz = 0.66f;
    for (int i = 0; i < nv; i++) {
        // The normal is turned by the same yaw as the positions, so the light stays fixed relative
        // to the view.
        float x = nx[i] * cy + nz[i] * sy, z = -nx[i] * sy + nz[i] * cy, y = ny[i];
        float l = std::sqrt(x * x + y * y + z * z);
        // A vertex with no usable face has a zero normal and ends up with the minimum of 0.1.
        float d = l > 0 ? (x * lx + y * ly + z * lz) / l : 0;
        // The limits keep the ramp index in 1..14: 0.1 × 16 = 1.6 gives 1, and 0.9 × 16 = 14.4
        // gives 14.
        light[i] = std::clamp(d, 0.1f, 0.9f);
    }
    std::vector<float> depth((size_t)N * N, -1e9f);
    std::vector<uint8_t> covered((size_t)N * N, 0);
    for (const MeshTriangle& t : mesh.triangles) {
        const int a = t.v[0], b = t.v[1], d = t.v[2];
        // Signed double area in pixels; its sign depends on winding, and no face is culled,
        // because dividing by −area gives correct weights for either sign.
        float area = (px[b] - px[a]) * (py[d] - py[a]) - (px[d] - px[a]) * (py[b] - py[a]);
        // Triangles seen edge-on would divide by almost zero, so they are skipped.
        if (std::fabs(area) < 1e-6f) continue;
        // Bounding box of the three projected corners, clipped to the canvas.
        int x0 = std::max(0, (int)std::floor(std::min({px[a], px[b], px[d]})));
        int x1 = std::min(N - 1, (int)std::ceil(std::max({px[a], px[b], px[d]})));
        int y0 = std::max(0, (int)std::floor(std::min({py[a], py[b], py[d]})));
        int y1 = std::min(N - 1, (int)std::ceil(std::max({py[a], py[b], py[d]})));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                // Samples at pixel centres; the name sy2 avoids clashing with the yaw sine sy.
                float sx = x + 0.5f, sy2 = y + 0.5f;
                // w1 is the weight of vertex b and w2 that of vertex d, i.e. each one's share of
                // the area opposite it.
                float w1 = ((px[d] - px[a]) * (sy2 - py[a]) - (sx - px[a]) * (py[d] - py[a])) / -area;
                float w2 = ((sx - px[a]) * (py[b] - py[a]) - (px[b] - px[a]) * (sy2 - py[a])) / -area;
                float w0 = 1 - w1 - w2;
                // The pixel lies outside when any weight is negative; pixels on a shared edge can
                // pass for both triangles, and the depth test settles them.
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float z = w0 * pz[a] + w1 * pz[b] + w2 * pz[d];
                size_t idx = (size_t)y * N + x;
                // A strict test keeps the first triangle drawn when two depths are equal.
                if (z <= depth[idx]) continue;
                depth[idx] = z;
                covered[idx] = 1;
                // Linear interpolation of texture coordinates is exact here because the projection
                // is orthographic.
                float u = w0 * mesh.skinU[t.st[0]] + w1 * mesh.skinU[t.st[1]] + w2 * mesh.skinU[t.st[2]];
                float v = w0 * mesh.skinV[t.st[0]] + w1 * mesh.skinV[t.st[1]] + w2 * mesh.skinV[t.st[2]];
                float l = w0 * light[a] + w1 * light[b] + w2 * light[d];
                // The light ramp gives 120 at index 1, 150 at 2–4, 160 at 5–6 and full brightness
                // from 7 up, so l ≥ 0.4375 is unshaded.
                float ramp = rampLevels[std::clamp((int)(l * 16), 0, 15)] / 255.0f;
                // Truncation to texels; at clamps u = 1 or v = 1 back onto the last row or column.
                const uint8_t* tex = skin.at((int)(u * SKIN), (int)(v * SKIN));
                c.set(x, y, tex[0] * ramp, tex[1] * ramp, tex[2] * ramp);
            }
    }
    // Black edges where the figure meets the backdrop or folds over itself.
    std::vector<uint8_t> edge((size_t)N * N, 0);
    // Skips the outer ring so that all four neighbours exist; the frame drawn afterwards covers
    // that ring anyway.
    for (int y = 1; y < N - 1; y++)
        for (int x = 1; x < N - 1; x++) {
            size_t i = (size_t)y * N + x;
            if (!covered[i]) continue;
            for (int k = 0; k < 4; k++) {
                // k = 0..3 selects the neighbour above, below, right and left.
                size_t j = (size_t)(y + (k == 0) - (k == 1)) * N + (x + (k == 2) - (k == 3));
                // An edge is where a neighbour is backdrop, or where this pixel is more than 2.5
                // units nearer than the neighbour, so only the front side of a fold gets the line.
                if (!covered[j] || depth[i] - depth[j] > 2.5f) edge[i] = 1;
            }
        }
    // Outlines are applied after all shading, so no later triangle paints over them.
    for (size_t i = 0; i < edge.size(); i++)
        if (edge[i]) c.set((int)(i % N), (int)(i / N), 0, 0, 0);
    for (int k = 0; k < N; k++) {
        // A one-pixel black frame around the picture.
        c.set(k, 0, 0, 0, 0), c.set(k, N - 1, 0, 0, 0), c.set(0, k, 0, 0, 0), c.set(N - 1, k, 0, 0, 0);
    }
    return c;
}

// ---- a character's own attack pictures -----------------------------------------------------------
Canvas paintBeamBody(const float* col) {
    const int N = 64;
    Canvas c(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // For example y = 0 gives |0.5/64 − 0.5| × 2 ≈ 0.984.
            float d = std::fabs((y + 0.5f) / N - 0.5f) * 2;  // 0 in the middle, 1 at the edges
            float ripple = 0.08f * std::sin(x * 6.283f * 2 / N + d * 4);
            // Opaque in the middle and nearly clear at the edges; the ripple moves the alpha by up
            // to ±0.08.
            float a = std::clamp(1.0f - d * d + ripple, 0.0f, 1.0f);
            // The colour is blended towards white where d < 0.4: fully at d = 0, halfway at d =
            // 0.2.
            float core = std::clamp(1.0f - d * 2.5f, 0.0f, 1.0f);
            c.set(x, y, 255 * (col[0] + (1 - col[0]) * core), 255 * (col[1] + (1 - col[1]) * core),
                  255 * (col[2] + (1 - col[2]) * core), 255 * a);
        }
    return c;
}

// An n×n glow; spokes > 0 adds that many rays, while 0 adds a five-lobed swirl instead.
Canvas paintGlow(const float* col, int spokes, int n) {
    Canvas c(n, n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // Pixel centres mapped to −1..1 on both axes.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy), ang = std::atan2(dy, dx);
            // Falls linearly to zero at r = 1, the inscribed circle, so the corners get no glow.
            float glow = std::clamp(1.0f - r, 0.0f, 1.0f);
            // |cos(ang × spokes / 2)| peaks spokes times round the circle, and the 8th power
            // narrows the peaks into rays; the rays fade out at r ≈ 1.11, just past the circle.
            float star = spokes ? std::pow(std::fabs(std::cos(ang * spokes * 0.5f)), 8.0f) * std::clamp(1.0f - r * 0.9f, 0.0f, 1.0f) : 0;
            float swirl = spokes ? 0 : 0.15f * std::sin(ang * 5 + r * 14) * glow;
            float a = std::clamp(glow * glow * 1.4f + star * 0.8f + swirl, 0.0f, 1.0f);
            // White core inside r ≈ 0.45.
            float core = std::clamp(1.0f - r * 2.2f, 0.0f, 1.0f);
            c.set(x, y, 255 * (col[0] + (1 - col[0]) * core), 255 * (col[1] + (1 - col[1]) * core),
                  255 * (col[2] + (1 - col[2]) * core), 255 * a);
        }
    return c;
}

// Returns writeTga's result; generateCharacters does not check it.
bool writeCanvas(const std::string& path, const Canvas& c) { return writeTga(path, c.px.data(), c.w, c.h); }

void appendColour(std::string& out, const char* key, const float* col) {
    static const char* const parts[3] = {"R", "G", "B"};
    char line[96];
    for (int i = 0; i < 3; i++) {
        // One line per channel, e.g. "auracol.R 1.000".
        std::snprintf(line, sizeof line, "%s.%s %.3f\n", key, parts[i], col[i]);
        out += line;
    }
}

// The transformed form: a bigger build and raised, spikier hair.
FighterShape transformedShape(const CharacterLook& L) {
    FighterShape s{L.build, L.hair0};
    s.build.height *= 1.04f;
    s.build.shoulders *= 1.14f;
    s.build.chest *= 1.12f;
    s.build.limb *= 1.18f;
    s.hair.spikes = L.hairSsjSpikes;
    s.hair.length = L.hair0.length * 1.55f + 1.0f;
    s.hair.lift = 1.0f;
    s.hair.sweep = std::min(L.hair0.sweep, 0.35f);
    s.hair.tail = L.hair0.tail * 0.5f;
    s.hair.fringe = 0.35f;
    return s;
}

// A "mesh" line, then one line per animation in fighterAnimations order, with the rate multiplied
// by speed to one decimal; at speed 1.2 a rate of 10 becomes "12.0".
std::string modelDefinition(const std::string& meshPath, float speed) {
    std::string out = "mesh " + meshPath + "\n";
    char line[64];
    for (int a = 0; a < fighterAnimationCount; a++) {
        std::snprintf(line, sizeof line, "%s %.1f\n", fighterAnimations[a].name, fighterAnimations[a].rate * speed);
        out += line;
    }
    return out;
}

bool writeText(const std::string& path, const std::string& text) { return writeFileBytes(path, text.data(), text.size(), SumNudge::Text); }

}  // namespace

// For each look, the game-side paths (./data/…) are stored inside the files, while charDir and
// modelDir name where the files are written under dataDir.
void generateCharacters(const std::string& dataDir) {
    for (int i = 0; i < lookCount; i++) {
        const CharacterLook& L = looks[i];
        char id[16];
        // Ids run char0 to char5; 16 bytes is enough for them.
        std::snprintf(id, sizeof id, "char%i", i);
        const std::string gameChar = std::string("./data/characters/") + id + "/";
        const std::string gameModel = std::string("./data/models/") + id + "/";
        const std::string charDir = dataDir + "/characters/" + id + "/";
        const std::string modelDir = dataDir + "/models/" + id + "/";

        // Skins, meshes, model definitions.
        Canvas skins[3] = {paintSkin(L, 0), paintSkin(L, 1), paintSkin(L, 2)};
        // Form s is saved as skin(s+1).tga.
        for (int s = 0; s < 3; s++) writeCanvas(charDir + "skin" + std::to_string(s + 1) + ".tga", skins[s]);
        FighterMesh normal = buildFighterMesh(FighterShape{L.build, L.hair0});
        FighterMesh ssj = buildFighterMesh(transformedShape(L));
        // The normal mesh names skin1 (form 0) and the transformed mesh names skin3 (form 2);
        // skin2 is listed only in the character file.
        std::vector<uint8_t> md2 = encodeMd2(normal, SKIN, SKIN, gameChar + "skin1.tga");
        writeFileBytes(modelDir + "normal.md2", md2.data(), md2.size(), SumNudge::Md2);
        md2 = encodeMd2(ssj, SKIN, SKIN, gameChar + "skin3.tga");
        writeFileBytes(modelDir + "ssj3.md2", md2.data(), md2.size(), SumNudge::Md2);
        writeText(modelDir + "normal.mdl", modelDefinition(gameModel + "normal.md2", 1.0f));
        // The transformed model plays every animation 1.2 times as fast.
        writeText(modelDir + "ssj3.mdl", modelDefinition(gameModel + "ssj3.md2", 1.2f));
        // The portrait uses the normal mesh with the form-0 skin.
        writeCanvas(charDir + "picture.tga", paintPortrait(L, normal, skins[0]));

        // The character file.
        std::string lcf;
        char line[320];
        std::snprintf(line, sizeof line, "name %s\ndrawsize %.3f\n", L.name, L.drawSize);
        lcf += line;
        lcf += "picture " + gameChar + "picture.tga\n";
        for (int s = 1; s <= 3; s++) lcf += "skin_" + std::to_string(s) + " " + gameChar + "skin" + std::to_string(s) + ".tga\n";
        lcf += "model_normal " + gameModel + "normal.mdl\n";
        lcf += "model_ssj3 " + gameModel + "ssj3.mdl\n";
        appendColour(lcf, "auracol", L.aura);
        appendColour(lcf, "auracolssj", L.auraSsj);
        appendColour(lcf, "auracolssj3", L.auraSsj3);
        appendColour(lcf, "Kamestartcol", L.kameStart);
        appendColour(lcf, "Kamebeamcol", L.kameBeam);
        appendColour(lcf, "Kameparticlecol", L.kameParticle);
        appendColour(lcf, "Kamelightcol", L.kameLight);
        appendColour(lcf, "Kameexpcol", L.kameExp);
        for (int s = 0; s < 8; s++) {
            std::snprintf(line, sizeof line, "%s %i\n", switchKeys[s], L.switches[s]);
            lcf += line;
        }
        // Beam body from the beam colour; the head glow uses the start colour with six rays at 64
        // pixels.
        if (L.ownBeam) {
            writeCanvas(charDir + "beam.tga", paintBeamBody(L.kameBeam));
            writeCanvas(charDir + "beamhead.tga", paintGlow(L.kameStart, 6, 64));
            lcf += "Kamebeamsprite " + gameChar + "beam.tga\n";
            lcf += "Kameheadsprite " + gameChar + "beamhead.tga\n";
        }
        if (L.ownSpirit) {
            // Spirit picture: a 128-pixel swirl glow in the spirit light colour.
            writeCanvas(charDir + "spirit.tga", paintGlow(L.spiritLight, 0, 128));
            lcf += "Spiritsprite " + gameChar + "spirit.tga\n";
        }
        appendColour(lcf, "Spiritexplosioncol", L.spiritExp);
        appendColour(lcf, "Spiritlightcol", L.spiritLight);
        // The character file is written next to the char folder, as characters/charN.lcf, not
        // inside it.
        writeText(dataDir + "/characters/" + id + ".lcf", lcf);
    }
}
