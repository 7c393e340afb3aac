#include "engine/SaveResults.h"

#include "engine/AtomicWrite.h"
#include "engine/TextFile.h"
#include "support/Failure.h"

void saveResult(FileResult& result)
{
    // Nothing to write: a text the run left as it was (a binary file among them) would at
    // best write the same bytes again, and at worst over a file changed since.
    if (result.unchanged)
        return;
    const std::optional<EncodedText> newText = result.newText.convertedTo(result.fileEncoding);
    if (!newText)
        throw unrepresentableFailure(result.path, result.fileEncoding);
    replaceFileContent(result.path, newText->bytes(), &result.readBytes);
    result.readBytes = FileFingerprint::of(newText->bytes());
}
