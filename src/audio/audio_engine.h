// The game's own software mixer: 32 sample voices, the music sequencer's
// state, and the one-block mailbox that hands each mixed block to the sound
// kit's audio thread. Everything but the mailbox is game-thread only.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/sequencer.h"
#include "audio/sound_mixer.h"

struct MathLib;

constexpr int kVoiceCount = 32;
constexpr int kMixBufferSamples = 2048;
constexpr int kMailboxBytes = 4096;

enum VoiceState : int32_t { VoiceFree = 0, VoiceStopped = 1, VoicePlaying = 2 };

// A loaded sound is known by the number of the voice that holds it; -1 when
// it failed to load (PlaySample accepts -1 and plays nothing).
typedef int32_t Sample;

struct Voice {
    int32_t byteLength;
    int32_t sampleCount;
    int32_t state;      // VoiceState
    uint8_t loop;       // 1: at the end, continue from loopStart
    int32_t end;        // play limit in source samples; 0 = none
    int32_t loopStart;
    int16_t* data;
    int32_t position;   // in 1/256 source samples
    int16_t baseVolume;
    int16_t volume;     // 0..256
    int16_t pitch;      // 1/256 source samples per output sample
    uint8_t inUse;
};

struct AudioListener {
    int32_t x, y, z, w;
    int32_t orientation[9];  // 3 x 3, row-major
};

// Created zero-filled by the game, then set up by CreateAudioEngine.
struct AudioEngine {
    MathLib* tables;
    AudioListener listener;
    int32_t masterVolume;  // 256 = unity
    Voice voices[kVoiceCount];
    void* context;
    int32_t pending;  // 0: last block went into the mailbox; -1: refused
    int16_t mixBuffer[kMixBufferSamples];
    int32_t samplesPerBlock;
    Song song;
    SoundMixer* mixer;

    // The mailbox: the only data the audio thread touches. The block and its
    // size belong to whichever side the full flag says.
    uint8_t mailbox[kMailboxBytes];
    int32_t mailboxUsed;  // bytes of the block in the mailbox
    std::atomic<uint8_t> mailboxFull;
    std::atomic<int32_t> blockBytes;  // byte count the kit last asked for
};

void CreateAudioEngine(AudioEngine* engine, void* context, MathLib* tables);
// The kit's open result: 0 on success, negative when no device opened (the
// engine then runs silent).
int StartAudio(AudioEngine* engine);
// Frees the song and every sample, then closes the kit.
void StopAudio(AudioEngine* engine);
void SetMasterVolume(AudioEngine* engine, int32_t volume);

// Voice number 0..31, or -1 after reporting why.
Sample LoadSample(AudioEngine* engine, const char* fileName);
void PlaySample(AudioEngine* engine, Sample n, int32_t loop);
void StopSample(AudioEngine* engine, Sample n);
void SetSampleVolume(AudioEngine* engine, Sample n, int32_t volume);
void SetLoopStart(AudioEngine* engine, Sample n, int32_t start);
void ReleaseSample(AudioEngine* engine, Sample n);
// orientation: 9 values (3 x 3, row-major), or null to keep the old one.
void SetListener(AudioEngine* engine, int32_t x, int32_t y, int32_t z, int32_t w, const int32_t* orientation);

// Once per game step: advances the song, mixes one block, hands it over.
void MixStep(AudioEngine* engine);
// Game thread: 0 when the block went into the mailbox, -1 when it was full.
int SubmitBlock(AudioEngine* engine, const int16_t* buffer);
// Audio thread: the kit's callback. Silence when the mailbox is empty.
void FillAudio(AudioEngine* engine, uint8_t* destination, int byteCount);
