#pragma once

#include "text/Encoding.h"

#include <QByteArray>
#include <optional>

// A text held as the bytes of its file, in that file's encoding. Keeping the bytes (instead
// of a decoded string) halves memory for single-byte files and lets an unchanged text be
// written back byte for byte.
class EncodedText
{
public:
    EncodedText() = default;
    EncodedText(QByteArray bytes, Encoding encoding)
        : m_bytes(std::move(bytes)), m_encoding(encoding)
    {
    }

    // Empty when a character of `text` has no representation in `encoding`.
    static std::optional<EncodedText> fromString(QStringView text, Encoding encoding);

    const QByteArray& bytes() const { return m_bytes; }
    QByteArray takeBytes() && { return std::move(m_bytes); }
    Encoding encoding() const { return m_encoding; }
    QString toString() const { return decode(m_bytes, m_encoding); }
    // Code units of the text; an odd last byte of a UTF-16 file is not one.
    qsizetype unitCount() const { return m_bytes.size() / unitSize(m_encoding); }

    // The same characters in another encoding; empty when one of them has no representation.
    std::optional<EncodedText> convertedTo(Encoding encoding) const;

    friend bool operator==(const EncodedText& a, const EncodedText& b)
    {
        return a.m_encoding == b.m_encoding && a.m_bytes == b.m_bytes;
    }

private:
    QByteArray m_bytes;
    Encoding m_encoding = Encoding::Utf8;
};
