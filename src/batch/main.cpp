#include "BatchCommand.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream errors(stderr);
    BatchCommand command(out, errors);
    command.showProgress = isatty(STDERR_FILENO);
    return command.run(application.arguments());
}
