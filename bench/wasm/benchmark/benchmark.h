// A small timing harness with the few Google Benchmark interfaces the frame
// benchmark uses, for builds where that library is not at hand (the
// benchmark compiled to WebAssembly and run under node). Each benchmark runs
// enough iterations to fill about a second of wall time (or the count it
// asks for), for each repetition; the output gives the time per iteration of
// every repetition and their median, the counters and the label.
//   --benchmark_filter=REGEX        which benchmarks (by name)
//   --benchmark_repetitions=N       how many timed repetitions (default 1)
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

// A plain number converts to a counter by itself, so counters["x"] = 1.5 works. RunAll divides a
// kIsRate value by the measured seconds and prints others as they are.
struct Counter {
    enum Flags { kDefaults = 0, kIsRate = 1 };
    double value = 0;
    Flags flags = kDefaults;
    Counter(double v = 0, Flags f = kDefaults) : value(v), flags(f) {}
};

template <class T>
inline void DoNotOptimize(T& value) {
    // An empty instruction that takes the address and claims to touch memory: the compiler must
    // finish its stores to the value and can't drop the work behind them.
    asm volatile("" : : "r"(&value) : "memory");
}

class State {
   public:
    explicit State(int64_t iterations) : iterations_(iterations) {}
    // Drives `for (auto _ : state)`. The comparison ignores its argument and looks at the count;
    // when that reaches 0 it also stops the clock. With 3 iterations it is asked four times and
    // the body runs three times.
    struct Iterator {
        State* s;
        int64_t left;
        bool operator!=(const Iterator&) const {
            if (left > 0) return true;
            s->Stop();
            return false;
        }
        void operator++() { --left; }
        // The loop variable carries no information; it exists because a range-based for needs
        // something to bind.
        int operator*() const { return 0; }
    };
    Iterator begin() {
        Start();
        return Iterator{this, iterations_};
    }
    Iterator end() { return Iterator{this, 0}; }
    // Adds the stretch since the last start, and ResumeTiming begins a new one. They must come in
    // pairs: a second pause without a resume would count the same stretch again.
    void PauseTiming() { elapsed_ += Now() - started_; }
    void ResumeTiming() { started_ = Now(); }
    // An empty error_ means success, so a null message is replaced by a text. The loop isn't ended
    // by this; the benchmark has to return by itself.
    void SkipWithError(const char* message) { error_ = message != nullptr ? message : "error"; }
    void SetLabel(const std::string& label) { label_ = label; }
    int64_t iterations() const { return iterations_; }

    std::map<std::string, Counter> counters;
    double Seconds() const { return elapsed_; }
    const std::string& Label() const { return label_; }
    const std::string& Error() const { return error_; }

   private:
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Start() { started_ = Now(); }
    void Stop() { elapsed_ += Now() - started_; }
    int64_t iterations_;
    double started_ = 0, elapsed_ = 0;
    std::string label_, error_;
};

namespace internal {

// One registered benchmark with its settings. The setters return the object, so they can be
// chained after BENCHMARK(fn).
struct Benchmark {
    std::string name;
    void (*fn)(State&);
    int64_t iterations = 0;  // 0: as many as fit in about a second
    TimeUnit unit = kNanosecond;
    Benchmark* Name(const std::string& n) {
        name = n;
        return this;
    }
    Benchmark* Iterations(int64_t n) {
        iterations = n;
        return this;
    }
    Benchmark* Unit(TimeUnit u) {
        unit = u;
        return this;
    }
};

// The list is created on first use, so registrations made by static initialisers find it ready
// whatever order they run in.
inline std::vector<Benchmark*>& Registry() {
    static std::vector<Benchmark*> all;
    return all;
}

inline Benchmark* Register(const char* name, void (*fn)(State&)) {
    Benchmark* b = new Benchmark{name, fn};
    Registry().push_back(b);
    return b;
}

inline double Scale(TimeUnit u) { return u == kSecond ? 1 : u == kMillisecond ? 1e3 : u == kMicrosecond ? 1e6 : 1e9; }
inline const char* UnitName(TimeUnit u) { return u == kSecond ? "s" : u == kMillisecond ? "ms" : u == kMicrosecond ? "us" : "ns"; }

// Returns 2 for an unknown option before anything has run, otherwise 0, even if a benchmark
// reported an error.
inline int RunAll(int argc, char** argv) {
    std::string filter = ".*";
    int repetitions = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
        else if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::max(1, std::atoi(argv[i] + 24));
        else {
            std::fprintf(stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }
    const std::regex pick(filter);
    for (Benchmark* b : Registry()) {
        // The pattern may match anywhere in the name, so RenderCircle also picks RenderCircleOnce.
        if (!std::regex_search(b->name, pick)) continue;
        int64_t n = b->iterations;
        if (n == 0) {  // a first run finds how many fill about a second
            State probe(1);
            b->fn(probe);
            if (!probe.Error().empty()) {
                std::printf("%-24s ERROR: %s\n", b->name.c_str(), probe.Error().c_str());
                continue;
            }
            // A probe of 0.02 s gives 50 iterations, and one longer than a second gives 1. The
            // floor of a microsecond avoids a division by zero and limits the count to a million.
            n = std::max<int64_t>(1, static_cast<int64_t>(1.0 / std::max(probe.Seconds(), 1e-6)));
        }
        std::vector<double> per;
        for (int r = 0; r < repetitions; ++r) {
            State state(n);
            b->fn(state);
            if (!state.Error().empty()) {
                std::printf("%-24s ERROR: %s\n", b->name.c_str(), state.Error().c_str());
                break;
            }
            const double t = state.Seconds() / static_cast<double>(n);
            per.push_back(t);
            std::printf("%-24s %10.3f %s %8lld iterations", b->name.c_str(), t * Scale(b->unit), UnitName(b->unit),
                        static_cast<long long>(n));
            for (const auto& c : state.counters) {
                // The value covers all iterations and so does the time: 640 frames in 2 s print as
                // 320.
                const double v = c.second.flags == Counter::kIsRate ? c.second.value / state.Seconds() : c.second.value;
                std::printf(" %s=%.4g", c.first.c_str(), v);
            }
            std::printf(" %s\n", state.Label().c_str());
        }
        if (per.size() > 1) {
            std::sort(per.begin(), per.end());
            // With an even count this is the upper of the two middle times: of four sorted values,
            // the third.
            std::printf("%-24s %10.3f %s median of %zu\n", (b->name + "_median").c_str(),
                        per[per.size() / 2] * Scale(b->unit), UnitName(b->unit), per.size());
        }
    }
    return 0;
}

}  // namespace internal
}  // namespace benchmark

// Pasting in two steps lets __LINE__ expand to its number first; with one step each variable would
// get the same literal name.
#define BENCHMARK_CAT2(a, b) a##b
#define BENCHMARK_CAT(a, b) BENCHMARK_CAT2(a, b)
// The initialiser registers the function before main starts. The macro ends without a semicolon so
// that ->Unit(...) and the like can follow.
#define BENCHMARK(fn) \
    static ::benchmark::internal::Benchmark* BENCHMARK_CAT(benchmark_reg_, __LINE__) = ::benchmark::internal::Register(#fn, fn)
#define BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return ::benchmark::internal::RunAll(argc, argv); }
