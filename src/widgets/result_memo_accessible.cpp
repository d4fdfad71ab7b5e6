#include "result_memo_accessible.h"

#include "result_memo_text.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>
#include <limits>
#include <utility>

namespace halvo::widgets {

// The memo's text for assistive technology, by the ranges it asks for, in units of the whole
// text as lines() reads it; the text document holds only the window, so the text interface
// that QPlainTextEdit brings would see only that.
class TResultMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TResultMemoAccessible(TResultMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.readOnly = memo()->isReadOnly();
        s.editable = !memo()->isReadOnly();
        return s;
    }
    // The value would be the whole text, however long: the text interface gives it by ranges.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        const qsizetype anchor = memo()->anchorUnit();
        const qsizetype caret = memo()->caretUnit();
        *startOffset = toInt(std::min(anchor, caret));
        *endOffset = toInt(std::max(anchor, caret));
    }
    int selectionCount() const override {
        return memo()->anchorUnit() != memo()->caretUnit() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            memo()->selectUnits(memo()->caretUnit(), memo()->caretUnit());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            memo()->selectUnits(startOffset, endOffset);
    }
    int cursorPosition() const override { return toInt(memo()->caretUnit()); }
    void setCursorPosition(int position) override { memo()->selectUnits(position, position); }
    QString text(int startOffset, int endOffset) const override {
        return memo()->textRange(startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        const auto [start, end] = boundaries(offset, boundaryType);
        if (start <= 0)
            return nothing(startOffset, endOffset);
        return piece(boundaries(start - 1, boundaryType), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        const auto [start, end] = boundaries(offset, boundaryType);
        if (end >= memo()->unitCount())
            return nothing(startOffset, endOffset);
        return piece(boundaries(end, boundaryType), startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return piece(boundaries(offset, boundaryType), startOffset, endOffset);
    }
    int characterCount() const override { return toInt(memo()->unitCount()); }
    // Text that has not been laid out has not been seen either: it has no place on the screen,
    // and asking for one must not lay it out.
    QRect characterRect(int offset) const override {
        TResultMemo* m = memo();
        if (!m->laidOut() || offset < m->FWindowUnit || offset > m->FWindowUnitEnd)
            return QRect();
        QTextCursor cursor(m->document());
        cursor.setPosition(m->positionOfWindowOffset(offset - m->FWindowUnit));
        QRect rect = m->cursorRect(cursor);
        rect.setWidth(std::max(1, m->fontMetrics().averageCharWidth()));
        return QRect(m->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        TResultMemo* m = memo();
        if (!m->laidOut())
            return -1;
        const QPoint local = m->viewport()->mapFromGlobal(point);
        if (!m->viewport()->rect().contains(local))
            return -1;
        return toInt(m->FWindowUnit + m->windowOffset(m->cursorForPosition(local).position()));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        memo()->selectUnits(startIndex, endIndex);
        memo()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    TResultMemo* memo() const { return static_cast<TResultMemo*>(widget()); }
    static int toInt(qsizetype value) {
        return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
    }
    static QString nothing(int* startOffset, int* endOffset) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    QString piece(std::pair<qsizetype, qsizetype> range, int* startOffset, int* endOffset) const {
        *startOffset = toInt(range.first);
        *endOffset = toInt(range.second);
        return memo()->textRange(range.first, range.second);
    }

    // The stretch of the given kind that holds the unit at offset. A line is a display row with
    // the LF that ends it: a line of the reply can be hundreds of megabytes.
    std::pair<qsizetype, qsizetype> boundaries(qsizetype offset,
                                               QAccessible::TextBoundaryType type) const {
        TResultMemo* m = memo();
        const qsizetype count = m->unitCount();
        offset = std::clamp<qsizetype>(offset, 0, count);
        if (type == QAccessible::NoBoundary || count == 0)
            return {0, count};
        if (type == QAccessible::CharBoundary) {
            if (offset == count)
                return {count, count};
            const QString around = m->textRange(std::max<qsizetype>(0, offset - 1), offset + 2);
            const qsizetype at = offset == 0 ? 0 : 1;
            if (around.at(at).isLowSurrogate() && at > 0 && around.at(at - 1).isHighSurrogate())
                return {offset - 1, offset + 1};
            if (around.at(at).isHighSurrogate() && at + 1 < around.size() &&
                around.at(at + 1).isLowSurrogate())
                return {offset, offset + 2};
            return {offset, offset + 1};
        }
        const TResultMemo::Text& text = *m->FText;
        TResultMemo::Row row = text.rowOfUnit(offset);
        const qsizetype rowStart = row.unit;
        const qsizetype rowEnd = row.unit + row.units;
        TResultMemo::Row after = row;
        const bool more = text.next(after);
        const bool lineEnds = more && !after.continuation;
        if (type == QAccessible::WordBoundary) {
            // The LF between two lines stands between words as a space does.
            if (offset == rowEnd && lineEnds)
                return {rowEnd, rowEnd + 1};
            const QString rowText = text.rowText(row);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, rowText);
            finder.setPosition(offset - rowStart);
            const qsizetype start =
                finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            finder.setPosition(offset - rowStart);
            qsizetype end = finder.toNextBoundary();
            if (end < 0)
                end = rowText.size();
            return {rowStart + std::max<qsizetype>(0, start), rowStart + end};
        }
        return {rowStart, lineEnds ? rowEnd + 1 : rowEnd};
    }
};

QAccessibleInterface* resultMemoAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(TResultMemo::staticMetaObject.className()) && object->isWidgetType())
        return new TResultMemoAccessible(static_cast<TResultMemo*>(object));
    return nullptr;
}

} // namespace halvo::widgets
