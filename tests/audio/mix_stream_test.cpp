// The mixer's output pinned bit for bit: long streams of mixed blocks with the
// song running, voices started, stopped, looped and re-pitched between blocks,
// hashed and compared with the hashes the straightforward per-sample mixer
// (one sequencer tick, then every voice, for each output sample) produced.
// Any change to the mixer's arithmetic or to the order of events shows here.
#include "audio_fixture.h"

namespace {

struct SongEv {
    int32_t instrument0, note, duration, velocity, time;
};

std::vector<uint8_t> SongFile(int32_t tpq, int32_t mpq, const std::vector<SongEv>& events) {
    std::vector<uint8_t> b(12 + events.size() * 20, 0);
    PutLE32(b, 0, 0x4D4D4421);
    PutLE32(b, 4, tpq);
    PutLE32(b, 8, mpq);
    for (size_t i = 0; i < events.size(); ++i) {
        const SongEv& e = events[i];
        PutLE32(b, 12 + 20 * i, e.instrument0);
        PutLE32(b, 12 + 20 * i + 4, e.note);
        PutLE32(b, 12 + 20 * i + 8, e.duration);
        PutLE32(b, 12 + 20 * i + 12, e.velocity);
        PutLE32(b, 12 + 20 * i + 16, e.time);
    }
    return b;
}

// A fixed pseudo-random sequence, the same everywhere.
struct Lcg {
    uint32_t s;
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

class MixStreamTest : public AudioTest {
protected:
    // Loud, uneven waves of different lengths, so that sums overflow and wrap.
    Sample Wave(const std::string& name, int length, int seed) {
        std::vector<int16_t> s(static_cast<size_t>(length));
        Lcg r{static_cast<uint32_t>(seed)};
        for (int i = 0; i < length; ++i) {
            const int32_t tone = ((i * (seed % 13 + 3)) % 400 - 200) * (seed % 90 + 30);
            s[static_cast<size_t>(i)] = static_cast<int16_t>(tone + r.Range(-3000, 3000));
        }
        if (length > 0) s[0] = -32768;
        if (length > 1) s[static_cast<size_t>(length) - 1] = 32767;
        WriteFile(name, MakeWav(s));
        return LoadSample(engine, name.c_str());
    }

