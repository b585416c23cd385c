// Sound effects, the song's nine instruments and the song itself, all
// synthesised here. Every sample is 16000 Hz, 16-bit mono with the plain
// 44-byte header the game's loader reads. Noise comes from a fixed-seed
// generator, so every run writes the same bytes.
#include "content.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

constexpr double kRate = 16000.0;
constexpr double kPi = 3.14159265358979323846;
// The highest partial we let through: a little under half the rate, so
// nothing folds back even before the game resamples upwards.
constexpr double kPartialLimit = 7000.0;

using Buffer = std::vector<double>;

// Small xorshift generator: the only source of noise.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double Next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// One-pole filters, enough for drum noise shaping.
struct LowPass {
  double a, y = 0.0;
  explicit LowPass(double cutoff) : a(1.0 - std::exp(-2.0 * kPi * cutoff / kRate)) {}
  double Step(double x) { return y += a * (x - y); }
};
struct HighPass {
  LowPass low;
  explicit HighPass(double cutoff) : low(cutoff) {}
  double Step(double x) { return x - low.Step(x); }
};

size_t Samples(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

// Attack-then-exponential-decay envelope at time t (seconds).
double Pluck(double t, double attack, double decay) {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Linear fade over the last `fade` seconds of a buffer of `total` seconds,
// so every sample ends in silence and never clicks when it stops.
double Tail(double t, double total, double fade) {
  if (t >= total) return 0.0;
  if (t > total - fade) return (total - t) / fade;
  return 1.0;
}

// Band-limited square-ish tone from a running phase (radians): odd partials
// at 1/k up to the partial limit for the current frequency.
double OddPartials(double phase, double freq, double rolloff) {
  double v = 0.0;
  for (int k = 1; k * freq < kPartialLimit; k += 2) v += std::sin(k * phase) / std::pow(k, rolloff);
  return v;
}

// Adds a sine sweep (exponential glide from f0 to f1 over `len` seconds)
// starting at `start` with the given envelope and partial roll-off.
void AddSweep(Buffer& b, double start, double len, double f0, double f1, double gain,
              double rolloff, double attack, double decay) {
  double phase = 0.0;
  size_t first = Samples(start), n = Samples(len);
  if (b.size() < first + n) b.resize(first + n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double t = i / kRate;
    double f = f0 * std::pow(f1 / f0, t / len);
    phase += 2.0 * kPi * f / kRate;
    double env = Pluck(t, attack, decay) * Tail(t, len, 0.01);
    b[first + i] += gain * env * OddPartials(phase, f, rolloff);
  }
}

// A bell-like note: a fundamental, an octave and a bright inharmonic partial.
void AddChime(Buffer& b, double start, double freq, double len, double gain) {
  size_t first = Samples(start), n = Samples(len);
  if (b.size() < first + n) b.resize(first + n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double t = i / kRate;
    double w = 2.0 * kPi * freq * t;
    double v = std::sin(w) * Pluck(t, 0.002, 0.25) + 0.4 * std::sin(2.0 * w) * Pluck(t, 0.002, 0.12);
    if (2.76 * freq < kPartialLimit) v += 0.2 * std::sin(2.76 * w) * Pluck(t, 0.001, 0.05);
    b[first + i] += gain * v * Tail(t, len, 0.02);
  }
}

// Scales a buffer so that its largest magnitude is `peak` and rounds it.
std::vector<int16_t> ToPcm(const Buffer& b, double peak) {
  double top = 0.0;
  for (double v : b) top = std::fmax(top, std::fabs(v));
  std::vector<int16_t> out(b.size());
  double scale = top > 0.0 ? peak / top : 0.0;
  for (size_t i = 0; i < b.size(); ++i) out[i] = static_cast<int16_t>(std::lround(b[i] * scale));
  return out;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm) {
  uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
  PutLe(out, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  PutLe(out, 16, 4);      // fmt chunk size
  PutLe(out, 1, 2);       // PCM
  PutLe(out, 1, 2);       // mono
  PutLe(out, 16000, 4);   // sample rate
  PutLe(out, 32000, 4);   // byte rate
  PutLe(out, 2, 2);       // block align
  PutLe(out, 16, 2);      // bits per sample
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  PutLe(out, dataBytes, 4);
  for (int16_t s : pcm) PutLe(out, static_cast<uint16_t>(s), 2);
  return WriteFile(path, out);
}

// ---- sound effects --------------------------------------------------------
// Peaks are chosen with the game's mix in mind: effects play at volume 100
// of 256 on top of the song, and the 16-bit sum must never wrap. So that the
// effects stand out over the song, each is made denser (its envelope evened
// out and its peaks rounded off: Hotter below) and its peak set a little
// higher, within the mix's headroom.

// Evens out a sound's loudness: a peak follower (fast attack, slower
// release) drives a gain that lifts the quieter stretches toward the
// loudest (at most `maxLift` times), then a soft saturation rounds the
// peaks. The result is normalised to a peak of 1.
Buffer Hotter(const Buffer& in, double maxLift, double drive) {
  double top = 0.0;
  for (double v : in) top = std::fmax(top, std::fabs(v));
  if (top <= 0.0) return in;
  const double attack = 1.0 - std::exp(-1.0 / (0.002 * kRate)), release = 1.0 - std::exp(-1.0 / (0.04 * kRate));
  Buffer out(in.size(), 0.0);
  double env = 0.0, outTop = 0.0;
  for (size_t i = 0; i < in.size(); ++i) {
    double x = in[i] / top, level = std::fabs(x);
    env += (level > env ? attack : release) * (level - env);
    double gain = std::fmin(maxLift, 1.0 / std::sqrt(std::fmax(env, 1e-6)));
    out[i] = std::tanh(drive * x * gain);
    outTop = std::fmax(outTop, std::fabs(out[i]));
  }
  for (double& v : out) v /= outTop;
  return out;
}

// A small ball: a quick "wa-ka" chomp, short because it repeats at walking pace.
Buffer Bite() {
  Buffer b;
  AddSweep(b, 0.0, 0.05, 620.0, 300.0, 1.0, 2.0, 0.003, 0.05);
  AddSweep(b, 0.05, 0.055, 300.0, 640.0, 1.0, 2.0, 0.003, 0.04);
  return b;
}

// A big ball (also the fruit): a rising power-up sweep and a sparkle on top.
Buffer EatBigBall() {
  Buffer b;
  AddSweep(b, 0.0, 0.28, 260.0, 1040.0, 1.0, 1.5, 0.005, 0.5);
  const double notes[] = {1024.0, 1290.2, 1534.3, 2048.0};
  for (int i = 0; i < 4; ++i) AddChime(b, 0.22 + 0.06 * i, notes[i], 0.22, 0.5);
  return b;
}

// Turning around: a short swoosh of filtered noise with a falling tone,
// short since it restarts every step while the key is held.
Buffer GoBack() {
  Buffer b(Samples(0.16), 0.0);
  Noise noise(0x60BAC4u);
  LowPass lp(2500.0);
  HighPass hp(400.0);
  double phase = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double env = std::sin(kPi * t / 0.16);
    double f = 900.0 * std::pow(0.5, t / 0.16);
    phase += 2.0 * kPi * f / kRate;
    b[i] = env * (0.8 * hp.Step(lp.Step(noise.Next())) + 0.5 * std::sin(phase));
  }
  return b;
}

// An extra life: a bright rising arpeggio of chimes.
Buffer Health() {
  Buffer b;
  const double notes[] = {767.1, 1024.0, 1290.2, 1534.3, 2048.0};
  for (int i = 0; i < 5; ++i) AddChime(b, 0.09 * i, notes[i], i == 4 ? 0.55 : 0.35, 1.0);
  return b;
}

// Caught by a ghost: a wobbling fall in pitch and two low closing blips.
Buffer Busted() {
  Buffer b(Samples(1.0), 0.0);
  double phase = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double f = 820.0 * std::pow(110.0 / 820.0, t / 1.0) * (1.0 + 0.06 * std::sin(2.0 * kPi * 7.0 * t));
    phase += 2.0 * kPi * f / kRate;
    b[i] = OddPartials(phase, f, 1.6) * Pluck(t, 0.01, 0.9) * Tail(t, 1.0, 0.05);
  }
  AddSweep(b, 1.05, 0.1, 180.0, 150.0, 0.8, 1.4, 0.004, 0.08);
  AddSweep(b, 1.2, 0.16, 150.0, 120.0, 0.8, 1.4, 0.004, 0.1);
  return b;
}

// A ghost eaten: a fast climbing zip with a tremolo.
Buffer EatGhost() {
  Buffer b(Samples(0.36), 0.0);
  double phase = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double f = 200.0 * std::pow(10.0, t / 0.36);
    phase += 2.0 * kPi * f / kRate;
    double trem = 0.7 + 0.3 * std::sin(2.0 * kPi * 28.0 * t);
    b[i] = OddPartials(phase, f, 1.3) * trem * Pluck(t, 0.005, 0.5) * Tail(t, 0.36, 0.04);
  }
  return b;
}

