/*
 * Checks the song player from file bytes to mixed samples. MakeSong builds a song image, the
 * fixture writes it and a few WAV instruments to disk and loads them into the engine, and
 * SequencerTick moves a running song on by one output sample per call. The tests read the outcome
 * from the song's tick and currentEvent and from the instruments' voices. Two rules run through
 * them: an event plays once the tick is past its time, and the last event is an end marker that
 * sends the song back to restartTick instead of sounding.
 */
#include "audio_fixture.h"

namespace {

struct Ev {
    int32_t instrument0;  // as stored: 0-based
    int32_t note;
    int32_t duration;
    int32_t velocity;
    int32_t time;
};

// The layout is a 12-byte header followed by 20-byte little-endian records, so events[2] starts at
// byte 52. extraBytes appends zeros that imitate a record cut short.
std::vector<uint8_t> MakeSong(int32_t tpq, int32_t mpq, const std::vector<Ev>& events, size_t extraBytes = 0) {
    std::vector<uint8_t> b(12 + events.size() * 20 + extraBytes, 0);
    PutLE32(b, 0, 0x4D4D4421);
    PutLE32(b, 4, tpq);
    PutLE32(b, 8, mpq);
    for (size_t i = 0; i < events.size(); ++i) {
        const Ev& e = events[i];
        const size_t at = 12 + 20 * i;
        PutLE32(b, at, e.instrument0);
        PutLE32(b, at + 4, e.note);
        PutLE32(b, at + 8, e.duration);
        PutLE32(b, at + 12, e.velocity);
        PutLE32(b, at + 16, e.time);
    }
    return b;
}

class SequencerTest : public AudioTest {
protected:
    // One song tick is one output sample when tpq · 1000000 = 16000 · mpq.
    static constexpr int32_t kTpq = 1000;
    // Both products are 1000000000, so times and durations pass through LoadSong unchanged and can
    // be compared with the tick directly.
    static constexpr int32_t kMpq = 62500;

    void LoadSongFile(const std::vector<Ev>& events) {
        WriteFile("song.mmd", MakeSong(kTpq, kMpq, events));
        ASSERT_EQ(LoadSong(engine, "song.mmd"), 0);
        // LoadSong leaves restartTick at 0, so it has to be set after the load. StartSong then
        // begins at 23000, where events with smaller times are already overdue.
        engine->song.restartTick = 23000;
    }
    // The constant level 1000 + number lets a test tell from the mixed output which instrument
    // sounds. The result is an index into engine->voices.
    Sample Instrument(int number, int32_t mode = 1) {
        const std::string name = "i" + std::to_string(number) + ".wav";
        WriteFile(name, MakeWav(std::vector<int16_t>(400, static_cast<int16_t>(1000 + number))));
        return LoadInstrument(engine, name.c_str(), number, mode, 0);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) SequencerTick(engine);
    }
    std::vector<int> PlayingVoices() {
        std::vector<int> out;
        for (int n = 0; n < kVoiceCount; ++n)
            if (engine->voices[n].state == VoicePlaying) out.push_back(n);
        return out;
    }
};

