// The game's state machine: menu, start, play, end of a game and the exit
// dialog, one fixed step at a time.
#include "game/game.h"

#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "engine3d/scene.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"
#include "gui/form_host.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/path_finder.h"
#include "world/player.h"

// Runs the game as a chain of states: a call of Step does the work of one state, and a change of
// state takes effect on the next call. A game goes from the menu through StateStartGame to play,
// and from there to StateGameEnded or into the exit dialog. OpenDialog fills in the dialog and
// switches to it, DialogInput turns keys and stylus into a choice, and StateDialogDone acts on it.
// Both ways back to the menu pass through UnloadLevel, which gives up what the level holds.
static const char kExitTitle[] = "Exit game?";

// Copies what fits and terminates it, so a text for a 96-byte button is cut to 95 characters; null
// counts as empty text. The size must be at least 1, because size - 1 would wrap round at 0.
static void CopyText(char* out, size_t size, const char* text) {
    if (text == nullptr) text = "";
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The edges themselves do not count: with x 10 and width 20, only 11 to 29 hits. A rectangle of
// zero width or height is therefore never hit.
bool Game::StylusHit(int x, int y, int width, int height) const {
    if (!gInput.stylusDown.current) return false;
    int sx = gInput.stylusX;
    int sy = gInput.stylusY;
    return x < sx && sx < x + width && y < sy && sy < y + height;
}

bool Game::OpenDialog(const char* title, int count, int defaultChoice, const char* text1, const char* text2,
                      const char* text3) {
    // Refuses before touching anything, so a false return leaves the old dialog and state as they
    // were.
    if (count < 1 || count > 3 || defaultChoice < 1 || defaultChoice > count) return false;
    CopyText(dialog.title, sizeof dialog.title, title);
    const char* texts[3] = {text1, text2, text3};
    for (int i = 0; i < count; ++i) {
        CopyText(dialog.buttonText[i], sizeof dialog.buttonText[i], texts[i]);
        // Measured on the copied text, which may have been cut, so the rectangle fits what is
        // drawn. Without a font both sizes are 0 and the stylus cannot hit the button.
        int w = font != nullptr ? TextWidth(font, dialog.buttonText[i]) : 0;
        int h = font != nullptr ? LineHeight(font) : 0;
        ScreenRect& r = dialog.buttonRect[i];
        r.width = w;
        r.height = h;
        // One or two buttons are placed by their bottom right corner, three by their centre: if
        // ScaleX(200) gave 50, a text 20 wide would start at 40.
        if (count == 1) {
            r.x = gfx.ScaleX(512) - w;
            r.y = gfx.ScaleY(720) - h;
        } else if (count == 2) {
            r.x = gfx.ScaleX(i == 0 ? 225 : 748) - w;
            r.y = gfx.ScaleY(720) - h;
        } else {
            static const int vx[3] = {200, 848, 512};
            static const int vy[3] = {680, 680, 900};
            r.x = gfx.ScaleX(vx[i]) - w / 2;
            r.y = gfx.ScaleY(vy[i]) - h / 2;
        }
    }
    dialog.buttonCount = count;
    dialog.choice = defaultChoice;
    state = StateDialog;
    return true;
}

void Game::DialogInput() {
    // Escape, which opened the dialog, takes it back: "No", on with the game.
    if (gInput.exitRequest.current) {
        gInput.exitRequest.current = 0;
        dialog.choice = 2;
        state = StateDialogDone;
        dialogFade = 31;
        return;
    }
    if (gInput.menuRight.Pressed() && dialog.choice < dialog.buttonCount) dialog.choice++;
    if (gInput.menuLeft.Pressed() && dialog.choice > 1) dialog.choice--;
    if (gInput.menuDown.Pressed()) dialog.choice = 3;
    if (gInput.menuUp.Pressed()) dialog.choice = 1;
    if (gInput.menuSelect.Pressed()) {
        state = StateDialogDone;
        dialogFade = 31;
    }
    for (int i = 0; i < 3; ++i) {
        const ScreenRect& r = dialog.buttonRect[i];
        if (StylusHit(r.x, r.y, r.width, r.height)) {
            dialog.choice = i + 1;
            state = StateDialogDone;
        }
    }
    // Only a three-button dialog is ever opened; keep the choice inside it.
    if (dialog.choice > dialog.buttonCount) dialog.choice = dialog.buttonCount;
}

bool Game::StartLevelReportingOnce() {
    ReportGroup once;
    return StartLevel(this);
}

void Game::EndStartReports() {
    if (!startReports) return;
    startReports = 0;
    EndReportGroup();
}

bool Game::GameInProgress() const {
    // "Yes" in the exit dialog ends the game at the next step: nothing to keep.
    const bool yesChosen = state == StateDialogDone && dialog.choice == 1 && std::strcmp(dialog.title, kExitTitle) == 0;
    if (state == StateDialog || (state == StateDialogDone && !yesChosen)) return true;
    return state == StatePlaying && phase != PhaseEnded;
}

void Game::KeepForExit() {
    if (GameInProgress()) SaveGame();
}

void Game::UnloadLevel() {
    TrackedFree(lifeIcon);
    TrackedFree(exitArrow);
    lifeIcon = nullptr;
    exitArrow = nullptr;
    for (Sprite*& key : touchKeySprites) {
        TrackedFree(key);
        key = nullptr;
    }
    touchKeysLoaded = 0;
    touchKeyLeft = touchKeyRight = touchKeyDown = ScreenRect{};
    TrackedFree(fruit);  // the fruit owns nothing beyond its record
    fruit = nullptr;
    for (Ghost*& ghost : ghosts) {
        if (ghost != nullptr) ReleaseGhost(ghost);
        TrackedFree(ghost);
        ghost = nullptr;
    }
    if (player != nullptr) ReleasePlayer(player);
    TrackedFree(player);
    player = nullptr;
    if (pathFinder != nullptr) ReleasePathFinder(pathFinder);
    TrackedFree(pathFinder);
    pathFinder = nullptr;
    if (scene != nullptr) DestroyScene(scene);
    TrackedFree(scene);
    scene = nullptr;
    if (background != nullptr) FreeBackground(background);
    TrackedFree(background);
    background = nullptr;
    if (font != nullptr) FreeFont(font);
    TrackedFree(font);
    font = nullptr;
    powerTint = 0;
    redrawBackground = redrawScene = redrawHud = 0;
}

static void Mix(Game* game) {
    if (game->audio != nullptr) MixStep(game->audio);
}

bool Game::Step(uint16_t* px, int32_t stepMs) {
    pixels = px;
    switch (state) {
        case StatePlaying:
            Update(stepMs);
            if (phase == PhaseEnded) state = StateGameEnded;
            if (gInput.exitRequest.current && state == StatePlaying) {
                if (audio != nullptr) StopSong(audio);
                OpenDialog(kExitTitle, 3, 1, "Yes", "No", "Quit'n'Save");
                gInput.exitRequest.current = 0;  // one request, one dialog
            }
            if (gInput.exitApp) {
                SaveGame();
                return false;
            }
            break;

        case StateStartGame:
            if (!StartLevel(this)) {
                // Its messages have been shown; a maze that is not there is
                // not a stage won: straight back to the menu, the saved game,
                // the score and the lives left as they were.
                UnloadLevel();
                state = StateEnterMenu;
                break;
            }
            EndStartReports();
            // A new game's lives and score, once there is a level to play.
            lives = 3;
            score = 0;
            state = StatePlaying;
            phase = PhaseRunning;
            gInput.exitRequest.current = 0;  // a press in the menu is not meant for the game
            break;

        case StateGameEnded:
            UnloadLevel();
            DeleteDataFile(kSavedGameFileName);
            extraLifeBase = 0;
            state = StateEnterMenu;
            break;

        case StateEnterMenu:
            ClearScreenBuffer();
            if (audio != nullptr) StopSong(audio);
            menu = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
            if (menu != nullptr) InitMenus(menu, context, this, &gfx, math);
            EndStartReports();  // back from a game that could not start
            state = StateMenu;
            break;

        case StateMenu:
            ClearScreenBuffer();
            if (menu == nullptr || !MenuStep(menu, stepMs)) {
                if (menu != nullptr) {
                    ShutdownMenus(menu);
                    TrackedFree(menu);
                    menu = nullptr;
                }
                state = StateStartGame;
                if (settings.playMusic && audio != nullptr) StartSong(audio);
                level.levelNumber = 0;
                // From here until play runs, or the menu is back after a
                // level that could not be built, one box says what failed.
                BeginReportGroup();
                startReports = 1;
                gfx.ShowMyMessage("Entering game...", "myfont.fnt");
            }
            gInput.exitRequest.current = 0;  // the menu had its look (Escape goes back there)
            if (gInput.exitApp) return false;
            break;

        case StateDialog:
            DialogInput();
            break;

        case StateDialogDone:
            dialogFade = 31;
            phaseTimer = 0;
            if (std::strcmp(dialog.title, kExitTitle) == 0) {
                if (dialog.choice == 1) {
                    phase = PhaseEnded;
                    state = StatePlaying;
                } else if (dialog.choice == 2) {
                    if (settings.playMusic && audio != nullptr) StartSong(audio);
                    state = StatePlaying;
                } else {
                    SaveGame();
                    return false;
                }
            }
            break;

        default:
            break;
    }
    Mix(this);
    return true;
}
