/*
 * Checks the mixer's arithmetic, the life of a voice and the hand-over of blocks against small
 * exact values. Most tests fill a voice by hand, start it with PlaySample, run MixStep and read
 * either the mix buffer or what FillAudio copies out. MixStep and FillAudio meet at a mailbox that
 * holds one block, and the block size is unknown until the first FillAudio, so tests that use the
 * mailbox spend one empty block first. Mix() avoids this by setting the size and emptying the
 * mailbox itself. The last tests cover opening the device, running without one, and pulling from a
 * second thread.
 */
#include <thread>

#include "audio_fixture.h"

namespace {

class MixerTest : public AudioTest {
protected:
    // A loaded, stopped voice holding `samples`, built without a file.
    Voice& BuildVoice(int n, const std::vector<int16_t>& samples) {
        Voice& v = engine->voices[n];
        // The old pointer is overwritten, not freed, so a slot must go through ReleaseSample
        // before it is built again, or TearDown counts a leftover block. The 2 extra bytes keep
        // the request above zero for an empty voice.
        v.data = static_cast<int16_t*>(TrackedAlloc(samples.size() * 2 + 2));
        if (!samples.empty()) std::memcpy(v.data, samples.data(), samples.size() * 2);
        v.byteLength = static_cast<int32_t>(samples.size() * 2);
        v.sampleCount = static_cast<int32_t>(samples.size());
        // Positions count in 1/256 of a sample, so a pitch of 256 moves one source sample per
        // output sample.
        v.pitch = 256;
        v.volume = v.baseVolume = 256;
        // Stopped rather than free, because PlaySample leaves a free voice alone.
        v.state = VoiceStopped;
        v.loop = 0;
        v.inUse = 1;
        return v;
    }
    std::vector<int16_t> Mix(int samples) {
        KitAsks(samples);
        // Acts as if the previous block had been taken, so this step can deliver its block and a
        // later call mixes afresh instead of retrying.
        engine->mailboxFull.store(0);
        MixStep(engine);
        return std::vector<int16_t>(engine->mixBuffer, engine->mixBuffer + samples);
    }
};

TEST_F(MixerTest, VolumeAndMasterVolumeScale) {
    // Each volume scales by value / 256 and rounds down, not towards zero: 1000 * 100 / 256 is
    // 390.6 and gives 390, while -390.6 gives -391. A master of 512 doubles 20000 to 40000, which
    // wraps in 16 bits to -25536.
    struct Case {
        int16_t s;
        int16_t volume;
        int32_t master;
        int16_t expected;
    } cases[] = {
        {1000, 256, 256, 1000},  {1000, 128, 256, 500},   {1000, 256, 128, 500},  {1000, 100, 256, 390},
        {-1000, 100, 256, -391}, {-1000, 256, 64, -250},  {20000, 256, 512, -25536}, {1000, 0, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " vol " << c.volume << " master " << c.master);
        // A voice's last sample is not played, so it must hold more than the one sample read here.
        Voice& v = BuildVoice(0, {c.s, c.s, c.s});
        v.volume = c.volume;
        SetMasterVolume(engine, c.master);
        PlaySample(engine, 0, 0);
        EXPECT_EQ(Mix(1)[0], c.expected);
        ReleaseSample(engine, 0);
    }
}

TEST_F(MixerTest, PitchLoopEndAndTheLastSampleNeverPlays) {
    const std::vector<int16_t> ramp = {10, 11, 12, 13, 14, 15, 16, 17};
    // The sample index is position / 256 and end is exclusive. With 8 samples the default limit is
    // index 7: pitch 512 reads indices 0, 2, 4 and 6, then stops at 8. With loopStart 5, index 6
    // is followed by 5 again, giving 15, 16, 15, 16.
    struct Case {
        const char* what;
        int16_t pitch;
        int loop;
        int32_t loopStart;
        int32_t end;  // -1: as PlaySample sets it
        std::vector<int16_t> expected;
    } cases[] = {
        {"recorded speed stops before the last sample", 256, 0, 0, -1, {10, 11, 12, 13, 14, 15, 16, 0, 0, 0}},
        {"pitch 512 plays every other sample", 512, 0, 0, -1, {10, 12, 14, 16, 0, 0}},
        {"pitch 128 repeats each sample", 128, 0, 0, -1, {10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 0}},
        {"loop continues at loopStart", 256, 1, 5, -1, {10, 11, 12, 13, 14, 15, 16, 15, 16, 15, 16}},
        {"end limits the note", 256, 0, 0, 3, {10, 11, 12, 0, 0}},
        {"end with loop", 256, 1, 1, 3, {10, 11, 12, 11, 12, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Voice& v = BuildVoice(3, ramp);
        // Has to come before the end override below, since PlaySample sets end itself.
        PlaySample(engine, 3, c.loop);
        v.pitch = c.pitch;
        SetLoopStart(engine, 3, c.loopStart);
        if (c.end >= 0) v.end = c.end;
        EXPECT_EQ(Mix(static_cast<int>(c.expected.size())), c.expected);
        EXPECT_EQ(v.state, c.loop ? VoicePlaying : VoiceStopped);
        ReleaseSample(engine, 3);
    }
}

TEST_F(MixerTest, LoudVoicesWrapInsteadOfClipping) {
    BuildVoice(0, {30000, 30000, 30000});
    BuildVoice(7, {30000, -30000, 30000});
    PlaySample(engine, 0, 1);
    PlaySample(engine, 7, 1);
    // 30000 + 30000 is 60000, which wraps to 60000 - 65536 = -5536. The second pair cancels to 0.
    EXPECT_EQ(Mix(2), (std::vector<int16_t>{-5536, 0}));
}

TEST_F(MixerTest, VoiceOperationsOnMissingAndFreeVoices) {
    BuildVoice(0, {500, 500, 500});
    PlaySample(engine, -1, 0);  // a sample that failed to load
    StopSample(engine, -1);
    SetSampleVolume(engine, 40, 10);
    PlaySample(engine, 1, 0);  // free voice stays free
    EXPECT_EQ(Mix(2), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(engine->voices[1].state, VoiceFree);

    // Volumes are clamped to 0..256, so 999 becomes 256 and -4 becomes 0.
    SetSampleVolume(engine, 0, 999);
    EXPECT_EQ(engine->voices[0].volume, 256);
    SetSampleVolume(engine, 0, -4);
    EXPECT_EQ(engine->voices[0].baseVolume, 0);
    // A loop start equal to the sample count is accepted; one beyond it falls back to 0.
    SetLoopStart(engine, 0, 3);
    EXPECT_EQ(engine->voices[0].loopStart, 3);
    SetLoopStart(engine, 0, 4);
    EXPECT_EQ(engine->voices[0].loopStart, 0);
}

TEST_F(MixerTest, LoopStartAtTheVeryEndNeverReadsPastTheData) {
    Voice& v = BuildVoice(0, {1, 2, 3});
    PlaySample(engine, 0, 1);
    // The loop jumps to index 3, which is already past the last playable sample, so the voice has
    // to stop although loop is set.
    SetLoopStart(engine, 0, 3);
    EXPECT_EQ(Mix(4), (std::vector<int16_t>{1, 2, 0, 0}));
    EXPECT_EQ(v.state, VoiceStopped);
    ReleaseSample(engine, 0);
    // With nothing to play, a looping voice must stop too, or the loop would never make progress.
    Voice& empty = BuildVoice(0, {});
    PlaySample(engine, 0, 1);
    EXPECT_EQ(Mix(2), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(empty.state, VoiceStopped);
}

TEST_F(MixerTest, HandOverThroughTheMailbox) {
    std::vector<int16_t> ramp(5000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i + 1);
    Voice& v = BuildVoice(0, ramp);
    PlaySample(engine, 0, 0);

    // The first hand-over is an empty block; the kit's first pull sets the
    // block size.
    MixStep(engine);
    EXPECT_EQ(engine->pending, 0);
    EXPECT_EQ(v.position, 0);
    // Filled with 7 so that the zeros checked below prove FillAudio wrote silence.
    std::vector<int16_t> out(2048, 7);
    FillAudio(engine, reinterpret_cast<uint8_t*>(out.data()), 4096);
    EXPECT_EQ(out, std::vector<int16_t>(2048, 0));
    EXPECT_EQ(engine->blockBytes.load(), 4096);

    MixStep(engine);
    EXPECT_EQ(engine->samplesPerBlock, 2048);
    EXPECT_EQ(engine->pending, 0);
    // One block at pitch 256 moves the position by 2048 * 256 = 524288.
    EXPECT_EQ(v.position, 2048 * 256);

    // The kit has not taken it: the next block is mixed but refused, and
    // from then on nothing advances until the mailbox empties.
    MixStep(engine);
    EXPECT_EQ(engine->pending, -1);
    EXPECT_EQ(v.position, 4096 * 256);
    // Song and voice must both stand still during a refused step; otherwise music would be lost
    // while the kit is late.
    engine->song.playing = 1;
    engine->song.tick = 100;
    MixStep(engine);
    EXPECT_EQ(engine->pending, -1);
    EXPECT_EQ(v.position, 4096 * 256);
    EXPECT_EQ(engine->song.tick, 100);
    engine->song.playing = 0;

    FillAudio(engine, reinterpret_cast<uint8_t*>(out.data()), 4096);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2047], 2048);
    // Empty mailbox: silence.
    FillAudio(engine, reinterpret_cast<uint8_t*>(out.data()), 4096);
    EXPECT_EQ(out, std::vector<int16_t>(2048, 0));
    // The refused block goes now, unchanged, and nothing new is mixed.
    MixStep(engine);
    EXPECT_EQ(engine->pending, 0);
    EXPECT_EQ(v.position, 4096 * 256);
    FillAudio(engine, reinterpret_cast<uint8_t*>(out.data()), 4096);
    // The second block starts at 2049, right after the first one's 2048, so the refusal neither
    // dropped nor repeated a sample.
    EXPECT_EQ(out[0], 2049);
    EXPECT_EQ(out[2047], 4096);
}

TEST_F(MixerTest, OversizedKitRequestEndsTheProgramWithoutOverflow) {
    MixStep(engine);
    std::vector<uint8_t> big(8192, 0xAA);
    FillAudio(engine, big.data(), 8192);  // takes the empty first block
    EXPECT_EQ(big, std::vector<uint8_t>(8192, 0));
    // The size recorded by the pull above is checked in this step, which raises exitApp and leaves
    // the mailbox empty instead of mixing.
    MixStep(engine);
    EXPECT_EQ(gInput.exitApp, 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "bufferSize alloc problem (1000023)");
    EXPECT_EQ(engine->mailboxFull.load(), 0);
}

TEST_F(MixerTest, StartAudioOpensTheKitAndHeadlessPullsBlocks) {
    ASSERT_EQ(StartAudio(engine), 0);
    EXPECT_TRUE(Headless_SoundOpen());
    EXPECT_EQ(engine->masterVolume, 256);
    EXPECT_EQ(engine->mixer->musicVolume, 32);
    EXPECT_EQ(engine->mixer->effectVolume, 32);
    // 4000 samples are fewer than two blocks. Had the first step below mixed a full block as well,
    // the second would run out and out[2047] would be 0.
    BuildVoice(2, std::vector<int16_t>(4000, 1234));
    PlaySample(engine, 2, 0);
    std::vector<int16_t> out(2048);
    MixStep(engine);
    ASSERT_EQ(Headless_PullAudio(out.data(), 2048), 2048);
    MixStep(engine);
    ASSERT_EQ(Headless_PullAudio(out.data(), 2048), 2048);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[2047], 1234);
    StopAudio(engine);
    EXPECT_FALSE(Headless_SoundOpen());
    EXPECT_EQ(engine->voices[2].inUse, 0);
}

TEST_F(MixerTest, NoDeviceMeansANegativeResultAndASilentEngine) {
    Headless_SetSoundAvailable(false);
    EXPECT_LT(StartAudio(engine), 0);
    BuildVoice(0, {5, 5, 5});
    PlaySample(engine, 0, 1);
    // Nobody pulls, so the first block stays in the mailbox and the following ones are refused,
    // which leaves pending at -1.
    for (int i = 0; i < 3; ++i) MixStep(engine);  // must not block or crash
    EXPECT_EQ(engine->pending, -1);
    EXPECT_TRUE(Messages().empty());
}

// The kit's thread pulls blocks while the game thread mixes: every block
// must arrive whole and in order, and nothing else may be shared.
TEST_F(MixerTest, TwoThreadHandOverDeliversEveryBlockWholeAndInOrder) {
    constexpr int kBlocks = 3000;
    constexpr int kPeriod = 30000;  // the loop plays values 1..kPeriod
    // One sample more than the period, because the last one is not played: the loop runs 1..30000
    // and then returns to 1.
    std::vector<int16_t> ramp(kPeriod + 1);
    for (int i = 0; i <= kPeriod; ++i) ramp[i] = static_cast<int16_t>(i + 1);
    BuildVoice(0, ramp);
    PlaySample(engine, 0, 1);

    std::vector<int16_t> received;
    received.reserve(static_cast<size_t>(kBlocks) * 2048);
    std::atomic<bool> stop{false};
    std::thread kit([&] {
        std::vector<int16_t> block(2048);
        int got = 0;
        while (got < kBlocks && !stop.load()) {
            FillAudio(engine, reinterpret_cast<uint8_t*>(block.data()), 4096);
            // The ramp holds no 0, so a zero first sample means silence or the empty opening
            // block, and neither is counted.
            if (block[0] != 0) {
                received.insert(received.end(), block.begin(), block.end());
                ++got;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int mixed = 0;
    // The limit turns a stuck hand-over into a failed test instead of an endless loop.
    for (long guard = 0; guard < 200000000L; ++guard) {
        // Waiting for pending to reach 0 makes sure the last mixed block was handed over too.
        if (mixed == kBlocks && engine->pending == 0) break;
        // A step mixes only when the previous block was accepted.
        const bool willMix = engine->pending == 0;
        MixStep(engine);
        // Steps before the first pull carry empty blocks and must not count.
        if (willMix && engine->samplesPerBlock == 2048) ++mixed;
        if (engine->pending != 0) std::this_thread::yield();
    }
    // Set only when the mixing fell short. After a full run the kit must still collect the last
    // block, and it leaves by its own count.
    if (mixed < kBlocks || engine->pending != 0) stop.store(true);
    // Joined before any ASSERT, since returning with a running thread would end the program, and
    // before received is read, since the kit thread fills it.
    kit.join();
    ASSERT_EQ(mixed, kBlocks);
    ASSERT_EQ(received.size(), static_cast<size_t>(kBlocks) * 2048);
    for (size_t i = 0; i < received.size(); ++i) {
        // Sample 29999 is 30000 and sample 30000 is 1 again. The period is no multiple of 2048, so
        // neighbouring blocks start at different values and a lost or swapped block shows.
        const int expected = static_cast<int>(i % kPeriod) + 1;
        ASSERT_EQ(received[i], expected) << "at sample " << i;
    }
}

}  // namespace
