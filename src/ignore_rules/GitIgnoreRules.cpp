#include "ignore_rules/GitIgnoreRules.h"

#include "ignore_rules/GitConfiguration.h"
#include "ignore_rules/Libgit2Error.h"
#include "ignore_rules/PatternList.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// libgit2 is set up once for the process, and never torn down while a thread may use it.
// Whether a repository is trusted is decided here, as Git decides it (libgit2 neither reads
// safe.directory where Git does nor says why it refuses).
void useLibgit2()
{
    static const bool initialised =
        git_libgit2_init() > 0 && git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0) == 0;
    Q_UNUSED(initialised);
}

QString shown(const QByteArray& path)
{
    return displayPath(decodePath(path));
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

// Why a rules file is passed over: what it is instead of a file.
QString whatItIs(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a file");
}

Failure unreadableRules(const QByteArray& path, int error)
{
    return Failure(QStringLiteral("The ignore rules in \"%1\" could not be read: %2.")
                       .arg(shown(path), systemErrorText(error)));
}

// Owned by the user, or, for root, by the user sudo was run by.
bool ownedByUser(const QByteArray& path)
{
    struct stat status {
    };
    if (lstat(path.constData(), &status) != 0)
        return true; // what is not there belongs to no one else
    if (status.st_uid == geteuid())
        return true;
    bool isNumber = false;
    const uint sudoUser = qgetenv("SUDO_UID").toUInt(&isNumber);
    return geteuid() == 0 && isNumber && status.st_uid == sudoUser;
}

bool trustedBySafeDirectory(const QByteArray& repository)
{
    bool trusted = false;
    for (const QByteArray& directory : readSafeDirectories())
        trusted = !directory.isEmpty() && (directory == "*" || directory == repository);
    return trusted;
}

// Git reads no repository that belongs to another user unless told to trust it (with
// safe.directory): such a repository is named, never taken for none.
void refuseUntrusted(git_repository* repository, const QByteArray& workingTree)
{
    QByteArray gitFolder(git_repository_path(repository));
    gitFolder.chop(1);
    struct stat pointer {
    };
    const QByteArray gitFile = workingTree + "/.git";
    const bool throughFile = lstat(gitFile.constData(), &pointer) == 0 && S_ISREG(pointer.st_mode);
    if ((!throughFile || ownedByUser(gitFile)) && ownedByUser(workingTree) &&
        ownedByUser(gitFolder))
        return;
    if (trustedBySafeDirectory(workingTree))
        return;
    throw Failure(QStringLiteral("Git does not trust the repository \"%1\": it belongs to another "
                                 "user, so its ignore rules were not read. If you trust it, tell "
                                 "Git so (git config --global --add safe.directory '%1').")
                      .arg(shown(workingTree)));
}

// Why the index could not be read, and, for the forms of it that Git writes but libgit2
// cannot read, how to turn them into one it can.
QString indexFailure()
{
    const QString why = libgit2Error();
    if (why.contains(QLatin1String("'link'")))
        return why + QStringLiteral(" (a split index; `git update-index --no-split-index` "
                                    "turns it into one this program reads)");
    if (why.contains(QLatin1String("'sdir'")))
        return why + QStringLiteral(" (a sparse index; `git sparse-checkout set "
                                    "--no-sparse-index` turns it into one this program reads)");
    return why;
}

} // namespace

struct GitIgnoreRules::Repository {
    git_repository* repository = nullptr;
    git_index* index = nullptr;
    QByteArray workingTree;  // its real path, ending in "/"
    bool ignoreCase = false; // core.ignoreCase
    // .git/info/exclude, then the user's excludes file: after the .gitignore files.
    std::vector<std::shared_ptr<PatternList>> global;
    QHash<QByteArray, std::shared_ptr<PatternList>> gitignores; // by folder; null: none
    QHash<QByteArray, bool> leftOutFolders;
    QHash<QByteArray, bool> ignoredByEnclosing; // by the folder chosen

    ~Repository()
    {
        git_index_free(index);
        git_repository_free(repository);
    }

    bool tracks(const QByteArray& path, bool isFolder) const
    {
        size_t position = 0;
        if (git_index_find(&position, index, path.constData()) == 0)
            return true;
        return isFolder && git_index_find_prefix(&position, index, (path + '/').constData()) == 0;
    }
};

GitIgnoreRules::GitIgnoreRules()
{
    useLibgit2();
}

GitIgnoreRules::~GitIgnoreRules() = default;

