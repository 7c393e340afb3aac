/*
 * Filters the file list with Git-style patterns. PatternRules parses the typed patterns and
 * decides, as Git does, whether a path is taken in, caching the verdict for each folder.
 * leaveOutFiles uses it either to remove the matching entries or to keep only them, and
 * leaveOutIgnoredFiles removes whatever the GitIgnoreRules ignore. Paths are judged relative to
 * the folder they were added from, or by file name alone.
 */
#include "files/FileFilter.h"

#include "files/FileList.h"
#include "files/GitsOwnFiles.h"
#include "support/Paths.h"

namespace
{

bool isInGitsOwnFiles(const QByteArray& relative)
{
    // Wrapping in slashes matches .git only as a whole component: ".git/config" becomes
    // "/.git/config/" and matches, while "a.git/x" does not.
    return ('/' + relative + '/').contains("/.git/");
}

} // namespace

PatternRules::PatternRules(const QStringList& patterns)
{
    for (const QString& pattern : patterns) {
        // Blank patterns are skipped, and ones that do not parse are dropped.
        if (pattern.trimmed().isEmpty())
            continue;
        if (std::optional<GitPattern> parsed = GitPattern::parse(encodePath(pattern)))
            m_list.add(std::move(*parsed));
    }
}

bool PatternRules::folderMatches(const QByteArray& relative) const
{
    if (const auto known = m_folders.constFind(relative); known != m_folders.constEnd())
        return *known;
    const GitPattern* match = m_list.lastMatch(relative, true);
    // The last matching pattern decides, so a later negative ("!") pattern undoes an earlier
    // match.
    const bool matched = match && !match->negative;
    m_folders.insert(relative, matched);
    return matched;
}

bool PatternRules::matches(const QString& relativePath) const
{
    // With no patterns, nothing matches.
    return !m_list.isEmpty() && takenIn(encodePath(relativePath), false);
}

bool PatternRules::takesIn(const QString& relativePath) const
{
    return matches(relativePath) && !isInGitsOwnFiles(encodePath(relativePath));
}

bool PatternRules::matchesFolder(const QString& relativePath) const
{
    return !m_list.isEmpty() && takenIn(encodePath(relativePath), true);
}

// As Git has it, a folder taken in takes in all it holds.
bool PatternRules::takenIn(const QByteArray& relative, bool isFolder) const
{
    return leftOutWithItsFolders(relative, isFolder, [&](const QByteArray& path, bool folder) {
        if (folder)
            return folderMatches(path);
        const GitPattern* match = m_list.lastMatch(path, false);
        return match && !match->negative;
    });
}

int leaveOutFiles(FileList& list, const PatternRules& patterns, bool keepMatching)
{
    GitsOwnFiles gitsOwn;
    return list.removeEntriesWhere([&](const QString& path, const QString& base) {
        const QString relative = relativePathIn(path, base);
        // Without keepMatching, matches are removed; with it, non-matches and Git's own files are
        // removed.
        if (!keepMatching)
            return patterns.matches(relative);
        // Also when the folder added is a Git folder, or the file was added on its own.
        return !patterns.takesIn(relative) ||
               gitsOwn.isGitsOwnFile(encodePath(normaliseRootSeparator(path)));
    });
}

int leaveOutIgnoredFiles(FileList& list, GitIgnoreRules& rules)
{
    return list.removeEntriesWhere(
        [&](const QString& path, const QString& base) { return rules.ignores(path, base); });
}

QString relativePathIn(const QString& path, const QString& base)
{
    if (!base.isEmpty()) {
        // The trailing slash stops "/a/bc" from counting as inside "/a/b".
        const QString folder = normaliseRootSeparator(base + u'/');
        const QString normalised = normaliseRootSeparator(path);
        if (normalised.startsWith(folder))
            return normalised.mid(folder.size());
    }
    // Outside the base, or with no base, only the file name counts: "/x/y/z.txt" gives "z.txt".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringList splitPatterns(const QString& typed)
{
    QStringList patterns;
    // " *.c ; ;*.h" gives "*.c" and "*.h"; the empty pieces are dropped.
    for (const QString& pattern : typed.split(u';')) {
        if (!pattern.trimmed().isEmpty())
            patterns << pattern.trimmed();
    }
    return patterns;
}
