/*
 * Answers whether Git ignores a file or folder: libgit2 finds the repository around it and its
 * index, and PatternList applies its .gitignore files, info/exclude and the user's excludes file.
 * Real folders, repositories by working tree, folder-to-repository lookups, .gitignore lists and
 * folder verdicts are all cached, so one instance can be asked about many paths. A path under a
 * folder left out is ignored; otherwise a tracked path is not, unless its whole repository sits in
 * a folder its enclosing repository ignores. Rules files that are links or not regular files are
 * noted in m_passedOver and skipped; unreadable ones throw Failure.
 */
#include "files/GitIgnoreRules.h"

#include "files/PatternList.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <git2.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// libgit2 is set up once for the process, and never torn down while a thread may use it.
void useLibgit2()
{
    // A function-local static, so git_libgit2_init runs on the first call only; the count it
    // returns is not needed.
    static const int initialised = git_libgit2_init();
    Q_UNUSED(initialised);
}

QString libgit2Error()
{
    const git_error* error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message)
                                   : QStringLiteral("unknown error");
}

QString shown(const QByteArray& path)
{
    return displayPath(decodePath(path));
}

QByteArray folderOf(const QByteArray& path)
{
    // Examples: "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    // Avoids a doubled slash at the root: joined("/", "a") gives "/a", joined("/x", "a") gives
    // "/x/a".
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

// Git reads no repository that belongs to another user unless told to trust it; libgit2
// then says there is none. Such a repository is named, never taken for none.
void refuseUntrusted(const QByteArray& realFolder)
{
    // Climbs through folderOf to the nearest ".git" entry, using lstat so a .git that is a link
    // still counts; it throws when that .git or its folder belongs to a user other than the
    // effective one, and returns quietly otherwise or on reaching "/" or ".".
    for (QByteArray folder = realFolder;; folder = folderOf(folder)) {
        struct stat dotGit {
        };
        struct stat tree {
        };
        if (lstat(joined(folder, ".git").constData(), &dotGit) == 0) {
            if (stat(folder.constData(), &tree) == 0 &&
                (dotGit.st_uid != geteuid() || tree.st_uid != geteuid()))
                throw Failure(
                    QStringLiteral("Git does not trust the repository \"%1\": it belongs to "
                                   "another user, so its ignore rules were not read. If you "
                                   "trust it, tell Git so (git config --global --add "
                                   "safe.directory '%1').")
                        .arg(shown(folder)));
            return;
        }
        if (folder == "/" || folder == ".")
            return;
    }
}

// The user's excludes file: core.excludesFile, else ~/.config/git/ignore.
QByteArray excludesFileOf(git_repository* repository)
{
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) != 0)
        throw Failure(libgit2Error());
    QByteArray path;
    git_buf value = GIT_BUF_INIT;
    // When the key is missing or cannot be read, path stays empty and the XDG location below is
    // used.
    if (git_config_get_path(&value, config, "core.excludesfile") == 0)
        path = QByteArray(value.ptr, qsizetype(value.size));
    git_buf_dispose(&value);
    git_config_free(config);
    if (!path.isEmpty())
        return path;
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset or empty this is $HOME/.config/git/ignore.
    return (xdg.isEmpty() ? qgetenv("HOME") + "/.config" : xdg) + "/git/ignore";
}

} // namespace

struct GitIgnoreRules::Repository {
    git_repository* repository = nullptr;
    git_index* index = nullptr;
    QByteArray workingTree; // its real path, ending in "/"
    // .git/info/exclude, then the user's excludes file: after the .gitignore files.
    std::vector<std::shared_ptr<PatternList>> global;
    // Caching the null as well means a folder without a usable .gitignore is looked at only once.
    QHash<QByteArray, std::shared_ptr<PatternList>> gitignores; // by folder; null: none
    // Folder verdicts by path relative to the working tree, filled by folderLeftOut.
    QHash<QByteArray, bool> leftOutFolders;
    QHash<QByteArray, bool> ignoredByEnclosing; // by the folder chosen

