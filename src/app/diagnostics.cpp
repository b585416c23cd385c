/*
 * Appends messages to the log and shows errors in a modal box, at most one per open group.
 */
#include "app/diagnostics.h"

#include <cstdio>

#include "app/data_paths.h"
#include "platform/platform.h"

void LogLine(const char* text) {
    if (text == nullptr) text = "";
    FILE* log = OpenDataFile(kLogFileName, "a+");
    if (log == nullptr) return;
    std::fprintf(log, "%s\n", text);
    std::fflush(log);
    std::fclose(log);
}

namespace {
int groupDepth = 0;
bool groupShown = false;
}  // namespace

void BeginReportGroup() {
    // Only the outermost group resets the flag, so nesting cannot bring a second box.
    if (groupDepth++ == 0) groupShown = false;
}

void EndReportGroup() {
    if (groupDepth > 0) groupDepth--;
}

void ReportError(const char* message) {
    if (message == nullptr) message = "";
    LogLine(message);
    if (groupDepth > 0) {
        if (groupShown) return;
        // Set before the box opens, so reports arriving meanwhile are only logged.
        groupShown = true;
    }
    Plat_MessageBox(message);
}

void DeleteErrorLog() { DeleteDataFile(kLogFileName); }
