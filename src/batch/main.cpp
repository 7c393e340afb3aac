#include "batch/BatchCommand.h"
#include "batch/Output.h"
#include "support/Paths.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // A closed standard output must not stop the saving, and a file-size limit is a
    // failure to report, not a reason to end.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    // Taken as bytes: Qt's own decoding drops a leading U+FEFF and replaces the bytes of a
    // file name that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << decodePath(argv[i]);
    DescriptorOutput out(STDOUT_FILENO);
    DescriptorOutput errors(STDERR_FILENO, &out);
    BatchCommand command(out, errors);
    command.showProgress = isatty(STDERR_FILENO);
    command.echoAnswers = !isatty(STDIN_FILENO);
    command.readAnswer = []() -> std::optional<QByteArray> {
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        return QByteArray::fromStdString(line);
    };
    return command.run(arguments);
}
