// The sound output on OpenAL Soft's silent "null" device: channels, reserved
// channels, looping, stop, frequency and volume, errors, and the start-up
// messages with and without a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/sound.h"
#include "content/sound_al.h"
#include "core/app.h"
#include "core/seam.h"
#include "render/draw.h"

namespace {

std::string tempDir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tovsound.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir;
}

void put16(FILE* f, int v) {
    std::fputc(v & 0xff, f);
    std::fputc((v >> 8) & 0xff, f);
}
void put32(FILE* f, uint32_t v) {
    put16(f, (int)(v & 0xffff));
    put16(f, (int)(v >> 16));
}

// A mono 16-bit PCM WAV with a plain tone of `toneHz` (0: a tone whose pitch
// follows the rate).
std::string writeWav(const char* name, int rate, double seconds, double toneHz = 0) {
    std::string path = tempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    int frames = (int)(rate * seconds);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + frames * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, rate);
    put32(f, rate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, frames * 2);
    const double step = toneHz > 0 ? 2 * M_PI * toneHz / rate : 0.05;
    for (int i = 0; i < frames; i++) put16(f, (int)(8000 * std::sin(i * step)));
    std::fclose(f);
    return path;
}

// The output as start-up leaves it: 16 channels, 0..6 reserved, master 250.
void startNullOutput() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    soundClose();
    ASSERT_TRUE(soundInit(44100, 16, 0)) << soundErrorText(soundGetError());
    ASSERT_TRUE(soundSetMasterVolume(250));
    for (int c = 0; c <= 6; c++) ASSERT_TRUE(soundSetReserved(c, true));
}

}  // namespace

TEST(SoundOutput, NothingWorksBeforeStart) {
    soundClose();
    EXPECT_EQ(soundPlay(-1, 0), -1);
    EXPECT_EQ(soundGetError(), SOUND_ERR_UNINITIALIZED);
    EXPECT_FALSE(soundIsPlaying(7));
    EXPECT_EQ(soundSampleLoad("x.wav", false), -1);
    EXPECT_EQ(soundGetError(), SOUND_ERR_UNINITIALIZED);
}

TEST(SoundOutput, StartsOnceOnly) {
    startNullOutput();
    EXPECT_TRUE(soundActive());
    EXPECT_FALSE(soundInit(44100, 16, 0));
    EXPECT_EQ(soundGetError(), SOUND_ERR_BUSY);
    EXPECT_FALSE(soundSetOutput(SOUND_OUTPUT_ALSA));
    soundClose();
    EXPECT_FALSE(soundActive());
}

TEST(SoundOutput, FreeChannelsLeaveTheReservedOnesAlone) {
    startNullOutput();
    int s = soundSampleLoad(writeWav("long.wav", 22050, 5.0).c_str(), false);
    ASSERT_GE(s, 0);
    std::set<int> used;
    for (int i = 0; i < 9; i++) {
        int c = soundPlay(-1, s);
        ASSERT_GE(c, 7) << "a reserved channel was handed out";
        ASSERT_LT(c, 16);
        EXPECT_TRUE(soundIsPlaying(c));
        used.insert(c);
    }
    EXPECT_EQ(used.size(), 9u);
    // all nine unreserved channels are busy
    EXPECT_EQ(soundPlay(-1, s), -1);
    EXPECT_EQ(soundGetError(), SOUND_ERR_CHANNEL_ALLOC);
    // a reserved channel still plays when asked for by number
    EXPECT_EQ(soundPlay(3, s), 3);
    EXPECT_TRUE(soundIsPlaying(3));
    // stopping one frees it for the next free request
    EXPECT_TRUE(soundStop(11));
    EXPECT_FALSE(soundIsPlaying(11));
    EXPECT_EQ(soundPlay(-1, s), 11);
    // -3 stops every channel
    EXPECT_TRUE(soundStop(SOUND_ALL_CHANNELS));
    for (int c = 0; c < 16; c++) EXPECT_FALSE(soundIsPlaying(c)) << c;
    // a named channel replaces what plays there
    EXPECT_EQ(soundPlay(8, s), 8);
    EXPECT_EQ(soundPlay(8, s), 8);
    EXPECT_TRUE(soundIsPlaying(8));
    soundClose();
}