// Menu focus move: a soft, very short tick.
Buffer MenuMove() {
  Buffer b(Samples(0.045), 0.0);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    b[i] = std::sin(2.0 * kPi * 1400.0 * t) * Pluck(t, 0.001, 0.012) * Tail(t, 0.045, 0.005);
  }
  return b;
}

// Menu select: a two-note confirmation.
Buffer MenuSelect() {
  Buffer b;
  AddSweep(b, 0.0, 0.07, 880.0, 880.0, 1.0, 2.0, 0.002, 0.06);
  AddSweep(b, 0.06, 0.13, 1320.0, 1320.0, 1.0, 2.0, 0.002, 0.07);
  return b;
}

// ---- instruments ------------------------------------------------------------
// Each is recorded at the pitch note 48 plays. The song is tuned to C = 256 Hz
// (vibraphone note 48) and C = 64 Hz (bass note 48), so that every note length
// of the song, a multiple of 125 source samples, ends on a zero crossing.

double Semitone(double base, int semis) { return base * std::pow(2.0, semis / 12.0); }

// Vibraphone: a struck bar (fundamental, soft octave, the bar's fourth-harmonic
// overtone dying fast) with a gentle motor tremolo.
Buffer Vibraphone() {
  const double len = 2.5, f = 256.0;
  Buffer b(Samples(len), 0.0);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double w = 2.0 * kPi * f * t;
    double v = std::sin(w) * Pluck(t, 0.002, 0.9) + 0.15 * std::sin(2.0 * w) * Pluck(t, 0.002, 0.4) +
               0.3 * std::sin(4.0 * w) * Pluck(t, 0.001, 0.12);
    double trem = 1.0 - 0.18 * (0.5 - 0.5 * std::cos(2.0 * kPi * 4.5 * t));
    b[i] = v * trem * Tail(t, len, 0.2);
  }
  return b;
}

