/*
 * Checks how LoadSample turns a WAV file into a voice and how it refuses what it cannot use. The
 * tests write files with MakeWav, load them and read the voice at the returned index. A refusal
 * returns -1, reports one message and leaves the count of tracked allocations as it was.
 * ReleaseSample frees the slot for a later load.
 */
#include "audio_fixture.h"

namespace {

using WavTest = AudioTest;

TEST_F(WavTest, LoadsAndPlaysAValidFile) {
    WriteFile("tone.wav", MakeWav({100, -200, 300, 32767, -32768}));
    const Sample n = LoadSample(engine, "tone.wav");
    ASSERT_EQ(n, 0);
    const Voice& v = engine->voices[0];
    EXPECT_EQ(v.inUse, 1);
    EXPECT_EQ(v.byteLength, 10);
    EXPECT_EQ(v.sampleCount, 5);
    EXPECT_EQ(v.state, VoiceStopped);
    // The file carries none of these settings: they are what a load gives a voice before anything
    // plays it.
    EXPECT_EQ(v.pitch, 256);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(v.baseVolume, 100);
    EXPECT_EQ(v.loop, 1);
    EXPECT_EQ(v.data[3], 32767);
    EXPECT_EQ(v.data[4], -32768);
    EXPECT_TRUE(Messages().empty());
    ReleaseSample(engine, n);
    EXPECT_EQ(engine->voices[0].inUse, 0);
    EXPECT_EQ(engine->voices[0].data, nullptr);
}

TEST_F(WavTest, HeaderAndDataChecks) {
    // 64 samples make 128 data bytes, so a declared size of 129 is one too many. The 43-byte file
    // is one byte short of a full header.
    const std::vector<int16_t> pcm(64, 1000);
    const std::vector<uint8_t> good = MakeWav(pcm);
    struct Case {
        const char* what;
        // Empty means no file on disk. The accepted "empty data" case still has its header bytes.
        std::vector<uint8_t> file;
        const char* message;  // null: accepted
    } cases[] = {
        {"missing file", {}, "Error loading wave file."},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 43),
         "Error reading wave header file."},
        {"22050 Hz", MakeWav(pcm, {22050, 16, 1, false, 0}), "Wav file is in a wrong format."},
        {"8-bit", MakeWav(pcm, {16000, 8, 1, false, 0}), "Wav file is in a wrong format."},
        {"stereo 16000 Hz 16-bit", MakeWav(pcm, {16000, 16, 2, false, 0}), nullptr},
        {"data size beyond the file", MakeWav(pcm, {16000, 16, 1, true, 129}), "Error loading wave data from file."},
        {"absurd data size", MakeWav(pcm, {16000, 16, 1, true, 0x7FFFFFF0}), "Error loading wave data from file."},
        {"negative data size", MakeWav(pcm, {16000, 16, 1, true, -5}), "Error loading wave data from file."},
        {"empty data", MakeWav({}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the messages of the case before, so the count of one below belongs to this case
        // alone.
        Headless_Reset(dir, 0);
        if (c.file.empty()) {
            std::remove((dir + "/s.wav").c_str());
        } else {
            WriteFile("s.wav", c.file);
        }
        const int before = TrackedLiveCount();
        const Sample n = LoadSample(engine, "s.wav");
        if (c.message == nullptr) {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(Messages().empty());
            ReleaseSample(engine, n);
        } else {
            EXPECT_EQ(n, -1);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], c.message);
            EXPECT_EQ(engine->voices[0].inUse, 0);
        }
        // Holds on both paths: a refused load must free its own allocations, an accepted one is
        // freed by ReleaseSample.
        EXPECT_EQ(TrackedLiveCount(), before);
    }
}

TEST_F(WavTest, OddSizeKeepsWholeSamplesOnly) {
    WriteFile("odd.wav", MakeWav({7, 8, 9, 10}, {16000, 16, 1, true, 7}));
    const Sample n = LoadSample(engine, "odd.wav");
    ASSERT_EQ(n, 0);
    // The header declares 7 of the 8 bytes written. byteLength keeps the 7, while sampleCount is 7
    // / 2 = 3, without the half sample.
    EXPECT_EQ(engine->voices[n].byteLength, 7);
    EXPECT_EQ(engine->voices[n].sampleCount, 3);
}

TEST_F(WavTest, ThirtyThirdSampleRefusedUntilOneIsReleased) {
    WriteFile("a.wav", MakeWav({1, 2, 3}));
    for (int i = 0; i < kVoiceCount; ++i) ASSERT_EQ(LoadSample(engine, "a.wav"), i);
    const int before = TrackedLiveCount();
    EXPECT_EQ(LoadSample(engine, "a.wav"), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "No more audio slots available.");
    EXPECT_EQ(TrackedLiveCount(), before);
    // Slot 17 is now the only free one, so the next load has to land there.
    ReleaseSample(engine, 17);
    EXPECT_EQ(LoadSample(engine, "a.wav"), 17);
}

}  // namespace
