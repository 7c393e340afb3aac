#include "SaveResults.h"

#include "Failure.h"
#include "TextFile.h"

void saveResult(FileResult& result)
{
    const std::optional<EncodedText> newText = result.newText.convertedTo(result.fileEncoding);
    if (!newText)
        throw unrepresentableFailure(result.path, result.fileEncoding);
    const FileFingerprint saved = FileFingerprint::of(newText->bytes());
    const FileFingerprint onDisk = FileFingerprint::ofFile(result.path);
    if (onDisk == saved)
        return;
    if (onDisk != result.readBytes) {
        throw Failure(QStringLiteral("The file \"%1\" changed on disk after the run read it, so "
                                     "its new text was not saved and the file was left as it "
                                     "is. Run the replacement again to work on its current "
                                     "content.")
                          .arg(result.path));
    }
    WriteTextFile(result.path, *newText);
    result.readBytes = saved;
}
