/*
 * Reads the few Git settings this program uses, and safe.directory, by walking Git's configuration
 * sources in Git's order and handing each key and value to a Visit callback. visitProtected covers
 * the system and user files, visitFile reads one file through libgit2 together with its includes,
 * and visitCommandLine parses the environment variables that git -c leaves. readGitSettings and
 * readSafeDirectories each supply a callback that keeps only the keys it wants, so a later value
 * overwrites an earlier one. Keys given in the environment are made canonical first, and any value
 * Git would not take throws a Failure.
 */
#include "ignore_rules/GitConfiguration.h"

#include "ignore_rules/Libgit2Error.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QList>
#include <cerrno>
#include <functional>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{

// A value as Git hands it on: a key written alone ("[core] ignorecase") has none.
struct Setting {
    QByteArray key; // lower case but for a subsection
    std::optional<QByteArray> value;
};
using Visit = std::function<void(const Setting&)>;

Failure configurationFailure(const QString& why)
{
    return Failure(QStringLiteral("Git's configuration could not be read: %1").arg(why));
}

std::optional<QByteArray> environment(const char* name)
{
    // A variable set to nothing differs from one not set: it yields an empty value.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// Git's reading of a boolean; nothing for a value that is none.
std::optional<bool> gitBoolean(const std::optional<QByteArray>& value)
{
    // A key with no value counts as true; an empty value is false. "Yes" gives true, "2" true, "0"
    // false, and "maybe" nothing.
    if (!value)
        return true;
    const QByteArray lower = value->toLower();
    if (lower.isEmpty() || lower == "false" || lower == "no" || lower == "off")
        return false;
    if (lower == "true" || lower == "yes" || lower == "on")
        return true;
    bool isNumber = false;
    const qlonglong number = lower.toLongLong(&isNumber);
    return isNumber ? std::optional<bool>(number != 0) : std::nullopt;
}

bool booleanOf(const Setting& setting)
{
    const std::optional<bool> value = gitBoolean(setting.value);
    if (!value)
        throw configurationFailure(QStringLiteral("bad boolean value '%1' for '%2'")
                                       .arg(QString::fromUtf8(setting.value.value_or("")),
                                            QString::fromUtf8(setting.key)));
    return *value;
}

const QByteArray& valueOf(const Setting& setting)
{
    if (!setting.value)
        throw configurationFailure(
            QStringLiteral("missing value for '%1'").arg(QString::fromUtf8(setting.key)));
    return *setting.value;
}

// "~/x" and "~user/x" as Git turns them into paths.
QByteArray interpolatedPath(const QByteArray& path)
{
    if (!path.startsWith('~'))
        return path;
    const qsizetype slash = path.indexOf('/');
    // "~user/x" gives user "user" and rest "/x"; "~" alone gives an empty user and rest, so it
    // becomes $HOME.
    const QByteArray user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QByteArray rest = slash < 0 ? QByteArray() : path.mid(slash);
    if (user.isEmpty())
        return qgetenv("HOME") + rest;
    const passwd* entry = getpwnam(user.constData());
    // An unknown user is a failure, not a path left as written.
    if (!entry)
        throw configurationFailure(QStringLiteral("no home folder of the user in \"%1\"")
                                       .arg(displayPath(decodePath(path))));
    return QByteArray(entry->pw_dir) + rest;
}

// "Section.Sub.Name" as Git keys it: section and name in lower case, the subsection as it is.
QByteArray canonicalKey(const QByteArray& key)
{
    const qsizetype first = key.indexOf('.');
    const qsizetype last = key.lastIndexOf('.');
    // A key with no dot, a leading dot or a trailing dot is refused. "Remote.Origin.URL" gives
    // "remote" + ".Origin" + ".url"; "Core.IgnoreCase" has one dot, so first and last meet and the
    // whole key is lowered.
    if (first <= 0 || last == key.size() - 1)
        throw configurationFailure(QStringLiteral("\"%1\" is not a key of the form section.name")
                                       .arg(QString::fromUtf8(key)));
    return key.left(first).toLower() + key.mid(first, last - first) + key.mid(last).toLower();
}

// One single-quoted word of GIT_CONFIG_PARAMETERS, as Git's shell quoting writes it
// ('it'\''s'); `at` is left on what follows it.
std::optional<QByteArray> unquotedWord(const QByteArray& text, qsizetype& at)
{
    // `at` must stand on the opening quote; no quote, or a word never closed, gives nothing.
    if (at >= text.size() || text[at] != '\'')
        return std::nullopt;
    QByteArray word;
    for (++at;; ++at) {
        if (at >= text.size())
            return std::nullopt;
        if (text[at] != '\'') {
            word += text[at];
            continue;
        }
        const char next = at + 1 < text.size() ? text[at + 1] : 0;
        const char escaped = at + 2 < text.size() ? text[at + 2] : 0;
        const char resumed = at + 3 < text.size() ? text[at + 3] : 0;
        // The four characters '\'' (or '\!') add one quote (or "!") and step onto the reopening
        // quote, which the loop then passes.
        if (next == '\\' && (escaped == '\'' || escaped == '!') && resumed == '\'') {
            word += escaped;
            at += 3;
            continue;
        }
        // The closing quote is passed, leaving `at` on what follows the word.
        ++at;
        return word;
    }
}

Setting oldStyleParameter(const QByteArray& text)
{
    const qsizetype equals = text.indexOf('=');
    // Split at the first "=": the key is trimmed, the value kept as it is. "a.b" alone has no
    // value; "a.b=" has an empty one.
    const QByteArray key = (equals < 0 ? text : text.left(equals)).trimmed();
    if (key.isEmpty())
        throw configurationFailure(
            QStringLiteral("bogus config parameter: %1").arg(QString::fromUtf8(text)));
    return {canonicalKey(key),
            equals < 0 ? std::nullopt : std::optional<QByteArray>(text.mid(equals + 1))};
}

// GIT_CONFIG_PARAMETERS: 'key=value' or 'key'='value' words, divided by spaces.
void visitParameters(const QByteArray& text, const Visit& visit)
{
    const auto bogus = [] {
        return configurationFailure(QStringLiteral("bogus format in GIT_CONFIG_PARAMETERS"));
    };
    // Past the end counts as no space, so each loop below stops at the end.
    const auto isSpace = [&](qsizetype at) { return at < text.size() && isspace(uchar(text[at])); };
    qsizetype at = 0;
    while (at < text.size()) {
        const std::optional<QByteArray> key = unquotedWord(text, at);
        if (!key)
            throw bogus();
        // A single quoted word, followed by the end or a space, is the old 'key=value' form.
        if (at >= text.size() || isSpace(at)) {
            visit(oldStyleParameter(*key));
        } else if (text[at] == '=') {
            ++at;
            std::optional<QByteArray> value;
            // After "=", either a quoted value or nothing before a space or the end, which means a
            // key with no value.
            if (at < text.size() && text[at] == '\'') {
                value = unquotedWord(text, at);
                if (!value || (at < text.size() && !isSpace(at)))
                    throw bogus();
            } else if (at < text.size() && !isSpace(at)) {
                throw bogus();
            }
            visit({canonicalKey(*key), value});
        } else {
            throw bogus();
        }
        // Only the spaces between words are skipped, so the text must begin with a quote.
        while (isSpace(at))
            ++at;
    }
}

// What `git -c` and GIT_CONFIG_COUNT set, in the order Git reads them.
void visitCommandLine(const Visit& visit)
{
    if (const std::optional<QByteArray> count = environment("GIT_CONFIG_COUNT")) {
        // An empty count means no entries; anything not a number, negative or above INT_MAX is
        // refused.
        bool isNumber = count->isEmpty();
        const qlonglong entries = isNumber ? 0 : count->toLongLong(&isNumber);
        if (!isNumber || entries < 0 || entries > INT_MAX)
            throw configurationFailure(QStringLiteral("bogus count in GIT_CONFIG_COUNT"));
        for (qlonglong i = 0; i < entries; ++i) {
            const QByteArray keyName = "GIT_CONFIG_KEY_" + QByteArray::number(i);
            const QByteArray valueName = "GIT_CONFIG_VALUE_" + QByteArray::number(i);
            const std::optional<QByteArray> key = environment(keyName.constData());
            const std::optional<QByteArray> value = environment(valueName.constData());
            // The message names the first variable missing, the key's before the value's.
            if (!key || !value)
                throw configurationFailure(QStringLiteral("missing config %1")
                                               .arg(QString::fromUtf8(!key ? keyName : valueName)));
            visit({canonicalKey(*key), *value});
        }
    }
    // Read after the counted entries, so its values win over theirs.
    if (const std::optional<QByteArray> parameters = environment("GIT_CONFIG_PARAMETERS"))
        visitParameters(*parameters, visit);
}

// The values one file sets (with those of the files it includes), in its order. A file that
// is not there sets none; one of the user's own that cannot be read is passed over, as Git
// passes it over.
void visitFile(const QByteArray& path, git_config_level_t level, git_repository* repository,
               bool mayBeUnreadable, const Visit& visit)
{
    // An empty path, as from no config home, reads nothing.
    if (path.isEmpty())
        return;
    if (access(path.constData(), R_OK) != 0) {
        // An unreadable file is passed over only where the caller allows it, which is only for the
        // user's files.
        if (errno == ENOENT || errno == ENOTDIR || (mayBeUnreadable && errno == EACCES))
            return;
        throw configurationFailure(QStringLiteral("\"%1\": %2")
                                       .arg(displayPath(decodePath(path)), systemErrorText(errno)));
    }
    git_config* opened = nullptr;
    if (git_config_new(&opened) != 0)
        throw configurationFailure(libgit2Error());
    // Frees the configuration on every way out, including each throw below.
    const std::unique_ptr<git_config, void (*)(git_config*)> config(opened, git_config_free);
    if (git_config_add_file_ondisk(opened, path.constData(), level, repository, 1) != 0)
        throw configurationFailure(libgit2Error());
    // Returning 0 keeps libgit2 iterating; a null value is a key written alone.
    const auto each = [](const git_config_entry* entry, void* payload) {
        (*static_cast<const Visit*>(payload))(
            {QByteArray(entry->name),
             entry->value ? std::optional<QByteArray>(entry->value) : std::nullopt});
        return 0;
    };
    if (git_config_foreach(opened, each, const_cast<Visit*>(&visit)) != 0)
        throw configurationFailure(libgit2Error());
}

std::optional<QByteArray> configHome(const char* file)
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset; a HOME that is set is used even when empty.
    if (!xdg.isEmpty())
        return xdg + "/git/" + file;
    if (const std::optional<QByteArray> home = environment("HOME"))
        return *home + "/.config/git/" + file;
    return std::nullopt;
}

