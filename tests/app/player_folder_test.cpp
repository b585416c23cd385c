// The player's folder: which names go there, and the start-up choice between
// a portable copy (everything in one folder) and an installed game (data in
// share/plimbo3d/, the player's files in the user's data folder).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a test can name a file in a layout that does not exist yet;
// an existing file is replaced. A failed ASSERT_NE leaves only this helper, and the calling test
// runs on.
void MakeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A marker instead of an empty string keeps a missing file apart from an empty one in the
    // comparisons.
    if (f == nullptr) return "<missing>";
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
    return text;
}

// Gives the permission bits without the file type. A failed stat yields 0, which cannot match the
// 0700 the tests expect.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// An installed game: root/prefix/bin/plimbo3d and its data in
// root/prefix/share/plimbo3d/ with the shipped settings.
class InstalledLayout : public ::testing::Test {
protected:
    // Members are built in the order of declaration: root has to come before prefix and xdg, and
    // prefix before data. The path of a TempFolder ends in a slash, so names are joined to it
    // directly.
    TempFolder root;
    std::string prefix = root.path() + "prefix/";
    std::string data = prefix + "share/plimbo3d/";
    // Written without a closing slash and not created here; the tests expect ChooseFolders to add
    // /plimbo3d/ and to make the folders.
    std::string xdg = root.path() + "xdg";

    void SetUp() override {
        // The map lies under share/ and not beside the program. That is the difference from the
        // portable copy in CopyInABinFolderWithItsDataBesideIt, which has a map1.map in bin/ as
        // well.
        MakeFile(prefix + "bin/plimbo3d", "");
        MakeFile(data + "map1.map", "map");
        MakeFile(data + "gvt.ini", "shipped settings");
        ASSERT_TRUE(SetProgramFolder((prefix + "bin/plimbo3d").c_str()));
    }
    // The chosen folder is process-wide and would otherwise carry over into the next test.
    void TearDown() override { SetPlayerFolder(nullptr); }
};

}  // namespace

