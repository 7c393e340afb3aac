// Preloaded (LD_PRELOAD) into a process under test, makes the system calls a save or a log
// append makes fail the way a dying or full disk makes them fail, which no test can make
// the real disk do. TALLOWMERE_FAULT names the fault:
//   fsync       fsync of a save's temporary file fails with EIO
//   enospc      writing a save's temporary file fails with ENOSPC
//   log-enospc  an append to backups.log writes half its bytes, then fails with ENOSPC
//   slow-rename the rename that ends a save waits 3 ms first, which widens the moment
//               between a save's last check and its rename to one that a race hits
//   edit-before-check  another program appends to a file whose name holds "edited-"
//               just before the save locks it for its last check
//   empty-after-read   another program empties a file whose name holds "emptied-" once
//               the run has read it (when it closes the file)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

bool faultIs(const char* name)
{
    const char* fault = std::getenv("TALLOWMERE_FAULT");
    return fault && std::strcmp(fault, name) == 0;
}

// Whether the descriptor names a file whose path holds `part`.
bool descriptorNames(int descriptor, const char* part)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = 0;
    return std::strstr(target, part) != nullptr;
}

// A save's temporary file: named ".tallowmere-..." or, made with O_TMPFILE, not named at all
// (the system shows such a file as "/folder/#inode (deleted)").
bool isTemporaryFile(int descriptor)
{
    return descriptorNames(descriptor, "/.tallowmere-") ||
           (descriptorNames(descriptor, "/#") && descriptorNames(descriptor, " (deleted)"));
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    if (faultIs("fsync") && isTemporaryFile(descriptor)) {
        errno = EIO;
        return -1;
    }
    static const auto realFsync = real<int (*)(int)>("fsync");
    return realFsync(descriptor);
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (faultIs("enospc") && isTemporaryFile(descriptor)) {
        errno = ENOSPC;
        return -1;
    }
    if (faultIs("log-enospc") && descriptorNames(descriptor, "/backups.log")) {
        static bool halfWritten = false;
        halfWritten = !halfWritten;
        if (!halfWritten) {
            errno = ENOSPC;
            return -1;
        }
        return realWrite(descriptor, bytes, count > 1 ? count / 2 : count);
    }
    return realWrite(descriptor, bytes, count);
}

extern "C" int flock(int descriptor, int operation)
{
    if (faultIs("edit-before-check") && descriptorNames(descriptor, "/edited-")) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        const int other = open(link, O_WRONLY | O_APPEND);
        static const char Edit[] = "edited meanwhile\n";
        if (other >= 0 && ::write(other, Edit, sizeof Edit - 1) > 0)
            close(other);
    }
    static const auto realFlock = real<int (*)(int, int)>("flock");
    return realFlock(descriptor, operation);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (faultIs("slow-rename") && std::strncmp(from, ".tallowmere-", 12) == 0)
        usleep(3000);
    static const auto realRenameat = real<int (*)(int, const char*, int, const char*)>("renameat");
    return realRenameat(fromFolder, from, toFolder, to);
}

extern "C" int close(int descriptor)
{
    if (faultIs("empty-after-read") && descriptorNames(descriptor, "/emptied-") &&
        lseek(descriptor, 0, SEEK_CUR) > 0) {
        static bool emptied = false;
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        const int other = emptied ? -1 : open(link, O_WRONLY | O_TRUNC);
        if (other >= 0) {
            emptied = true;
            static const auto realClose = real<int (*)(int)>("close");
            realClose(other);
        }
    }
    static const auto realClose = real<int (*)(int)>("close");
    return realClose(descriptor);
}
