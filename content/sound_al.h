// The sound output: a small layer of the game's own on OpenAL Soft, with
// libsndfile decoding the WAV samples. Front end only (content/sound_al.cpp).
//
// Sixteen channels, one OpenAL source each. A reserved channel is used only
// when it is asked for by number; channel -1 asks for any free unreserved
// channel and -3 addresses every channel (stop, frequency, volume). A
// channel's frequency is relative to 22,050 Hz (SOUND_BASE_RATE): at 22,050 a
// sample plays at its own pitch whatever its own rate (11, 22, 44.1 or 48 kHz),
// at 11,025 an octave lower and half as fast (the game's slow motion). A new
// sound starts at 22,050. Volumes run 0 to 255 and are scaled by the master volume.
// Calls that fail set the error code that soundGetError reports (the codes
// and texts of content/sound.h). Without an audio device soundInit fails and
// every later call does nothing: the game runs silently.
#pragma once

enum { SOUND_MAX_CHANNELS = 16, SOUND_MAX_SAMPLES = 64, SOUND_BASE_RATE = 22050 };
// Output types (only reported: OpenAL Soft chooses its own backend).
enum { SOUND_OUTPUT_WINMM = 1, SOUND_OUTPUT_OSS = 4, SOUND_OUTPUT_ALSA = 6 };

bool soundSetOutput(int outputType);                   // before soundInit
bool soundInit(int mixRate, int channels, int flags);  // false: see soundGetError
void soundClose();                                     // stops and frees everything
int soundGetError();
bool soundActive();                                    // soundInit succeeded
bool soundSetMasterVolume(int volume);                 // 0..255
bool soundSetReserved(int channel, bool reserved);

int soundSampleLoad(const char* path, bool looping);   // handle, -1 on failure
// Why the last soundSampleLoad refused a file that is there ("" otherwise).
const char* soundRefusalDetail();
void soundSampleFree(int sample);
int soundSampleRate(int sample);                       // Hz, 0 when none

int soundPlay(int channel, int sample);  // the channel used, -1 on failure
bool soundStop(int channel);             // -3: every channel
bool soundIsPlaying(int channel);
bool soundSetFrequency(int channel, int hz);    // -3: every channel
bool soundSetVolume(int channel, int volume);   // -3: every channel, 0..255
// What a channel's source is set to (for tests): pitch and gain, -1 if none.
float soundChannelPitch(int channel);
float soundChannelGain(int channel);

// Start-up step of the graphics and sound start-up: prints the sound-system
// lines, starts the output at 44,100 Hz with 16 channels (or reports
// "Sounderror: %s" and goes on silently), sets the master volume to 250 and
// reserves channels 0 to 6.
void startSoundOutput();
