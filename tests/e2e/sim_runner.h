// Runs plimbo-sim on a private copy of the generated game folder and reads
// back what it wrote: the JSON report, PNG frames and the WAV capture.
#pragma once
#include <cstdlib>
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

// ---- a small JSON reader, enough for the report -------------------------------

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json& operator[](const std::string& key) const {
        static const Json missing;
        auto it = fields.find(key);
        return it == fields.end() ? missing : it->second;
    }
    const Json& operator[](size_t i) const { return items.at(i); }
    size_t size() const { return kind == Array ? items.size() : fields.size(); }
    int64_t Int() const { return static_cast<int64_t>(number); }
    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    // True when an array of strings holds `s`.
    bool Contains(const std::string& s) const {
        for (const Json& j : items)
            if (j.kind == String && j.text == s) return true;
        return false;
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    bool Parse(Json* out) {
        if (!Value(out)) return false;
        Space();
        return pos_ == s_.size();
    }

private:
    void Space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool Eat(char c) {
        Space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Str(std::string* out) {
        if (!Eat('"')) return false;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size()) return false;
                char e = s_[pos_++];
                if (e == 'u') {
                    if (pos_ + 4 > s_.size()) return false;
                    c = static_cast<char>(std::stoi(s_.substr(pos_, 4), nullptr, 16));
                    pos_ += 4;
                } else {
                    c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            }
            *out += c;
        }
        return Eat('"');
    }
    bool Value(Json* out) {
        Space();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            out->kind = Json::Object;
            if (Eat('}')) return true;
            do {
                std::string key;
                if (!Str(&key) || !Eat(':') || !Value(&out->fields[key])) return false;
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++pos_;
            out->kind = Json::Array;
            if (Eat(']')) return true;
            do {
                out->items.emplace_back();
                if (!Value(&out->items.back())) return false;
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            out->kind = Json::String;
            return Str(&out->text);
        }
        for (const char* word : {"true", "false", "null"}) {
            if (s_.compare(pos_, std::strlen(word), word) == 0) {
                pos_ += std::strlen(word);
                out->kind = word[0] == 'n' ? Json::Null : Json::Bool;
                out->boolean = word[0] == 't';
                return true;
            }
        }
        size_t used = 0;
        try {
            out->number = std::stod(s_.substr(pos_), &used);
        } catch (...) {
            return false;
        }
        out->kind = Json::Number;
        pos_ += used;
        return true;
    }
    const std::string& s_;
    size_t pos_ = 0;
};

// ---- files ----------------------------------------------------------------------

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 240 × 320 frame back in RGB565: the PNG holds the 5/6-bit values shifted up.
struct Frame {
    std::vector<uint16_t> pixels;
    bool ok() const { return pixels.size() == 240u * 320u; }
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * 240 + x]; }
};

inline Frame ReadFrame(const std::string& path) {
    Frame f;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (image.width != 240 || image.height != 320 ||
        !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return f;
    }
    f.pixels.resize(240 * 320);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        f.pixels[i] = static_cast<uint16_t>((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | rgb[3 * i + 2] >> 3);
    }
    return f;
}

// The samples of a 16-bit mono WAV as the simulator writes it (header of 44 bytes).
inline std::vector<int16_t> ReadWavSamples(const std::string& path) {
    std::string bytes = ReadFile(path);
    std::vector<int16_t> out;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
}

// ---- scripts -----------------------------------------------------------------------

// Builds a script of key presses; `t` is the tick the next event goes to.
struct ScriptBuilder {
    std::string text;
    int64_t t = 20;  // the menu is up from tick 4 on

    // A short press (seen by one game step), then a pause before the next.
    ScriptBuilder& Press(int vk, int times = 1) {
        for (int i = 0; i < times; ++i) {
            Line(t, vk, "down");
            Line(t + 4, vk, "up");
            t += 10;
        }
        return *this;
    }
    ScriptBuilder& Hold(int vk, int64_t ticks) {
        Line(t, vk, "down");
        Line(t + ticks, vk, "up");
        t += ticks + 6;
        return *this;
    }
    ScriptBuilder& Wait(int64_t ticks) {
        t += ticks;
        return *this;
    }
    void Line(int64_t tick, int vk, const char* how) {
        text += std::to_string(tick) + " key " + std::to_string(vk) + " " + how + "\n";
    }
};

enum : int { kVkEnter = 13, kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40 };

// ---- the simulator --------------------------------------------------------------------

struct SimResult {
    int status = -1;
    std::string errorText;  // what it printed on standard error
    std::string reportText;
    Json report;
    bool reportOk = false;
};

// A program folder made from the generated game data, with the default
// settings the data generator writes, and no player files.
class SimFolder {
public:
    SimFolder() {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(PLIMBO_GAME_DIR)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "gvt_playerdata.dat" || name == "GVT_SavedGame.dat" ||
                name == "gvtlog.txt" || name.find(".lock") != std::string::npos || name == "plimbo3d")
                continue;
            fs::copy_file(entry.path(), folder.File(name), fs::copy_options::overwrite_existing);
        }
    }

    // Runs the simulator with these arguments (after --dir); `script` is
    // written to a file and passed with --script when not empty.
    SimResult Run(const std::string& args, const std::string& script = "") {
        SimResult r;
        // PLIMBO_SIM_WRAPPER runs every simulation under a checker, e.g. valgrind.
        const char* wrapper = std::getenv("PLIMBO_SIM_WRAPPER");
        std::string cmd = std::string(wrapper != nullptr ? wrapper : "") + " '" + PLIMBO_SIM + "' --dir '" +
                          folder.path() + "' " + args;
        if (!script.empty()) {
            std::string name = "script" + std::to_string(++runs_) + ".txt";
            folder.WriteText(name, script);
            cmd += " --script '" + folder.File(name) + "'";
        }
        std::string report = folder.File("report" + std::to_string(++runs_) + ".json");
        std::string errors = folder.File("stderr.txt");
        cmd += " --report '" + report + "' 2>'" + errors + "'";
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.errorText = ReadFile(errors);
        r.reportText = ReadFile(report);
        r.reportOk = JsonReader(r.reportText).Parse(&r.report);
        return r;
    }

    std::string File(const std::string& name) const { return folder.File(name); }

    TempFolder folder;

private:
    int runs_ = 0;
};

// The tick at which the timeline first shows this state (and phase, if given), or -1.
inline int64_t FirstTick(const Json& report, const std::string& state, const std::string& phase = "",
                         int64_t after = 0) {
    for (const Json& c : report["timeline"].items) {
        if (c["tick"].Int() >= after && c["state"].text == state && (phase.empty() || c["phase"].text == phase))
            return c["tick"].Int();
    }
    return -1;
}
