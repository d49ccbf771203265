// The sound output on OpenAL Soft: one source per channel, samples decoded
// by libsndfile into OpenAL buffers. See content/sound_al.h for the rules.
#include "content/sound_al.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "content/sound.h"
#include "core/app.h"
#include "core/pool.h"
#include "core/seam.h"
#include "render/draw.h"

namespace {

// One loaded OpenAL buffer. `looping` is applied to the source at each soundPlay, and `rate` is
// the file's own rate, which soundSampleRate reports.
struct SampleSlot {
    bool used;
    bool looping;
    ALuint buffer;
    int rate;
};

// One OpenAL source, created by soundInit. A reserved channel is skipped when any channel is asked
// for, but can still be named explicitly.
struct ChannelSlot {
    ALuint source;
    bool reserved;
    int sample;   // the sample last started here, -1 none
    int volume;   // 0..255
    int frequency;
};

// Module state. `active` is true only between a successful soundInit and soundClose, and most
// calls fail with SOUND_ERR_UNINITIALIZED outside that span.
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool active = false;
int outputType = SOUND_OUTPUT_WINMM;
int lastError = SOUND_ERR_NONE;
// The reason for the last refusal by soundSampleLoad. It is emptied once a free slot is found, so
// on success it reads as empty.
char refusal[160] = "";
int channelCount = 0;
int masterVolume = 255;
ChannelSlot channels[SOUND_MAX_CHANNELS];
SampleSlot samples[SOUND_MAX_SAMPLES];

// Records the code and returns false. Int-returning callers use `fail(code), -1` to record the
// code and return -1 in one statement.
bool fail(int code) {
    lastError = code;
    return false;
}

bool validChannel(int channel) { return channel >= 0 && channel < channelCount; }

void applyGain(int c) {
    // Channel volume times master volume, both out of 255. For example, 255 and 250 give a gain of
    // 250/255, about 0.98.
    float gain = channels[c].volume / 255.0f * (masterVolume / 255.0f);
    alSourcef(channels[c].source, AL_GAIN, gain);
}

// The buffer carries the sample's own rate, so pitch 1 is its own pitch.
void applyPitch(int c) {
    // A frequency equal to SOUND_BASE_RATE gives pitch 1, and twice it gives pitch 2. Zero or
    // negative frequencies end up at 0.001.
    float pitch = (float)channels[c].frequency / (float)SOUND_BASE_RATE;
    if (pitch < 0.001f) pitch = 0.001f;  // OpenAL wants a positive pitch
    if (pitch > 100.0f) pitch = 100.0f;
    alSourcef(channels[c].source, AL_PITCH, pitch);
}

bool playing(int c) {
    // A paused source, or a query that leaves the state untouched, counts as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(channels[c].source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

}  // namespace

bool soundSetOutput(int type) {
    // The output type may only change while the output is closed.
    if (active) return fail(SOUND_ERR_BUSY);
    outputType = type;
    return true;
}

int soundGetError() { return lastError; }
bool soundActive() { return active; }

bool soundInit(int mixRate, int channelsWanted, int flags) {
    (void)flags;
    if (active) return fail(SOUND_ERR_BUSY);
    if (mixRate <= 0 || channelsWanted <= 0) return fail(SOUND_ERR_INVALID_PARAM);
    device = alcOpenDevice(nullptr);
    if (!device) return fail(SOUND_ERR_INIT);
    // Asks the context to mix at the given rate. The attribute list ends with 0.
    ALCint attrs[] = {ALC_FREQUENCY, mixRate, 0};
    context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        return fail(SOUND_ERR_INIT);
    }
    // Requests above SOUND_MAX_CHANNELS are cut to that count.
    channelCount = channelsWanted < SOUND_MAX_CHANNELS ? channelsWanted : SOUND_MAX_CHANNELS;
    // Clears any pending error, so the check after alGenSources sees only that call's error.
    alGetError();
    for (int c = 0; c < channelCount; c++) {
        ChannelSlot& ch = channels[c];
        alGenSources(1, &ch.source);
        if (alGetError() != AL_NO_ERROR) {
            // Rolls back everything made so far and leaves the output inactive with no channels.
            for (int d = 0; d < c; d++) alDeleteSources(1, &channels[d].source);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
            channelCount = 0;
            return fail(SOUND_ERR_CREATEBUFFER);
        }
        ch.reserved = false;
        ch.sample = -1;
        ch.volume = 255;
        ch.frequency = SOUND_BASE_RATE;
        // two-dimensional sound: at the listener, no distance effects
        alSourcei(ch.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(ch.source, AL_POSITION, 0, 0, 0);
        alSourcef(ch.source, AL_ROLLOFF_FACTOR, 0);
    }
    masterVolume = 255;
    active = true;
    lastError = SOUND_ERR_NONE;
    return true;
}

void soundClose() {
    if (!active) return;
    for (int c = 0; c < channelCount; c++) {
        alSourceStop(channels[c].source);
        // Each source is detached from its buffer and deleted before any buffer is deleted,
        // because OpenAL will not delete a buffer still attached to a source.
        alSourcei(channels[c].source, AL_BUFFER, 0);
        alDeleteSources(1, &channels[c].source);
    }
    for (int s = 0; s < SOUND_MAX_SAMPLES; s++)
        if (samples[s].used) {
            alDeleteBuffers(1, &samples[s].buffer);
            samples[s].used = false;
        }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    channelCount = 0;
    active = false;
}

bool soundSetMasterVolume(int volume) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED);
    // Out-of-range values are refused here, while soundSetVolume clamps them. The new master
    // volume is reapplied to every channel.
    if (volume < 0 || volume > 255) return fail(SOUND_ERR_INVALID_PARAM);
    masterVolume = volume;
    for (int c = 0; c < channelCount; c++) applyGain(c);
    return true;
}

