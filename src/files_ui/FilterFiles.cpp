/*
 * Runs the file list's three filters, each step under its own error site. Both pattern filters
 * share filterByPatterns, which differ only in the verb the prompt starts with and whether
 * matching files are kept or left out. The Git filter hands the list to leaveOutIgnoredFiles with
 * a GitIgnoreRules that also gathers the rules files it passed over, named after the count.
 */
#include "files_ui/FilterFiles.h"

#include "files/FileFilter.h"
#include "files/FileList.h"
#include "platform/Platform.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"

namespace
{

using Site = ErrorSites::FilterFiles;

QString leftOutText(int count)
{
    // The count is given with its noun, "1 file" for one, followed by " left out.".
    return counted(count, "1 file", "files") + QStringLiteral(" left out.");
}

void sayHowMany(Platform& platform, ErrorTrap& trap, int count)
{
    trap.run(Site::SayHowMany, [&] {
        platform.messageBox({leftOutText(count), ApplicationTitle});
    });
}

// The box carries the program's title, as every input box does; its prompt says which of
// the two it is.
void filterByPatterns(Platform& platform, FileList& list, const QString& what, bool keepMatching)
{
    ErrorTrap trap(platform, Site::site);
    const QStringList patterns = trap.value(Site::AskPatterns, QStringList(), [&] {
        return splitPatterns(platform.inputBox(
            ApplicationTitle,
            what + QStringLiteral(
                       " the files matching these patterns, divided by \";\", as in a .gitignore "
                       "file (*.h; build/; **/test_*.py), each read from the folder its file was "
                       "added from:"),
            QString()));
    });
    // No patterns ends the filter here, with the list untouched and no count shown.
    if (patterns.isEmpty())
        return;
    const int count = trap.value(Site::LeaveOutFiles, 0, [&] {
        // The rules are built inside the trapped step, so a failure to read the patterns is
        // reported as one of leaving files out.
        const PatternRules rules(patterns);
        return leaveOutFiles(list, rules, keepMatching);
    });
    sayHowMany(platform, trap, count);
}

} // namespace

void keepOnlyFilesMatching(Platform& platform, FileList& list)
{
    filterByPatterns(platform, list, QStringLiteral("Keep only"), true);
}

void leaveOutFilesMatching(Platform& platform, FileList& list)
{
    filterByPatterns(platform, list, QStringLiteral("Leave out"), false);
}

// The list stays as it was when the rules cannot all be read; rules files passed over are
// named after the count.
void leaveOutFilesGitIgnores(Platform& platform, FileList& list)
{
    ErrorTrap trap(platform, Site::site);
    GitIgnoreRules rules;
    const int count = trap.value(Site::LeaveOutFiles, 0, [&] {
        try {
            return leaveOutIgnoredFiles(list, rules);
        } catch (const Failure& failure) {
            // The failure is thrown again with words added, so the user learns that the list is as
            // it was.
            throw Failure(failure.description() + QStringLiteral(" No file was left out."));
        }
    });
    trap.run(Site::SayHowMany, [&] {
        QStringList told{leftOutText(count)};
        // Each passed-over rules file gets a paragraph of its own after the count.
        told << rules.passedOver();
        platform.messageBox({told.join(QStringLiteral("\n\n")), ApplicationTitle});
    });
}
