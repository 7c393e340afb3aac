#include "batch/Output.h"

#include "text/FileSystem.h"

#include <cerrno>

void DescriptorOutput::write(QByteArrayView bytes)
{
    if (m_error == 0 && !writeFully(m_descriptor, bytes))
        m_error = errno;
}