TEST(PlayerFileNamesTest, OnlyThePlayersOwnFiles) {
    // The refused lookalikes show that whole names are compared: a letter too many in front, one
    // missing at the end, a further suffix, or .tmp with no name before it. The word screenshots
    // counts alone or before a slash, so screenshotsX is refused.
    struct Case {
        const char* name;
        bool player;
    } cases[] = {
        {"gvt.ini", true},
        {"gvt_playerdata.dat", true},
        {"GVT_SavedGame.dat", true},
        {"gvtlog.txt", true},
        {kWindowSettingsName, true},
        {"GVT_SavedGame.dat.tmp", true},  // an atomic write's temporary stays beside its file
        {"gvt.ini.tmp", true},
        {"screenshots/2026-12-22_09-30-00.png", true},
        {"screenshots", true},
        {"screenshots/", true},
        {"map1.map", false},
        {"gvt240x320.rsx", false},
        {"plimbo3d.bmp", false},
        {"155", false},
        {"gvt.ini.bak", false},
        {"xgvt.ini", false},
        {"gvt.in", false},
        {".tmp", false},
        {"screenshotsX", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlayerFileName(c.name), c.player) << c.name;
    EXPECT_FALSE(IsPlayerFileName(nullptr));
}

TEST(PlayerFileRoutingTest, PlayerFilesGoToThePlayersFolderDataStaysPut) {
    TempFolder data;
    TempFolder player;
    // The argument is the path of the program, of which the folder part is kept. The file plimbo3d
    // itself need not exist.
    SetProgramFolder((data.path() + "plimbo3d").c_str());
    data.WriteText("map1.map", "map");
    ASSERT_TRUE(SetPlayerFolder(player.path().c_str()));

    char path[kMaxDataPath + 1];
    ASSERT_TRUE(DataFilePath("GVT_SavedGame.dat", path, sizeof path));
    EXPECT_EQ(std::string(path), player.File("GVT_SavedGame.dat"));
    ASSERT_TRUE(DataFilePath("map1.map", path, sizeof path));
    EXPECT_EQ(std::string(path), data.File("map1.map"));

    const char save[] = "saved";
    ASSERT_TRUE(WriteDataFileAtomic("GVT_SavedGame.dat", save, sizeof save));
    EXPECT_TRUE(player.Exists("GVT_SavedGame.dat"));
    EXPECT_FALSE(player.Exists("GVT_SavedGame.dat.tmp"));
    EXPECT_FALSE(data.Exists("GVT_SavedGame.dat"));

    char got[8];
    EXPECT_EQ(ReadDataFile("map1.map", got, sizeof got), 3);
    // The log is one of the player's files too, so this line has to land in the player's folder
    // and not beside the data.
    ReportError("logged");
    EXPECT_EQ(ReadFile(player.File("gvtlog.txt")), "logged\n");
    EXPECT_FALSE(data.Exists("gvtlog.txt"));
    DeleteDataFile("GVT_SavedGame.dat");
    EXPECT_FALSE(player.Exists("GVT_SavedGame.dat"));

    // Unset, the player's folder is the program folder again.
    ASSERT_TRUE(SetPlayerFolder(nullptr));
    EXPECT_STREQ(PlayerFolder(), ProgramFolder());
    ASSERT_TRUE(DataFilePath("gvt.ini", path, sizeof path));
    EXPECT_EQ(std::string(path), data.File("gvt.ini"));
}

TEST(PlayerFileRoutingTest, TooLongPlayersFolderRefused) {
    TempFolder folder;
    // Two slashes around kMaxDataPath letters make the path two characters longer than the limit.
    std::string tooLong = "/" + std::string(kMaxDataPath, 'p') + "/";
    EXPECT_FALSE(SetPlayerFolder(tooLong.c_str()));
    EXPECT_STREQ(PlayerFolder(), ProgramFolder());

    // A folder that fits, but not with the name joined to it: refused and
    // reported, never opened under a cut name.
    std::string nearlyFull = folder.path() + std::string(kMaxDataPath - folder.path().size() - 4, 'q') + "/";
    // The folder is kMaxDataPath - 3 characters long, which leaves room for 3 more, while
    // GVT_SavedGame.dat needs 17. It is accepted although it does not exist on disk.
    ASSERT_TRUE(SetPlayerFolder(nearlyFull.c_str()));
    EXPECT_EQ(OpenDataFile("GVT_SavedGame.dat", "wb"), nullptr);
    // A count of one also shows that the earlier refusal by SetPlayerFolder raised no box.
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    EXPECT_EQ(Headless_MessageBoxes()[0], "File path too long.");
    SetPlayerFolder(nullptr);
}

TEST(ChooseFoldersTest, WritableCopyKeepsEverythingTogether) {
    TempFolder folder;
    folder.WriteText("map1.map", "map");
    ASSERT_TRUE(SetPlayerFolder("/somewhere/else/"));  // a choice of an earlier run is undone
    char why[256] = "";
    // The program folder was already set by TempFolder. A usable XDG folder is offered, yet it
    // must be neither chosen nor created, because the copy can be written.
    ASSERT_TRUE(ChooseFolders((folder.path() + "xdg").c_str(), "/home/nobody", why, sizeof why)) << why;
    EXPECT_EQ(std::string(ProgramFolder()), folder.path());
    EXPECT_STREQ(PlayerFolder(), ProgramFolder());
    EXPECT_FALSE(fs::exists(folder.path() + "xdg"));
    EXPECT_FALSE(folder.Exists("plimbo3d.probe"));
}

TEST(ChooseFoldersTest, CopyInABinFolderWithItsDataBesideIt) {
    TempFolder folder;
    // Both places hold a map1.map. The one beside the program decides, so this stays a portable
    // copy even though its folder is called bin and share/plimbo3d/ exists.
    MakeFile(folder.path() + "bin/map1.map", "map");
    MakeFile(folder.path() + "share/plimbo3d/map1.map", "other");
    ASSERT_TRUE(SetProgramFolder((folder.path() + "bin/plimbo3d").c_str()));
    char why[256] = "";
    ASSERT_TRUE(ChooseFolders(nullptr, "/home/nobody", why, sizeof why)) << why;
    EXPECT_EQ(std::string(ProgramFolder()), folder.path() + "bin/");
    EXPECT_STREQ(PlayerFolder(), ProgramFolder());
}

TEST_F(InstalledLayout, DataFromShareAndPlayersFilesInXdgDataHome) {
    char why[256] = "";
    // The prefix can be written here, yet an installed game keeps out of it.
    ASSERT_TRUE(ChooseFolders(xdg.c_str(), "/home/nobody", why, sizeof why)) << why;
    EXPECT_EQ(std::string(ProgramFolder()), data);
    EXPECT_EQ(std::string(PlayerFolder()), xdg + "/plimbo3d/");
    // The new folder is open to its owner alone. Its parent xdg did not exist either, so
    // ChooseFolders has to make the whole chain.
    EXPECT_EQ(ModeOf(xdg + "/plimbo3d"), 0700u);
    EXPECT_EQ(ReadFile(xdg + "/plimbo3d/gvt.ini"), "shipped settings");
    EXPECT_FALSE(fs::exists(data + "plimbo3d.probe"));

    // The player's own settings are kept on the next start.
    MakeFile(xdg + "/plimbo3d/gvt.ini", "player's settings");
    // Setting bin/ again stands for a new start: the previous ChooseFolders moved the program
    // folder to share/plimbo3d/, while a fresh process begins from where the program lies.
    ASSERT_TRUE(SetProgramFolder((prefix + "bin/plimbo3d").c_str()));
    ASSERT_TRUE(ChooseFolders(xdg.c_str(), "/home/nobody", why, sizeof why)) << why;
    EXPECT_EQ(ReadFile(xdg + "/plimbo3d/gvt.ini"), "player's settings");

    // Deleted, they come back as shipped.
    fs::remove(xdg + "/plimbo3d/gvt.ini");
    ASSERT_TRUE(SetProgramFolder((prefix + "bin/plimbo3d").c_str()));
    ASSERT_TRUE(ChooseFolders(xdg.c_str(), "/home/nobody", why, sizeof why)) << why;
    EXPECT_EQ(ReadFile(xdg + "/plimbo3d/gvt.ini"), "shipped settings");
}

TEST_F(InstalledLayout, ProgramInAGamesFolderFindsTheSameData) {
    MakeFile(prefix + "games/plimbo3d", "");
    ASSERT_TRUE(SetProgramFolder((prefix + "games/plimbo3d").c_str()));
    char why[256] = "";
    // The null home does no harm here, since the XDG folder is an absolute path and is used first.
    ASSERT_TRUE(ChooseFolders(xdg.c_str(), nullptr, why, sizeof why)) << why;
    EXPECT_EQ(std::string(ProgramFolder()), data);
    EXPECT_EQ(std::string(PlayerFolder()), xdg + "/plimbo3d/");
}

TEST_F(InstalledLayout, HomeWhenXdgDataHomeIsUnsetOrRelative) {
    std::string home = root.path() + "home";
    // All three values must fall back to the home folder. The cast gives the null the same type as
    // the string literals, without which the list has no common type to deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ASSERT_TRUE(SetProgramFolder((prefix + "bin/plimbo3d").c_str()));
        char why[256] = "";
        ASSERT_TRUE(ChooseFolders(value, home.c_str(), why, sizeof why)) << why;
        EXPECT_EQ(std::string(PlayerFolder()), home + "/.local/share/plimbo3d/");
    }
    EXPECT_EQ(ModeOf(home + "/.local/share/plimbo3d"), 0700u);
    EXPECT_EQ(ReadFile(home + "/.local/share/plimbo3d/gvt.ini"), "shipped settings");
    EXPECT_FALSE(fs::exists(root.path() + "relative"));
}

