#include "text/EncodedText.h"

std::optional<EncodedText> EncodedText::fromString(QStringView text, Encoding encoding)
{
    std::optional<QByteArray> bytes = encode(text, encoding);
    if (!bytes)
        return std::nullopt;
    return EncodedText(std::move(*bytes), encoding);
}

std::optional<EncodedText> EncodedText::convertedTo(Encoding encoding) const
{
    if (encoding == m_encoding)
        return *this;
    std::optional<EncodedText> converted = fromString(toString(), encoding);
    // A UTF-16 file's odd last byte is not text, but it is kept where the file keeps it.
    if (converted && unitSize(m_encoding) == 2 && unitSize(encoding) == 2 && m_bytes.size() % 2)
        converted->m_bytes.append(m_bytes.back());
    return converted;
}
