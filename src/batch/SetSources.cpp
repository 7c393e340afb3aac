/*
 * Builds the find/replace sets of a batch run from the command-line sources in order, then applies
 * the run-wide marks and spelling kinds to every set and checks each set's pattern. Any failure
 * returns at once with only the error set, discarding the sets and notices gathered so far.
 */
#include "batch/SetSources.h"

#include "matching/PatternMatcher.h"

#include "sets/SetsFile.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/TextFile.h"

CollectedSets readSetSources(const BatchOptions& options)
{
    CollectedSets collected;
    for (const SetSource& source : options.setSources) {
        // An empty setsFile marks an inline --find/--replace source, whose one set is taken as
        // given.
        if (source.setsFile.isEmpty()) {
            collected.sets.append(source.set);
            continue;
        }
        // A missing file is reported with this message before any read is tried.
        if (!fileExists(source.setsFile))
            return {.error = QStringLiteral("cannot read the sets file \"%1\": it does not exist")
                                 .arg(displayPath(source.setsFile))};
        try {
            const SetsFileContent file = readSetsFile(source.setsFile, options.separator);
            collected.sets.append(file.sets);
            if (!file.linesCut.isEmpty())
                collected.notices +=
                    BatchProgramName + QStringLiteral(": ") +
                    linesCutNotice(source.setsFile, options.separator, file.linesCut) + u'\n';
        } catch (const Failure& failure) {
            return {.error = failure.description()};
        }
    }
    for (FindReplaceSet& set : collected.sets) {
        // Each mark is a pointer to a bool member of FindReplaceSet, turned on in every set, those
        // from sets files included.
        for (bool FindReplaceSet::*mark : options.marks)
            set.*mark = true;
        if (options.spellingKinds) {
            set.allSpellings = true;
            set.spellingKinds = *options.spellingKinds;
        }
    }
    for (qsizetype i = 0; i < collected.sets.size(); ++i) {
        // Checked after the marks are applied, so patternProblem sees each set's final flags; sets
        // are numbered from 1, so the third is "set 3".
        if (const std::optional<QString> problem = patternProblem(collected.sets[i]))
            return {.error = QStringLiteral("set %1's regular expression \"%2\" cannot be "
                                            "used: %3")
                                 .arg(i + 1)
                                 .arg(collected.sets[i].find, *problem)};
    }
    return collected;
}
