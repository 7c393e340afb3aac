/*
 * Groups failures by a key made of the location, the statement number and the description with its
 * quoted file name blanked. The first failure of a key keeps its full text; later ones only add
 * their display path to that group. told then appends to each first description how many other
 * files met the same failure, naming up to `named` of them.
 */
#include "support/FailureGroups.h"

#include "support/Counted.h"
#include "support/Paths.h"

namespace
{

// What a failure says with the file it names left out; itself when it names none.
QString kindOf(const QString& location, int statement, const QString& path,
               const QString& description)
{
    QString kind = description;
    if (!path.isEmpty())
        kind.replace(u'"' + displayPath(path) + u'"', QStringLiteral("\"\""));
    return location + u'\n' + QString::number(statement) + u'\n' + kind;
}

} // namespace

void FailureGroups::add(const QString& location, int statement, const QString& path,
                        const QString& description)
{
    const QString key = kindOf(location, statement, path, description);
    if (const auto known = m_groupOfKind.constFind(key);
        known != m_groupOfKind.constEnd() && !path.isEmpty()) {
        m_groups[*known].others << displayPath(path);
        return;
    }
    m_groupOfKind.insert(key, m_groups.size());
    m_groups.append({key, {location, statement, description}, {}});
}

QList<FailureGroups::Told> FailureGroups::told(qsizetype named) const
{
    QList<Told> told;
    for (const Group& group : m_groups) {
        Told one = group.first;
        if (!group.others.isEmpty()) {
            const qsizetype count = group.others.size();
            one.description += count == 1
                                   ? QStringLiteral("\n\nThe same happened to 1 other file:\n")
                                   : QStringLiteral("\n\nThe same happened to %1 other files:\n")
                                         .arg(grouped(count));
            // With 12 other files and `named` 10, the first 10 are listed and "and 2 more"
            // follows.
            one.description += group.others.first(std::min(count, named)).join(u'\n');
            if (count > named)
                one.description += QStringLiteral("\nand %1 more").arg(grouped(count - named));
        }
        told << one;
    }
    return told;
}
