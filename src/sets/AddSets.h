#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <functional>
#include <optional>

class Platform;
class SetList;

// What the Add Set dialog hands back to "Add 1 Set": the accepted find texts and replace
// texts, lines divided by CR LF; both empty when nothing was accepted.
struct SetDialogTexts {
    QString findText;
    QString replaceText;
};

// The lines of a text divided by CR LF; empty lines count, nothing is trimmed.
QStringList splitAtCrLf(const QString& text);

// Checks the dialog's input: nothing when it is accepted, else the message to show.
std::optional<QString> refusalOf(const QString& findText, const QString& replaceText);

// The sets that accepted texts stand for: find line i with replace line i, or with an
// empty replace text when no replace text was given.
FindReplaceSets setsFromDialogTexts(const SetDialogTexts& texts);

// "Add 1 Set": empties the shared texts, shows the dialog (which waits until it closes)
// and appends the sets it accepted.
void addSetsFromDialog(Platform& platform, SetList& sets, SetDialogTexts& texts,
                       const std::function<void()>& showDialog);
