#pragma once

#include <QString>

// A unified diff of two texts, line by line with three lines of context, as `diff -u`
// writes it and `patch` reads it; both sides are labelled `path`. Empty when the texts are
// equal.
QString unifiedDiff(const QString& before, const QString& after, const QString& path);
