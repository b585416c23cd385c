#include "app/diagnostics.h"

#include <cstdio>

#include "app/data_paths.h"
#include "platform/platform.h"

static const char kLogName[] = "gvtlog.txt";

void ReportError(const char* message) {
    if (message == nullptr) message = "";
    FILE* log = OpenDataFile(kLogName, "a+");
    if (log != nullptr) {
        std::fprintf(log, "%s\n", message);
        std::fflush(log);
        std::fclose(log);
    }
    Plat_MessageBox(message);
}

void DeleteErrorLog() { DeleteDataFile(kLogName); }
