// "gvt.ini" at start-up: no file means the shipped settings (keys included),
// a file that is there is read as it stands, and a music volume beyond full
// is brought back to 256. And Escape on the options screen of the real game.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio/audio_engine.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/menu_screens.h"
#include "support/game_harness.h"

namespace {

std::vector<unsigned char> ShippedImage() {
    uint8_t image[kSettingsFileSize];
    DefaultSettingsImage(image);
    return std::vector<unsigned char>(image, image + sizeof image);
}

}  // namespace

TEST(SettingsStartTest, NoFileStartsWithTheShippedSettingsAndTheKeysWork) {
    GameHarness h(false);
    Game* g = h.Open();
    ASSERT_TRUE(SaveSettings(g));
    EXPECT_EQ(h.folder.Read("gvt.ini"), ShippedImage()) << "every byte as the shipped file";
    ASSERT_NE(g->audio, nullptr);
    EXPECT_EQ(g->audio->masterVolume, 256);

    // No dead keyboard: the arrows and Enter walk the menu.
    h.Step();
    ASSERT_EQ(g->state, StateMenu);
    ASSERT_NE(g->menu, nullptr);
    h.Press(VK_DOWN);
    h.Press(VK_RETURN);
    ASSERT_NE(g->menu->currentForm, nullptr);
    EXPECT_STREQ(g->menu->currentForm->name, "FORMOPTIONS");
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}

TEST(SettingsStartTest, AFileThatIsThereIsReadAsItStands) {
    GameHarness h(false);
    // The settings record alone, background and music off: no key is bound,
    // and nothing of the shipped settings creeps in.
    std::vector<unsigned char> record(40, 0);
    record[36] = 64;
    h.folder.Write("gvt.ini", record);
    Game* g = h.Open();
    EXPECT_EQ(g->settings.showBackground, 0);
    EXPECT_EQ(g->settings.playMusic, 0);
    EXPECT_EQ(g->settings.musicVolume, 64u);
    EXPECT_EQ(g->settings.playerName[0], '\0');
    for (uint32_t key : gKeyBindings.keys) EXPECT_EQ(key, 0u);
}

TEST(SettingsStartTest, AVolumeBeyondFullIsTakenAsFull) {
    const struct {
        uint32_t inFile, loaded;
    } cases[] = {{0, 0}, {16, 16}, {255, 255}, {256, 256}, {257, 256}, {1024, 256}, {0x80000000u, 256}, {0xFFFFFFFFu, 256}};
    for (const auto& c : cases) {
        GameHarness h(false);
        h.folder.Write("gvt.ini", DesktopSettingsImage(true, true, c.inFile, "Tester"));
        Game* g = h.Open();
        EXPECT_EQ(g->settings.musicVolume, c.loaded) << c.inFile;
        ASSERT_NE(g->audio, nullptr);
        EXPECT_EQ(g->audio->masterVolume, static_cast<int32_t>(c.loaded)) << c.inFile;
        EXPECT_EQ(gKeyBindings.keys[BindMenuSelect], 13u) << "the rest of the file as it was";
    }
}

TEST(SettingsStartTest, AHandEditedVolumeCanBeTurnedDownAndIsSavedRepaired) {
    GameHarness h(false);
    h.folder.Write("gvt.ini", DesktopSettingsImage(true, true, 1000, "Tester"));
    Game* g = h.Open();
    h.Step();
    ASSERT_EQ(g->state, StateMenu);
    FormHost* menu = g->menu;
    ASSERT_NE(menu, nullptr);
    OnMenuEvent(menu, EventButton, 0, nullptr, "BTNOPTIONS_FORMMAIN");
    auto* bar = static_cast<ProgressBarControl*>(FindControl(menu->currentForm, "PROGRBAR_VOLUME"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value, 256);
    OnMenuEvent(menu, EventButton, 0, nullptr, "BTNVOLUMEMINUS_FORMOPTIONS");
    EXPECT_EQ(bar->value, 240);
    EXPECT_EQ(g->audio->masterVolume, 240);
    OnMenuEvent(menu, EventButton, 0, nullptr, "BTNBACK_FORMOPTIONS");
    std::vector<unsigned char> ini = h.folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), kSettingsFileSize);
    EXPECT_EQ(ini[36] | ini[37] << 8 | ini[38] << 16 | ini[39] << 24, 240);
}

// In the running game Escape reaches the menu as the exit request: it goes
// back from the options, and a request left over never opens the exit
// dialog of the game started next.
TEST(SettingsStartTest, EscapeLeavesTheOptionsInTheRunningGame) {
    GameHarness h;
    Game* g = h.Open();
    h.Step();
    ASSERT_EQ(g->state, StateMenu);
    h.Press(kKeyMenuDown);
    h.Press(kKeySelect);
    ASSERT_STREQ(g->menu->currentForm->name, "FORMOPTIONS");
    std::remove(h.folder.File("gvt.ini").c_str());
    Headless_RaiseExitRequest();
    h.Step();
    ASSERT_NE(g->menu->currentForm, nullptr);
    EXPECT_STREQ(g->menu->currentForm->name, "FORMMAIN");
    EXPECT_TRUE(h.folder.Exists("gvt.ini")) << "saved as the back button saves";
    EXPECT_EQ(gInput.exitRequest.current, 0);

    // Escape on the main screen, then a game: it starts and runs.
    Headless_RaiseExitRequest();
    h.Step();
    EXPECT_EQ(g->state, StateMenu);
    EXPECT_EQ(gInput.exitApp, 0);
    ASSERT_TRUE(h.StartGameFromMenu());
    h.Steps(3);
    EXPECT_EQ(g->state, StatePlaying);
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}
