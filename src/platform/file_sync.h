// Making a written file last: the data of an open file and the entries of a
// folder pushed to the disk, so that a power cut after a save keeps it. The
// same on every backend (they all stand on a POSIX file system).
#pragma once
#include <cstdio>

// Flushes the stream and syncs its file; false when either fails.
bool Plat_SyncFile(std::FILE* file);
// Syncs the folder's entries (a rename in it); false when that fails.
bool Plat_SyncFolder(const char* folder);
