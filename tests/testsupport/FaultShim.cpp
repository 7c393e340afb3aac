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
//   swap-before-check  another program puts a copy of a file whose name holds "swapped-"
//               in its place (a new file, the same bytes) just before the save locks it
//   empty-after-read   another program empties a file whose name holds "emptied-" once
//               the run has read it (when it closes the file)
// and these stop the process dead (as kill -9 does) or let another act at a given moment;
// TALLOWMERE_FAULT_AT=N picks the Nth such moment (the first by default):
//   crash-in-fsync     in the flush of a save's temporary file
//   crash-at-rename    just before a save's temporary file is renamed into place
//   crash-before-first-entry  as the first line naming a file goes into a save's manifest
//   command-at-rename  runs TALLOWMERE_FAULT_COMMAND (a shell command) to its end, just
//               before a save's temporary file is renamed into place
//   manifest-nospace   the flush of a save's manifest fails with ENOSPC
//   clock-ahead the clock of the day runs 400 days ahead
//   clock-stopped  the clock of the day stands at 2026-06-01 12:00:00 UTC
//   no-threads  no thread can be made (EAGAIN), as when no memory is left for its stack
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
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

// Whether this is the moment TALLOWMERE_FAULT_AT picks among those counted here.
bool atChosenMoment()
{
    static std::atomic<int> count = 0;
    const char* at = std::getenv("TALLOWMERE_FAULT_AT");
    return ++count == (at ? std::atoi(at) : 1);
}

[[noreturn]] void dieAsKilled()
{
    _exit(137);
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    if (faultIs("crash-in-fsync") && isTemporaryFile(descriptor) && atChosenMoment())
        dieAsKilled();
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
    if (faultIs("crash-before-first-entry") && descriptorNames(descriptor, "/manifest") &&
        count > 5 && std::memcmp(bytes, "file\t", 5) == 0)
        dieAsKilled();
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

// Copies the file to a new one beside it and renames that over it, once.
void swapForCopy(int descriptor)
{
    static bool swapped = false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 16);
    if (swapped || length <= 0)
        return;
    path[length] = 0;
    char copy[sizeof path + 8];
    std::snprintf(copy, sizeof copy, "%s.copy", path);
    const int from = open(path, O_RDONLY);
    const int to = open(copy, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char block[65536];
    for (ssize_t got; from >= 0 && to >= 0 && (got = read(from, block, sizeof block)) > 0;) {
        if (::write(to, block, size_t(got)) != got)
            break;
    }
    ::close(from);
    ::close(to);
    swapped = std::rename(copy, path) == 0;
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
    if (faultIs("swap-before-check") && descriptorNames(descriptor, "/swapped-"))
        swapForCopy(descriptor);
    static const auto realFlock = real<int (*)(int, int)>("flock");
    return realFlock(descriptor, operation);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    const bool temporary = std::strncmp(from, ".tallowmere-", 12) == 0;
    if (faultIs("crash-at-rename") && temporary && atChosenMoment())
        dieAsKilled();
    if (faultIs("command-at-rename") && temporary && atChosenMoment()) {
        if (const char* command = std::getenv("TALLOWMERE_FAULT_COMMAND"))
            std::system(command);
    }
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

extern "C" int fdatasync(int descriptor)
{
    if (faultIs("manifest-nospace") && descriptorNames(descriptor, "/manifest")) {
        errno = ENOSPC;
        return -1;
    }
    static const auto realFdatasync = real<int (*)(int)>("fdatasync");
    return realFdatasync(descriptor);
}

constexpr time_t StoppedClock = 1'780'315'200; // 2026-06-01 12:00:00 UTC

extern "C" int clock_gettime(clockid_t clock, struct timespec* time)
{
    static const auto realClockGettime =
        real<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    const int result = realClockGettime(clock, time);
    if (faultIs("clock-ahead") && clock == CLOCK_REALTIME && result == 0)
        time->tv_sec += 400 * 24 * 3600;
    if (faultIs("clock-stopped") && clock == CLOCK_REALTIME && result == 0)
        *time = {StoppedClock, 0};
    return result;
}

extern "C" int gettimeofday(struct timeval* time, void* zone)
{
    static const auto realGettimeofday = real<int (*)(struct timeval*, void*)>("gettimeofday");
    const int result = realGettimeofday(time, zone);
    if (faultIs("clock-ahead") && result == 0)
        time->tv_sec += 400 * 24 * 3600;
    if (faultIs("clock-stopped") && result == 0)
        *time = {StoppedClock, 0};
    return result;
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    if (faultIs("no-threads"))
        return EAGAIN;
    static const auto realPthreadCreate =
        real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    return realPthreadCreate(thread, attributes, start, argument);
}
