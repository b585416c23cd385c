// The desktop program's message boxes, each shown by a process of its own:
// this program started again in its box role. SDL's boxes block whoever
// shows them until they are answered; a box in its own process leaves the
// game's loop free to hear a close request or a signal meanwhile, and to end
// the box at once when the program must end.
#pragma once

// This process was started to show one box (argv: program, title, text).
bool IsBoxProcess();
// Said by a program whose main answers IsBoxProcess: only such a program
// can be started again to show a box (any other shows SDL's own box).
void AllowBoxProcess();
// Shows the box and returns the process' exit status.
int RunBoxProcess(int argc, char** argv);

struct BoxProcess {
    int pid = -1;
};

// Starts a process showing the box; false when none could be started.
bool StartBoxProcess(const char* title, const char* text, BoxProcess* box);
// True once the box is gone (answered, or it could not be shown). `started`
// is false when the program could not be started again at all.
bool BoxProcessEnded(BoxProcess* box, bool* started);
// Ends the box now: its process and whatever it opened.
void EndBoxProcess(BoxProcess* box);
