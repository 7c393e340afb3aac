#pragma once

#include <QByteArray>
#include <QString>

// Small helpers for tests that work on real files in a temporary folder.
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
