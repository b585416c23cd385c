// plimbo-inspect run as a player would run it: it shows the file it is
// given, and survives whatever file that is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/byte_order.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A copy of the game's data in a fresh folder.
class InspectTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(PLIMBO_GAME_DIR)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "gvtlog.txt" || name == "GVT_SavedGame.dat") continue;
            fs::copy_file(entry.path(), folder.File(name), fs::copy_options::overwrite_existing);
        }
    }

    struct Run {
        int status;    // exit status, or -1 when the tool died of a signal
        std::string out;
    };
    Run Inspect(const std::string& args) {
        const std::string cmd = std::string(PLIMBO_INSPECT) + " " + args + " 2>&1";
        Run run{-1, ""};
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return run;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p) != nullptr) run.out += buf;
        const int w = pclose(p);
        run.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        return run;
    }
    std::string Path(const std::string& name) const { return folder.File(name); }

    TempFolder folder;
};

TEST_F(InspectTest, FormDrawsTheFileGivenNotTheGamesOwn) {
    ASSERT_EQ(Inspect("form " + Path("gvt240x320.rsx") + " FORMMAIN " + Path("own.ppm")).status, 0);
    const Bytes own = folder.Read("own.ppm");
    ASSERT_GT(own.size(), 240u * 320u * 3u);

    // The same text under another name draws the same; a moved button does not.
    std::string text;
    for (unsigned char c : folder.Read("gvt240x320.rsx")) text += static_cast<char>(c);
    folder.WriteText("same.rsx", text);
    const std::string from = "BTNSTART_FORMMAIN btn_start.spr btn_start_f.spr 50 150";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    std::string moved = text;
    moved.replace(at, from.size(), "BTNSTART_FORMMAIN btn_start.spr btn_start_f.spr 90 150");
    folder.WriteText("moved.rsx", moved);

    for (const char* form : {"FORMMAIN", "FORMOPTIONS"}) {
        ASSERT_EQ(Inspect("form " + Path("gvt240x320.rsx") + " " + form + " " + Path("a.ppm")).status, 0) << form;
        ASSERT_EQ(Inspect("form " + Path("same.rsx") + " " + form + " " + Path("b.ppm")).status, 0) << form;
        EXPECT_EQ(folder.Read("a.ppm"), folder.Read("b.ppm")) << form;
    }
    ASSERT_EQ(Inspect("form " + Path("moved.rsx") + " FORMMAIN " + Path("m.ppm")).status, 0);
    EXPECT_NE(folder.Read("m.ppm"), own);

    // A form the file does not hold is a failure with the loader's message.
    const Run missing = Inspect("form " + Path("same.rsx") + " FORMNOSUCH " + Path("x.ppm"));
    EXPECT_EQ(missing.status, 1) << missing.out;
}

TEST_F(InspectTest, SongWithExtremeTicksIsSummedWithoutOverflow) {
    Bytes song(12 + 3 * 20, 0);
    PutLe32(&song[4], 1);        // ticks per quarter
    PutLe32(&song[8], 500000);   // 120 beats a minute: 8000 samples a tick
    const int32_t times[3] = {0, 1000000000, -1000000000};
    for (int i = 0; i < 3; ++i) {
        unsigned char* e = &song[12 + 20 * i];
        PutLe32(e, 1);                                     // instrument
        PutLe32(e + 4, 60);                                // note
        PutLe32(e + 8, 1);                                 // duration
        PutLe32(e + 12, 100);                              // velocity
        PutLe32(e + 16, static_cast<uint32_t>(times[i]));  // saturates either way
    }
    folder.Write("wild.mmd", song);
    const Run run = Inspect("song " + Path("wild.mmd"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("from sample -2147483648 to 2147483647 (268435.5 s)"), std::string::npos) << run.out;
}

// Every command over files that are empty, noise, or real files cut short
// or stretched: an answer (0) or a clean failure (1), never a crash.
TEST_F(InspectTest, AnyInputGivesAnAnswerOrACleanFailure) {
    Bytes noise(3000);
    uint32_t seed = 99;
    for (unsigned char& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    struct Kind {
        const char* command;  // first %s: the file; second: a picture's path without its ending
        const char* name;     // the name the file is given
        const char* real;     // a real file of that kind to cut
    } kinds[] = {{"image %s %s.ppm", "x.spr", "plimboLife.spr"},   {"image %s %s.ppm", "x.jpg", "panorama.jpg"},
                 {"model %s %s.png", "x.tdo", "plimbo_f1.tdo"},    {"font %s %s.png", "x.fnt", "myfont.fnt"},
                 {"form %s FORMMAIN %s.png", "x.rsx", "gvt240x320.rsx"}, {"wav %s", "x.wav", "bite.wav"},
                 {"song %s", "x.mmd", "reggae4.mmd"},               {"map %s", "x.map", "map1.map"},
                 {"save %s", "GVT_SavedGame.dat", nullptr},         {"settings %s", "x.ini", "gvt.ini"}};
    for (const Kind& k : kinds) {
        std::vector<Bytes> inputs = {Bytes(), noise};
        if (k.real != nullptr) {
            const Bytes real = folder.Read(k.real);
            inputs.push_back(Bytes(real.begin(), real.begin() + static_cast<long>(real.size() / 2)));
            Bytes longer = real;
            longer.insert(longer.end(), noise.begin(), noise.begin() + 100);
            inputs.push_back(longer);
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            folder.Write(k.name, inputs[i]);
            char args[1024];
            // The pictures go into the test's own folder.
            std::snprintf(args, sizeof args, k.command, Path(k.name).c_str(), Path("out").c_str());
            const Run run = Inspect(args);
            EXPECT_TRUE(run.status == 0 || run.status == 1) << args << " input " << i << ": " << run.out;
        }
    }
}

}  // namespace
