/*
 * Describes the open dialog for adding files, and turns the dialog's choice into full paths by
 * joining each chosen name to the folder when one is given.
 */
#include "support/StandardDialogs.h"

#include "support/Paths.h"

FileDialogRequest addFilesDialog()
{
    return {QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            {{QStringLiteral("All Files (*.*)"), QStringLiteral("*")}},
            true};
}

QStringList chosenPaths(const FileChoice& choice)
{
    QStringList paths;
    for (const QString& name : choice.names)
        paths << (choice.folder.isEmpty() ? name : joinPath(choice.folder, name));
    return paths;
}
