/*
 * Provides the generator's shared helpers, built so the same seed gives the same pixels on every
 * machine. The math uses only arithmetic, sqrt and exact power-of-two scaling. The hash and Rng
 * feed the value noise, which fbm, ridged and cellNoise layer or search. Image stores
 * straight-alpha RGBA floats with row 0 on top. set and blend draw into it, bleed fixes
 * transparent colour, and save flips it to bottom-up bytes for writeTga.
 */
#include "tools/content/gen_util.h"

#include <cmath>
#include <cstring>

#include "tools/content/tga_write.h"

namespace gen {

// ---- portable math: only +, -, *, /, sqrt and exact scaling ------------------------------
int ifloor(double v) {
    // The cast truncates toward zero, so negative non-integers need one less: -1.5 truncates to
    // -1, and -1.5 < -1 gives -2.
    int i = (int)v;
    return (v < i) ? i - 1 : i;
}

static const double PIO2_HI = 1.57079632673412561417e+00;
static const double PIO2_LO = 6.07710050650619224932e-11;

static double sinPoly(double r) {
    double r2 = r * r;
    return r * (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
                r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))))));
}
static double cosPoly(double r) {
    double r2 = r * r;
    return 1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
               r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
}

double dsin(double x) {
    if (!(x == x) || x > 1e9 || x < -1e9) return 0;
    double kd = x * (2 / PI);
    int k = ifloor(kd + 0.5);
    // Subtracting k quarter turns in a high and a low part keeps r accurate for large k. Then r
    // lies in about [-pi/4, pi/4], where the polynomials converge fast.
    double r = (x - k * PIO2_HI) - k * PIO2_LO;
    // k & 3 picks the quadrant, and also works for negative k: k = -1 gives 3, so dsin(-pi/2) =
    // -cosPoly(0) = -1.
    switch (k & 3) {
        case 0: return sinPoly(r);
        case 1: return cosPoly(r);
        case 2: return -sinPoly(r);
        default: return -cosPoly(r);
    }
}

double dcos(double x) {
    if (!(x == x) || x > 1e9 || x < -1e9) return 1;
    double kd = x * (2 / PI);
    int k = ifloor(kd + 0.5);
    double r = (x - k * PIO2_HI) - k * PIO2_LO;
    switch (k & 3) {
        case 0: return cosPoly(r);
        case 1: return -sinPoly(r);
        case 2: return -cosPoly(r);
        default: return sinPoly(r);
    }
}

static const double LN2_HI = 6.93147180369123816490e-01;
static const double LN2_LO = 1.90821492927058770002e-10;

double dexp(double x) {
    if (x > 700) x = 700;
    if (x < -700) return 0;
    // Splits x into k*ln2 + r with |r| <= about 0.35, so 14 Taylor terms suffice. ldexp then
    // applies 2^k exactly. For x = 1: k = 1, r = 0.307, sum = 1.359, result 2.718.
    int k = ifloor(x / 0.6931471805599453 + 0.5);
    double r = (x - k * LN2_HI) - k * LN2_LO;
    double term = 1, sum = 1;
    for (int n = 1; n <= 14; n++) {
        term *= r / n;
        sum += term;
    }
    return std::ldexp(sum, k);
}

double dlog(double x) {
    if (x <= 0) return -1e300;
    int e;
    double m = std::frexp(x, &e);  // exact: x = m * 2^e, m in [0.5, 1)
    // Moves m into [0.707, 1.414) so s = (m-1)/(m+1) stays within about ±0.17. Then ln m =
    // 2*atanh(s) converges in 12 odd terms. For x = 1, frexp gives 0.5 and e = 1, which become m =
    // 1, e = 0, and the result is 0.
    if (m < 0.70710678118654752) {
        m *= 2;
        e -= 1;
    }
    double s = (m - 1) / (m + 1), s2 = s * s, term = s, sum = 0;
    for (int n = 1; n <= 23; n += 2) {
        sum += term / n;
        term *= s2;
    }
    return 2 * sum + e * LN2_HI + e * LN2_LO;
}

double dpow(double a, double b) {
    // Any non-positive base, zero included, yields 0 instead of passing a non-positive value to
    // dlog.
    if (a <= 0) return 0;
    return dexp(b * dlog(a));
}

