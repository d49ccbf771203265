// Shared helpers of the content generator: math that gives the same bits on
// every machine (no libm transcendental functions), a seeded random source,
// value noise, a float RGBA canvas and signed-distance shapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2 * PI;

// ---- portable math ---------------------------------------------------------------------
double dsin(double x);
double dcos(double x);
double dexp(double x);
double dlog(double x);                 // natural log, x > 0
double dpow(double a, double b);       // a > 0
double datan2(double y, double x);
double dtanh(double x);
double dsqrt(double x);                // IEEE square root (exact everywhere)

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
int ifloor(double v);

// ---- random -----------------------------------------------------------------------------
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint32_t next();
    double uniform();                       // 0 <= u < 1
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return (int)(uniform() * n); }
};
uint32_t hash3(int x, int y, int seed);
double hash01(int x, int y, int seed);      // 0..1

// ---- noise ------------------------------------------------------------------------------
double valueNoise(double x, double y, int seed);                  // 0..1
double fbm(double x, double y, int seed, int octaves, double gain = 0.5);   // about 0..1
double ridged(double x, double y, int seed, int octaves);         // 0..1, sharp ridges
// Worley (cell) noise: distance to the nearest feature point, about 0..1.
double cellNoise(double x, double y, int seed);

// ---- colours ----------------------------------------------------------------------------
struct Col {
    double r, g, b;
};
inline Col mix(Col a, Col b, double t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)}; }
inline Col scale(Col a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Col add(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Col hex(uint32_t rgb);

// ---- canvas -----------------------------------------------------------------------------
// RGBA in 0..1, straight alpha, row 0 at the TOP of the picture as one looks
// at it; save() turns it the right way for the game's bottom-up files.
struct Image {
    int w = 0, h = 0;
    std::vector<float> px;
    Image() {}
    Image(int width, int height) : w(width), h(height), px((size_t)width * height * 4, 0.f) {}
    float* at(int x, int y) { return &px[((size_t)y * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[((size_t)y * w + x) * 4]; }
    void set(int x, int y, Col c, double a);
    // straight-alpha "over"
    void blend(int x, int y, Col c, double a);
    void fill(Col c, double a);
    // Colour under fully transparent pixels takes the value `c`, so filtered
    // edges do not darken.
    void bleed(Col c);
    // RGBA bytes, bottom row first.
    std::vector<uint8_t> bytes() const;
    bool save(const std::string& path) const;
    // Samples with bilinear filtering at (x, y) in pixels, clamped.
    void sample(double x, double y, float out[4]) const;
};

// ---- signed distances (negative inside) ---------------------------------------------
double sdSegment(double px, double py, double ax, double ay, double bx, double by);
double sdBox(double px, double py, double cx, double cy, double hw, double hh, double round = 0);

}  // namespace gen
