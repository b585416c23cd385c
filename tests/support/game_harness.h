// The real Game on the headless backend, over a temporary copy of the
// generated game data, stepped as the frame tick steps it.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "platform/headless.h"
#include "support/settings_image.h"
#include "support/temp_folder.h"

class GameHarness {
public:
    // Copies the game's data files (not the player's own files) into a fresh folder.
    explicit GameHarness(bool writeSettings = true) {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(PLIMBO_GAME_DIR)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || IsPlayerFile(name) || name == "plimbo3d") continue;
            fs::copy_file(entry.path(), folder.File(name), fs::copy_options::overwrite_existing);
        }
        if (writeSettings) WriteSettings(true, true, 256);
    }
    ~GameHarness() { Close(); }

    static bool IsPlayerFile(const std::string& name) {
        return name == "gvt.ini" || name == "gvt_playerdata.dat" || name == "GVT_SavedGame.dat" ||
               name == "gvtlog.txt" || name.find(".lock") != std::string::npos;
    }

    void WriteSettings(bool background, bool music, uint32_t volume) {
        folder.Write("gvt.ini", DesktopSettingsImage(background, music, volume, "Tester"));
    }

    // Starts the game as the screen set-up does.
    Game* Open() {
        Close();
        Headless_Reset(folder.path(), 0);
        SetProgramFolder(folder.File("plimbo3d").c_str());
        ResetInput();
        MathLib::SeedRandom(1);  // the generator as a fresh program starts it, whatever ran before
        std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
        screenWidth = kScreenW;
        screenHeight = kScreenH;
        baseline = TrackedLiveCount();
        game = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
        game->Init(0x47565420, kScreenW, kScreenH, ScreenBuffer);
        return game;
    }

    // Shuts the game down as the screen close does.
    void Close() {
        if (game == nullptr) return;
        game->Shutdown();
        TrackedFree(game);
        game = nullptr;
    }

    // One fixed step with the keys as they are now; false when the program ends.
    bool Step(int32_t stepMs = 67) {
        PollInput();
        bool more = game->Step(ScreenBuffer, stepMs);
        EndStepInput();
        game->Render();
        return more;
    }

    bool Steps(int n, int32_t stepMs = 67) {
        for (int i = 0; i < n; ++i) {
            if (!Step(stepMs)) return false;
        }
        return true;
    }

    // A key pressed for one step and released for the next.
    bool Press(int vk) {
        Headless_SetKey(vk, true);
        bool more = Step();
        Headless_SetKey(vk, false);
        return more && Step();
    }

    void Tap(int x, int y) {
        gInput.stylusX = x;
        gInput.stylusY = y;
        gInput.stylusDown.current = 1;
        gInput.stylusUp.current = 0;
    }
    void Lift() {
        gInput.stylusDown.current = 0;
        gInput.stylusUp.current = 1;
    }

    // From the menu: the first button starts a game; steps until play runs.
    bool StartGameFromMenu() {
        for (int i = 0; i < 5 && game->state != StateMenu; ++i) Step();
        if (game->state != StateMenu) return false;
        Press(kKeySelect);
        for (int i = 0; i < 5 && game->state != StatePlaying; ++i) Step();
        return game->state == StatePlaying;
    }

    TempFolder folder;
    Game* game = nullptr;
    int baseline = 0;
};
