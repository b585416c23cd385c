#include "audio/audio_engine.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/input.h"
#include "app/tracked_memory.h"

namespace {

// Positions are 24.8 fixed point in an int32, so a sample must stay well
// below 2^23 source samples; 8 MiB (over four minutes of sound) is plenty.
constexpr int32_t kMaxSampleBytes = 8 * 1024 * 1024;
constexpr int kWavHeaderBytes = 44;

int16_t Wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu)); }

bool ValidVoice(int32_t n) { return n >= 0 && n < kVoiceCount; }

// Bytes left in the file from the current position, or -1 when unknown.
long BytesLeft(FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return -1;
    return end - here;
}

void FillAudioCallback(void* user, uint8_t* out, int bytes) { FillAudio(static_cast<AudioEngine*>(user), out, bytes); }

}  // namespace

void CreateAudioEngine(AudioEngine* engine, void* context, MathLib* tables) {
    engine->tables = tables;
    engine->context = context;
    std::memset(engine->mixBuffer, 0, sizeof engine->mixBuffer);
    engine->pending = 0;
    // The block came zero-filled; give the atomics a proper start of life.
    new (&engine->mailboxFull) std::atomic<uint8_t>(0);
    new (&engine->blockBytes) std::atomic<int32_t>(0);
    engine->mailboxUsed = 0;
    InitSong(&engine->song);
}

int StartAudio(AudioEngine* engine) {
    engine->masterVolume = 256;
    std::memset(engine->mixBuffer, 0, sizeof engine->mixBuffer);
    engine->samplesPerBlock = 0;
    std::memset(engine->mailbox, 0, sizeof engine->mailbox);
    engine->mailboxUsed = 0;
    engine->mailboxFull.store(0, std::memory_order_release);
    engine->blockBytes.store(0, std::memory_order_relaxed);

    if (engine->mixer == nullptr) engine->mixer = CreateSoundMixer();
    if (engine->mixer == nullptr) return -1;
    const int result = SoundMixer_Open(engine->mixer, kSoundRate, 16, 0, 1, 1, FillAudioCallback, engine);
    if (result != 0) return result;
    SoundMixer_SetMusicVolume(engine->mixer, 32);
    SoundMixer_SetEffectVolume(engine->mixer, 32);
    return 0;
}

void StopAudio(AudioEngine* engine) {
    FreeSongEvents(&engine->song);
    for (int n = 0; n < kVoiceCount; ++n) {
        if (engine->voices[n].inUse) ReleaseSample(engine, n);
    }
    if (engine->mixer != nullptr) {
        SoundMixer_Close(engine->mixer);
        DeleteSoundMixer(engine->mixer);
        engine->mixer = nullptr;
    }
}

void SetMasterVolume(AudioEngine* engine, int32_t volume) { engine->masterVolume = volume; }

Sample LoadSample(AudioEngine* engine, const char* fileName) {
    FILE* f = OpenDataFile(fileName, "rb");
    if (f == nullptr) {
        ReportError("Error loading wave file.");
        return -1;
    }
    uint8_t header[kWavHeaderBytes];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        ReportError("Error reading wave header file.");
        return -1;
    }
    const int32_t rate = static_cast<int32_t>(GetLe32(header + 24));
    const int32_t bits = static_cast<int32_t>(GetLe16(header + 34));
    const int32_t dataSize = static_cast<int32_t>(GetLe32(header + 40));
    if (rate != 16000 || bits != 16) {
        std::fclose(f);
        ReportError("Wav file is in a wrong format.");
        return -1;
    }
    int n = 0;
    while (n < kVoiceCount && engine->voices[n].inUse) ++n;
    if (n == kVoiceCount) {
        std::fclose(f);
        ReportError("No more audio slots available.");
        return -1;
    }
    // A size the file cannot hold (or the mixer cannot address) would only
    // fail the read below; refuse it before allocating anything.
    const long left = BytesLeft(f);
    if (dataSize < 0 || dataSize > kMaxSampleBytes || left < 0 || dataSize > left) {
        std::fclose(f);
        ReportError("Error loading wave data from file.");
        return -1;
    }
    const int32_t sampleCount = dataSize / 2;
    // Room for an odd trailing byte, and never a zero-size block.
    const size_t storeBytes = static_cast<size_t>(sampleCount + 1) * 2;
    int16_t* data = static_cast<int16_t*>(TrackedAlloc(storeBytes));
    if (data == nullptr) {
        std::fclose(f);
        ReportError("Out of memory loading wav file.");
        return -1;
    }
    uint8_t* raw = reinterpret_cast<uint8_t*>(data);
    std::memset(raw, 0, storeBytes);
    if (std::fread(raw, 1, static_cast<size_t>(dataSize), f) != static_cast<size_t>(dataSize)) {
        std::fclose(f);
        TrackedFree(data);
        ReportError("Error loading wave data from file.");
        return -1;
    }
    std::fclose(f);
    // Little-endian in the file, whatever the host.
    for (int32_t i = 0; i < sampleCount; ++i) {
        const uint16_t u = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        int16_t s;
        std::memcpy(&s, &u, sizeof s);
        data[i] = s;
    }

    Voice& v = engine->voices[n];
    std::memset(&v, 0, sizeof v);
    v.byteLength = dataSize;
    v.sampleCount = sampleCount;
    v.data = data;
    v.pitch = 256;
    v.baseVolume = 100;
    v.volume = 100;
    v.state = VoiceStopped;
    v.position = 0;
    v.loop = 1;
    v.loopStart = 0;
    v.inUse = 1;
    return n;
}