TEST_F(InstalledLayout, RefusedWithAReasonAndFoldersUnchanged) {
    MakeFile(root.path() + "plainfile", "x");
    // The "too long" path has kMaxDataPath - 12 characters; /plimbo3d/ adds 10, so the folder
    // alone would fit but not with gvt.ini joined to it. In the last entry a plain file stands
    // where a folder is needed, which stops even root.
    struct Case {
        const char* what;
        std::string xdg, home;
        const char* reason;
    } cases[] = {
        {"no home at all", "", "", "neither XDG_DATA_HOME nor HOME"},
        {"relative home", "", "home", "neither XDG_DATA_HOME nor HOME"},
        {"too long", root.path() + std::string(kMaxDataPath - root.path().size() - 12, 'x'), "", "too long"},
        {"under a plain file", root.path() + "plainfile/data", "", "cannot be made"},
    };
    for (const Case& c : cases) {
        char why[512] = "";
        EXPECT_FALSE(ChooseFolders(c.xdg.c_str(), c.home.c_str(), why, sizeof why)) << c.what;
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
        // Because a refusal leaves the program folder at bin/, the next round can start without
        // setting it again.
        EXPECT_EQ(std::string(ProgramFolder()), prefix + "bin/") << c.what;
        EXPECT_STREQ(PlayerFolder(), ProgramFolder()) << c.what;
    }
    // The index means the "too long" entry, so keep its place in the table. Its length has to be
    // refused before a folder is made.
    EXPECT_FALSE(fs::exists(cases[2].xdg));
}

