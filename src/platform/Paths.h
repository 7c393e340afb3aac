#pragma once

#include <QString>

// Paths use "/". A path built from a folder and a name is folder + "/" + name, and every
// doubled separator in it is then made single, so that the root folder "/" joined with a
// name gives "/name", not "//name".
inline QString NormaliseRootSeparator(QString path)
{
    return path.replace(QStringLiteral("//"), QStringLiteral("/"));
}

inline QString joinPath(const QString& folder, const QString& name)
{
    return NormaliseRootSeparator(folder + u'/' + name);
}
