#include "audio/sequencer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "audio/audio_engine.h"

namespace {

// Pitches of one octave from note 48 (the recorded speed) upward, in 1/256.
const int16_t kOctave256[12] = {256, 271, 287, 304, 323, 342, 362, 384, 406, 431, 456, 483};
const int16_t kOctave128[12] = {128, 135, 143, 152, 161, 171, 181, 192, 203, 215, 228, 241};

// Song ticks to output samples, truncated toward zero; a value the int32
// fields cannot hold (or a tempo of zero) saturates instead of overflowing.
int32_t ToSamples(int32_t songTicks, double z) {
    const double v = static_cast<double>(songTicks) * z;
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void InitSong(Song* song) {
    song->playing = 0;
    song->restartEvent = 0;
    song->eventCount = 0;
    song->restartTick = 0;
    song->currentEvent = 0;
    song->tick = 0;
    for (SongInstrument& ins : song->instruments) {
        ins.voice = -1;
        ins.mode = 0;
        ins.loopStart = 0;
    }
    // Notes -24..35 all sit at or below the low octave; 25..35 repeat 37..47.
    for (int i = 0; i < 49; ++i) song->pitchTable[i] = 128;
    for (int i = 49; i < 60; ++i) song->pitchTable[i] = kOctave128[i - 48];
    for (int i = 60; i < 72; ++i) song->pitchTable[i] = kOctave128[i - 60];
    for (int i = 72; i < 84; ++i) song->pitchTable[i] = kOctave256[i - 72];
    for (int i = 84; i < 96; ++i) song->pitchTable[i] = static_cast<int16_t>(kOctave256[i - 84] * 2);
    for (int i = 96; i < 108; ++i) song->pitchTable[i] = static_cast<int16_t>(kOctave256[i - 96] * 4);
    song->events = nullptr;
    song->headerWord = 0;
    song->ticksPerQuarter = 0;
    song->microsecondsPerQuarter = 0;
}

void FreeSongEvents(Song* song) {
    delete[] song->events;
    song->events = nullptr;
    song->eventCount = 0;
    song->currentEvent = 0;
}

int16_t NotePitch(const Song* song, int32_t note) {
    int64_t index = static_cast<int64_t>(note) - kLowestNote;
    if (index < 0) index = 0;
    if (index >= kPitchTableSize) index = kPitchTableSize - 1;
    return song->pitchTable[index];
}

int32_t LoadSong(AudioEngine* engine, const char* fileName) {
    Song* song = &engine->song;
    song->currentEvent = 0;
    song->restartEvent = 0;
    FreeSongEvents(song);
    song->restartTick = 0;
    FILE* f = OpenDataFile(fileName, "rb");
    if (f == nullptr) return -1;

    int32_t header = 0, tpq = 0, mpq = 0;
    const bool haveHeader = ReadLe32(f, &header) && ReadLe32(f, &tpq) && ReadLe32(f, &mpq);
    song->headerWord = header;
    song->ticksPerQuarter = tpq;
    song->microsecondsPerQuarter = mpq;
    // The events fill the rest of the file, 20 bytes each; size the store
    // from what the file holds, never from a count it claims.
    long records = 0;
    if (haveHeader) {
        const long here = std::ftell(f);
        if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
            const long end = std::ftell(f);
            if (end > here) records = (end - here) / 20;
            if (std::fseek(f, here, SEEK_SET) != 0) records = 0;
        }
        if (records > INT32_MAX / 2) records = 0;
    }
    if (records > 0) song->events = new (std::nothrow) SongEvent[static_cast<size_t>(records)];
    if (song->events != nullptr) {
        // A zero tempo or resolution puts every event at the time origin.
        const double z = (mpq == 0 || tpq == 0) ? 0.0 : ((120.0 / (60000000.0 / mpq)) / tpq) * 8000.0;
        int32_t count = 0;
        while (count < records) {
            int32_t instrument, note, duration, velocity, time;
            if (!ReadLe32(f, &instrument) || !ReadLe32(f, &note) || !ReadLe32(f, &duration) ||
                !ReadLe32(f, &velocity) || !ReadLe32(f, &time))
                break;  // a record cut short is dropped
            SongEvent& e = song->events[count++];
            e.type = 1;
            e.instrument = static_cast<int32_t>(static_cast<uint32_t>(instrument) + 1u);
            e.note = note;
            e.duration = ToSamples(duration, z);
            e.velocity = velocity;
            e.time = ToSamples(time, z);
        }
        song->eventCount = count;
    }
    std::fclose(f);
    return 0;
}

int32_t LoadInstrument(AudioEngine* engine, const char* fileName, int32_t number, int32_t mode, int32_t loopStart) {
    if (number < 0 || number >= kSongInstruments) return -1;
    const Sample voice = LoadSample(engine, fileName);
    SongInstrument& ins = engine->song.instruments[number];
    ins.voice = voice;
    if (voice != -1) {
        ins.mode = mode;
        ins.loopStart = loopStart;
        SetLoopStart(engine, voice, loopStart);
    }
    return voice;
}

void StartSong(AudioEngine* engine) {
    Song* song = &engine->song;
    for (const SongInstrument& ins : song->instruments) {
        if (ins.voice != -1) SetSampleVolume(engine, ins.voice, 60);
    }
    song->currentEvent = song->restartEvent;
    song->tick = song->restartTick;
    song->playing = 1;
}

void StopSong(AudioEngine* engine) {
    Song* song = &engine->song;
    song->playing = 0;
    for (const SongInstrument& ins : song->instruments) {
        if (ins.voice != -1) SetSampleVolume(engine, ins.voice, 0);
    }
}

static void PlayEvent(AudioEngine* engine, const SongEvent& e) {
    if (e.instrument < 1 || e.instrument >= kSongInstruments) return;
    const SongInstrument& ins = engine->song.instruments[e.instrument];
    if (ins.voice < 0 || ins.voice >= kVoiceCount) return;
    Voice& v = engine->voices[ins.voice];
    if (!v.inUse) return;
    v.state = VoicePlaying;
    v.position = 0;
    v.pitch = NotePitch(&engine->song, e.note);
    v.end = e.duration < v.sampleCount ? e.duration : v.sampleCount;
    v.loop = ins.mode == 3 ? 1 : 0;
}

void SequencerTick(AudioEngine* engine) {
    Song* song = &engine->song;
    if (song->playing != 1) return;
    if (song->currentEvent >= song->eventCount - 1) StartSong(engine);
    // The last event only marks the end; with fewer than two events (or a
    // restart point past the end) there is nothing to play.
    if (song->currentEvent < 0 || song->currentEvent >= song->eventCount - 1) return;
    song->tick = static_cast<int32_t>(static_cast<uint32_t>(song->tick) + 1u);
    const SongEvent* e = &song->events[song->currentEvent];
    if (e->type != 1 || song->tick <= e->time) return;
    for (;;) {
        song->currentEvent += 1;
        PlayEvent(engine, *e);
        e = &song->events[song->currentEvent];
        if (song->currentEvent >= song->eventCount - 1) {
            StartSong(engine);
            return;
        }
        if (song->tick <= e->time) return;
    }
}

namespace {

// A restart that would leave everything as it is: the song already sits at
// its restart point with every instrument at the volume a start sets.
bool RestartChangesNothing(const AudioEngine* engine) {
    const Song* song = &engine->song;
    if (song->currentEvent != song->restartEvent || song->tick != song->restartTick) return false;
    for (const SongInstrument& ins : song->instruments) {
        if (ins.voice < 0 || ins.voice >= kVoiceCount) continue;
        const Voice& v = engine->voices[ins.voice];
        if (v.inUse && (v.volume != 60 || v.baseVolume != 60)) return false;
    }
    return true;
}

}  // namespace

int32_t SequencerQuietTicks(const AudioEngine* engine, int32_t limit) {
    if (limit <= 0) return 0;
    const Song* song = &engine->song;
    if (song->playing != 1) return limit;
    if (song->currentEvent >= song->eventCount - 1) {
        // Each tick restarts the song. When the restart point is itself at
        // the end, a restart that changes nothing is all every tick does.
        return RestartChangesNothing(engine) ? limit : 0;
    }
    if (song->currentEvent < 0) return limit;
    const SongEvent& e = song->events[song->currentEvent];
    if (e.type != 1) return limit;
    const int64_t quiet = static_cast<int64_t>(e.time) - song->tick;
    if (quiet <= 0) return 0;
    return quiet < limit ? static_cast<int32_t>(quiet) : limit;
}

void SequencerSkipTicks(AudioEngine* engine, int32_t count) {
    Song* song = &engine->song;
    if (count <= 0 || song->playing != 1) return;
    if (song->currentEvent < 0 || song->currentEvent >= song->eventCount - 1) return;
    song->tick = static_cast<int32_t>(static_cast<uint32_t>(song->tick) + static_cast<uint32_t>(count));
}