TEST_F(SequencerTest, LoadSongConvertsTicksToOutputSamples) {
    // Expected values are value · mpq · 16000 / (tpq · 1000000). At 96 and 500000 one song tick is
    // 83.33 samples, so 96 gives 8000 and 1 gives 83. The last case comes to about 1.9e15, far
    // beyond 32 bits. A tpq of zero must yield 0 instead of being divided by.
    struct Case {
        const char* what;
        int32_t tpq, mpq, time, duration;
        int32_t expectedTime, expectedDuration;
    } cases[] = {
        {"96 per quarter at 120 bpm", 96, 500000, 96, 48, 8000, 4000},
        {"truncated toward zero", 96, 500000, 1, -1, 83, -83},
        {"zero resolution", 0, 500000, 96, 48, 0, 0},
        {"zero tempo", 96, 0, 96, 48, 0, 0},
        {"beyond int32 saturates", 1, 60000000, 2000000000, -2000000000, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("s.mmd", MakeSong(c.tpq, c.mpq, {{4, 60, c.duration, 99, c.time}, {0, 0, 0, 0, 0}}));
        ASSERT_EQ(LoadSong(engine, "s.mmd"), 0);
        ASSERT_EQ(engine->song.eventCount, 2);
        const SongEvent& e = engine->song.events[0];
        EXPECT_EQ(e.type, 1);
        EXPECT_EQ(e.instrument, 5);
        EXPECT_EQ(e.note, 60);
        EXPECT_EQ(e.velocity, 99);
        EXPECT_EQ(e.time, c.expectedTime);
        EXPECT_EQ(e.duration, c.expectedDuration);
        EXPECT_EQ(engine->song.restartTick, 0);
    }
}

TEST_F(SequencerTest, IncompleteRecordsAndMissingFiles) {
    // Each remainder is shorter than a 20-byte record, so only the one whole event counts.
    for (size_t extra : {4u, 16u, 19u}) {
        WriteFile("s.mmd", MakeSong(96, 500000, {{0, 1, 2, 3, 4}}, extra));
        ASSERT_EQ(LoadSong(engine, "s.mmd"), 0);
        EXPECT_EQ(engine->song.eventCount, 1) << extra << " trailing bytes";
    }
    WriteFile("h.mmd", std::vector<uint8_t>(7, 0));  // not even a header
    // A truncated header makes an empty song, not a failure, and the count drops from the 1 left
    // by the load before.
    EXPECT_EQ(LoadSong(engine, "h.mmd"), 0);
    EXPECT_EQ(engine->song.eventCount, 0);
    EXPECT_EQ(LoadSong(engine, "missing.mmd"), -1);
    EXPECT_EQ(engine->song.eventCount, 0);
    EXPECT_TRUE(Messages().empty());  // the caller reports a missing song
}

TEST_F(SequencerTest, PitchTable) {
    // Pitch is 256 at note 48 and doubles every 12 notes, fractions dropped: note 59 is 256 ·
    // 2^(11/12) = 483.3, kept as 483. Above 83 it holds at 1932. Notes 24, 25 and 35 give the
    // values of an octave higher, so the pitch does not fall below 128.
    const std::pair<int32_t, int16_t> cases[] = {
        {0, 128},   {24, 128},  {25, 135},   {35, 241},   {36, 128},   {47, 241}, {48, 256},
        {59, 483},  {60, 512},  {71, 966},   {72, 1024},  {83, 1932},  {-24, 128},
        {-25, 128}, {-9999, 128}, {84, 1932}, {INT32_MAX, 1932}, {INT32_MIN, 128},
    };
    for (const auto& c : cases) EXPECT_EQ(NotePitch(&engine->song, c.first), c.second) << "note " << c.first;
}

TEST_F(SequencerTest, RestartPlaysEarlierEventsAtOnceAndNeverTheEndMarker) {
    const Sample v1 = Instrument(1);
    const Sample v2 = Instrument(2, 3);
    const Sample v5 = Instrument(5);
    LoadSongFile({
        {0, 48, 100, 0, 10},     // instrument 1
        {1, 60, 1000, 0, 22999},  // instrument 2, looping mode, end clipped
        {0, 72, 0, 0, 23003},
        {4, 48, 0, 0, 23010},  // the end marker
    });
    StartSong(engine);
    // The volume is 60 before any note has played, so it does not come from the velocities, which
    // are 0 here.
    EXPECT_EQ(engine->voices[v1].volume, 60);
    Ticks(1);
    EXPECT_EQ(engine->song.tick, 23001);
    EXPECT_EQ(engine->song.currentEvent, 2);
    EXPECT_EQ(PlayingVoices(), (std::vector<int>{v1, v2}));
    EXPECT_EQ(engine->voices[v1].pitch, 256);
    EXPECT_EQ(engine->voices[v1].end, 100);
    EXPECT_EQ(engine->voices[v1].loop, 0);
    EXPECT_EQ(engine->voices[v2].pitch, 512);
    EXPECT_EQ(engine->voices[v2].end, 400);
    EXPECT_EQ(engine->voices[v2].loop, 1);

    // A marker value: ticks alone do not move a voice's position, so a change from 77 shows that a
    // note restarted it.
    engine->voices[v1].position = 77;
    Ticks(2);  // tick 23003: not yet past the event's time
    EXPECT_EQ(engine->voices[v1].position, 77);
    Ticks(1);  // tick 23004: the note restarts its instrument's voice
    EXPECT_EQ(engine->voices[v1].position, 0);
    EXPECT_EQ(engine->voices[v1].pitch, 1024);
    EXPECT_EQ(engine->voices[v1].end, 0);  // the whole sample
    // Playing event 2 reached the end marker: the song started over.
    EXPECT_EQ(engine->song.currentEvent, 0);
    EXPECT_EQ(engine->song.tick, 23000);
    // The replay plays the early notes again, but instrument 5 belongs only to the last event and
    // must stay silent.
    Ticks(50);
    EXPECT_NE(engine->voices[v5].state, VoicePlaying);
}

TEST_F(SequencerTest, MissingAndOutOfRangeInstrumentsAreSkipped) {
    const Sample v0 = Instrument(0);
    const Sample v1 = Instrument(1);
    EXPECT_EQ(LoadInstrument(engine, "i1.wav", 16, 1, 0), -1);
    EXPECT_EQ(LoadInstrument(engine, "nothing.wav", 4, 1, 0), -1);
    EXPECT_EQ(engine->song.instruments[4].voice, -1);
    LoadSongFile({
        {-1, 48, 0, 0, 0},  // instrument 0
        {2, 48, 0, 0, 0},   // instrument 3: never loaded
        {3, 48, 0, 0, 0},   // instrument 4: its file is missing
        {15, 48, 0, 0, 0},  // instrument 16
        {-7, 48, 0, 0, 0},
        {0, 48, 0, 0, 0},   // instrument 1 plays
        {0, 48, 0, 0, 90000},
    });
    StartSong(engine);
    Ticks(1);
    // Everything before the end marker played in one tick, then the restart.
    EXPECT_EQ(engine->song.currentEvent, 0);
    // The end marker's own time, 90000, is not waited for: reaching it is enough to restart.
    EXPECT_EQ(engine->song.tick, 23000);
    EXPECT_EQ(PlayingVoices(), std::vector<int>{v1});
    // Instrument 0 is loaded, yet the event that names it is skipped like the others.
    EXPECT_EQ(engine->voices[v0].state, VoiceStopped);
}

TEST_F(SequencerTest, StopThenStartBeginsAgainFromTheRestartPoint) {
    const Sample v1 = Instrument(1);
    LoadSongFile({{0, 48, 0, 0, 23001}, {0, 50, 0, 0, 23100}, {0, 52, 0, 0, 99999}});
    StartSong(engine);
    // Tick 23010 is past 23001 but not 23100, so one event has played.
    Ticks(10);
    EXPECT_EQ(engine->song.currentEvent, 1);
    StopSong(engine);
    EXPECT_EQ(engine->voices[v1].volume, 0);
    EXPECT_EQ(engine->voices[v1].state, VoicePlaying);  // finishes silently
    // A stopped song ignores ticks, otherwise the tick would reach 23510.
    Ticks(500);
    EXPECT_EQ(engine->song.tick, 23010);
    StartSong(engine);
    EXPECT_EQ(engine->song.tick, 23000);
    EXPECT_EQ(engine->song.currentEvent, 0);
    EXPECT_EQ(engine->voices[v1].volume, 60);
}

TEST_F(SequencerTest, SongsWithTooFewEventsPlayNothing) {
    const Sample v1 = Instrument(1);
    // A single event is itself the end marker. Its time 0 is overdue at 23000, so it would sound
    // on the first tick if it counted as a note.
    for (const std::vector<Ev>& events : {std::vector<Ev>{}, std::vector<Ev>{{0, 48, 0, 0, 0}}}) {
        LoadSongFile(events);
        StartSong(engine);
        Ticks(100);
        EXPECT_EQ(engine->voices[v1].state, VoiceStopped);
    }
}

// Through MixStep: each output sample runs a sequencer tick first, so a due
// note sounds in the very sample it falls due (here the third, at tick
// 23003; it also reaches the end marker, so the song restarts).
TEST_F(SequencerTest, MixStepTicksBeforeEachSample) {
    Instrument(1);
    LoadSongFile({{0, 48, 0, 0, 23002}, {0, 48, 0, 0, 99999}});
    StartSong(engine);
    KitAsks(5);
    MixStep(engine);
    // The instrument's samples are all 1001, so the output is flat: 1001 · 256 · 60 = 15375360,
    // which shifted right by 16 is 234.
    const int16_t level = static_cast<int16_t>((1001 * 256 * 60) >> 16);
    EXPECT_EQ(std::vector<int16_t>(engine->mixBuffer, engine->mixBuffer + 5),
              (std::vector<int16_t>{0, 0, level, level, level}));
    // The third sample put the tick back to 23000, and the two samples after it add 2.
    EXPECT_EQ(engine->song.tick, 23002);
}

}  // namespace
