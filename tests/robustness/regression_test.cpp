// Every input a fuzzer found a fault with stays here: fuzz/regressions/<target>/
// holds the files, replayed through the same code the fuzz target runs. Each
// must come back clean: no sanitizer report (in the sanitizer build), no
// tracked block left behind, and the game data put back as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tracked_memory.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RegressionTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(RegressionTest, KeptInputsLoadCleanly) {
    ASSERT_TRUE(fs::exists(fuzz::DataSource() + "map1.map")) << "no game data in " << fuzz::DataSource();
    const FuzzTarget target = GetParam();
    const fs::path dir = fs::path(PLIMBO_FUZZ_REGRESSIONS) / target.name;
    std::vector<fs::path> inputs;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    // Also the empty file and the real one, cut to a few bytes: every loader
    // must refuse those cleanly too.
    const int before = TrackedLiveCount();
    EXPECT_TRUE(target.run(nullptr, 0)) << target.name << ": empty input";
    const uint8_t few[3] = {1, 0, 0};
    EXPECT_TRUE(target.run(few, sizeof few)) << target.name << ": three bytes";
    for (const fs::path& path : inputs) {
        const std::vector<uint8_t> bytes = ReadAll(path);
        EXPECT_TRUE(target.run(bytes.data(), bytes.size())) << path;
    }
    EXPECT_EQ(TrackedLiveCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Loaders, RegressionTest, ::testing::ValuesIn(kFuzzTargets, kFuzzTargets + kFuzzTargetCount),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
