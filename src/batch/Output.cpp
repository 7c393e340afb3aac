/*
 * Writes straight through to a terminal and otherwise holds bytes back until 64 KB gather, keeping
 * the errno of the first failed write and writing nothing after it.
 */
#include "batch/Output.h"

#include "text/FileSystem.h"

#include <cerrno>
#include <unistd.h>

namespace
{

constexpr qsizetype HeldBytes = 64 << 10;

} // namespace

DescriptorOutput::DescriptorOutput(int descriptor, Output* before)
    : m_descriptor(descriptor), m_before(before), m_holdsBack(!isatty(descriptor))
{
}

DescriptorOutput::~DescriptorOutput()
{
    // Held bytes would be lost at exit without this flush.
    flush();
}

void DescriptorOutput::write(QByteArrayView bytes)
{
    if (m_before)
        m_before->flush();
    if (m_holdsBack) {
        m_held += bytes;
        if (m_held.size() >= HeldBytes)
            flush();
        return;
    }
    if (m_error == 0 && !writeFully(m_descriptor, bytes))
        m_error = errno;
}

void DescriptorOutput::flush()
{
    if (m_held.isEmpty())
        return;
    if (m_error == 0 && !writeFully(m_descriptor, m_held))
        m_error = errno;
    m_held.clear();
}
