// The game's pictures: sprites and glows, the HUD bar, the menu art, the
// title picture, the default backdrop and the two font images.
//
// Sprites are drawn tinted with the caller's colour (aura colours, blood
// colours), so most are white with the shape in the alpha channel and only a
// little shading in the colour. Everything except the fonts is computed from
// code with the portable math of gen_util, so every run writes the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/content/gen_util.h"
#include "tools/content/generate.h"

using namespace gen;

namespace {

const Col WHITE = {1, 1, 1};
const Col BLACK = {0, 0, 0};

// Centred sprite coordinates: u, v in -1..1 with v pointing up.
inline void spriteUV(int x, int y, int n, double* u, double* v) {
    *u = (x + 0.5) / n * 2 - 1;
    *v = 1 - (y + 0.5) / n * 2;
}

// Runs f(u, v) -> (colour, alpha) over every pixel of an n x n picture.
Image makeSprite(int n, const std::function<void(double, double, Col*, double*)>& f) {
    Image img(n, n);
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            double u, v, a = 0;
            Col c = WHITE;
            spriteUV(x, y, n, &u, &v);
            f(u, v, &c, &a);
            img.set(x, y, c, clamp01(a));
        }
    }
    return img;
}

// Periodic noise around a circle of angle `t` (radians), so polar patterns
// have no seam.
double angularNoise(double t, double radius, double extra, int seed, int octaves) {
    return fbm(dcos(t) * radius + 11.3, dsin(t) * radius + extra, seed, octaves);
}

// ---- sprites ----------------------------------------------------------------------------------
Image energyParticle() {
    return makeSprite(64, [](double u, double v, Col* c, double* a) {
        double r2 = u * u + v * v, r = dsqrt(r2);
        double glow = (dexp(-5.0 * r2) - dexp(-5.0)) / (1 - dexp(-5.0));
        double core = dexp(-40.0 * r2);
        // faint four-point glint
        double glint = (dexp(-std::fabs(u) * 28) + dexp(-std::fabs(v) * 28)) * clamp01(1 - r) * 0.35;
        *a = clamp01(glow * 0.85 + core * 0.6 + glint) * smoothstep(1.0, 0.9, r);
        *c = WHITE;
    });
}

// The soft glows fade out over a wide fringe whose last few steps of alpha
// no eye can see, but which the renderer still has to cover with every glow
// it draws: the fade is rescaled to end a little sooner, smoothly.
Image withoutFaintFringe(Image img, double below = 6.0 / 255) {
    for (size_t i = 3; i < img.px.size(); i += 4) {
        double a = img.px[i];
        img.px[i] = (float)(a > below ? (a - below) / (1 - below) : 0.0);
    }
    return img;
}

Image kiBall() {
    return makeSprite(128, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v);
        // swirl the plasma: rotate by an angle growing with the radius
        double t = 2.8 * r;
        double su = u * dcos(t) - v * dsin(t), sv = u * dsin(t) + v * dcos(t);
        double n = fbm(su * 3.2 + 4, sv * 3.2 + 7, 41, 4);
        double shell = smoothstep(0.78, 0.3, r) * (0.55 + 0.6 * n);
        double core = smoothstep(0.42, 0.18, r);
        double halo = smoothstep(1.0, 0.35, r) * 0.35;
        *a = clamp01(core + shell + halo);
        double bright = clamp01(0.72 + 0.28 * core + 0.3 * (n - 0.5) + 0.25 * smoothstep(0.5, 0.2, r));
        *c = {bright, bright, bright};
    });
}

Image hudBar() {
    // Drawn with s = 0.5 and t running from the bar's upper edge (t = 0, the
    // bottom row of this picture) to its lower edge (t = 1, the top row). The
    // HUD's quads overlap each other and the numbers printed on them, so only
    // the middle band of the quad is the visible bar; above and below it the
    // picture is clear and the numbers show through.
    Image img(64, 64);
    for (int y = 0; y < 64; y++) {
        double t = 1 - (y + 0.5) / 64;          // 0 at the quad's upper edge
        double band = (t - 0.28) / 0.44;         // 0..1 across the visible bar
        double b = 0.55 + 0.45 * dexp(-((band - 0.28) * (band - 0.28)) / 0.018);  // gloss
        b += 0.25 * smoothstep(0.1, 0.0, band);                                     // lit top lip
        b *= 1 - 0.45 * smoothstep(0.55, 1.0, band);                                // shaded underside
        double rim = smoothstep(0.0, 0.05, band) * smoothstep(1.0, 0.93, band);
        b = clamp01(b) * (0.35 + 0.65 * rim);
        double alpha = smoothstep(0.24, 0.3, t) * smoothstep(0.76, 0.7, t);
        for (int x = 0; x < 64; x++) img.set(x, y, {b, b, b}, alpha);
    }
    return img;
}

