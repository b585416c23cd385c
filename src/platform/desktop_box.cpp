#include "platform/desktop_box.h"

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kBoxRole[] = "PLIMBO3D_MESSAGE_BOX=1";
constexpr int kExecFailed = 127;
bool allowed = false;

}  // namespace

bool IsBoxProcess() {
    const char* role = std::getenv("PLIMBO3D_MESSAGE_BOX");
    return role != nullptr && std::strcmp(role, "1") == 0;
}

void AllowBoxProcess() { allowed = true; }

int RunBoxProcess(int argc, char** argv) {
    if (argc != 3) return 2;
    // A process of its own with a display connection of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 3;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, argv[1], argv[2], nullptr) == 0) return 0;
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 3;
}

bool StartBoxProcess(const char* title, const char* text, BoxProcess* box) {
    box->pid = -1;
    if (!allowed) return false;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof self - 1) return false;
    self[n] = '\0';
    // Everything the child needs is made before the fork: between fork and
    // exec a threaded program may only make async-signal-safe calls.
    std::vector<std::string> envText;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, "PLIMBO3D_MESSAGE_BOX=", 21) != 0) envText.emplace_back(*e);
    }
    envText.emplace_back(kBoxRole);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::string titleText = title != nullptr ? title : "", bodyText = text != nullptr ? text : "";
    char* argv[] = {self, &titleText[0], &bodyText[0], nullptr};

    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Its own process group, so that ending the box ends whatever the
        // box itself starts; the signals as a fresh program has them.
        setpgid(0, 0);
        struct sigaction plain;
        std::memset(&plain, 0, sizeof plain);
        plain.sa_handler = SIG_DFL;
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaction(sig, &plain, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(self, argv, envp.data());
        _exit(kExecFailed);
    }
    setpgid(pid, pid);  // also here: whichever runs first, the group is there
    box->pid = pid;
    return true;
}

bool BoxProcessEnded(BoxProcess* box, bool* started) {
    *started = true;
    if (box->pid <= 0) return true;
    int status = 0;
    pid_t got = waitpid(box->pid, &status, WNOHANG);
    if (got == 0) return false;
    // Anything but a box answered (exec failed, no display for it, killed
    // from outside) leaves the message unshown: the caller shows it itself.
    if (got == box->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) *started = false;
    box->pid = -1;
    return true;
}

void EndBoxProcess(BoxProcess* box) {
    if (box->pid <= 0) return;
    kill(-box->pid, SIGKILL);
    kill(box->pid, SIGKILL);
    int status = 0;
    while (waitpid(box->pid, &status, 0) < 0 && errno == EINTR) {
    }
    box->pid = -1;
}
