// How much faster than real time one core mixes the game's sound: all 32
// voices looping at mixed pitches, the sequencer ticking, one 2048-sample block
// per iteration handed over and taken as the kit would.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/tracked_memory.h"
#include "audio/audio_engine.h"

namespace {

void BM_MixBlock32Voices(benchmark::State& state) {
    AudioEngine* engine = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    CreateAudioEngine(engine, nullptr, nullptr);
    engine->masterVolume = 200;
    const int32_t notes[] = {36, 41, 48, 52, 55, 60, 64, 67, 72, 79, 83, 30};
    for (int n = 0; n < kVoiceCount; ++n) {
        Voice& v = engine->voices[n];
        const int32_t count = 8000 + 997 * n;
        v.data = static_cast<int16_t*>(TrackedAlloc(static_cast<size_t>(count) * 2));
        for (int32_t i = 0; i < count; ++i) v.data[i] = static_cast<int16_t>((i * (37 + n)) % 20000 - 10000);
        v.byteLength = count * 2;
        v.sampleCount = count;
        v.inUse = 1;
        v.volume = v.baseVolume = 60;
        v.state = VoicePlaying;
        v.loop = 1;
        v.loopStart = count / 3;
        v.end = count;
        v.pitch = NotePitch(&engine->song, notes[n % 12]);
    }
    std::vector<uint8_t> out(4096);
    engine->blockBytes.store(4096);
    for (auto _ : state) {
        MixStep(engine);
        FillAudio(engine, out.data(), 4096);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of sound mixed per second of work: the real-time factor.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2048.0 / 16000.0, benchmark::Counter::kIsRate);
    StopAudio(engine);
    TrackedFree(engine);
}
BENCHMARK(BM_MixBlock32Voices);

}  // namespace

BENCHMARK_MAIN();
