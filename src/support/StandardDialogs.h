#pragma once

#include "platform/Platform.h"

// The open dialog of "Add Text File(s)" and "Load Sets From File": "Add File(s) - ...", all
// files, several at once.
FileDialogRequest addFilesDialog();

// The chosen files' full paths as the dialog shows them: the one path as the dialog gave
// it, or each name joined to the folder it was chosen in. Take each through
// exactPathOfShownPath before it reaches the file system.
QStringList chosenPaths(const FileChoice& choice);
