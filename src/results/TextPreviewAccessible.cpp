/*
 * Presents a preview to screen readers as read-only, multi-line text. create is the factory the
 * preview installs, and it answers only for TextPreview objects. The value and the text ranges
 * come from one decoded copy, rebuilt when the preview's byte array changes. The marked change is
 * reported as the selection and the cursor, and attributes give each change's extent and look.
 * Positions are UTF-16 characters, converted through changeCharacters and changeAtCharacter.
 */
#include "results/TextPreviewAccessible.h"

#include "results/TextPreview.h"

TextPreviewAccessible::TextPreviewAccessible(TextPreview* preview)
    : QAccessibleWidget(preview, QAccessible::EditableText)
{
}

QAccessibleInterface* TextPreviewAccessible::create(const QString& className, QObject* object)
{
    auto* preview = qobject_cast<TextPreview*>(object);
    // Answers only for objects whose class name is TextPreview and that cast to it; Qt asks other
    // factories for the rest.
    if (className != QLatin1String("TextPreview") || !preview)
        return nullptr;
    return new TextPreviewAccessible(preview);
}

void* TextPreviewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Returns this object itself for the text interface.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextPreviewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
}

QString TextPreviewAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return decoded();
    return QAccessibleWidget::text(kind);
}

// The bytes are shared with the preview; the same array means the same text.
const QString& TextPreviewAccessible::decoded() const
{
    const EncodedText& text = static_cast<const TextPreview*>(widget())->text();
    // A new text brings a different array or size, so the text is decoded once for each array, not
    // on every call.
    if (text.bytes().constData() != m_decodedFrom.constData() ||
        text.bytes().size() != m_decodedFrom.size()) {
        m_decodedFrom = text.bytes();
        m_decoded = text.toString();
    }
    return m_decoded;
}

QString TextPreviewAccessible::text(int start, int end) const
{
    const QString& all = decoded();
    start = qBound(0, start, int(all.size()));
    // Both ends are clamped to the text, and a negative end means its end: with 100 characters, -5
    // to 200 gives 0 to 100.
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
}

int TextPreviewAccessible::characterCount() const
{
    return int(decoded().size());
}

void TextPreviewAccessible::selection(int, int* start, int* end) const
{
    *start = 0;
    *end = 0;
    // With nothing marked, the selection stays empty at 0.
    const TextPreview& shown = preview();
    if (shown.currentChange() < 0 || !shown.changes())
        return;
    const auto [begin, stop] = shown.changeCharacters(shown.currentChange());
    *start = int(begin);
    *end = int(stop);
}

int TextPreviewAccessible::selectionCount() const
{
    const TextPreview& shown = preview();
    return shown.currentChange() >= 0 && shown.changes() ? 1 : 0;
}

int TextPreviewAccessible::cursorPosition() const
{
    // The cursor stands at the start of the marked change, or at 0.
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return start;
}

// A change reads as highlighted text (one left out, as struck-through old text); the text
// between changes has no attributes.
QString TextPreviewAccessible::attributes(int offset, int* start, int* end) const
{
    *start = offset;
    *end = offset + 1;
    // Outside a change the run is the one character at the offset.
    const TextPreview& shown = preview();
    const std::optional<qsizetype> change = shown.changeAtCharacter(offset);
    if (!change)
        return {};
    const auto [begin, stop] = shown.changeCharacters(*change);
    *start = int(begin);
    *end = int(stop);
    // The same colours as the preview's highlight and left-out grey, at full opacity.
    if (shown.changes()->spans[size_t(*change)].leftOut)
        return QStringLiteral("background-color:rgb(128,128,128);text-line-through-type:solid;");
    return QStringLiteral("background-color:rgb(255,176,0);");
}
