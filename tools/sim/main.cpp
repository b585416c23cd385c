// plimbo-sim: the real game on the headless backend, faster than real time
// and deterministic, driven by a script or by the built-in player.
// Besides the state at the end, the report tells what happened on the way:
// every change of state or phase (timeline), the score rises between frames
// of a game (scoreChanges), the player's turns, the frames the power tint
// turned green, games started and stages won, and the allocation count at
// each entry to the menu. --record writes the built-in player's keys as a
// script that replays the same run.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/shell.h"
#include "app/tracked_memory.h"
#include "autoplay.h"
#include "common/png_writer.h"
#include "game/game.h"
#include "platform/headless.h"
#include "sim_script.h"
#include "world/player.h"

namespace {

// Settings from the command line, filled by ParseArgs and read through run.opt by main and the
// hooks. An empty file or folder name for an output means it is not wanted, so the defaults write
// nothing.
struct Options {
    std::string dir = PLIMBO_GAME_DIR;
    int64_t ticks = 1500;
    std::string scriptFile;
    bool autoplay = false;
    std::vector<SimShot> shots;
    std::string framesDir;
    // OnPresent takes a remainder by this number, so it must stay at 1 or more; ParseArgs refuses
    // anything lower.
    int64_t every = 1;
    std::string audioFile;
    std::string reportFile;
    std::string recordFile;
    bool touch = false;
    bool smooth = false;
};

// What the report tells, taken after every presented frame so that it
// survives the game's own shutdown.
struct Snapshot {
    int state = 0, phase = 0;
    // smallBalls stays at -1 until a frame of play has been seen, which tells a run without play
    // from a count of 0.
    int32_t score = 0, highScore = 0, lives = 0, smallBalls = -1;
    // Indexed by the state number. The size 8 is repeated in TakeSnapshot, StateName and
    // WriteReport, so a new state has to be added in all of them; the 6 of sawPhase is tied to
    // PhaseName in the same way.
    bool sawState[8] = {};
    bool sawPhase[6] = {};
    std::vector<int> menuAllocations;
    // Score rises between two frames of one running game, by size.
    std::map<int32_t, int> scoreChanges;
    int tintedFrames = 0;
    int turns = 0;
    int games = 0;
    int stagesWon = 0;
    bool inGame = false;      // the previous frame was taken during play
    // lastScore, lastDirection and gamePhase come from the latest in-game frame. They are compared
    // only while inGame is true, because otherwise they may belong to an earlier game.
    int32_t lastScore = 0;
    int lastDirection = 0;
    int gamePhase = 0;
    struct Change {
        int64_t tick;
        int state, phase;
        int32_t score, lives;
    };
    std::vector<Change> timeline;  // every change of state or phase
};

// What main and the hooks share. main fills opt and script before WinMain starts, the hooks gather
// the rest while it runs, and the report and the sound file are made from it afterwards.
struct Run {
    Options opt;
    SimScript script;
    // Index of the first shot not yet handled. It only moves forward, so the shots must be sorted
    // by tick before the run.
    size_t nextShot = 0;
    int64_t presented = 0;
    Autoplay bot;
    Snapshot snap;
    std::vector<int16_t> audio;
    int32_t peak = 0;
    double sumSquares = 0;
    int64_t samplesHeard = 0;  // everything the sound output was handed
    bool failed = false;
    std::string failure;
};

Run run;

// The dialog states count as play, so opening a dialog does not break the chain of in-game frames
// that TakeSnapshot compares.
bool InGame(int state) { return state == StatePlaying || state == StateDialog || state == StateDialogDone; }

// The power tint leaves only green: no red or blue bit anywhere, and some green.
bool TintedFrame(const uint16_t* frame) {
    bool green = false;
    for (int i = 0; i < 240 * 320; ++i) {
        // The mask covers red (bits 11 to 15) and blue (bits 0 to 4) of an RGB565 pixel. Full
        // green, 0x07E0, gives 0 and the scan goes on; white, 0xFFFF, ends it. An all-black frame
        // passes this test throughout but still gives false, as `green` is never set.
        if ((frame[i] & 0xF81F) != 0) return false;
        green = green || frame[i] != 0;
    }
    return green;
}

// The same answer, taken from the game where it can be: while the tint is
// on, the game masks the whole frame to green as the last thing it draws
// (unless the exit dialog is drawn over it), so no red or blue bit is left
// and only "some green" remains to be seen, mostly at the first pixel. Any
// other frame is looked at whole, which stops at its first red or blue bit.
bool Tinted(const Game* g, const uint16_t* frame) {
    if (g->powerTint != 0 && g->state != StateDialog) {
        for (int i = 0; i < 240 * 320; ++i) {
            if (frame[i] != 0) return true;
        }
        // A wholly black frame is not counted as tinted, the same answer TintedFrame gives.
        return false;
    }
    return TintedFrame(frame);
}

// Compares the game with the snapshot of the frame before and counts the differences. It sees only
// what holds when a frame is presented: a state entered and left between two frames leaves no
// trace here.
void TakeSnapshot(const uint16_t* frame, int64_t tick) {
    const Game* g = gShell.game;
    // Without a game the snapshot keeps its last values, and those are what the report shows.
    if (g == nullptr) return;
    Snapshot& s = run.snap;
    // The old state and phase must be saved before they are overwritten: the tests below count an
    // entry only on the frame where the value changes, not on each frame spent there.
    int lastState = s.state;
    int lastPhase = s.phase;
    s.state = g->state;
    s.phase = g->phase;
    s.score = g->score;
    s.highScore = g->highScore;
    s.lives = g->lives;
    bool inGame = InGame(g->state) && g->player != nullptr;
    if (inGame) s.smallBalls = g->player->smallBalls;
    if (s.state >= 0 && s.state < 8) s.sawState[s.state] = true;
    // A game ends through PhaseEnded, which the state machine turns into
    // StateGameEnded within the same step.
    if ((InGame(g->state) || g->state == StateGameEnded) && s.phase >= 0 && s.phase < 6) s.sawPhase[s.phase] = true;
    if (g->state == StateMenu && lastState != StateMenu) s.menuAllocations.push_back(TrackedLiveCount());
    if (g->state == StateStartGame && lastState != StateStartGame) s.games++;
    if (g->state == StatePlaying && g->phase == PhaseStageWon && lastPhase != PhaseStageWon) s.stagesWon++;
    if (s.timeline.empty() || s.state != lastState || s.phase != lastPhase)
        s.timeline.push_back(Snapshot::Change{tick, s.state, s.phase, s.score, s.lives});

    if (inGame) {
        // Both frames must be in play, so the first frame of a new game is not measured against an
        // old score. Going from 120 to 130 adds one to the entry for 10; an equal or lower score
        // adds nothing.
        if (s.inGame && g->score > s.lastScore) s.scoreChanges[g->score - s.lastScore]++;
        // Both frames must be in PhaseRunning, so a direction that changes along with the phase,
        // or outside running play, is not counted as a turn.
        if (s.inGame && g->phase == PhaseRunning && s.gamePhase == PhaseRunning &&
            g->player->direction != s.lastDirection)
            s.turns++;
        s.lastScore = g->score;
        s.lastDirection = g->player->direction;
        s.gamePhase = g->phase;
        if (Tinted(g, frame)) s.tintedFrames++;
    }
    // Stored last, since the comparisons above need the value of the frame before.
    s.inGame = inGame;
}

void OnPresent(void*, const uint16_t* frame, int64_t tick) {
    run.presented++;
    TakeSnapshot(frame, tick);
    // Handles each shot that is due, several for one tick if asked. With shots at 5, 5 and 9 and
    // frames at 5, 8 and 10, the first frame writes both shots for 5, and the frame at 10 passes
    // over the shot for 9 without writing it.
    while (run.nextShot < run.script.shots.size() && run.script.shots[run.nextShot].tick <= tick) {
        const SimShot& shot = run.script.shots[run.nextShot++];
        if (shot.tick == tick && !WritePng565(shot.file, frame, 240, 320)) {
            std::fprintf(stderr, "plimbo-sim: cannot write %s\n", shot.file.c_str());
        }
    }
    // Counts presented frames, not ticks, and starts with the first: with `every` at 3 the frames
    // 1, 4 and 7 are written. The file name carries the tick.
    if (!run.opt.framesDir.empty() && (run.presented - 1) % run.opt.every == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(tick));
        WritePng565(run.opt.framesDir + name, frame, 240, 320);
    }
}

