/*
 * Loads the game's twelve effect samples through the seam and keeps, for each SoundSample number,
 * the handle the seam returned. The play, stop, frequency and volume calls pass straight through
 * to the seam. playSound only forwards samples with a loaded handle, so nothing plays before
 * loadSounds has run or for a file that failed. startLoop and stopLoop look at the channel's state
 * first, so calling them every frame neither restarts a running loop nor stops an idle channel.
 */
#include "content/sound.h"

#include <cstdio>

#include "core/seam.h"

// Twelve entries, one per SoundSample, all -1 until loadSounds stores what the seam returned.
int soundSamples[SND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Indexed by SoundSample, so the order must match the enum.
static const char* const kSampleFiles[SND_COUNT] = {
    "data/sound/fire.wav",       "data/sound/explosion1.wav", "data/sound/explosion2.wav",
    "data/sound/explosion3.wav", "data/sound/hit.wav",        "data/sound/tier.wav",
    "data/sound/zanzoken.wav",   "data/sound/elec.wav",       "data/sound/kame.wav",
    "data/sound/use.wav",        "data/sound/boost.wav",      "data/sound/kiuse.wav"};

void loadSounds() {
    for (int i = 0; i < SND_COUNT; i++) {
        seam.drawFrame();
        std::printf("\tLoading: %s\n", kSampleFiles[i]);
        // a missing file is reported and skipped: that sample stays silent
        if (FILE* f = std::fopen(kSampleFiles[i], "rb")) {
            std::fclose(f);
        } else {
            std::fprintf(stderr, "\tSounderror: %s %s\n", soundErrorText(SOUND_ERR_FILE_NOTFOUND),
                         kSampleFiles[i]);
            soundSamples[i] = -1;
            continue;
        }
        // SND_USE and SND_KIUSE are the only samples loaded looping. A negative result from the
        // seam is stored as is and treated by playSound as not loaded.
        soundSamples[i] = seam.loadSample(kSampleFiles[i], i == SND_USE || i == SND_KIUSE);
    }
}

int playSound(int channel, int sample) {
    // Out-of-range or unloaded samples return -1 without reaching the seam.
    if (sample < 0 || sample >= SND_COUNT || soundSamples[sample] < 0) return -1;
    return seam.playSound(channel, soundSamples[sample]);
}
void stopSound(int channel) { seam.stopSound(channel); }
bool isPlaying(int channel) { return seam.isPlaying(channel); }
void setFrequency(int channel, int hz) { seam.setFrequency(channel, hz); }
void setVolume(int channel, int volume) { seam.setVolume(channel, volume); }
void startLoop(int channel, int sample) {
    // If the sample is not loaded, playSound returns -1 and the channel stays idle.
    if (!seam.isPlaying(channel)) playSound(channel, sample);
}
void stopLoop(int channel) {
    if (seam.isPlaying(channel)) seam.stopSound(channel);
}

const char* soundErrorText(int code) {
    static const char* const kTexts[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo "
        "output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    // The table has 19 texts, indexed by the SoundError value 0 to 18.
    if (code < 0 || code >= (int)(sizeof kTexts / sizeof kTexts[0])) return "Unknown error";
    return kTexts[code];
}
