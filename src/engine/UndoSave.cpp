/*
 * Undoes a recorded save by writing each file's kept old bytes back, and records that as a new
 * save which names the one it undid. Each file is looked at first: one already holding its old
 * bytes is reported as such, one holding neither its old nor its new bytes is reported as changed
 * since and left alone, and only one still holding exactly what the save wrote is restored.
 * Restores go through GroupedSaves with a SaveRecorder, so the bytes being replaced are backed up
 * and the undo can itself be undone.
 */
#include "engine/UndoSave.h"

#include "engine/FileSystem.h"
#include "engine/SaveResults.h"
#include "support/Paths.h"

#include <cerrno>
#include <fcntl.h>

namespace
{

enum class Found { Missing, AsBefore, AsSaved, Changed };

struct CurrentFile {
    Found found = Found::Missing;
    QByteArray bytes;
};

CurrentFile lookAt(const SavedFile& file)
{
    RegularFile opened = openRegularFile(file.path);
    if (!opened.descriptor.isOpen()) {
        // A file that is gone gives Missing, which the caller reports as changed since.
        if (!opened.found)
            return {};
        throw Failure(QStringLiteral("Cannot read the file \"%1\": %2. It was not restored.")
                          .arg(displayPath(file.path), opened.problem));
    }
    std::optional<QByteArray> bytes = readToEnd(opened.descriptor.get());
    if (!bytes)
        throw Failure(QStringLiteral("Cannot read the file \"%1\": %2. It was not restored.")
                          .arg(displayPath(file.path), systemErrorText(errno)));
    const QByteArray hash = contentHash(*bytes);
    // Both the size and the hash must agree. When the old and new bytes are the same, the file
    // counts as already as before.
    if (bytes->size() == file.oldSize && hash == file.oldHash)
        return {Found::AsBefore, {}};
    // The bytes are kept only here, because they become the fingerprint the write checks against.
    if (bytes->size() == file.newSize && hash == file.newHash)
        return {Found::AsSaved, std::move(*bytes)};
    return {Found::Changed, {}};
}

QByteArray backupOf(const SaveHistory& history, const SaveRecord& save, const SavedFile& file)
{
    const QString path = history.backupsPath(save);
    std::optional<QByteArray> bytes = history.backupOf(save, file);
    // The backup is checked against the manifest's size and hash before anything is written, so a
    // damaged backup throws and the file is not touched.
    if (!bytes || bytes->size() != file.oldSize || contentHash(*bytes) != file.oldHash)
        throw Failure(QStringLiteral("The backup of the file \"%1\" (\"%2\") is missing or "
                                     "damaged, so the file was not restored and was left as "
                                     "it is.")
                          .arg(displayPath(file.path), displayPath(path)));
    return std::move(*bytes);
}

} // namespace

UndoReport undoSave(const SaveHistory& history, const SaveRecord& save, const HistoryLimits& limits)
{
    UndoReport report;
    report.undone = save;
    // Giving save.id as what it undoes makes the new record point at the save it reverses.
    SaveRecorder recorder(history, limits, save.id);
    {
        // The inner scope ends GroupedSaves, whose destructor also flushes, before
        // recorder.finish(), so every replaced() call reaches the recorder before its manifest is
        // written.
        GroupedSaves saves(GroupedSaves::References::Leave, &recorder);
        for (const SavedFile& file : save.files) {
            try {
                CurrentFile current = lookAt(file);
                if (current.found == Found::AsBefore) {
                    report.alreadyAsBefore << file.path;
                    continue;
                }
                if (current.found != Found::AsSaved) {
                    report.changedSince << file.path;
                    continue;
                }
                FileResult restore;
                restore.path = file.path;
                // Fingerprinting the bytes just read makes the write fail if the file changes
                // between lookAt and the rename.
                restore.readBytes = FileFingerprint::of(current.bytes);
                // Bytes kept as they are: written back without any conversion.
                restore.fileEncoding = Encoding::Windows1252;
                restore.newText = EncodedText(backupOf(history, save, file), restore.fileEncoding);
                // The callback runs when the group is flushed; a failure is rethrown only to turn
                // it into a description.
                saves.save(std::move(restore),
                           [&report](FileResult& done, std::exception_ptr failure) {
                               if (!failure) {
                                   report.restored << done.path;
                                   return;
                               }
                               try {
                                   std::rethrow_exception(failure);
                               } catch (...) {
                                   report.failures << describeCurrentException();
                               }
                           });
            } catch (const Failure& failure) {
                // A Failure from lookAt or backupOf is reported for that file, and the loop goes
                // on with the next.
                report.failures << failure.description();
            }
        }
        saves.finish();
    }
    report.undo = recorder.finish();
    return report;
}