double dsqrt(double x) { return x > 0 ? std::sqrt(x) : 0; }

static double atanSmall(double z) {  // 0 <= z <= 1
    // two argument halvings bring z below tan(pi/16)
    double w = z / (1 + std::sqrt(1 + z * z));
    // Each step uses tan(a/2) = z/(1+sqrt(1+z^2)), so w is the tangent of a quarter of the angle.
    // The series result is multiplied by 4. The sign alternates through (n/2)%2: plus for n = 1,
    // minus for 3, plus for 5.
    w = w / (1 + std::sqrt(1 + w * w));
    double w2 = w * w, term = w, sum = 0;
    for (int n = 1; n <= 23; n += 2) {
        sum += ((n / 2) % 2 ? -term : term) / n;
        term *= w2;
    }
    return 4 * sum;
}

double datan2(double y, double x) {
    if (x == 0 && y == 0) return 0;
    double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    // Keeps the series argument at or below 1 by swapping the ratio above 45 degrees. For y = -1,
    // x = -1: pi/4, then pi - pi/4, then negated to -3pi/4.
    double a = ay <= ax ? atanSmall(ay / ax) : PI / 2 - atanSmall(ax / ay);
    if (x < 0) a = PI - a;
    return y < 0 ? -a : a;
}

double dtanh(double x) {
    if (x > 20) return 1;
    if (x < -20) return -1;
    double e = dexp(2 * x);
    return (e - 1) / (e + 1);
}

// ---- random -------------------------------------------------------------------------------
uint32_t Rng::next() {
    // Advances the state by a fixed step and mixes a copy. Only the mixed value's upper 32 bits
    // are returned.
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (uint32_t)((z ^ (z >> 31)) >> 32);
}

// Dividing by 2^32 keeps the result below 1. hash01 divides by 2^32 - 1 instead, so it can reach
// exactly 1.
double Rng::uniform() { return next() * (1.0 / 4294967296.0); }

uint32_t hash3(int x, int y, int seed) {
    uint32_t h = (uint32_t)x * 0x8DA6B343u ^ (uint32_t)y * 0xD8163841u ^ (uint32_t)seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double hash01(int x, int y, int seed) { return hash3(x, y, seed) * (1.0 / 4294967295.0); }

// ---- noise --------------------------------------------------------------------------------
static inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double valueNoise(double x, double y, int seed) {
    int ix = ifloor(x), iy = ifloor(y);
    double fx = fade(x - ix), fy = fade(y - iy);
    double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

double fbm(double x, double y, int seed, int octaves, double gain) {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int i = 0; i < octaves; i++) {
        // Per-octave offsets and seed steps keep octaves from lining up at the origin. Dividing by
        // norm keeps the sum in 0..1; three octaves at gain 0.5 give norm 1.75.
        sum += amp * valueNoise(x * f + i * 17.31, y * f - i * 9.73, seed + i * 101);
        norm += amp;
        amp *= gain;
        f *= 2.03;
    }
    return sum / norm;
}

double ridged(double x, double y, int seed, int octaves) {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int i = 0; i < octaves; i++) {
        // Folding at 0.5 and squaring turns mid-values into sharp peaks of 1.
        double n = 1 - std::fabs(2 * valueNoise(x * f, y * f, seed + i * 131) - 1);
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5;
        f *= 2.1;
    }
    return sum / norm;
}

double cellNoise(double x, double y, int seed) {
    int ix = ifloor(x), iy = ifloor(y);
    // Feature points lie within the 3x3 block around the cell, so squared distances stay at most
    // 8. A start of 9 is always beaten.
    double best = 9;
    for (int j = -1; j <= 1; j++) {
        for (int i = -1; i <= 1; i++) {
            double px = ix + i + hash01(ix + i, iy + j, seed);
            double py = iy + j + hash01(ix + i, iy + j, seed + 7);
            double dx = px - x, dy = py - y, d = dx * dx + dy * dy;
            if (d < best) best = d;
        }
    }
    return std::sqrt(best);
}

Col hex(uint32_t rgb) {
    // 0xff8000 gives (1, 0.502, 0).
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}