QByteArray GitIgnoreRules::realFolder(const QByteArray& folder)
{
    if (const auto known = m_realFolders.constFind(folder); known != m_realFolders.constEnd())
        return *known;
    const QByteArray real = resolvedPath(folder).value_or(folder);
    m_realFolders.insert(folder, real);
    return real;
}

std::shared_ptr<PatternList> GitIgnoreRules::readRules(const QByteArray& path, bool followLink,
                                                       bool ignoreCase, const QByteArray& base)
{
    struct stat status {
    };
    if ((followLink ? stat(path.constData(), &status) : lstat(path.constData(), &status)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return nullptr;
        throw unreadableRules(path, errno);
    }
    if (S_ISLNK(status.st_mode)) {
        m_passedOver << QStringLiteral("\"%1\" was passed over: it is a symbolic link, which "
                                       "Git does not follow.")
                            .arg(shown(path));
        return nullptr;
    }
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY |
                                                           O_CLOEXEC |
                                                           (followLink ? 0 : O_NOFOLLOW)));
    if (S_ISREG(status.st_mode) && !file.isOpen())
        throw unreadableRules(path, errno);
    if (!S_ISREG(status.st_mode) || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_passedOver << QStringLiteral("\"%1\" was passed over: it is %2, not a file of ignore "
                                       "rules.")
                            .arg(shown(path), whatItIs(status.st_mode));
        return nullptr;
    }
    const std::optional<QByteArray> text = readToEnd(file.get());
    if (!text)
        throw unreadableRules(path, errno);
    auto rules = std::make_shared<PatternList>(base, ignoreCase);
    rules->addLines(*text);
    return rules;
}

GitIgnoreRules::Repository* GitIgnoreRules::open(const QByteArray& realFolder)
{
    git_repository* found = nullptr;
    const int result = git_repository_open_ext(&found, realFolder.constData(), 0, nullptr);
    // Owned from here on, whatever goes wrong: freed once, and only once.
    std::unique_ptr<git_repository, void (*)(git_repository*)> opened(found, git_repository_free);
    if (result == GIT_ENOTFOUND)
        return nullptr;
    const auto failure = [&](const QString& why) {
        return Failure(QStringLiteral("The Git repository that holds \"%1\" could not be read: "
                                      "%2.")
                           .arg(shown(realFolder), why));
    };
    if (result != 0)
        throw failure(libgit2Error());
    if (!git_repository_workdir(opened.get()))
        return nullptr; // bare: no working tree, nothing in it to leave out
    QByteArray tree(git_repository_workdir(opened.get()));
    tree.chop(1);
    tree = resolvedPath(tree).value_or(tree);
    refuseUntrusted(opened.get(), tree);
    tree += '/';
    if (const auto known = m_repositories.constFind(tree); known != m_repositories.constEnd())
        return known->get();
    GitSettings settings;
    try {
        settings = readGitSettings(opened.get());
    } catch (const Failure& broken) {
        throw failure(broken.description());
    }
    auto repository = std::make_shared<Repository>();
    repository->workingTree = tree;
    repository->ignoreCase = settings.ignoreCase;
    if (git_repository_index(&repository->index, opened.get()) != 0)
        throw failure(indexFailure());
    // Whether a name is tracked is asked as Git asks it: whatever its case, with ignoreCase.
    const int caps = git_index_caps(repository->index);
    git_index_set_caps(repository->index, settings.ignoreCase
                                              ? caps | GIT_INDEX_CAPABILITY_IGNORE_CASE
                                              : caps & ~GIT_INDEX_CAPABILITY_IGNORE_CASE);
    const QByteArray commonFolder(git_repository_commondir(opened.get()));
    repository->global = {readRules(commonFolder + "info/exclude", true, settings.ignoreCase),
                          settings.excludesFile->isEmpty()
                              ? nullptr
                              : readRules(*settings.excludesFile, true, settings.ignoreCase)};
    repository->repository = opened.release();
    m_repositories.insert(tree, repository);
    return repository.get();
}

GitIgnoreRules::Repository* GitIgnoreRules::repositoryOf(const QByteArray& realFolder)
{
    if (const auto known = m_folders.constFind(realFolder); known != m_folders.constEnd())
        return *known;
    Repository* repository = open(realFolder);
    m_folders.insert(realFolder, repository);
    return repository;
}

const PatternList* GitIgnoreRules::gitignoreOf(Repository& repository, const QByteArray& folder)
{
    if (const auto known = repository.gitignores.constFind(folder);
        known != repository.gitignores.constEnd())
        return known->get();
    // Its patterns with a "/" are read from its own folder.
    const QByteArray base = folder.isEmpty() ? QByteArray() : folder + '/';
    std::shared_ptr<PatternList> rules =
        readRules(repository.workingTree + base + ".gitignore", false, repository.ignoreCase, base);
    repository.gitignores.insert(folder, rules);
    return rules.get();
}