    ~Repository()
    {
        git_index_free(index);
        git_repository_free(repository);
    }

    // A file must have its own index entry; a folder counts as tracked when any entry starts with
    // its path and "/", so "src" is tracked when "src/a.h" is.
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

// Each folder string is resolved once and the answer remembered; when resolving fails the folder
// is kept as given.
QByteArray GitIgnoreRules::realFolder(const QByteArray& folder)
{
    if (const auto known = m_realFolders.constFind(folder); known != m_realFolders.constEnd())
        return *known;
    const QByteArray real = resolvedPath(folder).value_or(folder);
    m_realFolders.insert(folder, real);
    return real;
}

std::shared_ptr<PatternList> GitIgnoreRules::readRules(const QByteArray& path, bool followLink,
                                                       const QByteArray& base)
{
    struct stat status {
    };
    // followLink picks stat or lstat: .gitignore files in the tree use lstat, so a link is
    // reported and skipped, while info/exclude and the excludes file follow links. A missing path
    // (ENOENT, ENOTDIR) gives null quietly; any other error throws.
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
    // Non-blocking, and without following a final link when links are not followed, so a path
    // replaced after lstat by a pipe or a link neither blocks the open nor is followed.
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY |
                                                           O_CLOEXEC |
                                                           (followLink ? 0 : O_NOFOLLOW)));
    if (S_ISREG(status.st_mode) && !file.isOpen())
        throw unreadableRules(path, errno);
    // The first test short-circuits for non-regular files, so fstat is only reached on an opened
    // regular file, and confirms it still is one.
    if (!S_ISREG(status.st_mode) || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_passedOver << QStringLiteral("\"%1\" was passed over: it is %2, not a file of ignore "
                                       "rules.")
                            .arg(shown(path), whatItIs(status.st_mode));
        return nullptr;
    }
    const std::optional<QByteArray> text = readToEnd(file.get());
    if (!text)
        throw unreadableRules(path, errno);
    auto rules = std::make_shared<PatternList>(base);
    rules->addLines(*text);
    return rules;
}

GitIgnoreRules::Repository* GitIgnoreRules::open(const QByteArray& realFolder)
{
    git_repository* opened = nullptr;
    // With no flags libgit2 searches from the folder upward; a repository not found is first
    // checked for belonging to another user.
    const int result = git_repository_open_ext(&opened, realFolder.constData(), 0, nullptr);
    if (result == GIT_ENOTFOUND) {
        refuseUntrusted(realFolder);
        return nullptr;
    }
    const auto failure = [&](const QString& why) {
        git_repository_free(opened);
        return Failure(QStringLiteral("The Git repository that holds \"%1\" could not be read: "
                                      "%2.")
                           .arg(shown(realFolder), why));
    };
    if (result != 0)
        throw failure(libgit2Error());
    if (!git_repository_workdir(opened)) {
        git_repository_free(opened); // bare: no working tree, nothing in it to leave out
        return nullptr;
    }
    // The working tree path ends in "/"; it is chopped so resolvedPath sees a plain folder and
    // added back for the key, so folders of one repository reached by different paths share one
    // Repository.
    QByteArray tree(git_repository_workdir(opened));
    tree.chop(1);
    tree = resolvedPath(tree).value_or(tree) + '/';
    if (const auto known = m_repositories.constFind(tree); known != m_repositories.constEnd()) {
        git_repository_free(opened);
        return known->get();
    }
    auto repository = std::make_shared<Repository>();
    repository->repository = opened;
    repository->workingTree = tree;
    if (git_repository_index(&repository->index, opened) != 0)
        throw failure(libgit2Error()); // the repository is freed with `repository`
    QByteArray excludesFile;
    try {
        excludesFile = excludesFileOf(opened);
    } catch (const Failure& broken) {
        throw failure(broken.description());
    }
    // The common folder is where info/exclude lives, which for a linked worktree is the main
    // repository's folder.
    const QByteArray commonFolder(git_repository_commondir(opened));
    // Order matters: leftOutByRules asks info/exclude before the excludes file, and the first list
    // with a match decides.
    repository->global = {readRules(commonFolder + "info/exclude", true),
                          readRules(excludesFile, true)};
    m_repositories.insert(tree, repository);
    return repository.get();
}

