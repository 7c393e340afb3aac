#include "files/FileFilter.h"

#include "files/FileList.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <git2.h>
#include <git2/sys/repository.h>

namespace
{

// libgit2 is set up once for the process, and never torn down while a thread may use it.
void useLibgit2()
{
    static const int initialised = git_libgit2_init();
    Q_UNUSED(initialised);
}

QString libgit2Error()
{
    const git_error* error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message)
                                   : QStringLiteral("unknown error");
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

// An empty repository of libgit2's own, with no configuration and an empty working tree,
// holds the patterns as its ignore rules: only they apply.
struct PatternRules::Rules {
    QTemporaryDir emptyFolder;
    git_repository* repository = nullptr;
    git_config* configuration = nullptr;

    ~Rules()
    {
        git_repository_free(repository);
        git_config_free(configuration);
    }
};

PatternRules::PatternRules(const QStringList& patterns)
{
    QByteArray lines;
    for (const QString& pattern : patterns) {
        if (!pattern.trimmed().isEmpty())
            lines += encodePath(pattern) + '\n';
    }
    if (lines.isEmpty())
        return; // no rules, nothing to set up: it matches nothing
    useLibgit2();
    m_rules = std::make_unique<Rules>();
    Rules& rules = *m_rules;
    if (git_repository_new(&rules.repository) != 0 || git_config_new(&rules.configuration) != 0 ||
        git_repository_set_config(rules.repository, rules.configuration) != 0 ||
        git_repository_set_workdir(
            rules.repository, QFile::encodeName(rules.emptyFolder.path()).constData(), 0) != 0 ||
        git_ignore_add_rule(rules.repository, lines.constData()) != 0)
        throw Failure(QStringLiteral("The patterns could not be read: %1.").arg(libgit2Error()));
}

PatternRules::~PatternRules() = default;

bool PatternRules::matches(const QString& relativePath) const
{
    if (!m_rules)
        return false;
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, m_rules->repository,
                                   encodePath(relativePath).constData()) != 0)
        return false;
    return ignored == 1;
}

struct GitIgnoreRules::Repository {
    git_repository* repository = nullptr;
    QByteArray workingTree; // ending in "/"

    ~Repository() { git_repository_free(repository); }
};

GitIgnoreRules::GitIgnoreRules()
{
    useLibgit2();
}

GitIgnoreRules::~GitIgnoreRules() = default;

GitIgnoreRules::Repository* GitIgnoreRules::repositoryOf(const QByteArray& folder)
{
    if (const auto known = m_folders.constFind(folder); known != m_folders.constEnd())
        return known->get();
    git_repository* opened = nullptr;
    const int result = git_repository_open_ext(&opened, folder.constData(), 0, nullptr);
    std::shared_ptr<Repository> repository;
    if (result == 0 && git_repository_workdir(opened)) {
        const QByteArray workingTree(git_repository_workdir(opened));
        repository = m_repositories.value(workingTree);
        if (!repository) {
            repository = std::make_shared<Repository>();
            repository->repository = opened;
            repository->workingTree = workingTree;
            m_repositories.insert(workingTree, repository);
            opened = nullptr;
        }
    } else if (result != 0 && result != GIT_ENOTFOUND) {
        throw Failure(QStringLiteral("The Git working tree that holds \"%1\" could not be read: "
                                     "%2. No file was left out.")
                          .arg(displayPath(decodePath(folder)), libgit2Error()));
    }
    git_repository_free(opened);
    m_folders.insert(folder, repository);
    return repository.get();
}

bool GitIgnoreRules::ignores(const QString& path)
{
    const std::optional<QByteArray> real = resolvedPath(encodePath(path));
    if (!real)
        return false;
    Repository* repository = repositoryOf(folderOf(*real));
    if (!repository || !real->startsWith(repository->workingTree))
        return false;
    const QByteArray relative = real->mid(repository->workingTree.size());
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repository->repository, relative.constData()) != 0)
        throw Failure(QStringLiteral("The ignore rules of the Git working tree \"%1\" could not "
                                     "be read: %2. No file was left out.")
                          .arg(displayPath(decodePath(repository->workingTree)), libgit2Error()));
    return ignored == 1;
}

int leaveOutFiles(FileList& list, const PatternRules& patterns, bool keepMatching)
{
    return list.removeEntriesWhere([&](const QString& path, const QString& base) {
        return patterns.matches(relativePathIn(path, base)) != keepMatching;
    });
}

int leaveOutIgnoredFiles(FileList& list, GitIgnoreRules& rules)
{
    return list.removeEntriesWhere(
        [&](const QString& path, const QString&) { return rules.ignores(path); });
}

QString relativePathIn(const QString& path, const QString& base)
{
    if (!base.isEmpty()) {
        const QString folder = base.endsWith(u'/') ? base : base + u'/';
        if (path.startsWith(folder))
            return path.mid(folder.size());
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringList splitPatterns(const QString& typed)
{
    QStringList patterns;
    for (const QString& pattern : typed.split(u';')) {
        if (!pattern.trimmed().isEmpty())
            patterns << pattern.trimmed();
    }
    return patterns;
}