void OnTick(void*, int64_t tick) {
    if (run.opt.autoplay) AutoplayTick(&run.bot, gShell.game, gShell.steps, tick);
}

// Peak and sum of squares are kept for every run, since the report needs them; the samples
// themselves are stored only when a sound file was asked for.
void OnAudio(void*, const int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        int32_t v = samples[i];
        // Negated as a 32-bit value, because 32768, the size of the lowest sample, does not fit in
        // 16 bits.
        if (v < 0) v = -v;
        if (v > run.peak) run.peak = v;
        run.sumSquares += static_cast<double>(samples[i]) * samples[i];
        run.samplesHeard++;
    }
    if (!run.opt.audioFile.empty()) run.audio.insert(run.audio.end(), samples, samples + count);
}

// Writes a WAV file with a 44-byte header and then the samples. Numbers go out byte by byte,
// lowest first, as the format requires, whatever the byte order of the machine.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte chunk header: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header make 36. For 16000 samples, dataBytes is 32000 and
    // this field 32036.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    // Uncompressed PCM, then one channel, 16000 samples a second, 32000 bytes a second (16000
    // times 2), 2 bytes per sample frame and 16 bits per sample. These fields depend on each other
    // and must change together.
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return std::fclose(f) == 0;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The position in the table is the state number, so the order must follow the values of the state
// enumeration.
const char* StateName(int s) {
    static const char* names[] = {"none", "playing", "startGame", "gameEnded", "enterMenu", "menu", "dialog", "dialogDone"};
    return s >= 0 && s < 8 ? names[s] : "unknown";
}

