/*
 * Turns encoded text into bytes in the file's chosen encoding and writes them with
 * writeFileAtomically; the overload without an encoding writes the text in the encoding it already
 * has.
 */
#include "saving/WriteTextFile.h"

#include "saving/AtomicWrite.h"
#include "support/Failure.h"
#include "support/Paths.h"

Failure unrepresentableFailure(const QString& path, Encoding fileEncoding)
{
    return Failure(QStringLiteral("Cannot save the file \"%1\": its new text has characters "
                                  "that %2 cannot represent. The file was left as it was; use "
                                  "sets whose texts the file's encoding can hold.")
                       .arg(displayPath(path), encodingName(fileEncoding)));
}

QByteArray bytesToWrite(const QString& path, const EncodedText& text, Encoding fileEncoding)
{
    const std::optional<EncodedText> converted = text.convertedTo(fileEncoding);
    if (!converted)
        throw unrepresentableFailure(path, fileEncoding);
    return converted->bytes();
}

void writeTextFile(const QString& path, const EncodedText& text, Encoding fileEncoding)
{
    // The bytes are converted in full before the write starts, so a character the encoding cannot
    // hold throws while the file is still untouched.
    writeFileAtomically(path, bytesToWrite(path, text, fileEncoding));
}

void writeTextFile(const QString& path, const EncodedText& text)
{
    writeTextFile(path, text, text.encoding());
}
