#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Failures of many files told once per kind rather than once per file: two failures are of
// one kind when they come from the same place and their descriptions differ only in the
// file they name ("Cannot write the file "a.txt": Permission denied. ..." and the same for
// "b.txt"). A kind is told with the first file's description, then the other files named,
// the first ones and how many more.
class FailureGroups
{
public:
    struct Told {
        QString location;
        int statement = 0;
        QString description;
    };

    // A failure of the file at `path` (empty when it concerns no one file).
    void add(const QString& location, int statement, const QString& path,
             const QString& description);
    bool isEmpty() const { return m_groups.isEmpty(); }
    // One failure per kind, in the order each kind first came; at most `named` other files
    // are named in each.
    QList<Told> told(qsizetype named = 10) const;

private:
    struct Group {
        QString key;
        Told first;
        QStringList others;
    };
    QList<Group> m_groups;
    QHash<QString, qsizetype> m_groupOfKind;
};
