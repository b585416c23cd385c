// The sound kit as the game sees it: an output device that pulls finished
// blocks through a callback on its own audio thread. Only open, the two
// volumes and close are used; all mixing is the AudioEngine's.
#pragma once
#include <cstdint>

#include "platform/platform.h"

constexpr int kSoundRate = 16000;
constexpr int kSoundBlockSamples = 2048;

struct SoundMixer {
    int32_t isOpen;
    int32_t rate;
    int32_t bits;
    int32_t stereo;
    int32_t musicPlayers;
    int32_t effectChannels;
    int32_t musicVolume;   // kit scale 0..64
    int32_t effectVolume;  // kit scale 0..64
};

SoundMixer* CreateSoundMixer();  // zero-filled, tracked
// 0 on success, negative when the format is not supported or no device opens.
int SoundMixer_Open(SoundMixer* mixer, int rate, int bits, int stereo, int musicPlayers, int effectChannels,
                    PlatAudioFn fill, void* user);
void SoundMixer_SetMusicVolume(SoundMixer* mixer, int volume);
void SoundMixer_SetEffectVolume(SoundMixer* mixer, int volume);
// Stops the audio thread; after it returns the callback is not called again.
void SoundMixer_Close(SoundMixer* mixer);
void DeleteSoundMixer(SoundMixer* mixer);
