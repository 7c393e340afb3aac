#pragma once

#include "files/GitsOwnFiles.h"
#include "files/OwnFiles.h"

// What is never input, looked at together: the program's own files and Git's.
class NeverInput
{
public:
    // Why a file or folder the user named is not taken; nothing when it may be.
    std::optional<QString> refusal(const QString& path)
    {
        std::optional<QString> refused = m_own.refusal(path);
        return refused ? refused : m_gitsOwn.refusal(path);
    }
    const OwnFiles& own() const { return m_own; }
    GitsOwnFiles& gitsOwn() { return m_gitsOwn; }

private:
    const OwnFiles m_own = OwnFiles::now();
    GitsOwnFiles m_gitsOwn;
};
