#include "content/sound.h"

#include <cstdio>

#include "core/seam.h"

int soundSamples[SND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

static const char* const kSampleFiles[SND_COUNT] = {
    "data/sound/fire.wav",       "data/sound/explosion1.wav", "data/sound/explosion2.wav",
    "data/sound/explosion3.wav", "data/sound/hit.wav",        "data/sound/tier.wav",
    "data/sound/zanzoken.wav",   "data/sound/elec.wav",       "data/sound/kame.wav",
    "data/sound/use.wav",        "data/sound/boost.wav",      "data/sound/kiuse.wav"};

void loadSounds() {
    for (int i = 0; i < SND_COUNT; i++) {
        seam.drawFrame();
        std::printf("\tLoading: %s\n", kSampleFiles[i]);
        soundSamples[i] = seam.loadSample(kSampleFiles[i], i == SND_USE || i == SND_KIUSE);
    }
}

int playSound(int channel, int sample) {
    if (sample < 0 || sample >= SND_COUNT || soundSamples[sample] < 0) return -1;
    return seam.playSound(channel, soundSamples[sample]);
}
void stopSound(int channel) { seam.stopSound(channel); }
bool isPlaying(int channel) { return seam.isPlaying(channel); }
void setFrequency(int channel, int hz) { seam.setFrequency(channel, hz); }
void setVolume(int channel, int volume) { seam.setVolume(channel, volume); }
void startLoop(int channel, int sample) {
    if (!seam.isPlaying(channel)) playSound(channel, sample);
}
void stopLoop(int channel) {
    if (seam.isPlaying(channel)) seam.stopSound(channel);
}