const char* PhaseName(int p) {
    static const char* names[] = {"none", "running", "getReady", "ended", "stageWon", "dying"};
    return p >= 0 && p < 6 ? names[p] : "unknown";
}

// Builds the whole report in memory and then writes it in one go. The game's figures come from the
// snapshot, as main calls this after WinMain has returned; the live allocation count is read at
// this moment.
bool WriteReport(const std::string& path, int64_t ticks, bool ended) {
    const Snapshot& s = run.snap;
    std::ostringstream j;
    double rms = 0;
    // With no sound heard the level stays 0 instead of dividing by zero. Samples 3 and -4 give a
    // sum of 25, a mean of 12.5 and an rms of 3.536.
    if (run.samplesHeard > 0) rms = std::sqrt(run.sumSquares / static_cast<double>(run.samplesHeard));
    j << "{\n";
    j << "  \"ticks\": " << ticks << ",\n";
    j << "  \"steps\": " << gShell.steps << ",\n";
    j << "  \"frames\": " << run.presented << ",\n";
    j << "  \"state\": " << JsonString(StateName(s.state)) << ",\n";
    j << "  \"phase\": " << JsonString(PhaseName(s.phase)) << ",\n";
    j << "  \"score\": " << s.score << ",\n";
    j << "  \"highScore\": " << s.highScore << ",\n";
    j << "  \"lives\": " << s.lives << ",\n";
    j << "  \"smallBalls\": " << s.smallBalls << ",\n";
    j << "  \"errors\": [";
    const std::vector<std::string>& errors = Headless_MessageBoxes();
    for (size_t i = 0; i < errors.size(); ++i) j << (i ? ", " : "") << JsonString(errors[i]);
    j << "],\n";
    j << "  \"liveAllocations\": " << TrackedLiveCount() << ",\n";
    j << "  \"menuAllocations\": [";
    for (size_t i = 0; i < s.menuAllocations.size(); ++i) j << (i ? ", " : "") << s.menuAllocations[i];
    j << "],\n";
    j << "  \"phasesSeen\": [";
    bool first = true;
    // Starts at 1 to leave out "none", so the index cannot decide about the comma; `first` does.
    for (int p = 1; p < 6; ++p) {
        if (!s.sawPhase[p]) continue;
        j << (first ? "" : ", ") << JsonString(PhaseName(p));
        first = false;
    }
    j << "],\n";
    j << "  \"statesSeen\": [";
    first = true;
    for (int st = 1; st < 8; ++st) {
        if (!s.sawState[st]) continue;
        j << (first ? "" : ", ") << JsonString(StateName(st));
        first = false;
    }
    j << "],\n";
    j << "  \"games\": " << s.games << ",\n";
    j << "  \"stagesWon\": " << s.stagesWon << ",\n";
    j << "  \"turns\": " << s.turns << ",\n";
    j << "  \"tintedFrames\": " << s.tintedFrames << ",\n";
    j << "  \"scoreChanges\": {";
    first = true;
    // The map yields the sizes in rising order, and they are quoted because JSON keys must be
    // strings: rises of 50, 10 and 10 give {"10": 2, "50": 1}.
    for (const auto& kv : s.scoreChanges) {
        j << (first ? "" : ", ") << "\"" << kv.first << "\": " << kv.second;
        first = false;
    }
    j << "},\n";
    j << "  \"timeline\": [";
    for (size_t i = 0; i < s.timeline.size(); ++i) {
        const Snapshot::Change& c = s.timeline[i];
        j << (i ? ",\n    " : "\n    ") << "{\"tick\": " << c.tick << ", \"state\": " << JsonString(StateName(c.state))
          << ", \"phase\": " << JsonString(PhaseName(c.phase)) << ", \"score\": " << c.score
          << ", \"lives\": " << c.lives << "}";
    }
    j << "],\n";
    j << "  \"ended\": " << (ended ? "true" : "false") << ",\n";
    char rmsText[32];
    std::snprintf(rmsText, sizeof rmsText, "%.3f", rms);
    j << "  \"peak\": " << run.peak << ",\n";
    j << "  \"rms\": " << rmsText << "\n";
    j << "}\n";
    std::ofstream out(path, std::ios::binary);
    out << j.str();
    return static_cast<bool>(out);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: plimbo-sim [--dir DIR] [--ticks N] [--script FILE] [--autoplay] [--shot TICK:FILE.png]...\n"
                 "                  [--frames DIR --every K] [--audio FILE.wav] [--report FILE.json]\n"
                 "                  [--record FILE]  (the autoplay's key presses, written as a script)\n"
                 "                  [--smooth]  (frames drawn between the last two steps, as the desktop draws them)\n"
                 "                  [--touch]  (the on-screen turn keys on from the start, as after a touch)\n"
                 "script lines: TICK key VK down|up, TICK tap X Y, TICK stylus down X Y, TICK stylus up,\n"
                 "  TICK touch down X Y, TICK touch tap X Y, TICK touch up (a finger, not the mouse),\n"
                 "  TICK close, TICK shot FILE.png\n");
}

