/*
 * Parses the batch program's command line and writes its help text, both from one table of
 * options. optionGroups builds that table once and adds to its first group one switch per entry of
 * SetMarks, followed by --spellings. Each entry points at the Parser method that takes it, so
 * parsing is a name lookup and a dispatch. Parser walks the arguments from index 1, collecting
 * operands and options into BatchOptions, and it stops at the first usage error or at --help or
 * --version, whose text is returned instead of options. After the walk, a replace run must have
 * sets and operands, while a history action has its own checks.
 */
#include "batch/BatchArguments.h"

#include "matching/SetMarks.h"
#include "matching/Spellings.h"
#include "support/Paths.h"

#include <vector>

namespace
{

class Parser;

// One option: how it is written, the value that follows it (none for a switch), what the
// help says of it, and what it does.
struct Option {
    // Written with its dashes, and matched against the part of the argument before any "=".
    QString name;
    // Non-empty only for an option that takes a value; the text itself is just the placeholder the
    // help shows, such as "FILE".
    QString value;
    // As the help names it, when not by its name and value ("--find TEXT --replace TEXT");
    // "-" for an option the help names with another.
    QString shown;
    QString help; // lines divided by "\n"
    // Called with the option's value, or nullopt for a switch given without "=". It is null for a
    // mark option, which take() routes through the mark field instead.
    void (Parser::*take)(const std::optional<QString>& value);
    // A mark every set gets (see SetMarks), for the options made from that table.
    bool FindReplaceSet::*mark = nullptr;
};

struct OptionGroup {
    QString heading;
    std::vector<Option> options;
};

// Declared ahead because optionNamed searches the table, and the table names Parser methods that
// are defined further down.
const std::vector<OptionGroup>& optionGroups();

// A linear search through every group. It returns a pointer into the static table, which lives as
// long as the program, or null for an unknown name.
const Option* optionNamed(const QString& name)
{
    for (const OptionGroup& group : optionGroups()) {
        for (const Option& option : group.options) {
            if (option.name == name)
                return &option;
        }
    }
    return nullptr;
}

// Splits "--name=value"; a value may also follow as the next argument.
std::pair<QString, std::optional<QString>> optionParts(const QString& argument)
{
    // Only the first "=" divides the argument: "--find=a=b" gives the name "--find" and the value
    // "a=b", and "--find=" gives a value that is present but empty.
    const qsizetype equals = argument.indexOf(u'=');
    if (equals < 0)
        return {argument, std::nullopt};
    return {argument.left(equals), argument.mid(equals + 1)};
}

class Parser
{
public:
    explicit Parser(const QStringList& arguments) : m_arguments(arguments) {}

    ParsedArguments parse()
    {
        // Index 0 is the program name. m_next is a member so that take can use the following
        // argument as an option's value. The loop ends once finish or usageError sets m_done.
        for (m_next = 1; m_next < m_arguments.size() && !m_done;)
            take(m_arguments[m_next++]);
        // Covers help, version and a usage error; m_result already holds the output text, or the
        // error text and status.
        if (m_done)
            return std::move(m_result);
        // Checked before the unpaired --find, so a leftover --find next to --undo gets
        // historyAction's message instead.
        if (m_options.action != BatchAction::Replace)
            return historyAction();
        if (m_pendingFind)
            return usageError(QStringLiteral("--find needs a --replace right after it"));
        if (m_options.setSources.isEmpty())
            return usageError(
                QStringLiteral("no sets given: use --sets FILE or --find TEXT --replace TEXT"));
        if (m_options.operands.isEmpty())
            return usageError(QStringLiteral("no files or folders given"));
        m_result.options = std::move(m_options);
        return std::move(m_result);
    }

