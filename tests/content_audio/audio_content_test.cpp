// The generated sounds and song: file formats, the loop, the notes, and the
// mixer's 16-bit headroom, checked by playing the song offline the way the
// game's sequencer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "content.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<unsigned char>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

const char* const kEffects[] = {"bite.wav",    "eatbigball.wav", "goback.wav",   "Health.wav",
                                "busted.wav",  "eatghost.wav",   "menumove.wav", "menusel.wav"};
// Instrument number → file, as the game loads them (3 is never loaded).
const std::map<int, std::string> kInstruments = {
    {1, "Vibraphone.wav"}, {2, "bass.wav"},    {4, "OrgP1_1.wav"},   {5, "OrgP1_2.wav"},  {6, "OrgP1_3.wav"},
    {7, "OrgP2_1.wav"},    {8, "OrgP2_2.wav"}, {9, "RullIntro.wav"}, {10, "DrumLoop.wav"}};

struct Event {
    int instrument, note, duration, time;  // instrument 1-based; times in output samples
};

struct Content {
    std::unique_ptr<TempFolder> folder;
    std::map<std::string, std::vector<int16_t>> samples;
    std::vector<unsigned char> songBytes;
    std::vector<Event> events;
};

// Generates once for the whole suite.
Content& Generated() {
    static Content c;
    if (!c.folder) {
        c.folder = std::make_unique<TempFolder>();
        EXPECT_TRUE(WriteAudioContent(c.folder->path()));
        std::vector<std::string> names(std::begin(kEffects), std::end(kEffects));
        for (auto& kv : kInstruments) names.push_back(kv.second);
        for (const std::string& n : names) {
            std::vector<unsigned char> b = c.folder->Read(n);
            if (b.size() < 44) continue;
            std::vector<int16_t>& s = c.samples[n];
            for (size_t i = 44; i + 1 < b.size(); i += 2) s.push_back(static_cast<int16_t>(Le16(b, i)));
        }
        c.songBytes = c.folder->Read("reggae4.mmd");
        if (c.songBytes.size() >= 12) {
            int tpq = static_cast<int32_t>(Le32(c.songBytes, 4));
            int uspq = static_cast<int32_t>(Le32(c.songBytes, 8));
            double z = ((120.0 / (60000000.0 / uspq)) / tpq) * 8000.0;
            for (size_t at = 12; at + 20 <= c.songBytes.size(); at += 20) {
                auto f = [&](int i) { return static_cast<int32_t>(Le32(c.songBytes, at + 4 * i)); };
                c.events.push_back({f(0) + 1, f(1), static_cast<int>(f(2) * z), static_cast<int>(f(4) * z)});
            }
        }
    }
    return c;
}

int Pitch(int note) {
    static const int octave[12] = {256, 271, 287, 304, 323, 342, 362, 384, 406, 431, 456, 483};
    if (note <= 24) return 128;
    if (note < 36) note += 12;
    int p = octave[(note - 36) % 12];
    int k = (note - 36) / 12;
    return k == 0 ? p / 2 : p << (k - 1);
}

// The song played offline by the sequencer's rules, from tick 23000, every
// instrument at the song volume 60, until two bars after its first loop.
struct Render {
    std::vector<double> mix;                        // exact sum, before any wrap
    std::map<int, std::vector<double>> perVoice;    // each instrument's part
    std::vector<int16_t> pcm;                       // what the game's integer mixer makes
    std::vector<std::pair<int64_t, int>> triggers;  // output sample, instrument
    int64_t loopSample = -1;                        // where the song started over
};

