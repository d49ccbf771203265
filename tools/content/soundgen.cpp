// The twelve sound samples, synthesised: 16-bit mono WAV at 22,050 Hz.
//
// Every sample is built from oscillators, filtered noise and envelopes with the
// portable math of gen_util, so each run writes the same bytes. The two loops
// ("use" and "kiuse") are cross-faded end into start so they repeat without a
// click.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/content/gen_util.h"
#include "tools/content/generate.h"
#include "tools/content/tga_write.h"

using namespace gen;

namespace {

const int RATE = 22050;
typedef std::vector<double> Wave;

Wave silence(double seconds) { return Wave((size_t)(seconds * RATE), 0.0); }

// ---- building blocks ------------------------------------------------------------------------
struct Noise {
    Rng rng;
    explicit Noise(uint64_t seed) : rng(seed) {}
    double next() { return rng.uniform() * 2 - 1; }
};

// One-pole low-pass with a cutoff that may change every sample.
struct LowPass {
    double y = 0;
    double step(double x, double cutoff) {
        double a = 1 - dexp(-TAU * cutoff / RATE);
        y += a * (x - y);
        return y;
    }
};

// State-variable filter (band-pass and low-pass outputs).
struct Svf {
    double low = 0, band = 0;
    double bandPass(double x, double cutoff, double q) {
        double f = 2 * dsin(PI * clampd(cutoff, 20, RATE * 0.24) / RATE);
        double high = x - low - q * band;
        band += f * high;
        low += f * band;
        return band;
    }
};

struct Osc {
    double phase = 0;
    double sine(double hz) {
        phase += hz / RATE;
        phase -= ifloor(phase);
        return dsin(TAU * phase);
    }
    double saw(double hz) {
        phase += hz / RATE;
        phase -= ifloor(phase);
        return 2 * phase - 1;
    }
};

double env(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return dexp(-(t - attack) / decay);
}

void normalise(Wave& w, double peak) {
    double m = 0;
    for (double v : w) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (double& v : w) v *= peak / m;
}

// Short fades at both ends so a one-shot never starts or stops with a click.
void fadeEnds(Wave& w, double inSec, double outSec) {
    size_t fi = (size_t)(inSec * RATE), fo = (size_t)(outSec * RATE);
    for (size_t i = 0; i < fi && i < w.size(); i++) w[i] *= (double)i / fi;
    for (size_t i = 0; i < fo && i < w.size(); i++) w[w.size() - 1 - i] *= (double)i / fo;
}

// Makes a loop of `length` samples from a longer take: the take's tail is
// cross-faded (equal power) into its head, so the last sample runs on into
// the first one.
Wave makeLoop(const Wave& take, size_t length, size_t fade) {
    Wave out(take.begin(), take.begin() + length);
    for (size_t i = 0; i < fade; i++) {
        double t = (double)i / fade;
        double win = dsin(t * PI / 2), wout = dcos(t * PI / 2);
        out[i] = take[i] * win + take[length + i] * wout;
    }
    return out;
}

bool writeWav(const std::string& path, const Wave& w) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto u16 = [&b](uint16_t v) {
        b.push_back((uint8_t)(v & 255));
        b.push_back((uint8_t)(v >> 8));
    };
    uint32_t dataBytes = (uint32_t)w.size() * 2;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    u32(36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);         // PCM
    u16(1);         // mono
    u32(RATE);
    u32(RATE * 2);  // bytes per second
    u16(2);         // block align
    u16(16);        // bits per sample
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (double v : w) {
        double s = clampd(v, -1, 1) * 32767;
        int q = (int)(s < 0 ? s - 0.5 : s + 0.5);
        u16((uint16_t)(int16_t)q);
    }
    return writeFileBytes(path, b.data(), b.size(), SumNudge::Wave16);
}

// ---- the samples --------------------------------------------------------------------------------
// A ki ball leaves the hand: a bright zap falling in pitch over a hiss.
Wave fire() {
    Wave w = silence(0.45);
    Noise n(1);
    Osc a, b;
    Svf f;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double pitch = 300 + 1300 * dexp(-t * 14);
        double zap = (0.6 * a.sine(pitch) + 0.25 * b.saw(pitch * 1.5)) * env(t, 0.004, 0.11);
        double hiss = f.bandPass(n.next(), 600 + 3000 * dexp(-t * 9), 0.5) * env(t, 0.002, 0.16);
        w[i] = zap + 0.9 * hiss;
    }
    normalise(w, 0.85);
    fadeEnds(w, 0.001, 0.03);
    return w;
}