bool soundSetReserved(int channel, bool reserved) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED);
    if (!validChannel(channel)) return fail(SOUND_ERR_INVALID_PARAM);
    channels[channel].reserved = reserved;
    return true;
}

int soundSampleLoad(const char* path, bool looping) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED), -1;
    if (!path) return fail(SOUND_ERR_INVALID_PARAM), -1;
    int slot = -1;
    for (int s = 0; s < SOUND_MAX_SAMPLES && slot < 0; s++)
        if (!samples[s].used) slot = s;
    if (slot < 0) return fail(SOUND_ERR_MEMORY), -1;

    // The probe below separates a missing file (no detail text) from one that libsndfile cannot
    // open.
    refusal[0] = 0;
    FILE* probe = std::fopen(path, "rb");
    if (!probe) return fail(SOUND_ERR_FILE_NOTFOUND), -1;
    std::fclose(probe);
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        // With a null handle, sf_strerror gives the error of the last failed open.
        std::snprintf(refusal, sizeof refusal, "%s", sf_strerror(nullptr));
        return fail(SOUND_ERR_FILE_FORMAT), -1;
    }
    // Samples are short effects: mono or stereo, at most a minute.
    if (info.channels != 1 && info.channels != 2)
        std::snprintf(refusal, sizeof refusal, "%i channels; a sample has 1 or 2", info.channels);
    else if (info.samplerate <= 0 || info.samplerate > 192000)
        std::snprintf(refusal, sizeof refusal, "a rate of %i Hz; up to 192,000 Hz are played", info.samplerate);
    else if (info.frames <= 0)
        std::snprintf(refusal, sizeof refusal, "no sound in it");
    else if (info.frames > (sf_count_t)info.samplerate * 60)
        std::snprintf(refusal, sizeof refusal, "longer than a minute");
    // The limits above mean that a 44,100 Hz file may hold at most 2,646,000 frames.
    if (refusal[0]) {
        sf_close(file);
        return fail(SOUND_ERR_FILE_FORMAT), -1;
    }
    // Interleaved 16-bit samples: frames times channels values.
    std::vector<short> pcm((size_t)info.frames * info.channels);
    sf_count_t got = sf_readf_short(file, pcm.data(), info.frames);
    sf_close(file);
    // A short read still loads; only the `got` frames read go into the buffer.
    if (got <= 0) {
        std::snprintf(refusal, sizeof refusal, "its sound data cannot be read");
        return fail(SOUND_ERR_FILE_BAD), -1;
    }

    // Clears stale errors so the check below reflects only this buffer upload.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 (ALsizei)(got * info.channels * sizeof(short)), info.samplerate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        std::snprintf(refusal, sizeof refusal, "the sound output would not take it");
        return fail(SOUND_ERR_MEMORY), -1;
    }
    samples[slot] = SampleSlot{true, looping, buffer, info.samplerate};
    return slot;
}