// The system's and the user's files: those Git trusts for safe.directory.
void visitProtected(git_repository* repository, const Visit& visit)
{
    const std::optional<QByteArray> noSystem = environment("GIT_CONFIG_NOSYSTEM");
    // GIT_CONFIG_NOSYSTEM is read as a boolean, so "0" still reads the system file and a bad value
    // throws.
    if (!noSystem || !booleanOf({"GIT_CONFIG_NOSYSTEM", noSystem}))
        visitFile(environment("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig"),
                  GIT_CONFIG_LEVEL_SYSTEM, repository, false, visit);
    // GIT_CONFIG_GLOBAL replaces both user files; set empty, it reads none.
    if (const std::optional<QByteArray> global = environment("GIT_CONFIG_GLOBAL")) {
        visitFile(*global, GIT_CONFIG_LEVEL_GLOBAL, repository, true, visit);
        return;
    }
    // The XDG file is read before ~/.gitconfig, whose values therefore win.
    visitFile(configHome("config").value_or(QByteArray()), GIT_CONFIG_LEVEL_XDG, repository, true,
              visit);
    if (const std::optional<QByteArray> home = environment("HOME"))
        visitFile(*home + "/.gitconfig", GIT_CONFIG_LEVEL_GLOBAL, repository, true, visit);
}

} // namespace

