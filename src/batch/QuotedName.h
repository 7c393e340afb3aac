#pragma once

#include <QString>

// A file name as git writes it: as it is when it can stand as it is, otherwise in double
// quotes with C escapes (\n, \t, \", \\, and \377 for a byte that is not text), so that no
// name can break the line it stands in. Spaces are quoted only when asked (a patch reads a
// name up to the first blank).
enum class QuoteSpaces { No, Yes };
QString quotedName(const QString& path, QuoteSpaces spaces = QuoteSpaces::No);

// The name of a file in a patch: relative and without "." parts or doubled slashes
// ("./docs//a.txt" is "docs/a.txt", "/tmp/a.txt" is "tmp/a.txt"), after `prefix` ("a/" or
// "b/", as git writes them), quoted as above with spaces.
QString patchName(const QString& path, const QString& prefix);
