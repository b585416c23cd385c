/*
 * Keeps the state of one platform sound output and passes requests on to it. The isOpen flag ties
 * the calls together: opening needs it clear, closing needs it set, and a volume set while it is
 * clear is only stored. The platform takes both volumes in one call, so each setter sends the
 * other's stored value along with its own.
 */
#include "audio/sound_mixer.h"

#include "app/tracked_memory.h"

SoundMixer* CreateSoundMixer() { return static_cast<SoundMixer*>(TrackedAllocZeroed(sizeof(SoundMixer))); }

int SoundMixer_Open(SoundMixer* mixer, int rate, int bits, int stereo, int musicPlayers, int effectChannels,
                    PlatAudioFn fill, void* user) {
    if (mixer == nullptr || mixer->isOpen) return -1;
    // The platform output speaks one format only: signed 16-bit mono.
    if (bits != 16 || stereo != 0 || fill == nullptr) return -2;
    const int result = Plat_OpenSound(rate, kSoundBlockSamples, fill, user);
    // A positive platform result becomes -3, so a failure always reaches the caller as a negative
    // number and leaves the mixer's fields untouched.
    if (result != 0) return result < 0 ? result : -3;
    mixer->isOpen = 1;
    mixer->rate = rate;
    mixer->bits = bits;
    mixer->stereo = stereo;
    mixer->musicPlayers = musicPlayers;
    mixer->effectChannels = effectChannels;
    return 0;
}

static int ClampKitVolume(int v) { return v < 0 ? 0 : (v > 64 ? 64 : v); }

void SoundMixer_SetMusicVolume(SoundMixer* mixer, int volume) {
    if (mixer == nullptr) return;
    mixer->musicVolume = ClampKitVolume(volume);
    if (mixer->isOpen) Plat_SetSoundVolume(mixer->effectVolume, mixer->musicVolume);
}

void SoundMixer_SetEffectVolume(SoundMixer* mixer, int volume) {
    if (mixer == nullptr) return;
    mixer->effectVolume = ClampKitVolume(volume);
    if (mixer->isOpen) Plat_SetSoundVolume(mixer->effectVolume, mixer->musicVolume);
}

void SoundMixer_Close(SoundMixer* mixer) {
    if (mixer == nullptr || !mixer->isOpen) return;
    Plat_CloseSound();
    mixer->isOpen = 0;
}

void DeleteSoundMixer(SoundMixer* mixer) {
    if (mixer == nullptr) return;
    SoundMixer_Close(mixer);
    TrackedFree(mixer);
}