    // What each option does; the table in optionGroups() names them.
    void takeHelp(const std::optional<QString>&) { finish(batchUsage()); }
    void takeVersion(const std::optional<QString>&)
    {
        finish(BatchProgramName + u' ' + QStringLiteral(TALLOWMERE_VERSION) + u'\n');
    }
    void takeSets(const std::optional<QString>& file)
    {
        // The value is always present here: take supplies one for every option with a value
        // placeholder, or reports it missing.
        m_options.setSources.append(SetSource{*file, {}});
    }
    void takeSeparator(const std::optional<QString>& separator)
    {
        // An empty separator is refused and the earlier separator, or the default, stays.
        if (separator->isEmpty())
            usageError(QStringLiteral("the separator cannot be empty"));
        else
            m_options.separator = *separator;
    }
    void takeFind(const std::optional<QString>& find)
    {
        // It would change nothing, yet count as found in every file.
        if (find->isEmpty())
            usageError(QStringLiteral("--find needs a text to find"));
        else
            m_pendingFind = *find;
    }
    void takeReplace(const std::optional<QString>& replace)
    {
        // --replace works only as the second half of a pair. Clearing the pending find makes each
        // --find pair with exactly one --replace.
        if (!m_pendingFind) {
            usageError(QStringLiteral("--replace needs a --find before it"));
            return;
        }
        // A source with no file, carrying the pair given on the command line; the order of
        // setSources keeps the order in which --sets and the pairs were given.
        m_options.setSources.append(SetSource{{}, {*m_pendingFind, *replace}});
        m_pendingFind.reset();
    }
    // Marks build up in the order given; a mark given twice is pushed twice.
    void takeMark(bool FindReplaceSet::*mark) { m_options.marks.push_back(mark); }
    void takeSpellings(const std::optional<QString>& list)
    {
        // A list that does not parse, or that parses to no kinds at all, is refused, and the
        // spelling kinds stay as they were.
        const std::optional<quint8> kinds = spellingKindsFrom(*list);
        if (!kinds || *kinds == 0)
            usageError(QStringLiteral("--spellings takes a list of %1 divided by commas, not "
                                      "'%2'")
                           .arg(spellingKindsText(AllSpellingKinds), *list));
        else
            m_options.spellingKinds = kinds;
    }
    void takeDiff(const std::optional<QString>&) { m_options.diff = true; }
    void takeWrite(const std::optional<QString>&) { m_options.write = true; }
    void takeAsk(const std::optional<QString>&) { m_options.ask = true; }
    void takeQuiet(const std::optional<QString>&) { m_options.quiet = true; }
    void takeNoLog(const std::optional<QString>&) { m_options.matchLog = false; }
    void takeBinary(const std::optional<QString>&) { m_options.binary = true; }
    void takeInclude(const std::optional<QString>& pattern)
    {
        takePattern(QStringLiteral("--include"), *pattern, m_options.includes);
    }
    void takeExclude(const std::optional<QString>& pattern)
    {
        takePattern(QStringLiteral("--exclude"), *pattern, m_options.excludes);
    }
    void takeGitIgnore(const std::optional<QString>&) { m_options.gitIgnore = true; }
    void takeHidden(const std::optional<QString>&) { m_options.hidden = true; }
    // --list-saves and --redo can only get an id through "="; it is recorded here and refused
    // later by historyAction.
    void takeListSaves(const std::optional<QString>& id)
    {
        takeHistoryAction(BatchAction::ListSaves, id);
    }
    void takeUndo(const std::optional<QString>& id) { takeHistoryAction(BatchAction::Undo, id); }
    void takeRedo(const std::optional<QString>& id) { takeHistoryAction(BatchAction::Redo, id); }

private:
    void take(const QString& argument)
    {
        // An argument that does not start with "-", a lone "-", or anything after "--" is an
        // operand, so "-" reaches the operands as a name.
        if (m_optionsEnded || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            m_options.operands << argument;
            return;
        }
        if (argument == QStringLiteral("--")) {
            m_optionsEnded = true;
            return;
        }
        auto [name, value] = optionParts(argument);
        const Option* option = optionNamed(name);
        // An option that takes a value and was given without "=" uses up the next argument,
        // whatever it looks like; for example, "--find --x" finds "--x".
        if (option && !option->value.isEmpty() && !value) {
            if (m_next == m_arguments.size()) {
                usageError(QStringLiteral("option '%1' needs a value").arg(name));
                return;
            }
            value = m_arguments[m_next++];
        }
        // Checked after the value is taken. While a --find waits, only --replace may follow: even
        // a valid switch such as --write in between is an error, and so is an unknown option,
        // which gets this message first.
        if (m_pendingFind && name != QStringLiteral("--replace")) {
            usageError(QStringLiteral("--find needs a --replace right after it"));
            return;
        }
        if (!option) {
            usageError(QStringLiteral("unknown option '%1'").arg(argument));
            return;
        }
        // Mark options have no take method, so they go through takeMark with their member pointer.
        if (option->mark)
            takeMark(option->mark);
        else
            (this->*option->take)(value);
    }