// A blast: noise through a closing low-pass, a pitch-dropping thump under it,
// `crack` of bright noise at the start and a rumbling tail.
Wave blast(double seconds, double decay, double startCut, double endCut, double thumpHz, double crack,
           double rumble, uint64_t seed) {
    Wave w = silence(seconds);
    Noise n(seed), wobble(seed + 1);
    LowPass lp1, lp2, slow;
    Svf bright;
    Osc thump;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double cut = endCut + (startCut - endCut) * dexp(-t * 3.5 / decay);
        double body = lp2.step(lp1.step(n.next(), cut), cut) * env(t, 0.003, decay);
        double mod = 1 + rumble * slow.step(wobble.next(), 6) * 8;
        double hit = thump.sine(thumpHz * (1 + 1.5 * dexp(-t * 18))) * env(t, 0.002, 0.18);
        double snap = bright.bandPass(n.next(), 2500, 0.7) * env(t, 0.001, 0.04) * crack;
        w[i] = dtanh(1.8 * (body * 3.0 * mod + 0.9 * hit + snap));
    }
    normalise(w, 0.92);
    fadeEnds(w, 0.001, 0.2);
    return w;
}

// A melee hit: a short low punch with a slap on top.
Wave hit() {
    Wave w = silence(0.24);
    Noise n(5);
    Osc o;
    LowPass lp;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double body = o.sine(55 + 90 * dexp(-t * 30)) * env(t, 0.002, 0.07);
        double slap = lp.step(n.next(), 3500) * env(t, 0.0005, 0.018);
        w[i] = dtanh(2.2 * (body + 1.4 * slap));
    }
    normalise(w, 0.9);
    fadeEnds(w, 0.0005, 0.04);
    return w;
}

// Transformation: a swelling chord that climbs an octave, with a rising rush.
Wave tier() {
    Wave w = silence(1.9);
    Noise n(6);
    Osc o[4], trem;
    Svf rush;
    LowPass tone;
    const double ratios[4] = {1, 1.5, 2.0, 2.01};
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double rise = smoothstep(0.0, 1.4, t);
        double base = 110 * (1 + rise);
        double chord = 0;
        for (int k = 0; k < 4; k++) chord += o[k].saw(base * ratios[k]) * 0.25;
        chord = tone.step(chord, 300 + 3500 * rise);
        double shimmer = 0.75 + 0.25 * trem.sine(9 + 8 * rise);
        double whoosh = rush.bandPass(n.next(), 400 + 4000 * rise, 0.6);
        double amp = smoothstep(0.0, 1.2, t) * (t > 1.45 ? dexp(-(t - 1.45) / 0.15) : 1.0);
        w[i] = dtanh(1.5 * (chord * shimmer + 0.3 * whoosh) * amp);
    }
    normalise(w, 0.88);
    fadeEnds(w, 0.005, 0.1);
    return w;
}

// A dash: a quick zip of air sweeping up.
Wave zanzoken() {
    Wave w = silence(0.34);
    Noise n(7);
    Svf f;
    Osc o;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double sweep = 700 + 5500 * smoothstep(0.0, 0.2, t);
        double air = f.bandPass(n.next(), sweep, 0.35);
        double whistle = o.sine(1200 + 5000 * t) * 0.15;
        double amp = smoothstep(0.0, 0.04, t) * dexp(-t / 0.09);
        w[i] = (air + whistle) * amp;
    }
    normalise(w, 0.85);
    fadeEnds(w, 0.002, 0.05);
    return w;
}

// Sparks: bursts of a buzzing arc with sharp crackles.
Wave elec() {
    Wave w = silence(0.6);
    Noise n(8), gate(9);
    Osc buzz;
    Svf hp;
    double burst = 0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        if (i % 441 == 0) burst = gate.next() > 0.1 ? 1.0 : 0.15;  // 20 ms bursts
        double b = buzz.saw(120 + 20 * n.next());
        b = b > 0.3 ? 1 : (b < -0.3 ? -1 : b * 3);  // clipped, harsh
        double crackle = n.next();
        crackle = std::fabs(crackle) > 0.985 ? crackle * 2.5 : 0;
        double arc = hp.bandPass(n.next(), 3200, 0.4);
        double amp = burst * smoothstep(0.0, 0.01, t) * (t > 0.45 ? dexp(-(t - 0.45) / 0.05) : 1.0);
        w[i] = (0.35 * b + crackle + 0.6 * arc) * amp;
    }
    normalise(w, 0.8);
    fadeEnds(w, 0.002, 0.03);
    return w;
}