Image blob() {
    return makeSprite(64, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v);
        *a = smoothstep(0.95, 0.62, r);
        // a glossy droplet: lit from the upper left
        double hx = u + 0.3, hy = v - 0.3;
        double gloss = dexp(-(hx * hx + hy * hy) * 14) * 0.35;
        double shade = 0.8 - 0.22 * smoothstep(0.3, 0.9, r) + 0.1 * (v - u) * 0.5;
        double b = clamp01(shade + gloss);
        *c = {b, b, b};
    });
}

Image explosion() {
    return makeSprite(256, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v);
        double th = datan2(v, u);
        double edge = 0.62 + 0.26 * angularNoise(th, 2.2, 3.0, 91, 4);
        double n = fbm(u * 3.5 + 10, v * 3.5 + 20, 92, 5);
        double billow = fbm(u * 7 - 3, v * 7 + 5, 93, 4);
        double body = smoothstep(edge, edge - 0.35, r);
        double ring = dexp(-((r - edge * 0.8) * (r - edge * 0.8)) * 60) * 0.5;
        double halo = smoothstep(1.0, 0.4, r) * 0.25;
        *a = clamp01(body * (0.45 + 0.75 * n) + ring * billow + halo);
        double hot = smoothstep(0.55, 0.0, r);
        double b = clamp01(0.55 + 0.45 * hot + 0.35 * (billow - 0.5));
        *c = {b, b, b};
    });
}

Image beamBody() {
    // s runs along the beam (it scrolls), t across it.
    Image img(128, 128);
    for (int y = 0; y < 128; y++) {
        double q = 1 - (y + 0.5) / 128;  // t
        double d = std::fabs(q - 0.5) * 2;  // 0 at the core, 1 at the edges
        for (int x = 0; x < 128; x++) {
            double s = (x + 0.5) / 128 * TAU;
            // periodic along s, so the scroll shows no seam
            double n = fbm(dcos(s) * 1.6 + 5, dsin(s) * 1.6 + q * 6, 51, 4);
            double streak = fbm(dcos(s) * 4 + 1, dsin(s) * 4 + q * 22, 52, 3);
            double core = smoothstep(0.45, 0.1, d);
            double body = smoothstep(0.95, 0.35 + 0.3 * n, d);
            double a = clamp01(core + body * (0.55 + 0.5 * streak));
            double b = clamp01(0.7 + 0.3 * core + 0.2 * (streak - 0.5));
            img.set(x, y, {b, b, b}, a * smoothstep(1.0, 0.92, d));
        }
    }
    return img;
}

Image beamHead() {
    return makeSprite(128, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v), th = datan2(v, u);
        double rays = angularNoise(th, 3.5, 0, 61, 3);
        rays = dpow(clamp01(rays * 1.3 - 0.15), 3.0);
        double core = smoothstep(0.45, 0.12, r);
        double glow = dexp(-r * r * 6) * 0.8;
        double flare = rays * smoothstep(1.0, 0.2, r) * 0.9;
        *a = clamp01(core + glow + flare) * smoothstep(1.0, 0.88, r);
        double b = clamp01(0.8 + 0.2 * core);
        *c = {b, b, b};
    });
}

Image beamExplosion() {
    return makeSprite(256, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v), th = datan2(v, u);
        double rays = angularNoise(th, 5.0, 2, 71, 3);
        rays = dpow(clamp01(rays * 1.5 - 0.35), 2.0);
        double ring = dexp(-((r - 0.72) * (r - 0.72)) * 120);
        double ring2 = dexp(-((r - 0.45) * (r - 0.45)) * 200) * 0.5;
        double fill = smoothstep(0.8, 0.0, r) * 0.45;
        double n = fbm(u * 4, v * 4, 72, 4);
        *a = clamp01((ring + ring2) * (0.6 + 0.6 * n) + fill * (0.6 + 0.5 * n) +
                     rays * smoothstep(1.0, 0.3, r)) * smoothstep(1.0, 0.9, r);
        double b = clamp01(0.75 + 0.25 * ring + 0.15 * (n - 0.5));
        *c = {b, b, b};
    });
}

