// LoadJpg against libjpeg-turbo on the same files: a 640 x 128 panorama and
// a 2048 x 1536 photo-like picture, both quality 85, 4:2:0.
//
// libjpeg-turbo decides once per process whether to use SIMD (reading
// JSIMD_FORCENONE at its first call), so its SIMD-off figures come from a
// child run of this program with JSIMD_FORCENONE=1; the parent measures
// LoadJpg and libjpeg-turbo with SIMD and prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "app/data_paths.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "gfx2d/graphics2d.h"
#include "gfx2d/jpeg/load_jpg.h"
#include "platform/headless.h"

namespace {

// Writes two synthetic pictures as JPEG files into a temporary folder, then times their decoding.
// In a normal run main creates the files, points the game's data folder at them, and starts a
// child copy of the program. The child leaves its rates in nosimd.txt, which the parent merges
// with those gathered by RateReporter before printing the table and removing the folder. Benchmark
// names such as "LoadJpg/photo" are the keys that tie registration, that text file and the table
// together. DecodeOnce is a separate route that skips the benchmark library.
struct Picture {
    const char* name;
    int w, h;
};
const Picture kPictures[] = {{"panorama", 640, 128}, {"photo", 2048, 1536}};

// Must end in '/', because file names are appended to it directly. It has to be set before
// FileName results are joined to it.
std::string gFolder;

// Smooth shapes, edges and some grain, so the entropy data is photo-like.
std::vector<uint8_t> MakePicture(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    // A fixed seed gives the same grain on every run, so the files and the timings stay
    // comparable.
    uint32_t s = 99;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // Takes the generator's high bits, which vary better than its low ones; the grain lies
            // in -8..7.
            int grain = static_cast<int>((s >> 24) & 15) - 8;
            int cx = x - w / 2, cy = y - h / 3;
            // Rings around (w/2, h/3), wrapping at 64. At 640 x 128 the divisor is 81, so 80
            // pixels right of the centre gives 6400 / 81 = 79, and 79 & 63 = 15.
            int ring = ((cx * cx + cy * cy) / (w / 8 + 1)) & 63;
            int r = 128 + ((x * 3 + ring * 2) & 127) - 64 + grain;
            // A 37 x 23 checkerboard supplies hard edges on a vertical ramp. Green is the channel
            // that needs the clamp below: it can run from -38 to 291, while red stays in 56..198
            // and blue in 66..207.
            int g = (y * 255) / h + (((x / 37 + y / 23) & 1) ? 30 : -30) + grain;
            int b = 200 - ring * 2 + grain;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            p[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            p[2] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    }
    return px;
}

void WriteJpeg(const std::string& path, int w, int h) {
    auto px = MakePicture(w, h);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Chooses defaults from in_color_space, so that must be set earlier, while quality and
    // sampling must follow or they would be overwritten.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    // Luma at 2 x 2 against the chroma default of 1 x 1 stores one chroma sample per four pixels,
    // which is 4:2:0.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = px.data() + static_cast<size_t>(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

std::string FileName(const Picture& p) { return std::string(p.name) + ".jpg"; }

// Passes LoadJpg a bare file name, so main must have set the program folder before the benchmarks
// run. The graphics object is set up outside the timed loop.
void BM_LoadJpg(benchmark::State& state, const Picture* pic) {
    cGraphics2D gfx{};
    gfx.InitGraphics2D(0, nullptr, kScreenW, kScreenH, ScreenBuffer);
    std::string name = FileName(*pic);
    for (auto _ : state) {
        Sprite* img = nullptr;
        if (!LoadJpg(&gfx, name.c_str(), &img)) {
            state.SkipWithError("LoadJpg failed");
            return;
        }
        benchmark::DoNotOptimize(img->Pixels()[0]);
        // The caller owns the decoded sprite. Freeing it per iteration keeps memory flat, and its
        // cost is part of the measured time.
        TrackedFree(img);
    }
    // The library scales this per-iteration figure by the iteration count and divides by time: a
    // panorama is 0.08192 Mpx, so 1 ms per decode shows as 81.92 per second.
    state.counters["Mpx"] = benchmark::Counter(static_cast<double>(pic->w) * pic->h * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Libjpeg(benchmark::State& state, const Picture* pic) {
    std::string path = gFolder + FileName(*pic);
    // One row is reused for the whole picture, so this side doesn't keep a full image as LoadJpg
    // does.
    std::vector<uint8_t> row(static_cast<size_t>(pic->w) * 3);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            state.SkipWithError("cannot open");
            return;
        }
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // These choices belong between jpeg_read_header, which fills in defaults, and
        // jpeg_start_decompress, which fixes them. They select the accurate integer DCT and plain
        // chroma replication.
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = FALSE;
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(row[0]);
    }
    state.counters["Mpx"] = benchmark::Counter(static_cast<double>(pic->w) * pic->h * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps megapixels per second (of CPU time; the median when repeated) of
// every benchmark by name.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Mean, deviation and other aggregates are skipped. Without repetitions there is no
            // median, and the plain run supplies the rate.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // The adjusted time is per iteration in the benchmark's own unit. For a panorama,
            // 4.096 ms / 1000 = 0.004096 s, and 0.08192 / 0.004096 gives 20 MP/s.
            double seconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            // run_name leaves out the aggregate suffix, so a median is stored under the plain name
            // the summary table looks up.
            std::string name = r.run_name.str();
            for (const Picture& p : kPictures) {
                if (name.find(p.name) != std::string::npos && seconds > 0) {
                    rates[name] = static_cast<double>(p.w) * p.h * 1e-6 / seconds;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};


// One LoadJpg of `file` in `folder` (ending in '/'), the picture freed; its
// size in *w and *h.
bool DecodeIn(const std::string& folder, const std::string& file, int* w, int* h) {
    Headless_Reset(folder, 0);
    // SetProgramFolder keeps the text up to the last separator, so "/tmp/x/bench" yields
    // "/tmp/x/".
    SetProgramFolder((folder + "bench").c_str());
    cGraphics2D gfx{};
    gfx.InitGraphics2D(0, nullptr, kScreenW, kScreenH, ScreenBuffer);
    Sprite* img = nullptr;
    if (!LoadJpg(&gfx, file.c_str(), &img)) return false;
    *w = img->width;
    *h = img->height;
    TrackedFree(img);
    return true;
}

// --once NAME: one LoadJpg of that picture (or of the JPEG file NAME) and
// nothing else, for counting instructions (see BENCHMARKS.md); prints the
// picture's pixel count.
int DecodeOnce(const char* which) {
    const std::string path = which;
    int w = 0, h = 0;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
        // Without a slash, npos + 1 wraps to 0 and substr returns the whole name; "a/b.jpg" splits
        // into "a/" and "b.jpg".
        if (!DecodeIn(folder, path.substr(slash + 1), &w, &h)) return 1;
        std::printf("%s %d x %d pixels %d\n", which, w, h, w * h);
        return 0;
    }
    for (const Picture& p : kPictures) {
        if (std::strcmp(p.name, which) != 0) continue;
        // The process id keeps simultaneous runs out of each other's folders.
        gFolder = "/tmp/plimbo-bench-jpeg-" + std::to_string(getpid()) + "/";
        std::string mk = "mkdir -p '" + gFolder + "'";
        if (std::system(mk.c_str()) != 0) return 1;
        WriteJpeg(gFolder + FileName(p), p.w, p.h);
        const bool ok = DecodeIn(gFolder, FileName(p), &w, &h);
        std::string rm = "rm -rf '" + gFolder + "'";
        // The removal is evaluated first, so the folder goes even when decoding failed.
        if (std::system(rm.c_str()) != 0 || !ok) return 1;
        std::printf("%s %d x %d pixels %d\n", p.name, p.w, p.h, p.w * p.h);
        return 0;
    }
    std::fprintf(stderr, "no picture named %s\n", which);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return DecodeOnce(argv[2]);
    // --child FOLDER: the SIMD-off libjpeg-turbo run on the files in FOLDER,
    // figures written beside them.
    const char* childOut = nullptr;
    // Five repetitions by default: the summary takes their medians.
    static char reps[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    // The defaults precede the user's arguments, so a repeated flag on the command line overrides
    // them.
    std::vector<char*> args = {argv[0], reps, aggregates};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child") == 0 && i + 1 < argc) {
            // Consumes the folder as well, keeping both words away from the benchmark library's
            // parser.
            childOut = argv[++i];
        } else {
            args.push_back(argv[i]);
        }
    }
    gFolder = childOut ? std::string(childOut) : "/tmp/plimbo-bench-jpeg-" + std::to_string(getpid()) + "/";
    if (childOut == nullptr) {
        std::string mk = "mkdir -p '" + gFolder + "'";
        if (std::system(mk.c_str()) != 0) return 1;
        for (const Picture& p : kPictures) WriteJpeg(gFolder + FileName(p), p.w, p.h);
    }
    Headless_Reset(gFolder, 0);
    SetProgramFolder((gFolder + "bench").c_str());

    for (const Picture& p : kPictures) {
        if (childOut == nullptr) {
            // &p points into the static kPictures array, so it is still valid when the benchmarks
            // run later.
            benchmark::RegisterBenchmark((std::string("LoadJpg/") + p.name).c_str(), BM_LoadJpg, &p)
                ->Unit(benchmark::kMillisecond);
        }
        std::string lib = std::string(childOut ? "libjpeg_nosimd/" : "libjpeg_simd/") + p.name;
        benchmark::RegisterBenchmark(lib.c_str(), BM_Libjpeg, &p)->Unit(benchmark::kMillisecond);
    }

    std::map<std::string, double> rates;
    if (childOut == nullptr) {
        char self[4096] = {};
        // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
        std::string cmd = std::string("JSIMD_FORCENONE=1 '") + self + "' --child '" + gFolder + "'";
        // Forwards the user's arguments so that filters and repetition counts apply to both
        // processes. The child finishes before the parent starts measuring, so they don't compete
        // for the CPU.
        for (int i = 1; i < argc; ++i) cmd += std::string(" '") + argv[i] + "'";
        // Pushes out buffered text first, so it appears ahead of the child's output.
        std::fflush(stdout);
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "the SIMD-off child run failed\n");
        FILE* f = std::fopen((gFolder + "nosimd.txt").c_str(), "r");
        char key[128];
        double value;
        while (f != nullptr && std::fscanf(f, "%127s %lf", key, &value) == 2) rates[key] = value;
        if (f != nullptr) std::fclose(f);
    }

    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& kv : reporter.rates) rates[kv.first] = kv.second;

    if (childOut != nullptr) {
        FILE* f = std::fopen((gFolder + "nosimd.txt").c_str(), "w");
        for (const auto& kv : reporter.rates) {
            if (f != nullptr) std::fprintf(f, "%s %f\n", kv.first.c_str(), kv.second);
        }
        if (f != nullptr) std::fclose(f);
        // The child leaves before the summary and the cleanup, because the parent still needs the
        // folder.
        return 0;
    }

    std::printf("\n%-10s %12s %16s %14s %14s %12s\n", "picture", "LoadJpg", "libjpeg no-SIMD", "libjpeg SIMD",
                "vs no-SIMD", "vs SIMD");
    for (const Picture& p : kPictures) {
        // operator[] yields 0 for a benchmark that was filtered out or whose child run failed; the
        // ratios below then print 0 instead of dividing by zero.
        double ours = rates[std::string("LoadJpg/") + p.name];
        double plain = rates[std::string("libjpeg_nosimd/") + p.name];
        double simd = rates[std::string("libjpeg_simd/") + p.name];
        std::printf("%-10s %9.1f MP/s %11.1f MP/s %9.1f MP/s %13.2fx %11.2fx\n", p.name, ours, plain, simd,
                    plain > 0 ? ours / plain : 0.0, simd > 0 ? ours / simd : 0.0);
    }
    std::string rm = "rm -rf '" + gFolder + "'";
    if (std::system(rm.c_str()) != 0) return 1;
    return 0;
}
