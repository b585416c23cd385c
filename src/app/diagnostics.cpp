/*
 * Each message opens, appends to, flushes and closes the log anew, so no handle stays open between
 * calls.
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

void ReportError(const char* message) {
    if (message == nullptr) message = "";
    // Logged first, because the box is modal and holds the caller.
    LogLine(message);
    Plat_MessageBox(message);
}

void DeleteErrorLog() { DeleteDataFile(kLogFileName); }