Render PlaySong(const Content& c) {
    Render r;
    struct Voice {
        const std::vector<int16_t>* data = nullptr;
        int64_t pos = 0, end = 0;
        int pitch = 256;
        bool playing = false;
    };
    std::map<int, Voice> voices;
    for (auto& kv : kInstruments) voices[kv.first].data = &c.samples.at(kv.second);
    const std::vector<Event>& ev = c.events;
    const size_t count = ev.size();
    size_t cur = 0;
    int64_t tick = 23000;
    auto restart = [&](int64_t n) {
        cur = 0;
        tick = 23000;
        if (r.loopSample < 0) r.loopSample = n;
    };
    for (int64_t n = 0; r.loopSample < 0 || n < r.loopSample + 96000; ++n) {
        if (n > 16000 * 600) break;  // no loop within ten minutes: give up
        if (cur + 1 >= count) restart(n);
        ++tick;
        if (cur < count && tick > ev[cur].time) {
            for (;;) {
                const Event& e = ev[cur++];
                auto v = voices.find(e.instrument);
                if (v != voices.end()) {
                    Voice& vo = v->second;
                    vo.playing = true;
                    vo.pos = 0;
                    vo.pitch = Pitch(e.note);
                    vo.end = std::min<int64_t>(e.duration, static_cast<int64_t>(vo.data->size()));
                    r.triggers.push_back({n, e.instrument});
                }
                if (cur + 1 >= count) {
                    restart(n);
                    break;
                }
                if (!(tick > ev[cur].time)) break;
            }
        }
        double sum = 0.0;
        int16_t wrapped = 0;
        for (auto& kv : voices) {
            Voice& v = kv.second;
            double part = 0.0;
            if (v.playing) {
                int64_t size = static_cast<int64_t>(v.data->size());
                if ((v.end != 0 && v.pos >= v.end * 256) || v.pos >= size * 256 - 256) {
                    v.playing = false;
                    v.pos = 0;
                } else {
                    int s = (*v.data)[static_cast<size_t>(v.pos >> 8)];
                    part = s * 60.0 / 256.0;
                    wrapped = static_cast<int16_t>(wrapped + static_cast<int16_t>((s * 256 * 60) >> 16));
                    v.pos += v.pitch;
                }
            }
            std::vector<double>& pv = r.perVoice[kv.first];
            pv.push_back(part);
            sum += part;
        }
        r.mix.push_back(sum);
        r.pcm.push_back(wrapped);
    }
    return r;
}

const Render& RenderedSong() {
    static Render r = PlaySong(Generated());
    return r;
}