// Bass: a round plucked electric bass, harmonics fading faster than the root.
Buffer Bass() {
  const double len = 1.6, f = 64.0;
  Buffer b(Samples(len), 0.0);
  const double amp[] = {1.0, 0.55, 0.3, 0.15, 0.08};
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double v = 0.0;
    for (int k = 0; k < 5; ++k) v += amp[k] * std::sin(2.0 * kPi * f * (k + 1) * t) * Pluck(t, 0.006, 0.7 / (1.0 + 0.8 * k));
    b[i] = v * Tail(t, len, 0.2);
  }
  return b;
}

// An organ chord stab: drawbar harmonics on each chord tone, a short key
// click, a held body and a quick release. `semis` are relative to C = 256 Hz.
Buffer OrganChord(std::initializer_list<int> semis, double len, double bright, uint32_t seed) {
  Buffer b(Samples(len), 0.0);
  const double bars[] = {1.0, 0.7, 0.45, 0.3, 0.0, 0.15, 0.0, 0.1};
  Noise noise(seed);
  HighPass click(1500.0);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = i / kRate;
    double v = 0.0;
    for (int s : semis) {
      double f = Semitone(256.0, s);
      for (int k = 0; k < 8; ++k) {
        if (bars[k] == 0.0 || f * (k + 1) > kPartialLimit) continue;
        double weight = k == 0 ? bars[k] : bars[k] * bright;
        v += weight * std::sin(2.0 * kPi * f * (k + 1) * t);
      }
    }
    double env = (t < 0.004 ? t / 0.004 : 1.0) * (t > len - 0.07 ? std::fmax(0.0, (len - t) / 0.07) : 1.0);
    env *= 1.0 - 0.25 * std::fmin(1.0, t / len);  // the stab sags slightly
    double key = t < 0.004 ? 1.5 * click.Step(noise.Next()) * std::sin(kPi * t / 0.004) : 0.0;
    b[i] = v * env + key;
  }
  return b;
}

