// The sound files: .wav samples (as effects and as a song's instrument) and
// the .mmd song, each loaded and then mixed through the engine as the game
// and the sound kit's thread would, one block after another.
#include <cstring>

#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "engine3d/math_lib.h"
#include "fuzz_support.h"
#include "platform/headless.h"

namespace {

struct Rig {
    MathLib math{};
    AudioEngine* engine = nullptr;
    int baseline = 0;

    Rig() {
        baseline = TrackedLiveCount();
        engine = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        CreateAudioEngine(engine, nullptr, &math);
        StartAudio(engine);
    }
    // What the kit pulls, then the game's step that fills the next block.
    void Mix(int blocks) {
        int16_t out[1024];
        for (int i = 0; i < blocks; ++i) {
            Headless_PullAudio(out, 1024);
            MixStep(engine);
        }
    }
    bool Close(const char* what) {
        StopAudio(engine);
        TrackedFree(engine);
        return fuzz::CheckLive(baseline, what);
    }
};

// The game's instruments: slot and file.
const struct {
    int number;
    const char* file;
} kInstruments[] = {{1, "Vibraphone.wav"}, {2, "bass.wav"},    {4, "OrgP1_1.wav"},   {5, "OrgP1_2.wav"},
                    {6, "OrgP1_3.wav"},    {7, "OrgP2_1.wav"}, {8, "OrgP2_2.wav"},   {9, "RullIntro.wav"},
                    {10, "DrumLoop.wav"}};

}  // namespace

bool FuzzWav(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile("fuzz.wav", data, size);
    Rig rig;
    const Sample once = LoadSample(rig.engine, "fuzz.wav");
    const Sample looped = LoadSample(rig.engine, "fuzz.wav");
    if (once >= 0 && looped >= 0) {
        PlaySample(rig.engine, once, 0);
        SetLoopStart(rig.engine, looped, 100);
        SetSampleVolume(rig.engine, looped, 300);
        PlaySample(rig.engine, looped, 1);
        rig.Mix(6);
        // Again from the start while playing, then stopped and released.
        PlaySample(rig.engine, once, 1);
        rig.Mix(3);
        StopSample(rig.engine, once);
        ReleaseSample(rig.engine, once);
        ReleaseSample(rig.engine, looped);
    }
    // As the looping instrument of the game's song.
    if (LoadSong(rig.engine, "reggae4.mmd") != -1) {
        for (int number = 1; number <= 10; ++number) LoadInstrument(rig.engine, "fuzz.wav", number, 3, number * 50);
        rig.engine->song.restartTick = 23000;
        StartSong(rig.engine);
        rig.Mix(20);
    }
    fuzz::RemoveFile("fuzz.wav");
    return rig.Close("a wave file");
}

bool FuzzSong(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile("fuzz.mmd", data, size);
    Rig rig;
    if (LoadSong(rig.engine, "fuzz.mmd") != -1) {
        for (const auto& ins : kInstruments) LoadInstrument(rig.engine, ins.file, ins.number, ins.number == 10 ? 3 : 1, 0);
        for (int32_t restart : {23000, 0}) {
            rig.engine->song.restartTick = restart;
            StartSong(rig.engine);
            rig.Mix(40);
            StopSong(rig.engine);
            rig.Mix(1);
        }
    }
    // A second song replaces the first.
    LoadSong(rig.engine, "fuzz.mmd");
    fuzz::RemoveFile("fuzz.mmd");
    return rig.Close("a song");
}
