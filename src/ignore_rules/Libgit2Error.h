#pragma once

#include <QString>
#include <git2.h>

// What libgit2 said of its last failure, in its own words.
inline QString libgit2Error()
{
    const git_error* error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message)
                                   : QStringLiteral("unknown error");
}
