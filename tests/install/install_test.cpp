// The game as a player gets it: installed into a prefix that is then made
// read-only, and as the Debian package installed with apt. Each installed
// game is started in a real window with a player's folder of its own, plays,
// leaves through "Quit'n'Save" and resumes that game at the next start
// (play_installed.sh does the driving).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/window_checks.h"

namespace {

namespace fs = std::filesystem;

bool HaveCommand(const std::string& name) { return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0; }

// The share of pixels that differ between two screenshots of one size.
double ChangedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) changed += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
    return static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}

// Every file under a folder with its size and modification time.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0) continue;
        files[entry.path().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                       std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

// Plays the installed `game` with play_installed.sh in `work`, then checks
// what a player would: a player's folder of its own made from the shipped
// settings in `dataFolder`, a whole saved game after "Quit'n'Save", and that
// game resumed by the next start.
void PlayAndResume(const std::string& game, const std::string& dataFolder, const TempFolder& work) {
    std::string script = std::string(PLIMBO_TEST_SOURCE_DIR) + "/play_installed.sh";
    std::string log = work.File("play.log");
    int status = RunCommand("sh '" + script + "' '" + game + "' '" + work.path() + "' >'" + log + "' 2>&1");
    std::string output = ReadText(log);
    if (status == 77) GTEST_SKIP() << output;
    ASSERT_EQ(status, 0) << output << ReadText(work.File("run1.out")) << ReadText(work.File("run2.out"));

    // Both runs ended by themselves through "Quit'n'Save", with nothing in the log.
    EXPECT_EQ(ReadText(work.File("status1")), "0\n") << ReadText(work.File("run1.out"));
    EXPECT_EQ(ReadText(work.File("status2")), "0\n") << ReadText(work.File("run2.out"));
    const std::string player = work.File("xdg/plimbo3d/");
    EXPECT_EQ(ReadText(player + "gvtlog.txt"), "");

    struct stat st {};
    ASSERT_EQ(stat(player.c_str(), &st), 0) << "no player's folder at " << player;
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadText(player + "gvt.ini"), ReadText(dataFolder + "gvt.ini"));
    EXPECT_EQ(ReadText(player + "gvt.ini").size(), 104u);
    EXPECT_EQ(ReadText(work.File("saved1.dat")).size(), 19536u) << "no whole saved game after the first run";
    EXPECT_EQ(ReadText(player + "GVT_SavedGame.dat").size(), 19536u);
    EXPECT_EQ(ReadText(player + "gvt_playerdata.dat").size(), 12u);
    EXPECT_FALSE(fs::exists(work.File("home/.local/share/plimbo3d"))) << "XDG_DATA_HOME was not used";

    // The keys started a game, and the second start came up playing rather
    // than in the menu. A menu left standing would not have ended on the
    // exit dialog's keys either.
    std::vector<uint8_t> menu = ReadRgb(work.File("menu.png"));
    std::vector<uint8_t> play = ReadRgb(work.File("play.png"));
    std::vector<uint8_t> resumed = ReadRgb(work.File("resumed.png"));
    ASSERT_FALSE(menu.empty());
    ASSERT_EQ(play.size(), menu.size());
    ASSERT_EQ(resumed.size(), menu.size());
    EXPECT_GT(ChangedShare(menu, play), 0.2) << "the keys did not start a game";
    EXPECT_GT(ChangedShare(menu, resumed), 0.2) << "the second start showed the menu";

    // The game's own loaders take the first run's save for a game to resume.
    const std::string copy = work.File("sim/");
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(dataFolder)) fs::copy_file(entry.path(), copy + entry.path().filename().string());
    fs::copy_file(work.File("saved1.dat"), copy + "GVT_SavedGame.dat");
    std::string report = work.File("resume.json");
    ASSERT_EQ(RunCommand(std::string("'") + PLIMBO_SIM + "' --dir '" + copy + "' --ticks 5 --report '" + report +
                         "' >/dev/null 2>&1"),
              0);
    std::string json = ReadText(report);
    EXPECT_NE(json.find("\"statesSeen\": [\"playing\"]"), std::string::npos) << json;
}

// The entries that differ between two listings, one a line.
std::string ListingChanges(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
    std::string changes;
    for (const auto& [path, what] : after) {
        auto old = before.find(path);
        if (old == before.end()) changes += "new: " + path + "\n";
        else if (old->second != what) changes += "changed: " + path + "\n";
    }
    for (const auto& [path, what] : before)
        if (after.count(path) == 0) changes += "gone: " + path + "\n";
    return changes;
}

}  // namespace