Image spiritBomb() {
    // Drawn in its own colours (white at half alpha, twice, turning).
    return makeSprite(256, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v);
        const double R = 0.72;
        double inside = smoothstep(R + 0.01, R - 0.01, r);
        double z = dsqrt(clamp01(1 - (r / R) * (r / R)));  // sphere depth
        double t = 2.2 * (1 - z);
        double su = u * dcos(t) - v * dsin(t), sv = u * dsin(t) + v * dcos(t);
        double n = fbm(su * 4 + 3, sv * 4 + 9, 81, 5);
        double veins = dpow(clamp01(1 - std::fabs(2 * fbm(su * 6, sv * 6, 82, 4) - 1) * 3), 2.0);
        double limb = dpow(1 - z, 2.0);
        Col deep = hex(0x1f6fff), mid = hex(0x7fd4ff), hot = hex(0xffffff);
        Col sphere = mix(deep, mid, clamp01(0.35 + 0.6 * n));
        sphere = mix(sphere, hot, clamp01(0.5 * limb + 0.8 * veins + 0.5 * smoothstep(0.4, 0.0, r)));
        double halo = dexp(-((r - R) * (r - R)) * 40) * 0.9 + smoothstep(1.0, R, r) * 0.35;
        Col haloC = mix(mid, hot, 0.3);
        double sa = inside * (0.75 + 0.25 * limb);
        double ha = (1 - inside) * clamp01(halo) * smoothstep(1.0, 0.9, r);
        *a = clamp01(sa + ha);
        *c = sa > 0 ? mix(haloC, sphere, clamp01(sa / (*a + 1e-9))) : haloC;
    });
}

Image lightSprite() {
    return makeSprite(128, [](double u, double v, Col* c, double* a) {
        double r2 = u * u + v * v;
        double f = clamp01(1 - r2);
        *a = f * f * (0.6 + 0.4 * dexp(-r2 * 6));
        *c = WHITE;
    });
}

Image hitFlash() {
    Rng rng(26);
    double len[14], ang[14];
    for (int i = 0; i < 14; i++) {
        ang[i] = TAU * i / 14 + rng.range(-0.15, 0.15);
        len[i] = rng.range(0.55, 0.98);
    }
    return makeSprite(128, [&](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v), th = datan2(v, u);
        double spike = 0;
        for (int i = 0; i < 14; i++) {
            double d = th - ang[i];
            d -= TAU * ifloor(d / TAU + 0.5);
            double width = 0.2 * (1 - r / len[i]);
            if (width > 0) spike = std::max(spike, smoothstep(width, width * 0.3, std::fabs(d)));
        }
        double core = smoothstep(0.35, 0.05, r);
        double glow = dexp(-r * r * 9) * 0.6;
        *a = clamp01(spike * 0.9 + core + glow);
        *c = WHITE;
    });
}

Image auraBlast() {
    return makeSprite(256, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v), th = datan2(v, u);
        double wob = 0.86 + 0.04 * angularNoise(th, 3, 1, 111, 3);
        double rim = dexp(-((r - wob) * (r - wob)) * 300);
        double inner = smoothstep(wob, 0.0, r);
        double t = 3 * r;
        double su = u * dcos(t) - v * dsin(t), sv = u * dsin(t) + v * dcos(t);
        double streak = dpow(clamp01(1 - std::fabs(2 * fbm(su * 5, sv * 5, 112, 3) - 1) * 2.5), 2.0);
        *a = clamp01(rim + (0.08 + 0.12 * (1 - inner)) * (r < wob ? 1 : 0) + streak * 0.35 * (r < wob)) *
             smoothstep(1.0, 0.95, r);
        *c = WHITE;
    });
}

Image smokePuff() {
    return makeSprite(128, [](double u, double v, Col* c, double* a) {
        double r = dsqrt(u * u + v * v), th = datan2(v, u);
        double edge = 0.7 + 0.22 * angularNoise(th, 1.8, 4, 121, 3);
        double n = fbm(u * 3 + 2, v * 3 + 8, 122, 5);
        *a = clamp01(smoothstep(edge, edge - 0.45, r) * (0.35 + 0.75 * n));
        double b = clamp01(0.75 + 0.25 * v * 0.5 + 0.2 * (n - 0.5));
        *c = {b, b, b};
    });
}