void PlaySample(AudioEngine* engine, Sample n, int32_t loop) {
    if (!ValidVoice(n) || !engine->voices[n].inUse) return;
    Voice& v = engine->voices[n];
    v.state = VoicePlaying;
    v.loop = loop != 0 ? 1 : 0;
    v.end = v.sampleCount;
    v.position = 0;
}

void StopSample(AudioEngine* engine, Sample n) {
    if (!ValidVoice(n) || !engine->voices[n].inUse) return;
    engine->voices[n].state = VoiceStopped;
    engine->voices[n].position = 0;
}

void SetSampleVolume(AudioEngine* engine, Sample n, int32_t volume) {
    if (!ValidVoice(n) || !engine->voices[n].inUse) return;
    if (volume < 0) volume = 0;
    if (volume > 256) volume = 256;
    engine->voices[n].baseVolume = static_cast<int16_t>(volume);
    engine->voices[n].volume = static_cast<int16_t>(volume);
}

void SetLoopStart(AudioEngine* engine, Sample n, int32_t start) {
    if (!ValidVoice(n) || !engine->voices[n].inUse) return;
    Voice& v = engine->voices[n];
    v.loopStart = (start >= 0 && start <= v.sampleCount) ? start : 0;
}

void ReleaseSample(AudioEngine* engine, Sample n) {
    if (!ValidVoice(n)) return;
    StopSample(engine, n);
    Voice& v = engine->voices[n];
    if (v.data != nullptr) TrackedFree(v.data);
    std::memset(&v, 0, sizeof v);
}

void SetListener(AudioEngine* engine, int32_t x, int32_t y, int32_t z, int32_t w, const int32_t* orientation) {
    engine->listener.x = x;
    engine->listener.y = y;
    engine->listener.z = z;
    engine->listener.w = w;
    if (orientation != nullptr) std::memcpy(engine->listener.orientation, orientation, sizeof engine->listener.orientation);
}

namespace {

// Adds one voice to `count` output samples of the running sums. The rules
// are those of a sample-by-sample mix: before each sample the end test (with
// a loop going back to loopStart and a one-shot voice stopping there, adding
// nothing), then the nearest source sample scaled by the volume, then the
// step by the pitch. Between two end tests the voice only walks its data, so
// the samples up to the next one are taken in one stretch. The contribution
// (s * 256 * volume) >> 16 is (s * volume) >> 8, which fits 32 bits for any
// 16-bit volume; the sums wrap at 16 bits later, so each contribution need
// not be cut to 16 bits here.
void MixVoice(Voice& v, int32_t* sums, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        if (!v.inUse || v.state != VoicePlaying) return;
        const int64_t countLimit = static_cast<int64_t>(v.sampleCount) * 256 - 256;
        const int64_t endLimit = v.end != 0 ? static_cast<int64_t>(v.end) * 256 : countLimit;
        const int64_t limit = endLimit < countLimit ? endLimit : countLimit;
        if (v.position >= limit) {
            if (!v.loop) {
                v.position = 0;
                v.state = VoiceStopped;
                return;
            }
            v.position = v.loopStart * 256;
        }
        // Only a loop start at the very end (or an empty sample) lands here.
        if (v.position < 0 || (v.position >> 8) >= v.sampleCount) {
            v.position = 0;
            v.state = VoiceStopped;
            return;
        }
        // Samples until the next end test that can fire: the one just made
        // always plays; after it, every position still short of the limit.
        const int32_t pitch = v.pitch;
        int64_t run = 1;
        if (pitch > 0) {
            const int64_t ahead = limit - v.position;
            if (ahead > 0) run = (ahead + pitch - 1) / pitch;
        } else if (pitch == 0) {
            run = count - done;  // standing still: every test gives the same answer
        }
        if (run > count - done) run = count - done;
        const int32_t n = static_cast<int32_t>(run);
        int32_t p = v.position;
        const int32_t volume = v.volume;
        if (volume != 0 && pitch > 0) {
            // Every position of the stretch lies in 0 .. limit, so unsigned
            // arithmetic gives the same indices without sign extensions.
            const int16_t* data = v.data;
            int32_t* out = sums + done;
            uint32_t q = static_cast<uint32_t>(p);
            const uint32_t step = static_cast<uint32_t>(pitch);
            int32_t k = 0;
            for (; k + 4 <= n; k += 4) {
                const int32_t a = data[q >> 8];
                const int32_t b = data[(q + step) >> 8];
                const int32_t c = data[(q + 2 * step) >> 8];
                const int32_t d = data[(q + 3 * step) >> 8];
                out[k] += (a * volume) >> 8;
                out[k + 1] += (b * volume) >> 8;
                out[k + 2] += (c * volume) >> 8;
                out[k + 3] += (d * volume) >> 8;
                q += 4 * step;
            }
            for (; k < n; ++k) {
                out[k] += (data[q >> 8] * volume) >> 8;
                q += step;
            }
            p = static_cast<int32_t>(q);
        } else if (volume != 0) {
            // Standing still, or walking backwards one sample at a time.
            for (int32_t k = 0; k < n; ++k) {
                sums[done + k] += (v.data[p >> 8] * volume) >> 8;
                p += pitch;
            }
        } else {
            p = static_cast<int32_t>(p + static_cast<int64_t>(pitch) * n);  // silent: only the walk
        }
        v.position = p;
        done += n;
    }
}

}  // namespace

