// Bringing the game up from nothing (player data, settings, tables, the 2D
// context, the audio with the song and its instruments, a saved game) and
// taking it down again.
#include <cstring>
#include <initializer_list>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "engine3d/math_lib.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "gui/form_host.h"

namespace {

struct Instrument {
    int32_t number;
    const char* file;
};

const Instrument kInstruments[] = {
    {1, "Vibraphone.wav"}, {2, "bass.wav"},    {4, "OrgP1_1.wav"},   {5, "OrgP1_2.wav"},   {6, "OrgP1_3.wav"},
    {7, "OrgP2_1.wav"},    {8, "OrgP2_2.wav"}, {9, "RullIntro.wav"}, {10, "DrumLoop.wav"},
};

constexpr int32_t kSongRestartTick = 23000;

}  // namespace

void Game::Init(int32_t ctx, int width, int height, uint16_t* px) {
    std::memset(&settings, 0, sizeof settings);
    context = ctx;
    pixels = px;
    screenWidth = width;
    menu = nullptr;
    screenHeight = height;

    // A write that was cut off part-way leaves only its temporary file; the
    // file it was to replace is whole, and the leftover goes.
    for (const char* name : {kPlayerDataFileName, kSettingsFileName, kSavedGameFileName}) RemoveStaleTemporaryFile(name);

    if (!LoadPlayerData(this)) {
        score = 0;
        highScore = 0;
        lives = 0;
    }
    if (!LoadSettings(this)) ApplyDefaultSettings(this);  // keys included: no dead keyboard

    math = static_cast<MathLib*>(TrackedAllocZeroed(sizeof(MathLib)));
    if (math != nullptr) math->LoadTables(context);
    gfx.InitGraphics2D(context, math, width, height, px);

    audio = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
    if (audio != nullptr) {
        CreateAudioEngine(audio, reinterpret_cast<void*>(static_cast<intptr_t>(context)), math);
        if (StartAudio(audio) != 0) ReportError("Error init audio eng.");
        SetMasterVolume(audio, static_cast<int32_t>(settings.musicVolume));
        if (LoadSong(audio, "reggae4.mmd") == -1) ReportError("Error loading reggae4.mmd");
        audio->song.restartTick = kSongRestartTick;
        for (const Instrument& instrument : kInstruments) LoadInstrument(audio, instrument.file, instrument.number, 1, 0);
    } else {
        ReportError("No memory.");
    }

    extraLifeBase = 0;
    if (!LoadSavedGame()) state = StateEnterMenu;
    phaseTimer = 0;
    redrawBackground = redrawScene = redrawHud = 0;
    powerTint = 0;
    dialogFade = 31;
}

void Game::Shutdown() {
    EndStartReports();
    if (state == StatePlaying || state == StateDialog || state == StateDialogDone) UnloadLevel();
    SavePlayerData(this);
    if (menu != nullptr) {
        ShutdownMenus(menu);
        TrackedFree(menu);
        menu = nullptr;
    }
    if (audio != nullptr) {
        StopAudio(audio);
        TrackedFree(audio);
        audio = nullptr;
    }
    if (math != nullptr) {
        math->FreeTables();
        TrackedFree(math);
        math = nullptr;
    }
}