TEST(SoundOutput, LoopingSamplesKeepPlaying) {
    startNullOutput();
    int once = soundSampleLoad(writeWav("short.wav", 22050, 0.1).c_str(), false);
    int loop = soundSampleLoad(writeWav("loop.wav", 22050, 0.1).c_str(), true);
    ASSERT_GE(once, 0);
    ASSERT_GE(loop, 0);
    EXPECT_EQ(soundPlay(7, once), 7);
    EXPECT_EQ(soundPlay(1, loop), 1);
    usleep(500 * 1000);
    EXPECT_FALSE(soundIsPlaying(7));
    EXPECT_TRUE(soundIsPlaying(1));
    soundClose();
}

TEST(SoundOutput, FrequencyAndVolumePerChannelOrAll) {
    startNullOutput();
    int s = soundSampleLoad(writeWav("tone.wav", 22050, 2.0).c_str(), false);
    ASSERT_GE(s, 0);
    EXPECT_EQ(soundSampleRate(s), 22050);
    ASSERT_EQ(soundPlay(8, s), 8);
    ASSERT_EQ(soundPlay(9, s), 9);
    EXPECT_NEAR(soundChannelPitch(8), 1.0f, 1e-6);  // a new sound plays at its own rate
    // the frequency is relative to 22,050 Hz, whatever the sample's own rate
    EXPECT_TRUE(soundSetFrequency(8, 11025));
    EXPECT_NEAR(soundChannelPitch(8), 0.5f, 1e-6);
    EXPECT_NEAR(soundChannelPitch(9), 1.0f, 1e-6);
    EXPECT_TRUE(soundSetFrequency(SOUND_ALL_CHANNELS, 44100));
    EXPECT_NEAR(soundChannelPitch(8), 2.0f, 1e-6);
    EXPECT_NEAR(soundChannelPitch(9), 2.0f, 1e-6);
    // slow motion: 22050 / slowFactor
    EXPECT_TRUE(soundSetFrequency(SOUND_ALL_CHANNELS, 22050 / 4));
    EXPECT_NEAR(soundChannelPitch(9), (22050 / 4) / 22050.0f, 1e-6);
    // volume 0..255 under the master volume of 250
    EXPECT_TRUE(soundSetVolume(SOUND_ALL_CHANNELS, 200));
    EXPECT_NEAR(soundChannelGain(8), 200 / 255.0f * 250 / 255.0f, 1e-5);
    EXPECT_TRUE(soundSetVolume(6, 250));
    EXPECT_NEAR(soundChannelGain(6), 250 / 255.0f * 250 / 255.0f, 1e-5);
    EXPECT_NEAR(soundChannelGain(8), 200 / 255.0f * 250 / 255.0f, 1e-5);
    // playing anew resets the channel to the sample's rate and full volume
    ASSERT_EQ(soundPlay(8, s), 8);
    EXPECT_NEAR(soundChannelPitch(8), 1.0f, 1e-6);
    EXPECT_NEAR(soundChannelGain(8), 250 / 255.0f, 1e-5);
    soundClose();
}

TEST(SoundOutput, BadRequests) {
    startNullOutput();
    int s = soundSampleLoad(writeWav("b.wav", 22050, 0.5).c_str(), false);
    ASSERT_GE(s, 0);
    struct {
        int channel, sample, error;
    } plays[] = {{16, s, SOUND_ERR_INVALID_PARAM},
                 {-3, s, SOUND_ERR_INVALID_PARAM},
                 {-2, s, SOUND_ERR_INVALID_PARAM},
                 {7, -1, SOUND_ERR_INVALID_PARAM},
                 {7, SOUND_MAX_SAMPLES, SOUND_ERR_INVALID_PARAM},
                 {7, s + 1, SOUND_ERR_INVALID_PARAM}};
    for (const auto& p : plays) {
        EXPECT_EQ(soundPlay(p.channel, p.sample), -1);
        EXPECT_EQ(soundGetError(), p.error);
    }
    EXPECT_FALSE(soundSetFrequency(20, 100));
    EXPECT_FALSE(soundSetVolume(-5, 100));
    EXPECT_FALSE(soundSetReserved(16, true));
    EXPECT_FALSE(soundIsPlaying(-1));

    EXPECT_EQ(soundSampleLoad((tempDir() + "/missing.wav").c_str(), false), -1);
    EXPECT_EQ(soundGetError(), SOUND_ERR_FILE_NOTFOUND);
    std::string junk = tempDir() + "/junk.wav";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("RIFF this is not a sound at all", f);
    std::fclose(f);
    EXPECT_EQ(soundSampleLoad(junk.c_str(), false), -1);
    EXPECT_EQ(soundGetError(), SOUND_ERR_FILE_FORMAT);
    // through the game's loader, a file that is there but refused says so
    installSoundFrontEnd();
    testing::internal::CaptureStderr();
    EXPECT_EQ(seam.loadSample(junk.c_str(), false), -1);
    EXPECT_EQ(seam.loadSample((tempDir() + "/missing.wav").c_str(), false), -1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("\tSounderror: Unknown file format " + junk + " ("), 0u) << said;
    EXPECT_EQ(said.find("missing"), std::string::npos) << said;  // the game's loader reports that one
    // a freed sample stops where it plays and can no longer be played
    ASSERT_EQ(soundPlay(7, s), 7);
    soundSampleFree(s);
    EXPECT_FALSE(soundIsPlaying(7));
    EXPECT_EQ(soundPlay(7, s), -1);
    soundClose();
}

