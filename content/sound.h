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

// Error codes of the sound output (content/sound_al.cpp), with their texts.
enum SoundError {
    SOUND_ERR_NONE = 0, SOUND_ERR_BUSY = 1, SOUND_ERR_UNINITIALIZED = 2, SOUND_ERR_INIT = 3,
    SOUND_ERR_ALLOCATED = 4, SOUND_ERR_PLAY = 5, SOUND_ERR_OUTPUT_FORMAT = 6,
    SOUND_ERR_COOPERATIVELEVEL = 7, SOUND_ERR_CREATEBUFFER = 8, SOUND_ERR_FILE_NOTFOUND = 9,
    SOUND_ERR_FILE_FORMAT = 10, SOUND_ERR_FILE_BAD = 11, SOUND_ERR_MEMORY = 12,
    SOUND_ERR_VERSION = 13, SOUND_ERR_INVALID_PARAM = 14, SOUND_ERR_NO_EAX = 15,
    SOUND_ERR_CHANNEL_ALLOC = 16, SOUND_ERR_RECORD = 17, SOUND_ERR_MEDIAPLAYER = 18
};
// The text of an error code; "Unknown error" for any other code.
const char* soundErrorText(int code);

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
