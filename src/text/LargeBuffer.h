#pragma once

#include <QByteArray>

// A byte array of `size` bytes with undefined content, for a whole file or a whole new
// text. Large ones are backed by huge pages where the system offers them, which saves
// most of the cost of touching fresh memory for the first time.
QByteArray uninitializedBytes(qsizetype size);

// Reserves room for `capacity` bytes in an empty array, backed the same way.
void reserveLarge(QByteArray& bytes, qsizetype capacity);