// Drum voices, each added at `at` samples.
void AddKick(Buffer& b, size_t at, double gain) {
  double phase = 0.0;
  for (size_t i = 0; i < Samples(0.4) && at + i < b.size(); ++i) {
    double t = i / kRate;
    double f = 45.0 + 85.0 * std::exp(-t / 0.03);
    phase += 2.0 * kPi * f / kRate;
    b[at + i] += gain * std::sin(phase) * Pluck(t, 0.001, 0.16) * Tail(t, 0.4, 0.05);
  }
}

void AddRim(Buffer& b, size_t at, double gain, Noise& noise) {
  HighPass hp(900.0);
  for (size_t i = 0; i < Samples(0.09) && at + i < b.size(); ++i) {
    double t = i / kRate;
    double tone = 0.6 * std::sin(2.0 * kPi * 1700.0 * t) + 0.5 * std::sin(2.0 * kPi * 470.0 * t);
    b[at + i] += gain * (tone * Pluck(t, 0.0005, 0.012) + 0.7 * hp.Step(noise.Next()) * Pluck(t, 0.0005, 0.02)) *
                 Tail(t, 0.09, 0.01);
  }
}

void AddHat(Buffer& b, size_t at, double gain, double decay, Noise& noise) {
  HighPass hp1(5000.0), hp2(5000.0);
  double len = decay * 6.0;
  for (size_t i = 0; i < Samples(len) && at + i < b.size(); ++i) {
    double t = i / kRate;
    b[at + i] += gain * hp2.Step(hp1.Step(noise.Next())) * Pluck(t, 0.0005, decay) * Tail(t, len, 0.01);
  }
}

void AddSnare(Buffer& b, size_t at, double gain, Noise& noise) {
  HighPass hp(700.0);
  LowPass lp(6000.0);
  for (size_t i = 0; i < Samples(0.22) && at + i < b.size(); ++i) {
    double t = i / kRate;
    double body = std::sin(2.0 * kPi * 190.0 * t) * Pluck(t, 0.001, 0.03);
    b[at + i] += gain * (0.6 * body + lp.Step(hp.Step(noise.Next())) * Pluck(t, 0.001, 0.06)) * Tail(t, 0.22, 0.02);
  }
}

void AddTom(Buffer& b, size_t at, double freq, double gain) {
  double phase = 0.0;
  for (size_t i = 0; i < Samples(0.35) && at + i < b.size(); ++i) {
    double t = i / kRate;
    double f = freq * (1.0 + 0.5 * std::exp(-t / 0.02));
    phase += 2.0 * kPi * f / kRate;
    b[at + i] += gain * std::sin(phase) * Pluck(t, 0.001, 0.12) * Tail(t, 0.35, 0.03);
  }
}

void AddCrash(Buffer& b, size_t at, double gain, Noise& noise) {
  HighPass hp(3000.0);
  for (size_t i = 0; i < Samples(1.4) && at + i < b.size(); ++i) {
    double t = i / kRate;
    b[at + i] += gain * hp.Step(noise.Next()) * Pluck(t, 0.002, 0.45) * Tail(t, 1.4, 0.1);
  }
}

// Song timing: 80 beats per minute, 12000 output samples a beat.
constexpr size_t kBeat = 12000;
constexpr size_t kBar = 4 * kBeat;
constexpr size_t kSwing = 900;  // off-beats lean late: the laid-back feel

