/*
 * Empties the stdio buffer before asking the kernel to sync, since fsync sees only written data;
 * folders sync through a briefly opened descriptor.
 */
#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

bool Plat_SyncFile(std::FILE* file) {
    if (file == nullptr || std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

bool Plat_SyncFolder(const char* folder) {
    const int fd = open(folder != nullptr && folder[0] != '\0' ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}
