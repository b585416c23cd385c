// Forms are read by name from a plain-text resource file (".rsx"): one file
// per screen size, a form being the control lines between "FORM name" and
// "ENDFORM" (or the end of the file).
#pragma once

struct FormHost;

// Longest line and token the parser keeps (longer ones are cut).
constexpr int kResourceLineMax = 1015;
constexpr int kResourceTokenMax = 255;

// The resource file for the logical screen size, or null for a size that
// has no layout (the host's name then stays as it was).
const char* ResourceFileForScreen(int width, int height);

// Makes the named form current, reading it from the file unless it is
// already loaded; true when it is ready.
bool LoadForm(FormHost* host, const char* fileName, const char* formName);
// Next line of the host's text into line (kResourceLineMax + 1 bytes), without
// its line feed and carriage returns, emptied when it starts with '#'.
bool ReadLine(FormHost* host, char* line);
// Token n (from 1) of line into out (kResourceTokenMax + 1 bytes).
bool GetToken(const char* line, int n, char* out);
// A decimal integer with optional sign, stopping at the first other
// character (0 without leading digits); held within +/-16777216.
int TokenNumber(const char* token);
void ReportParseError(int lineNumber, const char* message);