TEST(InstalledGameTest, ReadOnlyPrefixPlaysSavesAndResumes) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    TempFolder work;
    const std::string prefix = work.File("prefix");
    ASSERT_EQ(RunCommand("cmake --install '" PLIMBO_BUILD_DIR "' --prefix '" + prefix + "' >'" + work.File("install.log") +
                         "' 2>&1"),
              0)
        << ReadText(work.File("install.log"));

    // The layout a desktop expects, and nothing of the developers' tools.
    const std::string data = prefix + "/share/plimbo3d/";
    for (const char* file : {"bin/plimbo3d", "share/plimbo3d/map1.map", "share/plimbo3d/gvt.ini",
                             "share/plimbo3d/plimbo3d.bmp", "share/applications/plimbo3d.desktop",
                             "share/metainfo/plimbo3d.metainfo.xml", "share/man/man6/plimbo3d.6",
                             "share/icons/hicolor/32x32/apps/plimbo3d.png", "share/icons/hicolor/48x48/apps/plimbo3d.png",
                             "share/icons/hicolor/64x64/apps/plimbo3d.png",
                             "share/icons/hicolor/128x128/apps/plimbo3d.png",
                             "share/icons/hicolor/256x256/apps/plimbo3d.png", "share/doc/plimbo3d/copyright",
                             "share/plimbo3d/DejaVu-fonts.licence"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
    // The fonts' notice travels with the data drawn from them; the metainfo
    // names the licences.
    EXPECT_NE(ReadText(data + "DejaVu-fonts.licence").find("Copyright (c) 2003 by Bitstream, Inc."), std::string::npos);
    std::string metainfo = ReadText(prefix + "/share/metainfo/plimbo3d.metainfo.xml");
    EXPECT_NE(metainfo.find("<project_license>MIT</project_license>"), std::string::npos);
    EXPECT_NE(metainfo.find("<metadata_license>CC0-1.0</metadata_license>"), std::string::npos);
    for (const char* absent : {"bin/plimbo-sim", "bin/plimbo-inspect", "bin/plimbo-datagen",
                               "share/plimbo3d/plimbo3d", "share/plimbo3d/GVT_SavedGame.dat",
                               "share/plimbo3d/gvt_playerdata.dat", "share/plimbo3d/gvtlog.txt"})
        EXPECT_FALSE(fs::exists(prefix + "/" + absent)) << absent;
    if (HaveCommand("desktop-file-validate")) {
        EXPECT_EQ(RunCommand("desktop-file-validate '" + prefix + "/share/applications/plimbo3d.desktop'"), 0);
    }
    if (HaveCommand("appstreamcli")) {
        EXPECT_EQ(RunCommand("appstreamcli validate --no-net '" + prefix +
                             "/share/metainfo/plimbo3d.metainfo.xml' >/dev/null"),
                  0);
    }

    // Nothing may be written into the installation, whoever runs the game.
    ASSERT_EQ(RunCommand("chmod -R a-w '" + prefix + "'"), 0);
    std::map<std::string, std::string> before = Listing(prefix);
    PlayAndResume(prefix + "/bin/plimbo3d", data, work);
    EXPECT_EQ(ListingChanges(before, Listing(prefix)), "") << "the game wrote into its installation";
    RunCommand("chmod -R u+w '" + prefix + "'");
#endif
}

TEST(DebianPackageTest, BuildsLintsInstallsWithAptAndPlays) {
#if !defined(PLIMBO_DESKTOP_GAME) || defined(PLIMBO_SANITIZED_BUILD)
    GTEST_SKIP() << "the package is made from the plain build of the desktop game";
#else
    std::string asRoot;
    if (geteuid() != 0) {
        if (RunCommand("sudo -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "installing a package needs root";
        asRoot = "sudo -n ";
    }
    for (const char* tool : {"cpack", "dpkg-shlibdeps", "lintian", "apt-get"})
        if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
    if (RunCommand("dpkg-query -W -f='${Status}' plimbo3d 2>/dev/null | grep -q 'install ok installed'") == 0)
        GTEST_SKIP() << "plimbo3d is installed on this machine already; it is left alone";

    TempFolder work;
    std::string log = work.File("package.log");
    ASSERT_EQ(RunCommand("PLIMBO_LINTIAN=0 '" PLIMBO_SOURCE_DIR "/scripts/package.sh' '" PLIMBO_BUILD_DIR "' >'" + log +
                         "' 2>&1"),
              0)
        << ReadText(log);
    const std::string deb = std::string(PLIMBO_BUILD_DIR) + "/plimbo3d_" PLIMBO_VERSION "_amd64.deb";
    ASSERT_TRUE(fs::is_regular_file(deb)) << ReadText(log);

    // Built again from the same sources in a fresh tree of its own, the
    // package is the same to the byte.
    const std::string second = work.File("second");
    std::string secondLog = work.File("second.log");
    ASSERT_EQ(RunCommand("cmake -S '" PLIMBO_SOURCE_DIR "' -B '" + second + "' -DCMAKE_BUILD_TYPE=" PLIMBO_BUILD_TYPE
                         " -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=OFF >'" + secondLog + "' 2>&1 && PLIMBO_LINTIAN=0 '"
                         PLIMBO_SOURCE_DIR "/scripts/package.sh' '" + second + "' >>'" + secondLog + "' 2>&1"),
              0)
        << ReadText(secondLog);
    const std::string secondDeb = second + "/plimbo3d_" PLIMBO_VERSION "_amd64.deb";
    EXPECT_EQ(RunCommand("cmp -s '" + deb + "' '" + secondDeb + "'"), 0)
        << "two builds of the package differ (diffoscope " << deb << " " << secondDeb << ")";

    // lintian, pedantic and with the notes: nothing but the spelling of the
    // game's own message text ("resorce"), which stays as the game shows it.
    std::string lint = work.File("lintian.txt");
    EXPECT_EQ(RunCommand("lintian --pedantic -I --fail-on error '" + deb + "' >'" + lint + "' 2>&1"), 0) << ReadText(lint);
    std::istringstream tags(ReadText(lint));
    for (std::string line; std::getline(tags, line);) {
        if (line.size() < 3 || line[1] != ':' || std::string("EWIPXCO").find(line[0]) == std::string::npos) continue;
        EXPECT_NE(line.find("spelling-error-in-binary resorce resource"), std::string::npos) << line;
    }

    // Its control fields: section, maintainer and the dependencies found
    // from the program (SDL's runtime library among them).
    std::string control = work.File("control.txt");
    ASSERT_EQ(RunCommand("dpkg-deb -f '" + deb + "' > '" + control + "'"), 0);
    std::string fields = ReadText(control);
    EXPECT_NE(fields.find("Section: games"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Maintainer: "), std::string::npos) << fields;
    EXPECT_NE(fields.find("Depends: "), std::string::npos) << fields;
    EXPECT_NE(fields.find("libsdl2-2.0-0"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Description: "), std::string::npos) << fields;

    // apt installs it (the copy is readable by apt's own user), and the
    // package is removed again whatever happens below.
    const std::string local = work.File("plimbo3d_" PLIMBO_VERSION "_amd64.deb");
    fs::copy_file(deb, local);
    fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(local, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    std::string aptLog = work.File("apt.log");
    int installed = RunCommand("cd '" + work.path() + "' && " + asRoot +
                               "env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "
                               "./plimbo3d_" PLIMBO_VERSION "_amd64.deb >'" + aptLog + "' 2>&1");
    struct Remover {
        std::string asRoot;
        ~Remover() {
            std::string cmd = asRoot + "env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q plimbo3d >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove the plimbo3d package\n");
        }
    } remover{asRoot};
    ASSERT_EQ(installed, 0) << ReadText(aptLog);

    for (const char* file : {"/usr/games/plimbo3d", "/usr/share/plimbo3d/map1.map", "/usr/share/plimbo3d/plimbo3d.bmp",
                             "/usr/share/applications/plimbo3d.desktop", "/usr/share/metainfo/plimbo3d.metainfo.xml",
                             "/usr/share/man/man6/plimbo3d.6.gz", "/usr/share/icons/hicolor/256x256/apps/plimbo3d.png",
                             "/usr/share/doc/plimbo3d/copyright", "/usr/share/doc/plimbo3d/changelog.gz",
                             "/usr/share/plimbo3d/DejaVu-fonts.licence"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // The copyright file in the machine-readable form: the game under MIT
    // (Debian calls it Expat), the font-derived files under the fonts' terms.
    std::string copyright = ReadText("/usr/share/doc/plimbo3d/copyright");
    for (const char* field : {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                              "\nFiles: *\nCopyright: 2026 the Plimbo 3D authors\nLicense: Expat\n",
                              "\nLicense: Expat\n Permission is hereby granted", "usr/share/plimbo3d/myfont.fnt",
                              "\nLicense: bitstream-vera\n Permission is hereby granted"})
        EXPECT_NE(copyright.find(field), std::string::npos) << field;
    EXPECT_EQ(copyright.find("proprietary"), std::string::npos);
    if (HaveCommand("desktop-file-validate")) {
        EXPECT_EQ(RunCommand("desktop-file-validate /usr/share/applications/plimbo3d.desktop"), 0);
    }

    std::map<std::string, std::string> before = Listing("/usr/share/plimbo3d");
    PlayAndResume("/usr/games/plimbo3d", "/usr/share/plimbo3d/", work);
    EXPECT_EQ(ListingChanges(before, Listing("/usr/share/plimbo3d")), "") << "the game wrote into its installation";
#endif
}
