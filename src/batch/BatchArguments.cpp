#include "batch/BatchArguments.h"

#include "sets/SetsFile.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/TextFile.h"

QString batchUsage()
{
    return QStringLiteral(
        "Usage: tallowmere-batch [OPTION]... FILE_OR_FOLDER...\n"
        "Applies find-and-replace sets, in order, to every file named and to every file of\n"
        "the folders named (with their subfolders; names starting with \"~\" and hidden\n"
        "folders are left out). Without --write nothing is written: each processed file gets\n"
        "a line saying whether it would change.\n"
        "\n"
        "Sets, applied in the order given:\n"
        "  --sets FILE          the sets of a sets file, one \"find,replace\" per line\n"
        "  --separator SEP      what divides find and replace in the sets files (default \",\")\n"
        "  --find TEXT --replace TEXT\n"
        "                       one set; exact, case-sensitive, every occurrence (TEXT to\n"
        "                       find cannot be empty)\n"
        "  --whole-words        every set replaces only whole words: occurrences with no\n"
        "                       letter, digit, combining mark or \"_\" just before or after\n"
        "                       (in a sets file, a line \"find,replace,#whole-words\" marks\n"
        "                       one set)\n"
        "\n"
        "What to do:\n"
        "  --diff               print a unified diff of every file that would change, for\n"
        "                       patch -p1 or git apply (UTF-16 files are told on standard\n"
        "                       error, with the binary files left alone)\n"
        "  --write              save the new texts, each file in its own encoding\n"
        "  --ask                show each change and ask: y make it, n leave it out, a make\n"
        "                       it and the rest of the file's, d leave them out, q leave\n"
        "                       the rest out, keep what was answered and stop (answers are\n"
        "                       read from standard input, a terminal or not; when they\n"
        "                       end too soon, the rest is left out and the exit status is 1)\n"
        "  --no-log             leave the backups log (backups.log in $TEMP) alone\n"
        "  --binary             work on binary files too (by default a file whose first\n"
        "                       8,000 bytes hold a NUL character is left alone)\n"
        "\n"
        "Which files of the folders named (files named themselves are always processed):\n"
        "  --include PATTERN    only files that a pattern takes in (repeatable)\n"
        "  --exclude PATTERN    not the files that a pattern takes in (repeatable)\n"
        "  --git-ignore         not the files that Git ignores (.gitignore files,\n"
        "                       .git/info/exclude and your global excludes)\n"
        "                       Patterns are read as in a .gitignore file, from the folder\n"
        "                       named: *.h, build/, /top.txt, **/test_*.py, !keep.h\n"
        "  --help               show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Undo (--write keeps the old bytes of every file it replaces, for the last 20 saves):\n"
        "  --list-saves         list the saves that can be undone, oldest first: id, time,\n"
        "                       number of files and their size before the save\n"
        "  --undo [ID]          restore the files of the last save, or of save ID, to what\n"
        "                       they held before it; a file changed since is named and left\n"
        "                       alone (exit status 1). An undo can be undone in turn.\n"
        "\n"
        "Each processed file gets a line: \"unchanged: FILE\", \"would change: FILE\",\n"
        "\"changed: FILE\" or \"skipped (binary): FILE\"; a name with control characters\n"
        "or bytes that are not UTF-8 is written in double quotes with C escapes.\n"
        "\n"
        "Exit status: 0 when all went well, 1 when a file failed, 2 for a usage error.\n"
        "\n"
        "Example:\n"
        "  tallowmere-batch --sets renames.txt --find colour --replace color --diff docs/\n");
}

namespace
{

// Where a set comes from: a sets file, or a --find/--replace pair.
struct SetSource {
    bool fromFile = false;
    QString setsFile;
    FindReplaceSet set;
};

// Splits "--name=value"; a value may also follow as the next argument.
std::pair<QString, std::optional<QString>> optionParts(const QString& argument)
{
    const qsizetype equals = argument.indexOf(u'=');
    if (equals < 0)
        return {argument, std::nullopt};
    return {argument.left(equals), argument.mid(equals + 1)};
}

bool takesValue(const QString& option)
{
    static const QStringList withValue = {"--sets",    "--separator", "--find",
                                          "--replace", "--include",   "--exclude"};
    return withValue.contains(option);
}

class Parser
{
public:
    explicit Parser(const QStringList& arguments) : m_arguments(arguments) {}