// ---- panels -------------------------------------------------------------------------------------
// A face stretched over a rectangle `aspect` times wider than high: drawn in
// the rectangle's own proportions so the rounding and borders look even on
// screen.
Image panelFace(int n, double aspect, Col top, Col bottom, Col border, Col glossCol, double alpha,
                int seed) {
    Image img(n, n);
    const double hw = aspect / 2, hh = 0.5, round = 0.18, bw = 0.06;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            double px = ((x + 0.5) / n - 0.5) * aspect, py = 0.5 - (y + 0.5) / n;  // py up
            double d = sdBox(px, py, 0, 0, hw - 0.02, hh - 0.02, round);
            double pix = 1.0 / n;  // one pixel in these units (vertically)
            double cover = clamp01(0.5 - d / pix);
            double q = 0.5 - py;  // 0 at the top edge
            Col c = mix(top, bottom, q);
            double gloss = smoothstep(0.55, 0.45, q) * 0.18 * smoothstep(0.0, 0.2, q);
            c = mix(c, glossCol, gloss);
            double grain = fbm(px * 24, py * 6, seed, 3);
            c = scale(c, 0.92 + 0.16 * grain);
            double inBorder = smoothstep(-bw - pix, -bw + pix, d);
            Col bc = mix(border, scale(border, 0.55), q);
            c = mix(c, bc, inBorder);
            img.set(x, y, c, alpha * cover);
        }
    }
    img.bleed(top);
    return img;
}

Image menuBackground() {
    // Stretched over windows of many shapes: a plain rectangle, no rounding.
    Image img(256, 256);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            double u = (x + 0.5) / 256, q = (y + 0.5) / 256;
            Col c = mix(hex(0x1b2c4a), hex(0x0a1222), q);
            double n = fbm(u * 6, q * 6, 131, 4);
            c = scale(c, 0.85 + 0.3 * n);
            // faint diagonal energy lines
            double line = 0.5 + 0.5 * dsin((u + q) * 60 + n * 4);
            c = add(c, scale(hex(0x2a4a7a), 0.08 * dpow(line, 8.0)));
            double edge = std::min(std::min(u, 1 - u), std::min(q, 1 - q));
            double rim = smoothstep(0.025, 0.008, edge);
            double inner = smoothstep(0.04, 0.03, edge) * (1 - rim);
            c = mix(c, hex(0x7fb6ff), rim * 0.85);
            c = mix(c, hex(0x050a14), inner * 0.6);
            c = add(c, scale(hex(0x2b4c80), 0.25 * smoothstep(0.25, 0.0, q)));  // lit top
            img.set(x, y, c, 0.88 + 0.12 * rim);
        }
    }
    return img;
}

Image toolbar() {
    Image img(256, 256);
    for (int y = 0; y < 256; y++) {
        double q = (y + 0.5) / 256;  // 0 at the top
        for (int x = 0; x < 256; x++) {
            double u = (x + 0.5) / 256;
            Col c = mix(hex(0x34496e), hex(0x0c1424), dpow(q, 0.8));
            double brushed = fbm(u * 90, q * 3, 141, 3);
            c = scale(c, 0.9 + 0.2 * brushed);
            c = mix(c, hex(0x9fd0ff), smoothstep(0.1, 0.02, q) * 0.8);
            c = mix(c, hex(0x02040a), smoothstep(0.9, 0.98, q));
            c = add(c, scale(hex(0x4070b0), 0.15 * dexp(-((q - 0.3) * (q - 0.3)) * 40)));
            img.set(x, y, c, 0.94);
        }
    }
    return img;
}

// Signed distance to a polygon (negative inside), in the polygon's units.
double sdPolygon(double px, double py, const double* pts, int n) {
    double best = 1e9;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        double ax = pts[j * 2], ay = pts[j * 2 + 1], bx = pts[i * 2], by = pts[i * 2 + 1];
        best = std::min(best, sdSegment(px, py, ax, ay, bx, by));
        if ((by > py) != (ay > py) && px < (ax - bx) * (py - by) / (ay - by) + bx) inside = !inside;
    }
    return inside ? -best : best;
}

Image mousePointer() {
    // The pointer's tip sits at the centre of the picture: the game centres
    // the quad on the mouse position.
    static const double arrow[] = {0, 0, 0, 23, 5.5, 18, 9.5, 27, 13, 25.5, 9, 16.5, 16, 16.5};
    Image img(64, 64);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            double px = x + 0.5 - 32 - 1.0, py = y + 0.5 - 32 - 1.0;  // tip slightly off the edge
            double d = sdPolygon(px, py, arrow, 7);
            double shadow = sdPolygon(px - 2, py - 2.5, arrow, 7);
            double sa = clamp01(0.5 - (shadow - 1.5) / 2.5) * 0.35;
            double outline = clamp01(1.8 - d);  // dark rim about 1.3 px wide
            double fill = clamp01(-0.5 - d);
            Col fc = mix(hex(0xffffff), hex(0xffd36b), clamp01(py / 26));
            fc = mix(fc, hex(0xfff6d8), smoothstep(-3, -1, d) * 0.0);
            double a = std::max(outline, sa);
            Col c = BLACK;
            if (fill > 0) {
                c = mix(BLACK, fc, fill);
                a = 1;
            }
            img.set(x, y, c, clamp01(a));
        }
    }
    return img;
}