GitIgnoreRules::Repository* GitIgnoreRules::repositoryOf(const QByteArray& realFolder)
{
    // Null answers are cached too, so a folder outside any repository is opened only once.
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
        readRules(repository.workingTree + base + ".gitignore", false, base);
    repository.gitignores.insert(folder, rules);
    return rules.get();
}

// The .gitignore files from the path's own folder up to the working tree's, then the rules
// of the whole repository: the first with a pattern that matches decides.
bool GitIgnoreRules::leftOutByRules(Repository& repository, const QByteArray& relative,
                                    bool isFolder)
{
    // For "a/b/c.h" the folders asked are "a/b", then "a", then the top (empty); the loop stops
    // after the top, when slash is -1 or 0. A negative match keeps the path.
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
    // No list matched: not ignored.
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
    // Checked before the index, so tracked files of a repository ignored as a whole are ignored
    // too.
    if (ignoredByEnclosing(repository, chosen))
        return true;
    if (repository.tracks(relative, isFolder))
        return false;
    // Wrapping in slashes finds ".git" as first, middle or last part: ".git/config" and "sub/.git"
    // match, "a.gitx/b" does not.
    if (('/' + relative + '/').contains("/.git/"))
        return true; // Git's own
    // A folder left out leaves out all it holds: none can be taken back.
    for (qsizetype slash = relative.indexOf('/'); slash >= 0;
         slash = relative.indexOf('/', slash + 1)) {
        if (folderLeftOut(repository, relative.left(slash)))
            return true;
    }
    return isFolder ? folderLeftOut(repository, relative)
                    : leftOutByRules(repository, relative, false);
}

// A repository inside a folder that the repository around it ignores is ignored with it,
// when the folder chosen holds that folder: a folder chosen inside the repository is the
// user's choice of it.
bool GitIgnoreRules::ignoredByEnclosing(Repository& repository, const QByteArray& chosen)
{
    // Both chosen and workingTree end in "/", so choosing the working tree itself counts as inside
    // it.
    if (chosen.startsWith(repository.workingTree))
        return false;
    if (const auto known = repository.ignoredByEnclosing.constFind(chosen);
        known != repository.ignoredByEnclosing.constEnd())
        return *known;
    // The false stored first answers any recursive question about the same pair while the outer
    // lookup is running.
    repository.ignoredByEnclosing.insert(chosen, false); // against any loop of repositories
    const QByteArray tree = repository.workingTree.chopped(1);
    bool ignored = false;
    // A working tree at "/" chops to empty, and nothing can enclose it.
    if (!tree.isEmpty()) {
        // Found from the tree's parent folder; with outer tree "/r/" and tree "/r/vendor/x" the
        // question becomes "vendor/x" as a folder of the outer one, with the same chosen folder,
        // so a chain of nested repositories is climbed.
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
    // The fallback is a real folder inside the repository just found, so with nothing chosen the
    // enclosing-repository rule does not apply.
    return (chosen.isEmpty() ? fallback : realFolder(encodePath(chosen))) + '/';
}

bool GitIgnoreRules::ignores(const QString& path, const QString& chosen)
{
    // Only the folder is resolved, not the name, so a file that is a link is judged by its own
    // name and place.
    const QByteArray file = encodePath(path);
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = realFolder(folderOf(file));
    Repository* repository = repositoryOf(folder);
    if (!repository)
        return false;
    const QByteArray real = joined(folder, file.mid(slash + 1));
    // A path that does not lie under the working tree is never reported as ignored.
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
    // The working tree itself has no relative path; only an enclosing repository can leave it out.
    if (withSlash == repository->workingTree)
        return ignoredByEnclosing(*repository, scope);
    if (!withSlash.startsWith(repository->workingTree))
        return false;
    return ignoredIn(*repository, folder.mid(repository->workingTree.size()), true, scope);
}