double Peak(const std::vector<int16_t>& s) {
    double p = 0;
    for (int16_t v : s) p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

// Strength of frequency f in a stretch of a signal (Goertzel).
double Power(const std::vector<double>& x, int64_t from, int64_t len, double f) {
    double w = 2.0 * M_PI * f / 16000.0, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
    for (int64_t i = from; i < from + len && i < static_cast<int64_t>(x.size()); ++i) {
        double s0 = x[static_cast<size_t>(i)] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    out << "RIFF";
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(16000, 4), put(32000, 4), put(2, 2), put(16, 2);
    out << "data";
    put(bytes, 4);
    for (int16_t s : pcm) put(static_cast<uint16_t>(s), 2);
}

}  // namespace

TEST(AudioContentTest, EverySampleHasTheCanonicalHeaderAndStartsAndEndsInSilence) {
    Content& c = Generated();
    std::vector<std::string> names(std::begin(kEffects), std::end(kEffects));
    for (auto& kv : kInstruments) names.push_back(kv.second);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        std::vector<unsigned char> b = c.folder->Read(n);
        ASSERT_GE(b.size(), 46u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(Le32(b, 4), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(Le32(b, 16), 16u);
        EXPECT_EQ(Le16(b, 20), 1);  // PCM
        EXPECT_EQ(Le16(b, 22), 1);  // mono
        EXPECT_EQ(Le32(b, 24), 16000u);
        EXPECT_EQ(Le32(b, 28), 32000u);
        EXPECT_EQ(Le16(b, 32), 2);
        EXPECT_EQ(Le16(b, 34), 16);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(Le32(b, 40), b.size() - 44);
        const std::vector<int16_t>& s = c.samples.at(n);
        EXPECT_GT(Peak(s), 5000.0);  // audible
        EXPECT_LT(std::abs(s.front()), 600);
        EXPECT_LT(std::abs(s.back()), 600);
    }
    // Effects stay short enough to suit the moment they mark.
    EXPECT_LT(c.samples.at("bite.wav").size(), 16000u / 6);
    EXPECT_LT(c.samples.at("goback.wav").size(), 16000u / 4);
    EXPECT_LT(c.samples.at("menumove.wav").size(), 16000u / 10);
    EXPECT_LT(c.samples.at("busted.wav").size(), 16000u * 2);
    // The drum loop is exactly one bar at the song's tempo (plus the one
    // sample the player never sounds).
    EXPECT_EQ(c.samples.at("DrumLoop.wav").size(), 48001u);
}

TEST(AudioContentTest, SongFileIsOrderedAndStartsJustAfterTheRestartPoint) {
    Content& c = Generated();
    ASSERT_EQ((c.songBytes.size() - 12) % 20, 0u);
    ASSERT_GT(c.events.size(), 100u);
    EXPECT_GT(c.events.front().time, 23000);
    EXPECT_LT(c.events.front().time, 23000 + 2000);  // no long silence at a start
    EXPECT_EQ(c.events.front().instrument, 10);      // the groove opens: no intro
    for (size_t i = 1; i < c.events.size(); ++i) EXPECT_LE(c.events[i - 1].time, c.events[i].time) << i;
    // Only the loaded instruments play; the two closing markers are silent.
    for (size_t i = 0; i + 2 < c.events.size(); ++i) {
        const Event& e = c.events[i];
        ASSERT_TRUE(kInstruments.count(e.instrument)) << i;
        EXPECT_GE(e.note, 36);
        EXPECT_LE(e.note, 83);
    }
    for (size_t i = c.events.size() - 2; i < c.events.size(); ++i) EXPECT_FALSE(kInstruments.count(c.events[i].instrument));
}

TEST(AudioContentTest, SongLoopsSeamlesslyAfterMoreThanAMinute) {
    const Render& r = RenderedSong();
    ASSERT_GT(r.loopSample, 0);
    EXPECT_GE(r.loopSample, 60 * 16000);
    // The drum loop restarts every bar, on through the loop back as if the
    // song went on (the restart itself costs one sample): the groove never
    // stops. The fill sounds once a pass, on the last beat before the loop.
    std::vector<int64_t> drums, fills;
    for (auto& t : r.triggers) {
        if (t.second == 10) drums.push_back(t.first);
        if (t.second == 9) fills.push_back(t.first);
    }
    ASSERT_EQ(fills.size(), 1u);
    std::vector<int64_t> firstPass, secondPass;
    for (int64_t d : drums) (d < r.loopSample ? firstPass : secondPass).push_back(d);
    ASSERT_GE(firstPass.size(), 20u);
    ASSERT_EQ(secondPass.size(), 2u);
    EXPECT_LT(firstPass.front(), 2000);
    for (size_t i = 1; i < firstPass.size(); ++i) EXPECT_EQ(firstPass[i] - firstPass[i - 1], 48000);
    EXPECT_EQ(fills[0] - firstPass.back(), 36000);
    EXPECT_NEAR(secondPass[0] - firstPass.back(), 48000, 1);
    EXPECT_EQ(secondPass[1] - secondPass[0], 48000);
}

TEST(AudioContentTest, BassPlaysTheRootOfEachBarsChord) {
    const Render& r = RenderedSong();
    const Content& c = Generated();
    // Roots at bass note 48 = C of 64 Hz: A, D, E, F, G.
    const std::map<char, double> roots = {{'A', 64.0 * 215 / 256}, {'D', 64.0 * 287 / 256}, {'E', 64.0 * 323 / 256},
                                          {'F', 64.0 * 342 / 256}, {'G', 64.0 * 384 / 256}};
    const std::string chart = "ADAEADEA" "FGAAFGEE" "ADAEADEA";
    int64_t bar0 = -1;
    for (auto& t : r.triggers)
        if (t.second == 10) {
            bar0 = t.first;
            break;
        }
    ASSERT_GE(bar0, 0);
    for (size_t b = 0; b < chart.size(); ++b) {
        SCOPED_TRACE(b);
        int64_t from = bar0 + static_cast<int64_t>(b) * 48000;
        char best = '?';
        double bestPower = -1;
        for (auto& kv : roots) {
            double p = Power(r.perVoice.at(2), from, 8000, kv.second);
            if (p > bestPower) bestPower = p, best = kv.first;
        }
        EXPECT_EQ(best, chart[b]);
    }
    // The organ skanks on the off-beats only: every organ stab starts in the
    // second half of a beat.
    for (const Event& e : c.events)
        if (e.instrument >= 4 && e.instrument <= 8) {
            int inBeat = (e.time - 24000) % 12000;
            EXPECT_GE(inBeat, 6000) << e.time;
        }
}

TEST(AudioContentTest, SongAndEffectsTogetherNeverWrapTheMix) {
    const Render& r = RenderedSong();
    const Content& c = Generated();
    double songPeak = 0, sumSquares = 0;
    for (double v : r.mix) songPeak = std::max(songPeak, std::fabs(v)), sumSquares += v * v;
    // Effects play at volume 100; the worst case is every effect's peak
    // landing on the song's own peak, for the three loudest effects at once.
    std::vector<double> effectPeaks;
    for (const char* n : kEffects)
        if (std::string(n).rfind("menu", 0) != 0) effectPeaks.push_back(Peak(c.samples.at(n)) * 100.0 / 256.0);
    std::sort(effectPeaks.rbegin(), effectPeaks.rend());
    double worst = songPeak + effectPeaks[0] + effectPeaks[1] + effectPeaks[2];
    EXPECT_LT(worst, 32000.0);
    // The menu plays its two sounds at volume 230, with the song stopped.
    EXPECT_LT((Peak(c.samples.at("menumove.wav")) + Peak(c.samples.at("menusel.wav"))) * 230.0 / 256.0, 32000.0);
    // Loud enough to carry: an RMS within 20 dB of the peak.
    double rms = std::sqrt(sumSquares / static_cast<double>(r.mix.size()));
    EXPECT_GT(rms, songPeak / 10.0);
    EXPECT_GT(songPeak, 6000.0);
    std::printf("song: loop %.2f s, peak %.0f, rms %.0f; worst with three effects %.0f\n",
                r.loopSample / 16000.0, songPeak, rms, worst);
    for (auto& kv : r.perVoice) {
        double p = 0, sq = 0;
        for (double v : kv.second) p = std::max(p, std::fabs(v)), sq += v * v;
        std::printf("  instrument %d: peak %.0f, rms %.0f\n", kv.first, p, std::sqrt(sq / kv.second.size()));
    }
    WriteWav(std::string(PLIMBO_TEST_OUTPUT_DIR) + "/reggae4_render.wav", r.pcm);
}

// The play effects carry over the song: at their volume of 100 each is
// louder (RMS over the sound) than the song at its volume of 60, most by
// several decibels.
TEST(AudioContentTest, EffectsStandOutOverTheSong) {
    const Render& r = RenderedSong();
    const Content& c = Generated();
    double sq = 0;
    for (double v : r.mix) sq += v * v;
    const double songRms = std::sqrt(sq / static_cast<double>(r.mix.size()));
    std::vector<double> above;
    for (const char* n : kEffects) {
        if (std::string(n).rfind("menu", 0) == 0) continue;
        const std::vector<int16_t>& s = c.samples.at(n);
        double e = 0;
        for (int16_t v : s) e += (v * 100.0 / 256.0) * (v * 100.0 / 256.0);
        double db = 20.0 * std::log10(std::sqrt(e / static_cast<double>(s.size())) / songRms);
        EXPECT_GT(db, 2.0) << n;
        above.push_back(db);
    }
    std::sort(above.begin(), above.end());
    EXPECT_GT(above[above.size() / 2], 5.0);
}

TEST(AudioContentTest, OutputIsTheSameOnEveryRun) {
    TempFolder again;
    ASSERT_TRUE(WriteAudioContent(again.path()));
    Content& c = Generated();
    for (const char* n : {"DrumLoop.wav", "RullIntro.wav", "goback.wav", "bite.wav", "reggae4.mmd", "OrgP1_1.wav"})
        EXPECT_EQ(again.Read(n), c.folder->Read(n)) << n;
}

TEST(AudioContentTest, TheGamesOwnMixerLoadsEverythingAndPlaysTheSameSong) {
    Content& c = Generated();
    const Render& r = RenderedSong();
    Headless_Reset(c.folder->path(), 0);
    SetProgramFolder((c.folder->path() + "plimbo3d").c_str());
    auto* engine = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    CreateAudioEngine(engine, nullptr, nullptr);
    ASSERT_EQ(StartAudio(engine), 0);
    SetMasterVolume(engine, 256);
    ASSERT_EQ(LoadSong(engine, "reggae4.mmd"), 0);
    EXPECT_EQ(engine->song.eventCount, static_cast<int32_t>(c.events.size()));
    engine->song.restartTick = 23000;
    for (auto& kv : kInstruments) EXPECT_GE(LoadInstrument(engine, kv.second.c_str(), kv.first, 1, 0), 0) << kv.second;
    for (const char* n : kEffects) EXPECT_GE(LoadSample(engine, n), 0) << n;
    EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{});
    StartSong(engine);
    // Ten seconds through the mixer and the sound kit's pull, compared from
    // the first sound on with the offline rendering.
    std::vector<int16_t> heard, block(2048);
    while (heard.size() < 10 * 16000) {
        MixStep(engine);
        int n = Headless_PullAudio(block.data(), 2048);
        ASSERT_GT(n, 0);
        heard.insert(heard.end(), block.begin(), block.begin() + n);
    }
    auto firstSound = [](const std::vector<int16_t>& s) {
        return static_cast<size_t>(std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin());
    };
    size_t a = firstSound(heard), b = firstSound(r.pcm);
    ASSERT_LT(a, heard.size());
    size_t same = 0;
    while (a + same < heard.size() && b + same < r.pcm.size() && heard[a + same] == r.pcm[b + same]) ++same;
    EXPECT_GE(same, heard.size() - a) << "the mixes part at sample " << same;
    StopAudio(engine);
    TrackedFree(engine);
}