// ---- lettering without a font: shapes for the title and the kill picture -----------------
// Each letter is a signed distance in units of the letter height (1), x to
// the right and y up from the baseline.
double letterT(double x, double y) {
    double bar = sdBox(x, y, 0.42, 0.89, 0.42, 0.11, 0.02);
    double stem = sdBox(x, y, 0.42, 0.45, 0.12, 0.45, 0.02);
    return std::min(bar, stem);
}
double letterO(double x, double y, double w = 0.86) {
    double outer = sdBox(x, y, w / 2, 0.5, w / 2, 0.5, 0.3);
    double inner = sdBox(x, y, w / 2, 0.5, w / 2 - 0.22, 0.5 - 0.2, 0.12);
    return std::max(outer, -inner);
}
double letterV(double x, double y) {
    static const double v[] = {0, 1, 0.26, 1, 0.45, 0.3, 0.64, 1, 0.9, 1, 0.58, 0, 0.32, 0};
    return sdPolygon(x, y, v, 7);
}
double letterK(double x, double y) {
    double stem = sdBox(x, y, 0.12, 0.5, 0.12, 0.5, 0.02);
    static const double arm[] = {0.2, 0.42, 0.56, 1, 0.84, 1, 0.42, 0.4};
    static const double leg[] = {0.3, 0.55, 0.48, 0.4, 0.88, 0, 0.6, 0};
    return std::min(stem, std::min(sdPolygon(x, y, arm, 4), sdPolygon(x, y, leg, 4)));
}
double dot(double x, double y) { return sdBox(x, y, 0.1, 0.1, 0.1, 0.1, 0.04); }

struct Lettering {
    Col top, bottom;     // fill gradient
    Col outline;
    double outlineW;     // in letter heights
    Col glow;
    double glowW, glowA;
};

// Paints lettering with the signed distance d (letter heights, negative
// inside) and `q` (0 at the top of the letters, 1 at the baseline).
// `pix` is one pixel in letter heights.
void paintLettering(Image& img, int x, int y, double d, double q, double nx, double ny, double pix,
                    const Lettering& st) {
    if (d > st.outlineW + st.glowW) return;
    // glow
    if (d > 0) {
        double g = st.glowA * dexp(-(d - st.outlineW) / (st.glowW * 0.35));
        if (d < st.outlineW) g = st.glowA;
        img.blend(x, y, st.glow, clamp01(g));
    }
    // outline
    double oc = clamp01(0.5 - (d - st.outlineW) / pix);
    img.blend(x, y, st.outline, oc);
    // fill with a bevel lit from the upper left
    double fc = clamp01(0.5 - d / pix);
    if (fc <= 0) return;
    Col c = mix(st.top, st.bottom, clamp01(q));
    double bevel = smoothstep(-0.06, 0.0, d);
    double light = clamp01(0.5 + 0.5 * (-nx * 0.6 + ny * 0.8));
    c = mix(c, light > 0.5 ? WHITE : scale(c, 0.45), bevel * std::fabs(light - 0.5) * 1.6);
    // a bright band across the letters
    double band = dexp(-((q - 0.32) * (q - 0.32)) * 120) * 0.45;
    c = mix(c, WHITE, band);
    img.blend(x, y, c, fc);
}

// Renders a row of letters into `img`. `shape(x, y)` gives the distance in
// letter heights for picture-space coordinates already mapped; `map` turns a
// pixel into letter space.
void renderLetters(Image& img, const std::function<double(double, double)>& shape,
                   const std::function<void(double, double, double*, double*)>& map, double pix,
                   const Lettering& st) {
    for (int y = 0; y < img.h; y++) {
        for (int x = 0; x < img.w; x++) {
            double lx, ly;
            map(x + 0.5, y + 0.5, &lx, &ly);
            double d = shape(lx, ly);
            if (d > st.outlineW + st.glowW) continue;
            double e = pix * 0.7;
            double nx = shape(lx + e, ly) - shape(lx - e, ly);
            double ny = shape(lx, ly + e) - shape(lx, ly - e);
            double l = dsqrt(nx * nx + ny * ny) + 1e-12;
            paintLettering(img, x, y, d, 1 - ly, nx / l, ny / l, pix, st);
        }
    }
}