    ParsedArguments parse()
    {
        for (m_next = 1; m_next < m_arguments.size() && !m_done;)
            take(m_arguments[m_next++]);
        if (m_done)
            return std::move(m_result);
        if (m_options.action != BatchAction::Replace)
            return historyAction();
        if (m_pendingFind)
            return usageError(QStringLiteral("--find needs a --replace right after it"));
        if (m_sources.isEmpty())
            return usageError(
                QStringLiteral("no sets given: use --sets FILE or --find TEXT --replace TEXT"));
        if (m_options.operands.isEmpty())
            return usageError(QStringLiteral("no files or folders given"));
        return collectSets();
    }

private:
    void take(const QString& argument)
    {
        if (m_optionsEnded || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            m_options.operands << argument;
            return;
        }
        if (argument == QStringLiteral("--")) {
            m_optionsEnded = true;
            return;
        }
        auto [name, value] = optionParts(argument);
        if (takesValue(name) && !value) {
            if (m_next == m_arguments.size()) {
                usageError(QStringLiteral("option '%1' needs a value").arg(name));
                return;
            }
            value = m_arguments[m_next++];
        }
        if (m_pendingFind && name != QStringLiteral("--replace")) {
            usageError(QStringLiteral("--find needs a --replace right after it"));
            return;
        }
        takeOption(name, value.value_or(QString()), argument);
    }

