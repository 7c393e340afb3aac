/*
 * Gathers the files of a batch run from its operands. Each operand is stat'ed: a folder is walked
 * and its files filtered, a regular file is taken as it is, and one that is refused, cannot be
 * stat'ed or is of another kind is reported through the problem callback. Files are kept once per
 * file identity, so a file reached by two names is listed under the first path found. files() does
 * the whole walk; passedOver() and hiddenFolders() report on it afterwards.
 */
#include "batch/OperandFiles.h"

#include "files/FolderWalk.h"
#include "files/NeverInput.h"
#include "support/Paths.h"

#include <cerrno>

OperandFiles::OperandFiles(const BatchOptions& options, std::function<void(const QString&)> problem)
    : m_options(options), m_problem(std::move(problem)), m_includes(options.includes),
      m_excludes(options.excludes)
{
    // Without --git-ignore m_gitIgnores stays null, and chosen and leftOutFolder then skip Git's
    // rules entirely.
    if (options.gitIgnore)
        m_gitIgnores = std::make_unique<GitIgnoreRules>();
}

QStringList OperandFiles::files()
{
    NeverInput neverInput;
    for (const QString& operand : m_options.operands) {
        const std::optional<struct stat> status = statusOf(operand);
        // Refusal is asked only of an operand that exists, so on a failed stat nothing runs
        // between statusOf and the errno read below.
        const std::optional<QString> refusal = status ? neverInput.refusal(operand) : std::nullopt;
        if (refusal)
            m_problem(*refusal);
        else if (!status)
            m_problem(QStringLiteral("cannot open \"%1\": %2")
                          .arg(displayPath(operand), systemErrorText(errno)));
        else if (S_ISDIR(status->st_mode))
            addFolder(operand);
        else if (S_ISREG(status->st_mode))
            add(operand, identityOf(*status));
        else
            m_problem(QStringLiteral("cannot read \"%1\": it is not a regular file")
                          .arg(displayPath(operand)));
    }
    return m_files;
}

QStringList OperandFiles::passedOver() const
{
    return m_gitIgnores ? m_gitIgnores->passedOver() : QStringList();
}

void OperandFiles::addFolder(const QString& folder)
{
    // The walk asks leftOutFolder of each folder it finds, so an excluded or ignored folder is
    // pruned before its contents are read.
    const FolderContents contents = walkFolder(
        folder, {}, [&](const QString& found) { return leftOutFolder(found, folder); },
        m_options.hidden);
    for (const QString& problem : contents.problems)
        m_problem(problem);
    m_hiddenFolders << contents.hiddenFolders;
    for (const WalkedFile& file : contents.files) {
        if (chosen(file.path, folder))
            add(file.path, file.identity);
    }
}

void OperandFiles::add(const QString& path, const FileIdentity& identity)
{
    // The first path to reach an identity wins; later names of the same file are dropped silently.
    if (m_seen.contains(identity))
        return;
    m_seen.insert(identity);
    m_files << path;
}

// Whether a file found in the folder operand `folder` passes --include, --exclude and
// --git-ignore. An include never takes Git's own files (.git).
bool OperandFiles::chosen(const QString& path, const QString& folder)
{
    // Include and exclude patterns see the path relative to the folder operand, while Git's rules
    // get the full path and the folder.
    const QString relative = relativePathIn(path, folder);
    if (!m_includes.isEmpty() && !m_includes.takesIn(relative))
        return false;
    if (m_excludes.matches(relative))
        return false;
    return !m_gitIgnores || !m_gitIgnores->ignores(path, folder);
}

// A folder that --exclude or --git-ignore leaves out, with all it holds, is not even read.
bool OperandFiles::leftOutFolder(const QString& path, const QString& folder)
{
    return m_excludes.matchesFolder(relativePathIn(path, folder)) ||
           (m_gitIgnores && m_gitIgnores->ignoresFolder(path, folder));
}
