// The one central object of the program: it owns the level, the entities,
// the 2D context, the audio engine and the menu, and carries the game state,
// the play phase, the score, the lives, the settings and the exit dialog.
#pragma once
#include <cstdint>

#include "gfx2d/graphics2d.h"
#include "world/level.h"

struct MathLib;
struct Scene3D;
struct Font;
struct FormHost;
struct Background;
struct AudioEngine;
struct PathFinder;
struct Player;
struct Ghost;
struct Fruit;

// A life more for every this many points, up to the cap.
constexpr int32_t kExtraLifeStep = 2500;
constexpr int32_t kLifeCap = 5;

// The follow camera: turned by the camera keys at this rate a step, this far
// behind and this high above the player, looking down at this pitch.
constexpr int32_t kCameraKeyRate = 6000;
constexpr int32_t kCameraDistance = 400;
constexpr int32_t kCameraHeight = 450;
constexpr int32_t kCameraPitch = 40000;

enum GameState : uint8_t {
    StatePlaying = 1,
    StateStartGame = 2,
    StateGameEnded = 3,
    StateEnterMenu = 4,
    StateMenu = 5,
    StateDialog = 6,
    StateDialogDone = 7,
};

enum PlayPhase : uint8_t {
    PhaseRunning = 1,
    PhaseGetReady = 2,
    PhaseEnded = 3,
    PhaseStageWon = 4,
    PhaseDying = 5,
};

// The first 40 bytes of "gvt.ini".
struct Settings {
    uint8_t showBackground;
    uint8_t playMusic;
    char playerName[34];
    uint32_t musicVolume;  // 0..256
};
static_assert(sizeof(Settings) == 40, "the settings record is 40 bytes");

struct ScreenRect {
    int32_t x, y, width, height;
};

struct ExitDialog {
    char title[256];
    char buttonText[3][96];
    int32_t buttonCount;
    int32_t choice;
    ScreenRect buttonRect[3];
};

struct Game {
    int32_t context;
    uint16_t* pixels;
    Level level;
    MathLib* math;
    Scene3D* scene;
    Font* font;
    cGraphics2D gfx;
    FormHost* menu;
    Background* background;
    AudioEngine* audio;
    PathFinder* pathFinder;
    Player* player;
    Ghost* ghosts[3];
    Fruit* fruit;
    Sprite* lifeIcon;
    Sprite* exitArrow;
    Sprite* touchKeySprites[3];  // left, right, turn around
    ScreenRect touchKeyLeft, touchKeyRight, touchKeyDown;
    uint8_t touchKeysLoaded;  // this level tried to load the key sprites (once, whatever came of it)
    uint8_t redrawBackground, redrawScene, redrawHud;
    int32_t cameraMode;
    int32_t screenWidth, screenHeight;
    uint8_t phase;  // PlayPhase
    uint8_t state;  // GameState
    int32_t cameraYaw;
    int32_t cameraYawOffset;
    int32_t phaseTimer;
    int32_t blinkTimer;
    int32_t blinkOn;
    uint8_t powerTint;
    int32_t extraLifeBase;
    int32_t dialogFade;
    Settings settings;
    int32_t score;
    int32_t highScore;
    int32_t lives;
    ExitDialog dialog;
    uint8_t startReports;  // a game is being started: its errors share one box

    // Start-up and shutdown.
    void Init(int32_t context, int width, int height, uint16_t* pixels);
    void Shutdown();
    // One fixed step of the state machine; false when the program must end.
    bool Step(uint16_t* pixels, int32_t stepMs);
    bool OpenDialog(const char* title, int count, int defaultChoice, const char* text1, const char* text2,
                    const char* text3);
    void DialogInput();
    void UnloadLevel();
    // Builds the level from its files; of the errors it meets only the first
    // shows a box, the rest are in the log.
    bool StartLevelReportingOnce();
    void EndStartReports();
    // A game is running (in play or behind the exit dialog).
    bool GameInProgress() const;
    // The program is asked to end from outside (the window closed, the quit
    // key, the desktop session ending, a signal): a running game is put aside
    // as Quit'n'Save puts it, to be resumed at the next start.
    void KeepForExit();
    bool StylusHit(int x, int y, int width, int height) const;

    // Play.
    void Update(int32_t stepMs);
    void UpdateCamera(int32_t stepMs);

    // Frame.
    void Render();
    void DrawBackdrop();
    void DrawHud();
    void DrawDialog();
    void DrawPaused(uint16_t* frame);

    // Saved game: the player data, then the position; false (said once)
    // when either could not be written.
    bool SaveGame();
    bool LoadSavedGame();
};