Image killPicture() {
    Image img(256, 256);
    // soft dark backing so the letters read over any ground
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            double u, v;
            spriteUV(x, y, 256, &u, &v);
            double r = dsqrt(u * u * 0.7 + v * v * 2.2);
            img.set(x, y, hex(0x200000), smoothstep(1.0, 0.3, r) * 0.55);
        }
    const double H = 96, slant = 0.18;  // letter height in pixels
    const double x0 = 128 - 2.36 * H / 2, base = 128 + H / 2;
    auto shape = [&](double lx, double ly) {
        double k = letterK(lx, ly);
        double d1 = dot(lx - 0.92, ly);
        double o = letterO(lx - 1.18, ly, 0.86);
        double d2 = dot(lx - 2.1, ly);
        return std::min(std::min(k, d1), std::min(o, d2));
    };
    auto map = [&](double px, double py, double* lx, double* ly) {
        *ly = (base - py) / H;
        *lx = (px - x0) / H - slant * (*ly - 0.5);
    };
    Lettering st{hex(0xfff08a), hex(0xe0240a), hex(0x1a0000), 0.05, hex(0xff5a00), 0.25, 0.6};
    renderLetters(img, shape, map, 1 / H, st);
    img.bleed(hex(0x200000));
    return img;
}

// ---- big pictures ----------------------------------------------------------------------------------
// A layered mountain silhouette height (0 = bottom of the picture, 1 = top)
// at horizontal position u.
double ridgeHeight(double u, double base, double amp, double freq, int seed) {
    double r = ridged(u * freq, seed * 0.37, seed, 5);
    double f = fbm(u * freq * 0.5, seed * 0.11, seed + 5, 3);
    return base + amp * (0.65 * r + 0.35 * f);
}

// Soft clouds: 0..1 density at (u, v) (v up).
double cloudDensity(double u, double v, int seed, double cover) {
    double n = fbm(u * 3.0, v * 7.0, seed, 6);
    double d = smoothstep(cover, cover + 0.25, n);
    return d;
}

