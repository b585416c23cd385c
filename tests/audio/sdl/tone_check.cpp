// The desktop sound path end to end: the engine opens the SDL sound kit,
// mixes a test tone, and the kit's audio thread takes every block. Run with
// SDL's disk driver so the output lands in a file we can read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/tracked_memory.h"
#include "audio/audio_engine.h"

namespace {

constexpr int kPeriod = 16;  // 1000 Hz at 16000 Hz

int16_t ToneAt(int i) { return static_cast<int16_t>((i % kPeriod) < kPeriod / 2 ? 8000 : -8000); }

TEST(SdlSoundKit, TestToneReachesTheDevice) {
    const std::string file = std::string(PLIMBO_TEST_OUTPUT_DIR) + "/tone_check.raw";
    std::remove(file.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    AudioEngine* engine = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    CreateAudioEngine(engine, nullptr, nullptr);
    ASSERT_EQ(StartAudio(engine), 0);

    // A looping voice whose whole data is the tone (plus the sample the end
    // test never plays), at unity volume.
    Voice& v = engine->voices[0];
    const int count = kPeriod * 64 + 1;
    v.data = static_cast<int16_t*>(TrackedAlloc(count * 2));
    for (int i = 0; i < count; ++i) v.data[i] = ToneAt(i);
    v.byteLength = count * 2;
    v.sampleCount = count;
    v.pitch = 256;
    v.volume = v.baseVolume = 256;
    v.state = VoiceStopped;
    v.inUse = 1;
    PlaySample(engine, 0, 1);

    // Game steps at their usual pace until a few full blocks have been mixed.
    int mixed = 0;
    for (int step = 0; step < 400 && (mixed < 4 || engine->pending != 0); ++step) {
        const bool willMix = engine->pending == 0;
        MixStep(engine);
        if (willMix && engine->samplesPerBlock == 2048) ++mixed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the kit takes the last one
    StopAudio(engine);
    TrackedFree(engine);
    ASSERT_GE(mixed, 4);

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> out;
    int16_t s;
    while (std::fread(&s, 2, 1, f) == 1) out.push_back(s);
    std::fclose(f);
    // Silence first, then the tone, uninterrupted, for every mixed block.
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    ASSERT_GE(out.size() - start, static_cast<size_t>(mixed) * 2048);
    for (int i = 0; i < mixed * 2048; ++i) ASSERT_EQ(out[start + i], ToneAt(i)) << "sample " << i;
}

}  // namespace
