#pragma once

#include "results/TextPreview.h"

#include <QAccessibleWidget>

// What screen readers see of a TextPreview: a read-only text whose characters they can ask
// for, in any range; the marked change as the selection, and each change's highlight as
// text attributes. The text is decoded the first time they ask, and again only after it
// has changed, so a preview nobody reads costs nothing.
class TextPreviewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TextPreviewAccessible(TextPreview* preview);

    // For QAccessible::installFactory.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    QString text(int start, int end) const override;
    int characterCount() const override;
    void selection(int, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override;

private:
    const QString& decoded() const;
    const TextPreview& preview() const { return *static_cast<const TextPreview*>(widget()); }

    mutable QByteArray m_decodedFrom;
    mutable QString m_decoded;
};