TEST(SoundStartup, MessagesWithTheNullDevice) {
    struct {
        int output;
        const char* expected;
    } cases[] = {
        {1, "Setting up soundsystem: FMOD.\nUsing: WINMM\n"},
        {4, "Setting up soundsystem: FMOD.\nUsing: OSS\n"},
        {6, "Setting up soundsystem: FMOD.\nUsing: ALSA\n"},
        {2, "Setting up soundsystem: FMOD.\n"},
    };
    setenv("ALSOFT_DRIVERS", "null", 1);
    for (const auto& c : cases) {
        soundClose();
        soundOutput = c.output;
        testing::internal::CaptureStderr();
        startSoundOutput();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_TRUE(soundActive());
    }
    soundOutput = 1;
    soundClose();
}

TEST(SoundStartupDeathTest, NoDeviceMeansSilence) {
    // a fresh process, so OpenAL reads its driver list anew
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
            soundOutput = 1;
            startSoundOutput();
            // everything after it quietly does nothing
            bool quiet = !soundActive() && soundPlay(-1, 0) == -1 && !soundIsPlaying(7) &&
                         soundSampleLoad("x.wav", true) == -1;
            std::fprintf(stderr, "silent: %s\n", quiet ? "yes" : "no");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "Setting up soundsystem: FMOD\\.\nUsing: WINMM\n(.*\n)?Sounderror: Error initializing "
        "output device\\.\n(.*\n)?silent: yes\n");
    GTEST_FLAG_SET(death_test_style, "fast");
}

