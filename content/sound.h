// Sound output as the game uses it: twelve samples, sixteen channels, channels
// 0 to 6 reserved for explicit requests. Everything goes through the seam, so
// a missing device simply means silence.
#pragma once

enum SoundSample {
    SND_FIRE = 0, SND_EXPLOSION1, SND_EXPLOSION2, SND_EXPLOSION3, SND_HIT, SND_TIER,
    SND_ZANZOKEN, SND_ELEC, SND_KAME, SND_USE, SND_BOOST, SND_KIUSE, SND_COUNT
};
enum { SOUND_ANY_CHANNEL = -1, SOUND_ALL_CHANNELS = -3 };

extern int soundSamples[SND_COUNT];   // handles, -1 when not loaded

// Loads the twelve samples in their order, printing the loading lines.
void loadSounds();
int playSound(int channel, int sample);   // sample: SoundSample
void stopSound(int channel);
bool isPlaying(int channel);
void setFrequency(int channel, int hz);
void setVolume(int channel, int volume);
// Starts a looping sample on a fixed channel unless it already plays there.
void startLoop(int channel, int sample);
// Stops a fixed channel if it plays.
void stopLoop(int channel);
