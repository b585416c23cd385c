// The program's one error channel: a line appended to "gvtlog.txt" in the
// player's folder, then a modal message box with an OK button.
#pragma once

void ReportError(const char* message);
// The log line alone, without a box: news for the log, not an error.
void LogLine(const char* text);
// Deletes the log of an earlier run (done once at start).
void DeleteErrorLog();

// While a group is open, only the first report shows its box; the rest go to
// the log alone. A level whose files are gone says so once, not once a file.
void BeginReportGroup();
void EndReportGroup();
struct ReportGroup {
    ReportGroup() { BeginReportGroup(); }
    ~ReportGroup() { EndReportGroup(); }
    ReportGroup(const ReportGroup&) = delete;
    ReportGroup& operator=(const ReportGroup&) = delete;
};