// One bar of one-drop: swung hi-hats, the kick and cross-stick together on
// beat three, ghost rim strokes, an open hat into the next bar. One sample
// longer than the bar because the player never sounds a sample's last one.
Buffer DrumLoop() {
  Buffer b(kBar + 1, 0.0);
  Noise noise(0xD5u);
  for (int e = 0; e < 8; ++e) {
    size_t at = e * (kBeat / 2) + (e % 2 ? kSwing : 0);
    if (e == 7)
      AddHat(b, at, 0.9, 0.09, noise);
    else
      AddHat(b, at, e % 2 ? 0.8 : 0.55, 0.025, noise);
  }
  AddKick(b, 2 * kBeat, 1.0);
  AddRim(b, 2 * kBeat, 0.8, noise);
  AddRim(b, kBeat + kBeat / 2 + kSwing, 0.25, noise);
  AddRim(b, 3 * kBeat + kBeat / 2 + kSwing, 0.2, noise);
  return b;
}

// The turnaround fill on the last beat of the song: two snare strokes and
// falling toms, then a kick and crash on the next downbeat. The song loops
// right there, and the sample rings on across the loop, so the crash lands
// on the first bar of the groove again.
Buffer DrumFill() {
  Buffer b(kBeat + Samples(1.4), 0.0);
  Noise noise(0x2011u);
  AddSnare(b, 0, 0.8, noise);
  AddSnare(b, kBeat / 4, 0.65, noise);
  const double toms[] = {220.0, 165.0};
  for (int i = 0; i < 2; ++i) AddTom(b, kBeat / 2 + i * kBeat / 4, toms[i], 0.9);
  AddKick(b, kBeat, 1.0);
  AddCrash(b, kBeat, 0.5, noise);
  return b;
}

// ---- the song -----------------------------------------------------------------

constexpr int kTicksPerQuarter = 96;
constexpr int kMicrosecondsPerQuarter = 750000;  // 80 bpm: 125 samples a tick
constexpr int kTicksPerBar = 4 * kTicksPerQuarter;
// Every start of the song, and every loop, skips to output sample 23000;
// the groove begins at 24000 (tick 192), just after it, so nothing but the
// groove is ever heard.
constexpr int kOrigin = 192;
// The restart lands 1000 samples (8 ticks) before the first note, so the
// loop marker stands 8 ticks before the end of the last bar (the seam is
// then one sample long: the restart itself takes one).
constexpr int kRestartLead = 8;

enum Instrument {  // 1-based numbers the game loads
  kVibes = 1, kBass = 2, kSilent = 3, kOrgAm = 4, kOrgDm = 5, kOrgEm = 6, kOrgF = 7, kOrgG = 8,
  kFill = 9, kDrums = 10
};

struct SongEvent {
  int instrument, note, duration, time;
};

// Pitch of a note as the sequencer plays it (1/256 of the recorded speed).
int NotePitch(int note) {
  static const int octave[12] = {256, 271, 287, 304, 323, 342, 362, 384, 406, 431, 456, 483};
  if (note < 25) return 128;
  if (note < 36) note += 12;
  int p = octave[(note - 36) % 12];
  int shift = (note - 36) / 12;
  return shift == 0 ? p / 2 : p << (shift - 1);
}

// Song-tick duration that makes a note sound for `ticks` at its pitch (the
// player counts durations in source samples).
int SoundingTicks(int note, int ticks) { return (ticks * NotePitch(note) + 128) / 256; }

struct Chord {
  int organ;  // instrument
  int root;   // bass note number (note 48 = C at 64 Hz)
  bool major;
};

// Bass note numbers: A 45, C 48, D 50, E 52, F 53, G 55.
const Chord kAm = {kOrgAm, 45, false}, kDm = {kOrgDm, 50, false}, kEm = {kOrgEm, 52, false},
            kF = {kOrgF, 53, true}, kG = {kOrgG, 55, true};

struct Note {
  int tick, note, ticks;  // tick within the bar, vibraphone note (48 = C), length
};