Image titlePicture() {
    // Shown stretched over the whole 4:3 screen: everything is laid out in
    // screen proportions (sx 0..4/3 across, sy 0..1 up).
    const int N = 512;
    Image img(N, N);
    const double aspect = 4.0 / 3.0;
    Rng rng(41);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            double sx = (x + 0.5) / N * aspect, sy = 1 - (y + 0.5) / N;
            // dusk sky
            Col sky = mix(hex(0xff8a3d), hex(0x6b2d74), smoothstep(0.25, 0.55, sy));
            sky = mix(sky, hex(0x0b0f2e), smoothstep(0.5, 1.0, sy));
            // stars in the upper sky
            double st = hash01(x, y, 4101);
            if (st > 0.9965) sky = mix(sky, WHITE, smoothstep(0.45, 0.8, sy) * (st - 0.9965) / 0.0035);
            // a large pale moon
            double mdx = sx - 1.17, mdy = sy - 0.8, md = dsqrt(mdx * mdx + mdy * mdy);
            double moon = smoothstep(0.1, 0.096, md);
            double crater = fbm(mdx * 30, mdy * 30, 4102, 4);
            sky = mix(sky, mix(hex(0xfff2d6), hex(0xd9c6a8), crater), moon);
            sky = add(sky, scale(hex(0xffb27a), 0.25 * dexp(-md * 9) * (1 - moon)));
            // clouds lit from below by the sunset
            double cd = cloudDensity(sx, sy, 4103, 0.52) * smoothstep(0.3, 0.5, sy) * smoothstep(0.95, 0.7, sy);
            sky = mix(sky, mix(hex(0xffb070), hex(0x3a1f4a), smoothstep(0.35, 0.8, sy)), cd * 0.7);
            Col c = sky;
            // three mountain ranges, hazier with distance
            struct Range {
                double base, amp, freq;
                int seed;
                Col col;
            } ranges[] = {{0.3, 0.25, 1.3, 4110, hex(0x5b3a6e)},
                          {0.2, 0.2, 2.0, 4111, hex(0x3a2450)},
                          {0.06, 0.18, 2.8, 4112, hex(0x160c22)}};
            for (const Range& r : ranges) {
                double h = ridgeHeight(sx, r.base, r.amp, r.freq, r.seed);
                if (sy < h) {
                    double rim = smoothstep(h - 0.006, h, sy);
                    c = mix(r.col, hex(0xffa060), rim * 0.5);
                    c = mix(c, hex(0xff8a3d), 0.25 * smoothstep(0.0, 0.35, sy) * (r.seed == 4110));
                }
            }
            img.set(x, y, c, 1);
        }
    }
    // two energies clashing above the peaks: a blue and an orange burst
    struct Burst {
        double x, y, r;
        Col c;
    } bursts[] = {{0.45, 0.42, 0.16, hex(0x59b7ff)}, {0.88, 0.42, 0.16, hex(0xffb13a)}};
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            double sx = (x + 0.5) / N * aspect, sy = 1 - (y + 0.5) / N;
            float* p = img.at(x, y);
            Col c = {p[0], p[1], p[2]};
            for (const Burst& b : bursts) {
                double dx = sx - b.x, dy = sy - b.y, d = dsqrt(dx * dx + dy * dy);
                double th = datan2(dy, dx);
                double rays = dpow(clamp01(angularNoise(th, 4, b.x * 10, 4120, 3) * 1.4 - 0.3), 3.0);
                double g = dexp(-d / b.r * 3.0) + rays * dexp(-d / b.r * 1.2) * 0.5;
                c = add(c, scale(b.c, g * 0.9));
                c = mix(c, WHITE, smoothstep(0.035, 0.01, d));
            }
            // the beam between them, with the flash where they meet
            double by = 0.42 + 0.006 * dsin(sx * 60);
            double beam = dexp(-((sy - by) * (sy - by)) / 0.00025) * smoothstep(0.45, 0.5, sx) *
                          smoothstep(0.88, 0.83, sx);
            Col bc = sx < 0.665 ? hex(0x8fd0ff) : hex(0xffd07a);
            c = add(c, scale(bc, beam * 0.9));
            double fx = sx - 0.665, fy = sy - by, fd = dsqrt(fx * fx + fy * fy);
            c = add(c, scale(WHITE, dexp(-fd * 30) * 0.9));
            c = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
            img.set(x, y, c, 1);
        }
    }
    // sparks
    for (int i = 0; i < 160; i++) {
        double sx = 0.665 + rng.range(-0.35, 0.35), sy = 0.42 + rng.range(-0.18, 0.18);
        int px = (int)(sx / aspect * N), py = (int)((1 - sy) * N);
        Col sc = sx < 0.665 ? hex(0xbfe6ff) : hex(0xffe2a0);
        double a = rng.range(0.3, 0.9);
        img.blend(px, py, sc, a);
        img.blend(px + 1, py, sc, a * 0.4);
        img.blend(px, py + 1, sc, a * 0.4);
    }
    // the title
    const double H = 0.24;            // letter height in screen units
    const double cx = aspect / 2, base = 0.6;
    const double width = 0.84 + 0.08 + 0.86 + 0.08 + 0.9;
    auto shape = [&](double lx, double ly) {
        double t = letterT(lx, ly);
        double o = letterO(lx - 0.92, ly, 0.86);
        double v = letterV(lx - 1.86, ly);
        return std::min(t, std::min(o, v));
    };
    auto map = [&](double px, double py, double* lx, double* ly) {
        double sx = px / N * aspect, sy = 1 - py / N;
        *ly = (sy - base) / H;
        *lx = (sx - cx) / H + width / 2 - 0.15 * (*ly - 0.5);
    };
    Lettering st{hex(0xfff4b0), hex(0xff7a12), hex(0x1a0a00), 0.06, hex(0xffc060), 0.3, 0.55};
    renderLetters(img, shape, map, 1.0 / (N * H), st);
    return img;
}

Image defaultBackdrop() {
    // Behind every level without its own: a clear day over distant hills.
    const int N = 512;
    Image img(N, N);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            double u = (x + 0.5) / N, v = 1 - (y + 0.5) / N;
            Col c = mix(hex(0xcfe8ff), hex(0x3a7bd5), smoothstep(0.2, 0.95, v));
            double sun = dexp(-((u - 0.78) * (u - 0.78) + (v - 0.8) * (v - 0.8)) * 60);
            c = add(c, scale(hex(0xfff4d0), sun * 0.5));
            double cd = cloudDensity(u, v, 4501, 0.5) * smoothstep(0.3, 0.5, v);
            double shade = fbm(u * 6 + 3, v * 14 - 2, 4502, 4);
            c = mix(c, mix(WHITE, hex(0xb8c8e0), shade * 0.8), cd * 0.85);
            double h1 = ridgeHeight(u, 0.26, 0.16, 1.6, 4510);
            double h2 = ridgeHeight(u, 0.16, 0.12, 2.6, 4511);
            if (v < h1) c = mix(hex(0x8fb0d6), c, 0.25 + 0.2 * smoothstep(h1 - 0.2, h1, v));
            if (v < h2) {
                double g = fbm(u * 20, v * 20, 4512, 3);
                c = mix(hex(0x4f7a6a), hex(0x5d8f74), g);
                c = mix(c, hex(0x9fc0d8), 0.3);
            }
            img.set(x, y, c, 1);
        }
    }
    return img;
}

