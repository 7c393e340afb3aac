#include "platform_qt/QtPlatform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// The boxes speak in CR LF and lone CR line breaks; Qt's labels want LF.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Qt takes the patterns from the last parentheses of a filter and, with the details hidden,
// shows the rest. So "All Files (*.*)" is shown as written while "*" matches every name,
// including those without an extension.
QStringList qtNameFilters(const QList<FileFilter>& filters)
{
    QStringList result;
    for (const FileFilter& filter : filters)
        result << filter.description + QStringLiteral(" (") + filter.patterns + u')';
    return result;
}

// An open dialog that also takes typed names of files that do not exist: the program adds
// them as they are, and says later what it cannot read. Folders and ".." still navigate.
class OpenDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // What was accepted: the names last typed into the name box, or else the files picked
    // in the list.
    const QStringList& chosenPaths() const { return m_chosen; }

    void accept() override
    {
        m_chosen = m_typed.trimmed().isEmpty() ? selectedFiles() : typedPaths();
        const bool missing =
            std::any_of(m_chosen.cbegin(), m_chosen.cend(), [](const QString& file) {
                return !QFileInfo::exists(file) && !file.endsWith(QStringLiteral("/.."));
            });
        if (missing)
            QDialog::accept();
        else
            QFileDialog::accept();
    }

protected:
    // Typing in the name box makes the typed names the choice; a click or a key in the list
    // makes the picked files the choice again.
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        if (m_watching)
            return;
        m_watching = true;
        if (auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(box, &QLineEdit::textEdited, this,
                    [this](const QString& text) { m_typed = text; });
        for (QAbstractItemView* list : findChildren<QAbstractItemView*>())
            list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            m_typed.clear();
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The typed names ("a.txt", or "a.txt" "sub/b.txt" "/else/c.txt"), each from the current
    // folder unless it has a full path. Qt's own answer would drop the names of missing
    // files once one typed name matches a file, and rewrites the box to bare names.
    QStringList typedPaths() const
    {
        const QString text = m_typed.trimmed();
        QStringList names = text.contains(u'"') ? QStringList() : QStringList{text};
        const QStringList pieces = text.split(u'"');
        for (qsizetype i = 1; i < pieces.size(); i += 2)
            names << pieces[i];
        QStringList paths;
        for (const QString& name : std::as_const(names))
            paths << QDir::cleanPath(directory().absoluteFilePath(name));
        return paths;
    }

    QStringList m_chosen;
    QString m_typed;
    bool m_watching = false;
};

void prepare(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtNameFilters(request.filters));
}

} // namespace

QWidget* QtPlatform::dialogOwner()
{
    return QApplication::activeWindow();
}

MessageAnswer QtPlatform::messageBox(const MessageBoxRequest& request)
{
    QMessageBox box(
        request.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
        request.title, withLineFeeds(request.text), QMessageBox::NoButton, dialogOwner());
    box.setTextFormat(Qt::PlainText);
    if (request.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    if (request.buttons == MessageButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        return answer == QMessageBox::Yes  ? MessageAnswer::Yes
               : answer == QMessageBox::No ? MessageAnswer::No
                                           : MessageAnswer::Cancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

QString QtPlatform::inputBox(const QString& title, const QString& prompt,
                             const QString& defaultAnswer)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(dialogOwner(), title, prompt, QLineEdit::Normal,
                                                 defaultAnswer, &accepted);
    return accepted ? answer : QString();
}

std::optional<QList<bool>> QtPlatform::checklist(const ChecklistRequest& request)
{
    QDialog dialog(dialogOwner());
    dialog.setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(request.prompt, &dialog);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* list = new QListWidget(&dialog);
    list->setAccessibleName(request.prompt);
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        auto* item = new QListWidgetItem(request.items[i], list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(i < request.ticked.size() && request.ticked[i] ? Qt::Checked
                                                                           : Qt::Unchecked);
    }
    prompt->setBuddy(list);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QList<bool> ticked;
    for (int i = 0; i < list->count(); ++i)
        ticked << (list->item(i)->checkState() == Qt::Checked);
    return ticked;
}

FileChoice QtPlatform::openFiles(const FileDialogRequest& request)
{
    OpenDialog dialog(dialogOwner());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                 : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return fileChoiceOf(dialog.chosenPaths(), dialog.directory().absolutePath());
}

QString QtPlatform::saveFile(const FileDialogRequest& request)
{
    QFileDialog dialog(dialogOwner());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks before it overwrites, in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtPlatform::browseFolder(const QString& prompt)
{
    return QFileDialog::getExistingDirectory(dialogOwner(), prompt, QString(),
                                             QFileDialog::ShowDirsOnly |
                                                 QFileDialog::DontUseNativeDialog);
}

void QtPlatform::openInDesktop(const QString& folderOrAddress)
{
    const QUrl url = folderOrAddress.contains(QStringLiteral("://"))
                         ? QUrl(folderOrAddress)
                         : QUrl::fromLocalFile(folderOrAddress);
    QDesktopServices::openUrl(url);
}

QString QtPlatform::readSetting(const SettingKey& key, const QString& defaultValue)
{
    return storedSetting(key, defaultValue);
}

void QtPlatform::writeSetting(const SettingKey& key, const QString& value)
{
    QSettings(key.vendor, key.application).setValue(key.key, value);
}

void QtPlatform::processEvents()
{
    QCoreApplication::processEvents();
}

void QtPlatform::waitForEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QSize QtPlatform::screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

QString QtPlatform::applicationFolder()
{
    // Qt reads the executable's real location, so a launcher that is a symbolic link works.
    return QCoreApplication::applicationDirPath();
}