void soundSampleFree(int sample) {
    // Invalid or unused handles are ignored.
    if (!active || sample < 0 || sample >= SOUND_MAX_SAMPLES || !samples[sample].used) return;
    // Every channel that last started this sample is stopped and detached before the buffer is
    // deleted.
    for (int c = 0; c < channelCount; c++)
        if (channels[c].sample == sample) {
            alSourceStop(channels[c].source);
            alSourcei(channels[c].source, AL_BUFFER, 0);
            channels[c].sample = -1;
        }
    alDeleteBuffers(1, &samples[sample].buffer);
    samples[sample].used = false;
}

const char* soundRefusalDetail() { return refusal; }

int soundSampleRate(int sample) {
    // 0 for a handle that holds no sample.
    if (sample < 0 || sample >= SOUND_MAX_SAMPLES || !samples[sample].used) return 0;
    return samples[sample].rate;
}

int soundPlay(int channel, int sample) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED), -1;
    if (sample < 0 || sample >= SOUND_MAX_SAMPLES || !samples[sample].used)
        return fail(SOUND_ERR_INVALID_PARAM), -1;
    int c = channel;
    // Picks the lowest-numbered channel that is neither reserved nor playing. With channels 0 to 6
    // reserved, that is 7 or higher.
    if (channel == SOUND_ANY_CHANNEL) {
        c = -1;
        for (int i = 0; i < channelCount && c < 0; i++)
            if (!channels[i].reserved && !playing(i)) c = i;
        if (c < 0) return fail(SOUND_ERR_CHANNEL_ALLOC), -1;
    } else if (!validChannel(channel)) {
        return fail(SOUND_ERR_INVALID_PARAM), -1;
    }
    ChannelSlot& ch = channels[c];
    alGetError();
    // OpenAL only lets a source's buffer change while it is stopped or initial, so the stop must
    // come first.
    alSourceStop(ch.source);
    alSourcei(ch.source, AL_BUFFER, (ALint)samples[sample].buffer);
    alSourcei(ch.source, AL_LOOPING, samples[sample].looping ? AL_TRUE : AL_FALSE);
    // a new sound starts at its own pitch and full volume
    ch.sample = sample;
    ch.frequency = SOUND_BASE_RATE;
    ch.volume = 255;
    applyPitch(c);
    applyGain(c);
    alSourcePlay(ch.source);
    // Returns the channel actually used, which is what a SOUND_ANY_CHANNEL caller needs.
    if (alGetError() != AL_NO_ERROR) return fail(SOUND_ERR_PLAY), -1;
    return c;
}

// Does `set` for one channel, or for every channel with SOUND_ALL_CHANNELS.
template <class Set>
static bool forChannels(int channel, Set set) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED);
    // SOUND_ALL_CHANNELS (-3) applies `set` to each channel. SOUND_ANY_CHANNEL (-1) is refused as
    // invalid here.
    if (channel == SOUND_ALL_CHANNELS) {
        for (int c = 0; c < channelCount; c++) set(c);
        return true;
    }
    if (!validChannel(channel)) return fail(SOUND_ERR_INVALID_PARAM);
    set(channel);
    return true;
}

bool soundStop(int channel) {
    return forChannels(channel, [](int c) { alSourceStop(channels[c].source); });
}

bool soundIsPlaying(int channel) {
    if (!active) return fail(SOUND_ERR_UNINITIALIZED);
    if (!validChannel(channel)) return fail(SOUND_ERR_INVALID_PARAM);
    // False means either idle or an error, and only an error changes lastError.
    return playing(channel);
}