// ---- fonts ----------------------------------------------------------------------------------------
// 512 by 512, 16 by 16 cells of 32 pixels; code c in column c mod 16 and row
// c div 16 from the top. The game draws a cell 1.1 to 1.13 times as wide as
// the text advances, so a glyph may use most of its cell's width: the
// monospaced face is widened to about 24 pixels a character, arcade style.
bool renderFont(const std::string& path, const char* fontFile, int pixelSize, double widen, bool outline) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "FreeType did not start\n");
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, fontFile, 0, &face)) {
        std::fprintf(stderr, "cannot open the font %s\n", fontFile);
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Matrix wide = {(FT_Fixed)(widen * 65536), 0, 0, 0x10000};
    FT_Set_Transform(face, &wide, nullptr);
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    Image img(512, 512);
    std::vector<float> cover(512 * 512, 0.f);
    for (int code = 32; code < 256; code++) {
        if (code >= 127 && code < 161) continue;
        if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        int cellX = (code % 16) * 32, cellY = (code / 16) * 32;
        // centre the advance box on the cell; baseline 7 pixels above the cell's bottom
        int advance = (int)(g->advance.x >> 6);
        int ox = cellX + 16 - advance / 2 + g->bitmap_left;
        int oy = cellY + 32 - 7 - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; r++) {
            for (unsigned c = 0; c < g->bitmap.width; c++) {
                int px = ox + (int)c, py = oy + (int)r;
                // keep every glyph inside its own cell
                if (px < cellX + 1 || px >= cellX + 31 || py < cellY + 1 || py >= cellY + 32) continue;
                cover[py * 512 + px] = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.f;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            double a = cover[y * 512 + x];
            if (outline) {
                // a dark rim keeps the text readable over bright ground
                double rim = 0;
                for (int dy = -2; dy <= 2; dy++)
                    for (int dx = -2; dx <= 2; dx++) {
                        int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= 512 || yy >= 512) continue;
                        if (xx / 32 != x / 32 || yy / 32 != y / 32) continue;  // stay in the cell
                        double w = (dx * dx + dy * dy <= 2) ? 1.0 : (dx * dx + dy * dy <= 5 ? 0.6 : 0.0);
                        rim = std::max(rim, cover[yy * 512 + xx] * w);
                    }
                double ra = rim * 0.85;
                double oa = a + ra * (1 - a);
                double lum = oa > 0 ? a / oa : 1;
                img.set(x, y, {lum, lum, lum}, oa);
            } else {
                img.set(x, y, WHITE, a);
            }
        }
    }
    return img.save(path);
}

}  // namespace

void generateGraphics(const std::string& dataDir) {
    const std::string g = dataDir + "/graphics/", m = dataDir + "/menu/";
    const char* fontDir = "/usr/share/fonts/truetype/dejavu/";
    renderFont(g + "font512.tga", (std::string(fontDir) + "DejaVuSansMono-Bold.ttf").c_str(), 25, 1.55, true);
    renderFont(g + "font512chat.tga", (std::string(fontDir) + "DejaVuSansMono.ttf").c_str(), 24, 1.5, false);

    withoutFaintFringe(energyParticle()).save(g + "energyparticle.tga");
    withoutFaintFringe(kiBall()).save(g + "kiball.tga");
    hudBar().save(g + "bar.tga");
    withoutFaintFringe(explosion()).save(g + "explosion.tga");
    blob().save(g + "blood.tga");
    beamBody().save(g + "balk.tga");
    beamHead().save(g + "kamehead.tga");
    beamExplosion().save(g + "kaexp.tga");
    spiritBomb().save(g + "spiritbomb.tga");
    withoutFaintFringe(lightSprite()).save(g + "light.tga");
    hitFlash().save(g + "hit.tga");
    auraBlast().save(g + "ag.tga");
    smokePuff().save(g + "smoke.tga");
    defaultBackdrop().save(g + "background1.tga");

    panelFace(128, 8.0, hex(0x4f79b0), hex(0x1a2d4d), hex(0x9cc8ff), WHITE, 0.93, 151)
        .save(m + "button.tga");
    panelFace(128, 6.5, hex(0xe0641c), hex(0x7a1e06), hex(0xffd27a), hex(0xfff0c0), 0.97, 152)
        .save(m + "start_button1.tga");
    mousePointer().save(m + "mouse.tga");
    menuBackground().save(m + "menu_bg3.tga");
    toolbar().save(m + "toolbar2.tga");
    killPicture().save(m + "kill.tga");
    titlePicture().save(m + "logo1.tga");
}