// Vibraphone note numbers: G4 55, A4 57, B4 59, C5 60, D5 62, E5 64, F5 65,
// G5 67, A5 69 (one octave above the bass's letters).
const std::vector<std::vector<Note>> kVerseTune = {
    {{96, 57, 96}, {192, 60, 96}, {288, 64, 180}},
    {{96, 62, 96}, {192, 60, 48}, {240, 57, 136}},
    {{96, 64, 96}, {192, 67, 96}, {288, 64, 90}},
    {{0, 62, 144}, {144, 59, 48}, {192, 55, 180}},
    {{96, 57, 96}, {192, 60, 96}, {288, 62, 90}},
    {{0, 64, 144}, {144, 62, 48}, {192, 65, 96}, {288, 64, 90}},
    {{0, 62, 96}, {96, 59, 96}, {192, 55, 96}, {288, 59, 90}},
    {{0, 57, 280}},
};
const std::vector<std::vector<Note>> kChorusTune = {
    {{0, 60, 96}, {96, 57, 48}, {144, 60, 48}, {192, 65, 180}},
    {{0, 62, 96}, {96, 59, 48}, {144, 62, 48}, {192, 67, 180}},
    {{0, 64, 192}, {192, 60, 96}, {288, 57, 90}},
    {{0, 64, 96}, {96, 67, 96}, {192, 69, 180}},
    {{0, 69, 96}, {96, 67, 48}, {144, 65, 48}, {192, 60, 180}},
    {{0, 59, 96}, {96, 62, 48}, {144, 67, 48}, {192, 62, 180}},
    {{0, 64, 144}, {144, 62, 48}, {192, 59, 96}, {288, 55, 90}},
    {{0, 64, 192}, {192, 62, 96}, {288, 59, 90}},
};
// The second verse answers the first: same shape, pushed up and busier.
const std::vector<std::vector<Note>> kVerseTune2 = {
    {{48, 64, 48}, {96, 69, 96}, {192, 67, 96}, {288, 64, 90}},
    {{0, 65, 96}, {96, 62, 96}, {192, 60, 48}, {240, 62, 136}},
    {{96, 64, 48}, {144, 67, 48}, {192, 69, 96}, {288, 67, 90}},
    {{0, 64, 144}, {144, 62, 48}, {192, 59, 180}},
    {{48, 60, 48}, {96, 64, 96}, {192, 67, 96}, {288, 69, 90}},
    {{0, 69, 96}, {96, 65, 96}, {192, 64, 48}, {240, 62, 136}},
    {{0, 64, 96}, {96, 62, 96}, {192, 59, 96}, {288, 55, 90}},
    {{0, 57, 280}},
};

std::vector<SongEvent> ComposeSong() {
  const Chord verse[8] = {kAm, kDm, kAm, kEm, kAm, kDm, kEm, kAm};
  const Chord chorus[8] = {kF, kG, kAm, kAm, kF, kG, kEm, kEm};
  struct Section {
    const Chord* chords;
    const std::vector<std::vector<Note>>* tune;
  };
  const Section sections[3] = {{verse, &kVerseTune}, {chorus, &kChorusTune}, {verse, &kVerseTune2}};

  std::vector<SongEvent> events;
  int bar = 0;
  for (const Section& s : sections) {
    for (int i = 0; i < 8; ++i, ++bar) {
      const int start = kOrigin + bar * kTicksPerBar;
      const Chord& c = s.chords[i];
      events.push_back({kDrums, 48, 0, start});
      // Organ skank on every off-beat, a touch late; a doubled last stab
      // every fourth bar pushes into the next phrase.
      for (int beat = 0; beat < 4; ++beat) events.push_back({c.organ, 48, 0, start + beat * 96 + 48 + 3});
      if (i % 4 == 3) events.push_back({c.organ, 48, 0, start + 3 * 96 + 72 + 3});
      // Bass: root, the fifth on the drop, octave pick-ups; alternate bars
      // answer with the third.
      const int third = c.major ? 4 : 3;
      struct Step { int tick, interval, ticks; };
      const Step patternA[] = {{0, 0, 132}, {144, 0, 36}, {192, 7, 84}, {288, 12, 36}, {336, 7, 36}};
      const Step patternB[] = {{0, 0, 84}, {96, third, 36}, {144, 0, 36}, {192, 7, 132}, {336, 12, 36}};
      for (const Step& st : (i % 2 ? patternB : patternA)) {
        int note = c.root + st.interval;
        events.push_back({kBass, note, SoundingTicks(note, st.ticks), start + st.tick});
      }
      for (const Note& n : (*s.tune)[i])
        events.push_back({kVibes, n.note, SoundingTicks(n.note, n.ticks), start + n.tick + 2});
    }
  }
  const int end = kOrigin + bar * kTicksPerBar;
  // The fill on the last beat turns the song around into its first bar.
  events.push_back({kFill, 48, 0, end - kTicksPerQuarter});
  // Two silent markers (the song has no third instrument): the first is the
  // loop point, the second the end the player never sounds.
  events.push_back({kSilent, 48, 0, end - kRestartLead});
  events.push_back({kSilent, 48, 0, end});
  // Stable sort by time: events at the same tick keep their order.
  for (size_t i = 1; i < events.size(); ++i)
    for (size_t j = i; j > 0 && events[j - 1].time > events[j].time; --j) std::swap(events[j - 1], events[j]);
  return events;
}