    void takePattern(const QString& name, const QString& pattern, QStringList& patterns)
    {
        // A pattern of only whitespace counts as empty, but a pattern that is accepted is stored
        // as typed, untrimmed.
        if (pattern.trimmed().isEmpty())
            usageError(QStringLiteral("%1 needs a pattern").arg(name));
        else
            patterns << pattern;
    }

    void takeHistoryAction(BatchAction action, const std::optional<QString>& id)
    {
        // A second history option, even the same one again, is refused because the action is no
        // longer Replace.
        if (m_options.action != BatchAction::Replace) {
            usageError(QStringLiteral("give one of --undo, --redo and --list-saves, once"));
            return;
        }
        m_options.action = action;
        // saveId stays empty when no "=" value was given; m_saveIdGiven tells that case apart from
        // an explicit "--undo=".
        m_options.saveId = id.value_or(QString());
        m_saveIdGiven = id.has_value();
    }

    // --undo takes at most a save's id (as --undo=ID or after it), --redo and --list-saves
    // nothing.
    ParsedArguments historyAction()
    {
        const QString name = m_options.action == BatchAction::Undo ? QStringLiteral("--undo")
                             : m_options.action == BatchAction::Redo
                                 ? QStringLiteral("--redo")
                                 : QStringLiteral("--list-saves");
        if (!m_options.setSources.isEmpty() || m_pendingFind || m_options.write || m_options.diff ||
            m_options.binary)
            return usageError(QStringLiteral("%1 takes no sets and no --write, --diff or "
                                             "--binary")
                                  .arg(name));
        // "--undo ID" arrives with the id as the only operand, since --undo takes no value of its
        // own, so that operand is moved into saveId. With two operands, none is moved and the
        // check below refuses them.
        if (m_options.action == BatchAction::Undo && !m_saveIdGiven &&
            m_options.operands.size() == 1) {
            m_options.saveId = m_options.operands.takeFirst();
            m_saveIdGiven = true;
        }
        if (!m_options.operands.isEmpty())
            return usageError(QStringLiteral("%1 takes no files or folders: \"%2\"")
                                  .arg(name, displayPath(m_options.operands.first())));
        // Only --undo takes an id, so "--redo=x" and "--list-saves=x" end here.
        if (m_options.action != BatchAction::Undo && m_saveIdGiven)
            return usageError(QStringLiteral("%1 takes no value").arg(name));
        // An empty id is a mistake in a script, never a request for the last save.
        if (m_saveIdGiven && m_options.saveId.isEmpty())
            return usageError(QStringLiteral("--undo needs the id of a save (--list-saves "
                                             "lists them), or nothing for the last save"));
        m_result.options = std::move(m_options);
        return std::move(m_result);
    }

    void finish(const QString& out)
    {
        m_result.out = out;
        m_done = true;
    }

    // Sets m_done so that parse's loop stops, and returns a copy of m_result so that parse can
    // return it directly; the take methods drop that return.
    ParsedArguments usageError(const QString& message)
    {
        m_result.errors = usageErrorText(message);
        m_result.status = UsageErrorStatus;
        m_done = true;
        return m_result;
    }