GitSettings readGitSettings(git_repository* repository)
{
    GitSettings settings;
    bool worktreeConfig = false;
    // Each key met overwrites the value before it, so the last source read decides.
    const Visit take = [&](const Setting& setting) {
        if (setting.key == "core.ignorecase")
            settings.ignoreCase = booleanOf(setting);
        else if (setting.key == "core.excludesfile")
            settings.excludesFile = interpolatedPath(valueOf(setting));
        else if (setting.key == "extensions.worktreeconfig")
            worktreeConfig = booleanOf(setting);
    };
    visitProtected(repository, take);
    // The system and user files, then the repository's: later files override earlier ones.
    visitFile(QByteArray(git_repository_commondir(repository)) + "config", GIT_CONFIG_LEVEL_LOCAL,
              repository, false, take);
    // Decided only by the values read so far, not by those from the command line.
    if (worktreeConfig)
        visitFile(QByteArray(git_repository_path(repository)) + "config.worktree",
                  GIT_CONFIG_LEVEL_LOCAL, repository, false, take);
    visitCommandLine(take);
    // Unset gives the XDG ignore file, or empty without any home; "x/ignore" relative becomes the
    // working tree's path followed by "x/ignore"; an empty value stays empty.
    if (!settings.excludesFile)
        settings.excludesFile = configHome("ignore").value_or(QByteArray());
    else if (!settings.excludesFile->isEmpty() && !settings.excludesFile->startsWith('/'))
        settings.excludesFile =
            QByteArray(git_repository_workdir(repository)) + *settings.excludesFile;
    return settings;
}

QByteArrayList readSafeDirectories()
{
    QByteArrayList directories;
    const Visit take = [&](const Setting& setting) {
        if (setting.key == "safe.directory")
            directories << setting.value.value_or(QByteArray());
    };
    // No repository is given, so its own file is never read for this key.
    visitProtected(nullptr, take);
    visitCommandLine(take);
    return directories;
}
