// What the Windows program's entry needs from the system beside the shell:
// its command line in UTF-8, and a way to say something without a console.
#pragma once
#include <string>
#include <vector>

// The program's arguments (the program itself first), from the UTF-16
// command line.
std::vector<std::string> Plat_CommandLineArguments();
// Text for the player: to the output the program was given (a pipe, a
// file), else the console it was started from, else a message box.
void Plat_ShowText(const std::string& text, bool error);