// The beam fires: a bright burst settling into a roaring stream.
Wave kame() {
    Wave w = silence(2.0);
    Noise n(10);
    Osc o1, o2, o3, wob;
    Svf roar, hiss;
    LowPass tone;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double wobble = 1 + 0.03 * wob.sine(5.5);
        double drone = (o1.saw(55 * wobble) + 0.7 * o2.saw(110.5 * wobble) + 0.4 * o3.saw(165.3));
        drone = tone.step(drone, 900 + 1800 * dexp(-t * 3));
        double r = roar.bandPass(n.next(), 700 + 600 * wob.phase, 0.5);
        double onset = hiss.bandPass(n.next(), 3500, 0.6) * env(t, 0.005, 0.15);
        double amp = smoothstep(0.0, 0.03, t) * (t > 1.7 ? dexp(-(t - 1.7) / 0.09) : 1.0);
        w[i] = dtanh(1.4 * (0.5 * drone + 0.9 * r + 1.2 * onset) * amp);
    }
    normalise(w, 0.9);
    fadeEnds(w, 0.002, 0.05);
    return w;
}

// Charging power (loops): a deep humming aura that breathes.
Wave use() {
    const size_t length = RATE * 2, fade = RATE / 4;
    Wave take((size_t)(length + fade), 0.0);
    Noise n(11);
    Osc h[5], trem;
    Svf air;
    LowPass warm;
    for (size_t i = 0; i < take.size(); i++) {
        double hum = 0;
        const double f[5] = {55, 110, 165, 220.5, 330};
        const double g[5] = {1, 0.6, 0.35, 0.25, 0.12};
        for (int k = 0; k < 5; k++) hum += g[k] * h[k].sine(f[k]);
        double breath = 0.8 + 0.2 * trem.sine(3.0);  // six breaths per loop
        double rush = air.bandPass(n.next(), 900, 0.8);
        take[i] = warm.step(hum * breath, 1800) + 0.35 * rush * breath;
    }
    Wave w = makeLoop(take, length, fade);
    normalise(w, 0.7);
    return w;
}

// A burst of ki: a quick rising whoom.
Wave boost() {
    Wave w = silence(0.6);
    Noise n(12);
    Svf f;
    Osc o;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double sweep = 300 + 2200 * smoothstep(0.0, 0.25, t);
        double whoom = f.bandPass(n.next(), sweep, 0.45);
        double tone = o.sine(150 + 350 * smoothstep(0.0, 0.25, t)) * 0.5;
        double amp = smoothstep(0.0, 0.06, t) * dexp(-std::max(0.0, t - 0.12) / 0.13);
        w[i] = dtanh(1.6 * (whoom + tone) * amp);
    }
    normalise(w, 0.88);
    fadeEnds(w, 0.002, 0.06);
    return w;
}

// Boosted (loops): a brighter, pulsing energy crackle.
Wave kiuse() {
    const size_t length = RATE, fade = RATE / 5;
    Wave take((size_t)(length + fade), 0.0);
    Noise n(13);
    Osc h[3], pulse;
    Svf sizzle;
    LowPass tone;
    for (size_t i = 0; i < take.size(); i++) {
        double buzz = 0.6 * h[0].saw(110) + 0.4 * h[1].saw(165) + 0.3 * h[2].sine(440);
        buzz = tone.step(buzz, 1400);
        double p = 0.6 + 0.4 * pulse.sine(8.0);  // eight pulses per loop
        double s = sizzle.bandPass(n.next(), 4200, 0.5);
        double crack = n.next();
        crack = std::fabs(crack) > 0.992 ? crack : 0;
        take[i] = (buzz * p + 0.5 * s * p + 0.8 * crack);
    }
    Wave w = makeLoop(take, length, fade);
    normalise(w, 0.65);
    return w;
}

}  // namespace

void generateSounds(const std::string& dataDir) {
    const std::string s = dataDir + "/sound/";
    writeWav(s + "fire.wav", fire());
    // Kame shot into the ground / Spirit bomb / beam impact
    writeWav(s + "explosion1.wav", blast(1.3, 0.35, 4000, 180, 60, 1.0, 0.3, 21));
    writeWav(s + "explosion2.wav", blast(2.9, 0.9, 2500, 70, 38, 0.6, 0.9, 22));
    writeWav(s + "explosion3.wav", blast(1.7, 0.45, 6000, 250, 70, 1.6, 0.5, 23));
    writeWav(s + "hit.wav", hit());
    writeWav(s + "tier.wav", tier());
    writeWav(s + "zanzoken.wav", zanzoken());
    writeWav(s + "elec.wav", elec());
    writeWav(s + "kame.wav", kame());
    writeWav(s + "use.wav", use());
    writeWav(s + "boost.wav", boost());
    writeWav(s + "kiuse.wav", kiuse());
}