    // A reference: the Parser must not outlive the list it was given, and parseBatchArguments uses
    // it within a single expression.
    const QStringList& m_arguments;
    qsizetype m_next = 1;
    bool m_done = false;
    bool m_optionsEnded = false;
    bool m_saveIdGiven = false;
    BatchOptions m_options;
    // Set by --find and cleared by the next --replace. If it is still set when the arguments end,
    // a --find was left unpaired.
    std::optional<QString> m_pendingFind;
    ParsedArguments m_result;
};

// The marks' options, after the sets' own, made from the one table of marks.
std::vector<OptionGroup> withMarks(std::vector<OptionGroup> groups)
{
    // Each mark becomes a switch with no value, no help name and no take method, carrying its
    // flag's member pointer. It is appended to the sets group after --replace.
    for (const SetMark& mark : SetMarks)
        groups.front().options.push_back(
            {mark.option, {}, {}, QString::fromLatin1(mark.help), nullptr, mark.flag});
    groups.front().options.push_back(
        {"--spellings",
         "LIST",
         {},
         "every set of all spellings, and only these spellings of its\n"
         "words: some of snake,screaming,camel,pascal,kebab,flat\n"
         "(snake user_id, screaming USER_ID, camel userId, pascal\n"
         "UserId, kebab user-id, flat userid; the find text as typed\n"
         "is always found; #no-kebab and the like in a sets file)",
         &Parser::takeSpellings});
    return groups;
}

// Every option, in the order and groups the help shows them.
const std::vector<OptionGroup>& optionGroups()
{
    // Built once on first use and kept for the life of the program, so optionNamed can hand out
    // pointers into it.
    static const std::vector<OptionGroup> groups = withMarks({
        {QStringLiteral("Sets, applied in the order given:"),
         {{"--sets",
           "FILE",
           {},
           "the sets of a sets file, one \"find,replace\" per line",
           &Parser::takeSets},
          {"--separator",
           "SEP",
           {},
           "what divides find and replace in the sets files (default \",\")",
           &Parser::takeSeparator},
          {"--find", "TEXT", "--find TEXT --replace TEXT",
           "one set; exact, case-sensitive (unless a mark below says\n"
           "otherwise), every occurrence (TEXT to find cannot be empty)",
           &Parser::takeFind},
          {"--replace", "TEXT", "-", {}, &Parser::takeReplace}}},
        {QStringLiteral("What to do:"),
         {{"--diff",
           {},
           {},
           "print a unified diff of every file that would change, for\n"
           "patch -p1 or git apply (UTF-16 files are told on standard\n"
           "error, with the binary files left alone)",
           &Parser::takeDiff},
          {"--write",
           {},
           {},
           "save the new texts, each file in its own encoding",
           &Parser::takeWrite},
          {"--ask",
           {},
           {},
           "show each change and ask: y make it, n leave it out, a make\n"
           "it and the rest of the file's, d leave them out, q leave\n"
           "the rest out, keep what was answered and stop (answers are\n"
           "read from standard input, a terminal or not; when they\n"
           "end too soon, the rest is left out and the exit status is 1)",
           &Parser::takeAsk},
          {"--quiet",
           {},
           {},
           "print only the files that change and the problems: no\n"
           "\"unchanged\" or binary lines, and no summary at the end",
           &Parser::takeQuiet},
          {"--no-log",
           {},
           {},
           "leave the backups log (backups.log in $TEMP) alone",
           &Parser::takeNoLog},
          {"--binary",
           {},
           {},
           "work on binary files too (by default a file whose first\n"
           "8,000 bytes hold a NUL character is left alone)",
           &Parser::takeBinary}}},
        {QStringLiteral("Which files of the folders named (files named themselves are always "
                        "processed):"),
         {{"--include",
           "PATTERN",
           {},
           "only files that a pattern takes in (repeatable)",
           &Parser::takeInclude},
          {"--exclude",
           "PATTERN",
           {},
           "not the files that a pattern takes in (repeatable)",
           &Parser::takeExclude},
          {"--git-ignore",
           {},
           {},
           "not the files that Git ignores (.gitignore files,\n"
           ".git/info/exclude and your global excludes)\n"
           "Patterns are read as in a .gitignore file, from the folder\n"
           "named: *.h, build/, /top.txt, **/test_*.py, !keep.h",
           &Parser::takeGitIgnore},
          {"--hidden",
           {},
           {},
           "walk hidden folders too (names starting with \".\"); Git's\n"
           "own folders and files are never walked",
           &Parser::takeHidden},
          {"--help", {}, {}, "show this help and exit", &Parser::takeHelp},
          {"-h", {}, "-", {}, &Parser::takeHelp},
          {"--version", {}, {}, "show the version and exit", &Parser::takeVersion}}},
        {QStringLiteral("Undo (--write keeps the old bytes of every file it replaces, for the "
                        "last 20 saves):"),
         {{"--list-saves",
           {},
           {},
           "list the saves that can be undone, oldest first: id, time,\n"
           "number of files and their size before the save",
           &Parser::takeListSaves},
          {"--undo",
           {},
           "--undo [ID]",
           "restore the files of save ID, or of the last save of a file\n"
           "under the current folder, to what they held before it; each\n"
           "--undo steps one save further back. A file changed since is\n"
           "named and left alone (exit status 1).",
           &Parser::takeUndo},
          {"--redo",
           {},
           {},
           "take the last undo back, when no save came after it",
           &Parser::takeRedo}}},
    });
    return groups;
}

// "  --sets FILE          the sets of ...", the help's lines after the first indented to
// its column, which a long name leaves for a line of its own.
QString helpOf(const Option& option)
{
    // Example: "  --sets FILE" is 13 characters, fewer than Column - 1, so it is padded to 23 and
    // the help starts on the same line. A shown text of 22 characters or more gets a line to
    // itself, and its help starts on the next line, indented 23.
    constexpr qsizetype Column = 23;
    const QString indent(Column, u' ');
    const QString shown =
        option.shown.isEmpty()
            ? option.name + (option.value.isEmpty() ? QString() : u' ' + option.value)
            : option.shown;
    QString text = QStringLiteral("  ") + shown;
    text = text.size() < Column - 1 ? text.leftJustified(Column) : text + u'\n' + indent;
    // Each further line of the help is indented to the column, so the text lines up under the
    // first line.
    return text + option.help.split(u'\n').join(u'\n' + indent) + u'\n';
}

} // namespace