// The .gitignore files from the path's own folder up to the working tree's, then the rules
// of the whole repository: the first with a pattern that matches decides.
bool GitIgnoreRules::leftOutByRules(Repository& repository, const QByteArray& relative,
                                    bool isFolder)
{
    for (qsizetype slash = relative.lastIndexOf('/');;
         slash = relative.lastIndexOf('/', slash - 1)) {
        const QByteArray folder = slash < 0 ? QByteArray() : relative.left(slash);
        if (const PatternList* rules = gitignoreOf(repository, folder)) {
            if (const GitPattern* match = rules->lastMatch(relative, isFolder))
                return !match->negative;
        }
        if (slash <= 0)
            break;
    }
    for (const std::shared_ptr<PatternList>& rules : repository.global) {
        if (const GitPattern* match = rules ? rules->lastMatch(relative, isFolder) : nullptr)
            return !match->negative;
    }
    return false;
}

bool GitIgnoreRules::folderLeftOut(Repository& repository, const QByteArray& relative)
{
    if (const auto known = repository.leftOutFolders.constFind(relative);
        known != repository.leftOutFolders.constEnd())
        return *known;
    const bool leftOut = leftOutByRules(repository, relative, true);
    repository.leftOutFolders.insert(relative, leftOut);
    return leftOut;
}

bool GitIgnoreRules::ignoredIn(Repository& repository, const QByteArray& relative, bool isFolder,
                               const QByteArray& chosen)
{
    if (ignoredByEnclosing(repository, chosen))
        return true;
    if (repository.tracks(relative, isFolder))
        return false;
    if (('/' + relative + '/').contains("/.git/"))
        return true; // Git's own
    return leftOutWithItsFolders(relative, isFolder, [&](const QByteArray& path, bool folder) {
        return folder ? folderLeftOut(repository, path) : leftOutByRules(repository, path, false);
    });
}

// A repository inside a folder that the repository around it ignores is ignored with it,
// when the folder chosen holds that folder: a folder chosen inside the repository is the
// user's choice of it.
bool GitIgnoreRules::ignoredByEnclosing(Repository& repository, const QByteArray& chosen)
{
    if (chosen.startsWith(repository.workingTree))
        return false;
    if (const auto known = repository.ignoredByEnclosing.constFind(chosen);
        known != repository.ignoredByEnclosing.constEnd())
        return *known;
    repository.ignoredByEnclosing.insert(chosen, false); // against any loop of repositories
    const QByteArray tree = repository.workingTree.chopped(1);
    bool ignored = false;
    if (!tree.isEmpty()) {
        Repository* outer = repositoryOf(realFolder(folderOf(tree)));
        if (outer && outer != &repository && tree.startsWith(outer->workingTree))
            ignored = ignoredIn(*outer, tree.mid(outer->workingTree.size()), true, chosen);
    }
    repository.ignoredByEnclosing.insert(chosen, ignored);
    return ignored;
}

// The folder chosen, as a real path ending in "/": the file's own when none is given.
QByteArray GitIgnoreRules::chosenFolder(const QString& chosen, const QByteArray& fallback)
{
    return (chosen.isEmpty() ? fallback : realFolder(encodePath(chosen))) + '/';
}

bool GitIgnoreRules::ignores(const QString& path, const QString& chosen)
{
    const QByteArray file = encodePath(path);
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = realFolder(folderOf(file));
    Repository* repository = repositoryOf(folder);
    if (!repository)
        return false;
    const QByteArray real = joined(folder, file.mid(slash + 1));
    if (!real.startsWith(repository->workingTree))
        return false;
    return ignoredIn(*repository, real.mid(repository->workingTree.size()), false,
                     chosenFolder(chosen, folder));
}

bool GitIgnoreRules::ignoresFolder(const QString& path, const QString& chosen)
{
    const QByteArray folder = realFolder(encodePath(path));
    Repository* repository = repositoryOf(folder);
    if (!repository)
        return false;
    const QByteArray withSlash = folder + '/';
    const QByteArray scope = chosenFolder(chosen, folder);
    if (withSlash == repository->workingTree)
        return ignoredByEnclosing(*repository, scope);
    if (!withSlash.startsWith(repository->workingTree))
        return false;
    return ignoredIn(*repository, folder.mid(repository->workingTree.size()), true, scope);
}