void MixStep(AudioEngine* engine) {
    const int32_t bytes = engine->blockBytes.load(std::memory_order_relaxed);
    engine->samplesPerBlock = bytes / 2;
    if (engine->samplesPerBlock > kMixBufferSamples) {
        ReportError("bufferSize alloc problem (1000023)");
        gInput.exitApp = 1;
        return;
    }
    if (engine->pending == 0) {
        const int32_t total = engine->samplesPerBlock;
        int32_t sums[kMixBufferSamples];
        if (total > 0) std::memset(sums, 0, static_cast<size_t>(total) * sizeof sums[0]);
        // The sequencer ticks before each output sample; only a tick that
        // plays or restarts something changes the voices, so the voices are
        // mixed in stretches from one such tick to the next.
        for (int32_t i = 0; i < total;) {
            SequencerTick(engine);
            const int32_t quiet = SequencerQuietTicks(engine, total - i - 1);
            SequencerSkipTicks(engine, quiet);
            const int32_t run = 1 + quiet;
            for (int n = 0; n < kVoiceCount; ++n) MixVoice(engine->voices[n], sums + i, run);
            i += run;
        }
        const int64_t master = engine->masterVolume;
        for (int32_t i = 0; i < total; ++i) {
            const int64_t sum = Wrap16(sums[i]);
            engine->mixBuffer[i] = Wrap16((sum * 256 * master) >> 16);
        }
    }
    engine->pending = SubmitBlock(engine, engine->mixBuffer);
}

int SubmitBlock(AudioEngine* engine, const int16_t* buffer) {
    // Acquire pairs with the audio thread's release: its copy out is done
    // before we write over the mailbox.
    if (engine->mailboxFull.load(std::memory_order_acquire) != 0) return -1;
    int32_t bytes = engine->blockBytes.load(std::memory_order_relaxed);
    if (bytes < 0) bytes = 0;
    if (bytes > kMailboxBytes) bytes = kMailboxBytes;
    std::memcpy(engine->mailbox, buffer, static_cast<size_t>(bytes));
    engine->mailboxUsed = bytes;
    engine->mailboxFull.store(1, std::memory_order_release);
    return 0;
}

void FillAudio(AudioEngine* engine, uint8_t* destination, int byteCount) {
    if (destination == nullptr || byteCount <= 0) return;
    if (engine->mailboxFull.load(std::memory_order_acquire) == 0) {
        std::memset(destination, 0, static_cast<size_t>(byteCount));
        return;
    }
    engine->blockBytes.store(byteCount, std::memory_order_relaxed);
    // A request larger than the block in the mailbox gets silence after it.
    const int used = engine->mailboxUsed < byteCount ? engine->mailboxUsed : byteCount;
    std::memcpy(destination, engine->mailbox, static_cast<size_t>(used));
    if (used < byteCount) std::memset(destination + used, 0, static_cast<size_t>(byteCount - used));
    engine->mailboxFull.store(0, std::memory_order_release);
}