QString batchUsage()
{
    QString usage = QStringLiteral(
        "Usage: tallowmere-batch [OPTION]... FILE_OR_FOLDER...\n"
        "Applies find-and-replace sets, in order, to every file named and to every file of\n"
        "the folders named (with their subfolders; names starting with \"~\" and hidden\n"
        "folders are left out). Without --write nothing is written: each processed file gets\n"
        "a line saying whether it would change.\n");
    for (const OptionGroup& group : optionGroups()) {
        usage += u'\n' + group.heading + u'\n';
        for (const Option& option : group.options) {
            // Entries shown as "-" (--replace and -h) are covered by another entry's help line.
            if (option.shown != QStringLiteral("-"))
                usage += helpOf(option);
        }
    }
    return usage + QStringLiteral(
                       "\n"
                       "Each processed file gets a line: \"unchanged: FILE\", \"would change: "
                       "FILE\",\n"
                       "\"changed: FILE\" or \"skipped (binary): FILE\"; a name with control "
                       "characters\n"
                       "or bytes that are not UTF-8 is written in double quotes with C escapes.\n"
                       "At the end, standard error sums the run up (\"30 of 1,017 files would "
                       "change:\n"
                       "89 replacements by 1 of 1 sets\"), names the sets that matched nothing, "
                       "and warns\n"
                       "of sets that act on one another (\"set 7 changes what set 3 put in\").\n"
                       "\n"
                       "Exit status: 0 when all went well, 1 when a file failed, 2 for a usage "
                       "error.\n"
                       "\n"
                       "Example:\n"
                       "  tallowmere-batch --sets renames.txt --find colour --replace color "
                       "--diff docs/\n");
}

QString usageErrorText(const QString& message)
{
    // Example: "<program>: no files or folders given", followed by the line pointing to --help.
    return BatchProgramName + QStringLiteral(": ") + message + QStringLiteral("\nTry '") +
           BatchProgramName + QStringLiteral(" --help' for more information.\n");
}

ParsedArguments parseBatchArguments(const QStringList& arguments)
{
    // A fresh Parser for each call, so no state carries over from one parse to the next.
    return Parser(arguments).parse();
}
