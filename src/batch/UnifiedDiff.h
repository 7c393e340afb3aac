#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A unified diff of two texts, line by line with three lines of context, as `diff -u`
// writes it and `patch` reads it, its sides labelled `beforeName` and `afterName`. The
// texts are the bytes of their files in an 8-bit encoding (UTF-8 or Windows-1252, where a
// line ends with byte 0A), and the diff holds them as they are, so that it applies to those
// files exactly. Empty when the texts are equal.
QByteArray unifiedDiff(QByteArrayView before, QByteArrayView after, QByteArrayView beforeName,
                       QByteArrayView afterName);
