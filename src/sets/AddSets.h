#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <functional>
#include <optional>

class Platform;
class SetList;

// Checks the dialog's lines: nothing when they are accepted, else the message to show. No
// replace lines means a replace text left empty.
std::optional<QString> refusalOf(const QStringList& finds, const QStringList& replaces);

// The sets that accepted lines stand for: find line i with replace line i, or with an empty
// replace text when no replace text was given.
FindReplaceSets setsFromLines(const QStringList& finds, const QStringList& replaces);

// "Add 1 Set": shows the dialog (which waits until it closes) and appends the sets it
// accepted, none when it was cancelled.
void addSetsFromDialog(Platform& platform, SetList& sets,
                       const std::function<FindReplaceSets()>& showDialog);
