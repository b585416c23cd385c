// The background music: a list of note events played on sampled instruments
// through the AudioEngine's voices. The sequencer advances one tick per
// output sample inside MixStep, so the song follows the sound produced.
#pragma once
#include <cstdint>

struct AudioEngine;

constexpr int kSongInstruments = 16;
constexpr int kPitchTableSize = 108;  // notes -24..83
constexpr int kLowestNote = -24;

struct SongEvent {
    int32_t type;        // always 1
    int32_t time;        // output samples from the song's time origin
    int32_t note;
    int32_t duration;    // source samples of the instrument; 0 = whole sample
    int32_t instrument;  // 1-based
    int32_t velocity;    // kept from the file, unused
};

struct SongInstrument {
    int32_t voice;  // -1 until loaded
    int32_t mode;   // 3: the note loops
    int32_t loopStart;
};

// Music state inside the AudioEngine. Valid for use after CreateAudioEngine.
struct Song {
    int32_t playing;
    int32_t restartEvent;  // event index a (re)start begins at
    int32_t eventCount;
    int32_t restartTick;   // tick a (re)start begins at; start-up sets 23000
    int32_t currentEvent;  // next event to play
    int32_t tick;          // output samples since the time origin
    SongInstrument instruments[kSongInstruments];
    int16_t pitchTable[kPitchTableSize];
    SongEvent* events;     // eventCount events in file order (plain heap)
    int32_t headerWord;
    int32_t ticksPerQuarter;
    int32_t microsecondsPerQuarter;
};

// Empty song, instruments unloaded, pitch table filled (CreateAudioEngine).
void InitSong(Song* song);
// Frees the events (StopAudio, and a second LoadSong).
void FreeSongEvents(Song* song);
// Pitch in 1/256 for a note; notes outside the table take the nearest entry.
int16_t NotePitch(const Song* song, int32_t note);

// 0, or -1 when the file cannot be opened (the caller reports it).
int32_t LoadSong(AudioEngine* engine, const char* fileName);
// Voice number, or -1 (LoadSample reported why). number is 0..15.
int32_t LoadInstrument(AudioEngine* engine, const char* fileName, int32_t number, int32_t mode, int32_t loopStart);
void StartSong(AudioEngine* engine);
void StopSong(AudioEngine* engine);
// One tick, run by MixStep before each output sample.
void SequencerTick(AudioEngine* engine);
// How many of the next ticks (at most `limit`) would change nothing but the
// tick count, so that the mixer may run the voices through them in one go.
int32_t SequencerQuietTicks(const AudioEngine* engine, int32_t limit);
// Runs `count` ticks that SequencerQuietTicks called quiet.
void SequencerSkipTicks(AudioEngine* engine, int32_t count);