// ---- canvas -------------------------------------------------------------------------------
void Image::set(int x, int y, Col c, double a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    float* p = at(x, y);
    p[0] = (float)c.r;
    p[1] = (float)c.g;
    p[2] = (float)c.b;
    p[3] = (float)a;
}

void Image::blend(int x, int y, Col c, double a) {
    // Out-of-range pixels and zero or negative alpha are ignored. Alpha above 1 is clamped so the
    // weights stay in range.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    if (a > 1) a = 1;
    float* p = at(x, y);
    double da = p[3], oa = a + da * (1 - a);
    if (oa <= 0) return;
    // Dividing by the combined alpha keeps the colour straight, not premultiplied. Half alpha over
    // an opaque pixel gives oa = 1 and the plain average.
    p[0] = (float)((c.r * a + p[0] * da * (1 - a)) / oa);
    p[1] = (float)((c.g * a + p[1] * da * (1 - a)) / oa);
    p[2] = (float)((c.b * a + p[2] * da * (1 - a)) / oa);
    p[3] = (float)oa;
}

void Image::fill(Col c, double a) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) set(x, y, c, a);
}

void Image::bleed(Col c) {
    for (size_t i = 0; i < px.size(); i += 4) {
        if (px[i + 3] <= 0) {
            px[i] = (float)c.r;
            px[i + 1] = (float)c.g;
            px[i + 2] = (float)c.b;
            px[i + 3] = 0;
        }
    }
}

static uint8_t toByte(double v) {
    // NaN maps to 0. Adding 0.5 before truncation rounds to nearest, and the value is then clamped
    // to 0..255.
    if (!(v == v)) return 0;
    v = v * 255 + 0.5;
    if (v < 0) return 0;
    if (v > 255) return 255;
    return (uint8_t)(int)v;
}

std::vector<uint8_t> Image::bytes() const {
    std::vector<uint8_t> out((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        // Output row y takes source row h-1-y, so the bottom of the picture comes first.
        const float* src = &px[(size_t)(h - 1 - y) * w * 4];
        uint8_t* dst = &out[(size_t)y * w * 4];
        for (int i = 0; i < w * 4; i++) dst[i] = toByte(src[i]);
    }
    return out;
}

bool Image::save(const std::string& path) const {
    std::vector<uint8_t> b = bytes();
    return writeTga(path, b.data(), w, h);
}

void Image::sample(double x, double y, float out[4]) const {
    // Shifts so pixel centres fall on integers: x = 0.5 samples pixel 0 exactly. Edge neighbours
    // are clamped to the border.
    x -= 0.5;
    y -= 0.5;
    int x0 = ifloor(x), y0 = ifloor(y);
    double fx = x - x0, fy = y - y0;
    auto cl = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    int xa = cl(x0, w - 1), xb = cl(x0 + 1, w - 1), ya = cl(y0, h - 1), yb = cl(y0 + 1, h - 1);
    for (int c = 0; c < 4; c++) {
        double a = at(xa, ya)[c], b = at(xb, ya)[c], d = at(xa, yb)[c], e = at(xb, yb)[c];
        out[c] = (float)lerp(lerp(a, b, fx), lerp(d, e, fx), fy);
    }
}

// ---- signed distances -----------------------------------------------------------------------
double sdSegment(double px, double py, double ax, double ay, double bx, double by) {
    double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    double l = bax * bax + bay * bay;
    // A zero-length segment uses t = 0, which is the distance to point a.
    double t = l > 0 ? clamp01((pax * bax + pay * bay) / l) : 0;
    double dx = pax - bax * t, dy = pay - bay * t;
    return std::sqrt(dx * dx + dy * dy);
}

double sdBox(double px, double py, double cx, double cy, double hw, double hh, double round) {
    // Shrinks the half sizes by round, then subtracts round at the end to get rounded corners. The
    // inside term makes the result negative inside the box.
    double dx = std::fabs(px - cx) - (hw - round), dy = std::fabs(py - cy) - (hh - round);
    double ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
    double outside = std::sqrt(ox * ox + oy * oy);
    double inside = (dx > dy ? dx : dy);
    if (inside > 0) inside = 0;
    return outside + inside - round;
}

}  // namespace gen