// Returns false on an unknown option, a missing value or a bad number, and main then prints the
// usage. When an option is repeated the later value wins, except for --shot, which collects them.
bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word and moves `i` past it. At the end of the list it gives false, so the
        // option's own test fails and the chain falls through to the last else.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--dir" && value(&v)) o->dir = v;
        else if (a == "--ticks" && value(&v)) {
            try {
                o->ticks = std::stoll(v);
            } catch (...) {
                return false;
            }
            if (o->ticks < 0) return false;
        } else if (a == "--script" && value(&v)) o->scriptFile = v;
        else if (a == "--autoplay") o->autoplay = true;
        else if (a == "--shot" && value(&v)) {
            // Splits at the first colon, so the file name may hold further colons: 120:a.png is
            // tick 120 and file a.png.
            size_t colon = v.find(':');
            if (colon == std::string::npos) return false;
            try {
                o->shots.push_back(SimShot{std::stoll(v.substr(0, colon)), v.substr(colon + 1)});
            } catch (...) {
                return false;
            }
        } else if (a == "--frames" && value(&v)) o->framesDir = v;
        else if (a == "--every" && value(&v)) {
            try {
                o->every = std::stoll(v);
            } catch (...) {
                return false;
            }
            if (o->every < 1) return false;
        } else if (a == "--audio" && value(&v)) o->audioFile = v;
        else if (a == "--report" && value(&v)) o->reportFile = v;
        else if (a == "--record" && value(&v)) o->recordFile = v;
        else if (a == "--touch") o->touch = true;
        else if (a == "--smooth") o->smooth = true;
        else return false;
    }
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder is accepted.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    Options& o = run.opt;
    if (!ParseArgs(argc, argv, &o)) {
        Usage();
        return 1;
    }
    if (!IsFolder(o.dir)) {
        std::fprintf(stderr, "plimbo-sim: no program folder at %s\n", o.dir.c_str());
        return 1;
    }
    // Must come before the script is parsed, because ParseSimScript appends its own shots to this
    // list.
    run.script.shots = o.shots;
    if (!o.scriptFile.empty()) {
        std::ifstream in(o.scriptFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "plimbo-sim: cannot read the script %s\n", o.scriptFile.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ParseSimScript(text.str(), &run.script, &error)) {
            std::fprintf(stderr, "plimbo-sim: %s\n", error.c_str());
            return 1;
        }
    }
    // OnPresent walks this list with a single forward index, so it must be in tick order. The
    // stable sort keeps shots of one tick in the order given, those of the command line first.
    std::stable_sort(run.script.shots.begin(), run.script.shots.end(),
                     [](const SimShot& a, const SimShot& b) { return a.tick < b.tick; });

    Headless_Reset(o.dir, o.ticks);
    for (const HeadlessEvent& e : run.script.events) Headless_AddEvent(e);
    HeadlessHooks hooks;
    hooks.onPresent = OnPresent;
    hooks.onTick = OnTick;
    hooks.onAudio = OnAudio;
    Headless_SetHooks(hooks);
    ResetShell();

    std::string record;
    // The player writes into this local string during WinMain, so it must outlive that call; the
    // file is written only afterwards. Without --autoplay the player never runs and the string
    // stays empty.
    if (!o.recordFile.empty()) run.bot.record = &record;
    ShellOptions shellOptions;
    shellOptions.touchKeys = o.touch;
    if (o.smooth) shellOptions.smoothMotion = 1;  // otherwise the stepped picture, as the golden frames hold
    int status = WinMain(shellOptions);
    if (!o.recordFile.empty()) {
        std::ofstream out(o.recordFile, std::ios::binary);
        // The heading starts with '#', so ParseSimScript drops it when the recording is played
        // back.
        out << "# the built-in player's keys\n" << record;
        if (!out) std::fprintf(stderr, "plimbo-sim: cannot write %s\n", o.recordFile.c_str());
    }
    bool ended = gShell.quitRequested != 0;
    if (!o.audioFile.empty() && !WriteWav(o.audioFile, run.audio)) {
        std::fprintf(stderr, "plimbo-sim: cannot write %s\n", o.audioFile.c_str());
    }
    if (!o.reportFile.empty() && !WriteReport(o.reportFile, Headless_Ticks(), ended)) {
        std::fprintf(stderr, "plimbo-sim: cannot write %s\n", o.reportFile.c_str());
    }
    for (const std::string& m : Headless_MessageBoxes()) std::fprintf(stderr, "reported: %s\n", m.c_str());
    // Only a WinMain status of 1 becomes a failing exit code; reported messages are printed but do
    // not change it.
    return status == 1 ? 1 : 0;
}
