// Shared set-up for the audio tests: a temporary program folder, a fresh
// zero-filled engine, and writers for small .wav and .mmd files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/input.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "platform/headless.h"

// The low byte goes first whatever the host's byte order, and the cast to unsigned keeps the
// shifts well defined for negative values. b must already reach at + 4. For example, 16000 is
// 0x3E80 and is stored as 80 3E 00 00.
inline void PutLE32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
// Keeps the low 16 bits, so a negative sample is stored in two's complement: -2 becomes FE FF.
inline void PutLE16(std::vector<uint8_t>& b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

struct WavSpec {
    int32_t rate = 16000;
    int32_t bits = 16;
    int32_t channels = 1;
    bool claimSize = false;  // write claimedBytes instead of the real size
    int32_t claimedBytes = 0;
};

// A canonical 44-byte header followed by the samples.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, const WavSpec& spec = WavSpec()) {
    std::vector<uint8_t> b(44 + samples.size() * 2, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: three samples make a 50-byte file and a value of
    // 42 here.
    PutLE32(b, 4, static_cast<int32_t>(b.size() - 8));
    std::memcpy(&b[8], "WAVEfmt ", 8);
    PutLE32(b, 16, 16);
    PutLE16(b, 20, 1);
    PutLE16(b, 22, spec.channels);
    PutLE32(b, 24, spec.rate);
    PutLE32(b, 28, spec.rate * spec.channels * spec.bits / 8);
    PutLE16(b, 32, spec.channels * spec.bits / 8);
    PutLE16(b, 34, spec.bits);
    std::memcpy(&b[36], "data", 4);
    PutLE32(b, 40, spec.claimSize ? spec.claimedBytes : static_cast<int32_t>(samples.size() * 2));
    // Samples go out as 16-bit values even when spec names other bits or channels, so the header
    // can disagree with the data.
    for (size_t i = 0; i < samples.size(); ++i) PutLE16(b, 44 + 2 * i, samples[i]);
    return b;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/plimbo_audio_XXXXXX";
        // mkdtemp writes the final name into pattern, so it has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Headless_Reset(dir, 0);
        ASSERT_TRUE(SetProgramFolder((dir + "/x").c_str()));
        ResetInput();
        // Counted before the engine is allocated, so the comparison in TearDown covers the engine
        // block too.
        baseAllocs = TrackedLiveCount();
        engine = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        ASSERT_NE(engine, nullptr);
        CreateAudioEngine(engine, nullptr, nullptr);
        // At 256 the master stage leaves samples unchanged.
        engine->masterVolume = 256;
    }
    void TearDown() override {
        // Releases the voices' sample data, which has to happen before the engine is freed and the
        // blocks are counted. A test may have stopped the audio already, so this can be a second
        // call.
        StopAudio(engine);
        TrackedFree(engine);
        EXPECT_EQ(TrackedLiveCount(), baseAllocs) << "audio left blocks allocated";
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector still leaves a zero-length file. Its data() may be null, so the write is
        // skipped.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    const std::vector<std::string>& Messages() { return Headless_MessageBoxes(); }

    // Lets the next MixStep mix `samples` samples, as if the kit had taken
    // a block of that size.
    void KitAsks(int samples) { engine->blockBytes.store(samples * 2); }

    std::string dir;
    int baseAllocs = 0;
    AudioEngine* engine = nullptr;
};