TEST(ChooseFoldersTest, MissingProgramFolderUsesThePlayersFolder) {
    TempFolder folder;
    std::string xdg = folder.path() + "xdg";
    // A program folder that is not there cannot be written, whoever runs.
    ASSERT_TRUE(SetProgramFolder((folder.path() + "gone/plimbo3d").c_str()));
    char why[256] = "";
    ASSERT_TRUE(ChooseFolders(xdg.c_str(), nullptr, why, sizeof why)) << why;
    // Just the player's folder moves. There is no share/plimbo3d/ to switch to, so the program
    // folder stays as set.
    EXPECT_EQ(std::string(ProgramFolder()), folder.path() + "gone/");
    EXPECT_EQ(std::string(PlayerFolder()), xdg + "/plimbo3d/");
    SetPlayerFolder(nullptr);
}

TEST(ChooseFoldersTest, CopyWithoutWritePermissionUsesThePlayersFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold root back";
    TempFolder folder;
    std::string xdg = folder.path() + "xdg";
    char why[256] = "";
    std::string copy = folder.path() + "copy/";
    MakeFile(copy + "map1.map", "map");
    MakeFile(copy + "gvt.ini", "copied settings");
    // Both files have to be in place before write permission goes. Mode 0555 still lets gvt.ini be
    // read, which the copy into the player's folder depends on.
    ASSERT_EQ(chmod(copy.c_str(), 0555), 0);
    ASSERT_TRUE(SetProgramFolder((copy + "plimbo3d").c_str()));
    // The result is kept and asserted after the second chmod. An ASSERT_TRUE here could leave the
    // test with the folder still locked, and files in such a folder cannot be removed.
    bool chosen = ChooseFolders(xdg.c_str(), nullptr, why, sizeof why);
    chmod(copy.c_str(), 0755);
    ASSERT_TRUE(chosen) << why;
    EXPECT_EQ(std::string(ProgramFolder()), copy);
    EXPECT_EQ(std::string(PlayerFolder()), xdg + "/plimbo3d/");
    EXPECT_EQ(ReadFile(xdg + "/plimbo3d/gvt.ini"), "copied settings");
    SetPlayerFolder(nullptr);
}

// The browser names its player's folder itself and seeds it the same way:
// the shipped settings when it has none, whole or not at all, never over the
// player's own.
TEST(SeedPlayerSettingsTest, ShippedSettingsWholeOrNotAndNeverOverThePlayers) {
    TempFolder root;
    const std::string program = root.path() + "game/", player = root.path() + "player/";
    MakeFile(program + "gvt.ini", "shipped settings");
    // The player's folder is made by hand because ChooseFolders, which would create it, is not
    // called in this test.
    fs::create_directories(player);
    ASSERT_TRUE(SetProgramFolder((program + "plimbo3d").c_str()));
    ASSERT_TRUE(SetPlayerFolder(player.c_str()));
    SeedPlayerSettings();
    EXPECT_EQ(ReadFile(player + "gvt.ini"), "shipped settings");

    MakeFile(player + "gvt.ini", "player's settings");
    SeedPlayerSettings();
    EXPECT_EQ(ReadFile(player + "gvt.ini"), "player's settings");

    fs::remove(player + "gvt.ini");
    MakeFile(program + "gvt.ini", std::string(5000, '#'));  // more than a settings file holds
    SeedPlayerSettings();
    // An oversized source must leave nothing at all, neither a cut copy nor the temporary file.
    EXPECT_FALSE(fs::exists(player + "gvt.ini"));
    EXPECT_FALSE(fs::exists(player + "gvt.ini.tmp"));
    SetPlayerFolder(nullptr);
}
