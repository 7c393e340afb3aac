#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <memory>
#include <optional>
#include <sys/stat.h>

// The few file-system calls the engine makes, on exact paths (see decodePath), with the
// system's own words for what went wrong.

// "No space left on device", "Permission denied", ... for an error number.
QString systemErrorText(int error);

// A file descriptor that closes itself.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }
    int release();
    void reset();
    // Closes now and says whether the system reported an error (errno is then set).
    bool close();

private:
    int m_descriptor = -1;
};

// What stat says of a path (links followed unless `followLinks` is false); nothing, with
// errno set, when the path cannot be looked at.
std::optional<struct stat> statusOf(const QString& path, bool followLinks = true);

// A regular file opened for reading, or why it could not be.
struct RegularFile {
    FileDescriptor descriptor;
    struct stat status {
    };
    // Whether anything is at the path at all.
    bool found = false;
    // When nothing is open: "it is a folder", "it is not a regular file", or the system's words.
    QString problem;
};

// What a look at a file before reading it found: its length in bytes, or why it cannot be
// read (the system's words, or "it is not a regular file"); and the file as the look opened
// it, when it did, so that reading it need not open it again.
struct FileProbe {
    qint64 size = 0;
    QString problem;
    std::shared_ptr<RegularFile> opened;
};

// Looks at the path first and opens only a regular file, without blocking, so that a pipe
// or a device is never waited on; looks again at what was opened, in case something else
// took the file's place meanwhile.
RegularFile openRegularFile(const QString& path);

// Reads until `size` bytes are in `into` or the file ends; the count read, or -1 (errno
// set). Interrupted calls are resumed.
qint64 readFully(int descriptor, char* into, qint64 size);
// The same from a given offset, which the descriptor's own offset does not follow.
qint64 readFullyAt(int descriptor, char* into, qint64 size, qint64 offset);
// Reads `size` bytes into `into`, a file's rest as it was measured, asking in the same calls
// for what may stand beyond it, into `beyond`: a read that stops short exactly where the file
// was measured to end is taken as its end, which saves the call that would find it. Returns
// the bytes read into both (more than `size` when the file grew), or -1.
qint64 readMeasured(int descriptor, char* into, qint64 size, char* beyond, qint64 beyondSize);
// Every byte from the descriptor's offset to the end, however the file grows meanwhile;
// nothing (errno set) when a read fails.
std::optional<QByteArray> readToEnd(int descriptor);
// Writes all of `bytes`; false (errno set) when the system wrote less.
bool writeFully(int descriptor, QByteArrayView bytes);

// A file or folder itself, whatever name or link it was reached by.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline size_t qHash(const FileIdentity& id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

inline FileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

// The path with every link and "." or ".." resolved (realpath); nothing, with errno set,
// when it cannot be.
std::optional<QByteArray> resolvedPath(const QByteArray& path);
// The same for a file that may not exist yet: its folder's real path, and its name; the
// path as it is when not even its folder can be resolved.
QByteArray realPathOf(const QByteArray& path);

// The user's own state folder for this program: $XDG_STATE_HOME/tallowmere, by default
// ~/.local/state/tallowmere.
QString userStateFolder();
// Where the backups log is: the folder named by TEMP; when that is unset or empty, by TMPDIR;
// else the user's own state folder, which no other user can read.
QString matchLogFolder();
QString matchLogPath();
// Makes a folder and those above it, private to the user (0700) where they are new. Makes
// nothing in a home folder that belongs to another user (as when sudo keeps that user's
// HOME), since that user could then no longer use it: the reason is returned instead, and
// is empty otherwise (a folder that cannot be made shows when it is opened).
QString makePrivateFolder(const QString& folder);

// Whether a file or folder is the effective user's own and no one else's to read or
// write; empty when it is, else why not ("it belongs to another user", ...).
QString whyNotPrivate(const struct stat& status);

// Takes a flock() lock (LOCK_EX or LOCK_SH), trying again for at most `waitMs`
// milliseconds while another holds it; false, with errno set, when that time passes
// (EWOULDBLOCK) or the call fails.
bool lockWithin(int descriptor, int operation, int waitMs);

// An absolute path's folder, reached from "/" one name at a time without following any
// link, and the path's last name. The folder is not open (errno set) when a part of the
// path is a link, is missing or is not a folder, or when the path is not absolute or holds
// "." or "..": such a path does not lead, as it stands, to where it once did.
struct ExactLocation {
    FileDescriptor folder;
    QByteArray name;
};
ExactLocation locateWithoutLinks(const QString& path);
