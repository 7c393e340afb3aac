// Our engine as a whole process, for the benchmarks: reads a sets file (one "find,replace"
// per line), reads the input file, applies the sets and writes the new text to the output.
#include "Replacement.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

FindReplaceSets readSets(const QString& path)
{
    FindReplaceSets sets;
    const QStringList lines = ReadTextFile(path).toString().remove(u'\r').split(u'\n');
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma >= 0)
            sets.append({line.left(comma), line.mid(comma + 1)});
    }
    return sets;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: bench-engine SETS INPUT OUTPUT\n", stderr);
        return 2;
    }
    const FindReplaceSets sets = readSets(arguments[1]);
    const TextFileContent input = ReadTextFile(arguments[2]);
    const ReplacementOutcome outcome = applySets(input.text, sets);
    QFile output(arguments[3]);
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(outcome.text.bytes()) != outcome.text.bytes().size())
        return 1;
    return 0;
}