bool WriteSong(const std::string& path) {
  std::vector<uint8_t> out;
  PutLe(out, 1, 4);  // header word
  PutLe(out, kTicksPerQuarter, 4);
  PutLe(out, kMicrosecondsPerQuarter, 4);
  for (const SongEvent& e : ComposeSong()) {
    PutLe(out, static_cast<uint32_t>(e.instrument - 1), 4);
    PutLe(out, static_cast<uint32_t>(e.note), 4);
    PutLe(out, static_cast<uint32_t>(e.duration), 4);
    PutLe(out, 100, 4);  // velocity
    PutLe(out, static_cast<uint32_t>(e.time), 4);
  }
  return WriteFile(path, out);
}

// A sound of play, made denser so that it carries over the song.
template <Buffer (*Make)()>
Buffer PlayEffect() {
  return Hotter(Make(), 2.0, 1.6);
}

}  // namespace

bool WriteAudioContent(const std::string& dir) {
  struct Item {
    const char* name;
    Buffer (*make)();
    double peak;
  };
  static Buffer (*const organAm)() = [] { return OrganChord({-3, 0, 4}, 0.26, 1.0, 11); };
  static Buffer (*const organDm)() = [] { return OrganChord({-3, 2, 5}, 0.26, 1.0, 12); };
  static Buffer (*const organEm)() = [] { return OrganChord({-5, -1, 4}, 0.26, 1.0, 13); };
  static Buffer (*const organF)() = [] { return OrganChord({-3, 0, 5}, 0.3, 1.3, 14); };
  static Buffer (*const organG)() = [] { return OrganChord({-5, -1, 2}, 0.3, 1.3, 15); };
  const Item items[] = {
      {"bite.wav", PlayEffect<Bite>, 13500.0},
      {"eatbigball.wav", PlayEffect<EatBigBall>, 17500.0},
      {"goback.wav", PlayEffect<GoBack>, 12500.0},
      {"Health.wav", PlayEffect<Health>, 17500.0},
      {"busted.wav", PlayEffect<Busted>, 17500.0},
      {"eatghost.wav", PlayEffect<EatGhost>, 16500.0},
      {"menumove.wav", MenuMove, 12000.0},
      {"menusel.wav", MenuSelect, 12000.0},
      {"Vibraphone.wav", Vibraphone, 16000.0},
      {"bass.wav", Bass, 18000.0},
      {"OrgP1_1.wav", organAm, 12000.0},
      {"OrgP1_2.wav", organDm, 12000.0},
      {"OrgP1_3.wav", organEm, 12000.0},
      {"OrgP2_1.wav", organF, 12000.0},
      {"OrgP2_2.wav", organG, 12000.0},
      {"RullIntro.wav", DrumFill, 22000.0},
      {"DrumLoop.wav", DrumLoop, 24000.0},
  };
  bool ok = true;
  for (const Item& it : items) ok = WriteWav(dir + it.name, ToPcm(it.make(), it.peak)) && ok;
  return WriteSong(dir + "reggae4.mmd") && ok;
}
