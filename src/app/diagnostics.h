// The program's one error channel: a line appended to "gvtlog.txt" in the
// program folder, then a modal message box with an OK button.
#pragma once

void ReportError(const char* message);
// Deletes the log of an earlier run (done once at start).
void DeleteErrorLog();