    void takeOption(const QString& name, const QString& value, const QString& argument)
    {
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            finish(batchUsage());
        } else if (name == QStringLiteral("--version")) {
            finish(BatchProgramName + u' ' + QStringLiteral(TALLOWMERE_VERSION) + u'\n');
        } else if (name == QStringLiteral("--sets")) {
            m_sources.append({true, value, {}});
        } else if (name == QStringLiteral("--separator")) {
            if (value.isEmpty())
                usageError(QStringLiteral("the separator cannot be empty"));
            else
                m_separator = value;
        } else if (name == QStringLiteral("--undo") || name == QStringLiteral("--list-saves")) {
            takeHistoryAction(name, argument.contains(u'=') ? std::optional(value) : std::nullopt);
        } else if (name == QStringLiteral("--include") || name == QStringLiteral("--exclude")) {
            if (value.trimmed().isEmpty())
                usageError(QStringLiteral("%1 needs a pattern").arg(name));
            else
                (name == QStringLiteral("--include") ? m_options.includes : m_options.excludes)
                    << value;
        } else if (name == QStringLiteral("--find")) {
            // It would change nothing, yet count as found in every file.
            if (value.isEmpty())
                usageError(QStringLiteral("--find needs a text to find"));
            else
                m_pendingFind = value;
        } else if (name == QStringLiteral("--replace")) {
            if (!m_pendingFind) {
                usageError(QStringLiteral("--replace needs a --find before it"));
                return;
            }
            m_sources.append({false, {}, {*m_pendingFind, value}});
            m_pendingFind.reset();
        } else if (!takeSwitch(name)) {
            usageError(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }

    bool takeSwitch(const QString& name)
    {
        if (name == QStringLiteral("--write"))
            m_options.write = true;
        else if (name == QStringLiteral("--diff"))
            m_options.diff = true;
        else if (name == QStringLiteral("--no-log"))
            m_options.backupsLog = false;
        else if (name == QStringLiteral("--binary"))
            m_options.binary = true;
        else if (name == QStringLiteral("--git-ignore"))
            m_options.gitIgnore = true;
        else if (name == QStringLiteral("--whole-words"))
            m_wholeWords = true;
        else if (name == QStringLiteral("--ask"))
            m_options.ask = true;
        else
            return false;
        return true;
    }

    void takeHistoryAction(const QString& name, const std::optional<QString>& id)
    {
        if (m_options.action != BatchAction::Replace) {
            usageError(QStringLiteral("give --undo or --list-saves once, not both"));
            return;
        }
        m_options.action =
            name == QStringLiteral("--undo") ? BatchAction::Undo : BatchAction::ListSaves;
        m_options.saveId = id.value_or(QString());
        m_saveIdGiven = id.has_value();
    }

    // --undo takes at most a save's id (as --undo=ID or after it), --list-saves nothing.
    ParsedArguments historyAction()
    {
        const QString name = m_options.action == BatchAction::Undo ? QStringLiteral("--undo")
                                                                   : QStringLiteral("--list-saves");
        if (!m_sources.isEmpty() || m_pendingFind || m_options.write || m_options.diff ||
            m_options.binary)
            return usageError(QStringLiteral("%1 takes no sets and no --write, --diff or "
                                             "--binary")
                                  .arg(name));
        if (m_options.action == BatchAction::Undo && !m_saveIdGiven &&
            m_options.operands.size() == 1) {
            m_options.saveId = m_options.operands.takeFirst();
            m_saveIdGiven = true;
        }
        if (!m_options.operands.isEmpty())
            return usageError(QStringLiteral("%1 takes no files or folders: \"%2\"")
                                  .arg(name, displayPath(m_options.operands.first())));
        if (m_options.action == BatchAction::ListSaves && m_saveIdGiven)
            return usageError(QStringLiteral("--list-saves takes no value"));
        // An empty id is a mistake in a script, never a request for the last save.
        if (m_saveIdGiven && m_options.saveId.isEmpty())
            return usageError(QStringLiteral("--undo needs the id of a save (--list-saves "
                                             "lists them), or nothing for the last save"));
        m_result.options = std::move(m_options);
        return std::move(m_result);
    }

    ParsedArguments collectSets()
    {
        for (const SetSource& source : std::as_const(m_sources)) {
            if (!source.fromFile) {
                m_options.sets.append(source.set);
                continue;
            }
            if (!fileExists(source.setsFile))
                return usageError(
                    QStringLiteral("cannot read the sets file \"%1\": it does not exist")
                        .arg(displayPath(source.setsFile)));
            try {
                const SetsFileContent file = readSetsFile(source.setsFile, m_separator);
                m_options.sets.append(file.sets);
                if (!file.linesCut.isEmpty())
                    m_result.errors += BatchProgramName + QStringLiteral(": ") +
                                       linesCutNotice(source.setsFile, m_separator, file.linesCut) +
                                       u'\n';
            } catch (const Failure& failure) {
                return usageError(failure.description());
            }
        }
        if (m_wholeWords) {
            for (FindReplaceSet& set : m_options.sets)
                set.wholeWords = true;
        }
        m_result.options = std::move(m_options);
        return std::move(m_result);
    }

    void finish(const QString& out)
    {
        m_result.out = out;
        m_done = true;
    }

    ParsedArguments usageError(const QString& message)
    {
        m_result.errors = BatchProgramName + QStringLiteral(": ") + message +
                          QStringLiteral("\nTry '") + BatchProgramName +
                          QStringLiteral(" --help' for more information.\n");
        m_result.status = UsageErrorStatus;
        m_done = true;
        return m_result;
    }

    const QStringList& m_arguments;
    qsizetype m_next = 1;
    bool m_done = false;
    bool m_optionsEnded = false;
    bool m_saveIdGiven = false;
    bool m_wholeWords = false;
    BatchOptions m_options;
    QList<SetSource> m_sources;
    QString m_separator = QStringLiteral(",");
    std::optional<QString> m_pendingFind;
    ParsedArguments m_result;
};

} // namespace

ParsedArguments parseBatchArguments(const QStringList& arguments)
{
    return Parser(arguments).parse();
}