    // Hands `blocks` blocks of `samples` each to the kit and hashes them.
    // Between blocks, `between` may change the voices as the game would.
    template <class F>
    uint64_t Stream(int blocks, int samples, F between) {
        uint64_t h = 1469598103934665603ull;
        std::vector<uint8_t> out(static_cast<size_t>(samples) * 2);
        engine->blockBytes.store(samples * 2);
        for (int b = 0; b < blocks; ++b) {
            between(b);
            MixStep(engine);
            FillAudio(engine, out.data(), samples * 2);
            for (uint8_t byte : out) h = (h ^ byte) * 1099511628211ull;
            for (int i = 0; i < samples; ++i) nonzero += (out[2 * i] | out[2 * i + 1]) != 0;
        }
        return h;
    }
    int64_t nonzero = 0;  // samples of sound in the streams so far
};

// The game's own situation: nine instruments playing the song while effects
// start, stop and loop on top, the listener's volume steps and the kit's
// block size of 2048 samples.
TEST_F(MixStreamTest, SongWithEffectsMatchesThePerSampleMixer) {
    std::vector<SongEv> events;
    Lcg r{12345};
    int32_t t = 0;
    for (int i = 0; i < 700; ++i) {
        t += r.Range(0, 9) < 3 ? 0 : r.Range(1, 40);  // some chords: events in the same sample
        const int32_t instrument0 = r.Range(-1, 16);  // some outside the instruments
        events.push_back(SongEv{instrument0, r.Range(-30, 90), r.Range(-5, 3000), 100, t});
    }
    WriteFile("song.mmd", SongFile(96, 500000, events));
    ASSERT_EQ(LoadSong(engine, "song.mmd"), 0);
    engine->song.restartTick = 23000;
    const int lengths[] = {1200, 333, 5000, 2, 17000, 801, 4096, 1, 9000};
    for (int i = 0; i < 9; ++i) {
        const std::string name = "ins" + std::to_string(i) + ".wav";
        const Sample s = Wave(name, lengths[i], 100 + i);
        ASSERT_GE(s, 0);
        engine->song.instruments[i + 1].voice = s;
        engine->song.instruments[i + 1].mode = (i % 3 == 0) ? 3 : 1;
        engine->song.instruments[i + 1].loopStart = lengths[i] / 4;
        SetLoopStart(engine, s, lengths[i] / 4);
    }
    std::vector<Sample> effects;
    for (int i = 0; i < 12; ++i) effects.push_back(Wave("fx" + std::to_string(i) + ".wav", 300 + 1711 * i, 900 + i));
    StartSong(engine);

    Lcg g{777};
    const uint64_t h = Stream(160, 2048, [&](int b) {
        for (int k = 0; k < 3; ++k) {
            const Sample fx = effects[static_cast<size_t>(g.Range(0, 11))];
            switch (g.Range(0, 7)) {
                case 0: PlaySample(engine, fx, 0); break;
                case 1: PlaySample(engine, fx, 1); break;
                case 2: StopSample(engine, fx); break;
                case 3: SetSampleVolume(engine, fx, g.Range(-10, 300)); break;
                case 4: SetLoopStart(engine, fx, g.Range(-5, 20000)); break;
                case 5: engine->voices[fx].pitch = static_cast<int16_t>(g.Range(1, 2000)); break;
                case 6: SetMasterVolume(engine, g.Range(0, 400)); break;
                default: break;
            }
        }
        if (b == 70) StopSong(engine);
        if (b == 90) StartSong(engine);
    });
    EXPECT_EQ(h, 0x6B2040F100C49995ull);
    EXPECT_GT(nonzero, 160 * 2048 * 3 / 4);  // the hash is of sound, not of silence
}

// Odd corners the game does not reach but the voice record allows: a pitch
// of zero and below, a loop start at the very end, an empty sample, an end
// before the start, volumes beyond 256, a master volume that is negative,
// blocks of odd sizes, and a song whose restart point lies past its end.
TEST_F(MixStreamTest, OddVoicesAndBlocksMatchThePerSampleMixer) {
    WriteFile("short.mmd", SongFile(1000, 62500, {{0, 48, 0, 1, 0}}));
    ASSERT_EQ(LoadSong(engine, "short.mmd"), 0);
    std::vector<Sample> v;
    for (int i = 0; i < 10; ++i) v.push_back(Wave("w" + std::to_string(i) + ".wav", i == 3 ? 0 : 50 + 97 * i, 40 + i));
    engine->song.instruments[1].voice = v[0];
    StartSong(engine);
    for (Sample s : v) PlaySample(engine, s, 1);
    engine->voices[v[1]].pitch = 0;
    engine->voices[v[2]].pitch = -300;
    engine->voices[v[2]].position = 400 * 256;
    SetLoopStart(engine, v[4], engine->voices[v[4]].sampleCount);
    engine->voices[v[5]].end = -4;
    engine->voices[v[6]].volume = 3000;
    engine->voices[v[7]].volume = -700;
    engine->voices[v[8]].pitch = 32767;
    engine->voices[v[9]].end = 0;
    engine->voices[v[9]].loop = 0;
    SetMasterVolume(engine, -300);

    uint64_t h = 0;
    const int sizes[] = {1, 7, 2048, 999, 64};
    for (int size : sizes) {
        h ^= Stream(7, size, [&](int b) {
            if (b == 3) PlaySample(engine, v[9], 0);
            if (b == 5) engine->voices[v[1]].position += 256 * 9;
        });
        h *= 31;
    }
    EXPECT_EQ(h, 0xD05D9FB9AA175153ull);
    EXPECT_GT(nonzero, 7 * (1 + 7 + 2048 + 999 + 64) / 2);
}

}  // namespace