bool soundSetFrequency(int channel, int hz) {
    return forChannels(channel, [hz](int c) {
        // `hz` is not range-checked here; applyPitch clamps the resulting pitch to 0.001 .. 100.
        channels[c].frequency = hz;
        applyPitch(c);
    });
}

bool soundSetVolume(int channel, int volume) {
    // The volume is clamped rather than refused, unlike the master volume.
    if (volume < 0) volume = 0;
    if (volume > 255) volume = 255;
    return forChannels(channel, [volume](int c) {
        channels[c].volume = volume;
        applyGain(c);
    });
}

float soundChannelPitch(int channel) {
    // -1 when the output is inactive or the channel is invalid. Otherwise it reads back what the
    // source holds, pitch after clamping.
    if (!active || !validChannel(channel)) return -1;
    float v = -1;
    alGetSourcef(channels[channel].source, AL_PITCH, &v);
    return v;
}

float soundChannelGain(int channel) {
    if (!active || !validChannel(channel)) return -1;
    float v = -1;
    // The value read back is the combined gain, already scaled by the master volume.
    alGetSourcef(channels[channel].source, AL_GAIN, &v);
    return v;
}

// ---- start-up and the seam ------------------------------------------------------------

void startSoundOutput() {
    std::fprintf(stderr, "Setting up soundsystem: FMOD.\n");
    if (soundOutput == SOUND_OUTPUT_WINMM) std::fprintf(stderr, "Using: WINMM\n");
    if (soundOutput == SOUND_OUTPUT_OSS) std::fprintf(stderr, "Using: OSS\n");
    if (soundOutput == SOUND_OUTPUT_ALSA) std::fprintf(stderr, "Using: ALSA\n");
    soundSetOutput(soundOutput);
    // If the start fails, every later call fails as uninitialized and each sample stays unloaded,
    // so the game runs silent.
    if (!soundInit(44100, 16, 0))
        std::fprintf(stderr, "Sounderror: %s\n", soundErrorText(soundGetError()));
    soundSetMasterVolume(250);
    // Channels 0 to 6 are kept for explicit requests, leaving 7 to 15 for SOUND_ANY_CHANNEL.
    for (int c = 0; c <= 6; c++) soundSetReserved(c, true);
}

namespace {
// A file that is there but cannot be played says why, as a missing one does.
int seamLoad(const char* path, bool looping) {
    int s = soundSampleLoad(path, looping);
    // Only refusals with a detail are printed here; loadSounds already reports a missing file
    // itself.
    if (s < 0 && soundRefusalDetail()[0])
        std::fprintf(stderr, "\tSounderror: %s %s (%s)\n", soundErrorText(soundGetError()), path,
                     soundRefusalDetail());
    return s;
}
int seamPlay(int channel, int sample) { return soundPlay(channel, sample); }
void seamStop(int channel) { soundStop(channel); }
bool seamPlaying(int channel) { return soundIsPlaying(channel); }
void seamFrequency(int channel, int hz) { soundSetFrequency(channel, hz); }
void seamVolume(int channel, int volume) { soundSetVolume(channel, volume); }

// Shutdown: the samples, then the output.
void releaseSound() {
    // soundSampleFree ignores unused slots, so all slots can be passed. Buffers are freed while
    // the output is still active, since soundSampleFree does nothing once it is closed.
    for (int s = 0; s < SOUND_MAX_SAMPLES; s++) soundSampleFree(s);
    soundClose();
}
}  // namespace

// Points the seam's sample and channel entries, which content/sound.cpp calls, at this OpenAL
// output, and registers releaseSound for shutdown.
void installSoundFrontEnd() {
    seam.loadSample = seamLoad;
    seam.playSound = seamPlay;
    seam.stopSound = seamStop;
    seam.isPlaying = seamPlaying;
    seam.setFrequency = seamFrequency;
    seam.setVolume = seamVolume;
    shutdownReleaseSound = releaseSound;
}
