// The game on the desktop: the shell on the SDL backend.
#include "app/shell.h"

int main() { return WinMain(); }
