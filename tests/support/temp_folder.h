// A fresh temporary program folder for one test, removed afterwards, with the
// headless backend and the data paths pointed at it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "platform/headless.h"

// Keeps one folder path that ends in a slash, so a full name is plain concatenation and the read
// and write helpers all go through File(). Construction also points the global headless backend,
// program folder and player folder at it, so the object built last decides where the game looks.
// Destruction deletes the folder but does not set those globals back.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the X's in place, so this has to be a writable array, not a pointer
        // to a literal.
        char pattern[] = "/tmp/plimbo-test-XXXXXX";
        char* made = mkdtemp(pattern);
        path_ = made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
        Headless_Reset(path_, 0);
        SetProgramFolder((path_ + "plimbo3d").c_str());
        SetPlayerFolder(nullptr);
    }
    ~TempFolder() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }
    void Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream out(File(name), std::ios::binary);
        out << text;
    }
    // A file that cannot be opened gives an empty vector, just like an empty file; ask Exists() to
    // tell them apart.
    std::vector<unsigned char> Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const {
        std::ifstream in(File(name));
        return in.good();
    }

private:
    std::string path_;
};