TEST(SoundOutputDeathTest, APlayedSampleIsHeard) {
    // OpenAL Soft's wave writer records the mixed output; a fresh process
    // so the library reads this configuration
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string conf = tempDir() + "/alsoft.conf", out = tempDir() + "/heard.wav";
    EXPECT_EXIT(
        {
            FILE* f = std::fopen(conf.c_str(), "w");
            std::fprintf(f,
                         "[general]\ndrivers = wave\nsample-type = int16\nchannels = mono\n"
                         "[wave]\nfile = %s\n",
                         out.c_str());
            std::fclose(f);
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            unsetenv("ALSOFT_DRIVERS");
            std::string tone = writeWav("heard_tone.wav", 22050, 0.3);
            // plays the tone once under the given master volume; the loudest value recorded
            auto peakAt = [&](int volume) {
                if (!soundInit(44100, 16, 0)) return -1;
                soundSetMasterVolume(volume);
                soundPlay(-1, soundSampleLoad(tone.c_str(), false));
                usleep(600 * 1000);
                soundClose();
                FILE* w = std::fopen(out.c_str(), "rb");
                int peak = 0;
                if (!w) return -2;
                // skip the header: the samples follow the "data" chunk's size
                unsigned char b[4096];
                size_t n = std::fread(b, 1, 256, w);
                size_t data = 12;
                while (data + 8 <= n && std::memcmp(b + data, "data", 4) != 0)
                    data += 8 + (b[data + 4] | (b[data + 5] << 8) | (b[data + 6] << 16));
                if (data + 8 > n) return -3;
                std::fseek(w, (long)data + 8, SEEK_SET);
                while ((n = std::fread(b, 1, sizeof b, w)) > 1)
                    for (size_t i = 0; i + 1 < n; i += 2) {
                        int v = (int16_t)(b[i] | (b[i + 1] << 8));
                        if (std::abs(v) > peak) peak = std::abs(v);
                    }
                std::fclose(w);
                return peak;
            };
            int silent = peakAt(0);
            int loud = peakAt(255);
            std::fprintf(stderr, "volume 0: %s, volume 255: %s\n",
                         silent >= 0 && silent < 100 ? "quiet" : "sound",
                         loud > 1000 ? "heard" : "quiet");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "volume 0: quiet, volume 255: heard\n");
    GTEST_FLAG_SET(death_test_style, "fast");
}

// The first "data" chunk's samples of a 16-bit mono WAV file.
static std::vector<int> readRecording(const std::string& path) {
    std::vector<int> out;
    FILE* w = std::fopen(path.c_str(), "rb");
    if (!w) return out;
    unsigned char b[4096];
    size_t n = std::fread(b, 1, 256, w);
    size_t data = 12;
    while (data + 8 <= n && std::memcmp(b + data, "data", 4) != 0)
        data += 8 + (b[data + 4] | (b[data + 5] << 8) | (b[data + 6] << 16));
    if (data + 8 <= n) {
        std::fseek(w, (long)data + 8, SEEK_SET);
        while ((n = std::fread(b, 1, sizeof b, w)) > 1)
            for (size_t i = 0; i + 1 < n; i += 2) out.push_back((int16_t)(b[i] | (b[i + 1] << 8)));
    }
    std::fclose(w);
    return out;
}

// The pitch heard in a recording at `rate`: half the sign changes per second
// over the span where the sound is loud, and that span's length in seconds.
static void measureTone(const std::vector<int>& v, int rate, double* hz, double* seconds) {
    *hz = *seconds = 0;
    size_t first = v.size(), last = 0;
    for (size_t i = 0; i < v.size(); i++)
        if (std::abs(v[i]) > 1500) {
            if (first == v.size()) first = i;
            last = i;
        }
    if (first >= last) return;
    int sign = 0, changes = 0;
    size_t firstChange = 0, lastChange = 0;
    for (size_t i = first; i <= last; i++) {
        int s = v[i] > 300 ? 1 : (v[i] < -300 ? -1 : 0);
        if (s && sign && s != sign) {
            if (!changes) firstChange = i;
            lastChange = i;
            changes++;
        }
        if (s) sign = s;
    }
    if (changes > 2) *hz = (changes - 1) / 2.0 / ((double)(lastChange - firstChange) / rate);
    *seconds = (double)(last - first) / rate;
}

// In a fresh process: plays a 500 Hz tone from files of several rates through
// OpenAL Soft's wave writer and measures what was recorded; the exit status
// is the number of wrong cases.
static void playTonesAndMeasure(const std::string& conf, const std::string& out) {
    FILE* f = std::fopen(conf.c_str(), "w");
    std::fprintf(f,
                 "[general]\ndrivers = wave\nsample-type = int16\nchannels = mono\n"
                 "frequency = 44100\n[wave]\nfile = %s\n",
                 out.c_str());
    std::fclose(f);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    const struct {
        int rate, frequency;  // the file's rate, what the game sets
        double hz, seconds;   // what is heard
    } cases[] = {
        {44100, 22050, 500, 0.4},      // a CD-rate sample
        {11025, 22050, 500, 0.4},      // a low-rate sample
        {48000, 22050, 500, 0.4},
        {22050, 22050 / 2, 250, 0.8},  // slow motion, factor 2
    };
    int wrong = 0;
    for (const auto& c : cases) {
        std::string name = "pitch" + std::to_string(c.rate) + ".wav";
        std::string tone = writeWav(name.c_str(), c.rate, 0.4, 500);
        if (!soundInit(44100, 16, 0)) std::exit(90);
        int channel = soundPlay(-1, soundSampleLoad(tone.c_str(), false));
        soundSetFrequency(SOUND_ALL_CHANNELS, c.frequency);
        usleep((useconds_t)((c.seconds + 0.4) * 1e6));
        soundClose();
        double hz, seconds;
        measureTone(readRecording(out), 44100, &hz, &seconds);
        bool ok = channel >= 0 && std::fabs(hz - c.hz) < c.hz * 0.03 &&
                  std::fabs(seconds - c.seconds) < 0.05;
        std::fprintf(stderr, "%i Hz file at %i: %.1f Hz for %.3f s%s\n", c.rate, c.frequency, hz,
                     seconds, ok ? "" : " WRONG");
        wrong += !ok;
    }
    std::exit(wrong);
}

TEST(SoundOutputDeathTest, SamplesPlayAtTheirOwnPitchWhateverTheirRate) {
    // The game sets every channel to 22,050 Hz each frame (less in slow
    // motion); a 500 Hz tone must sound at 500 Hz from a file of any rate.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string conf = tempDir() + "/pitch.conf", out = tempDir() + "/pitch.wav";
    EXPECT_EXIT(playTonesAndMeasure(conf, out), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, "fast");
}
