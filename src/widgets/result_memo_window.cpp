// The result memo's window: the display rows the text document holds, brought in from the
// text store around what is in sight, and what the user typed there written back into the store
// before the window moves on. Each block of the document is marked with how it joins the one
// before it, so that reading the window back gives the lines that were added.
#include "halvo/widgets/result_memo.h"

#include "result_memo_text.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace halvo::widgets {
namespace {

// Marks a document block that continues the display row or line of the block before it.
constexpr int kContinuation = 1;

// The text document takes these characters for the end of a block whatever the cursor is told,
// so they cannot stand inside a block's text. A block that follows one is marked with its
// index here (plus kSeparatorBase), and reading the lines back puts the character in again.
constexpr char16_t kBlockSeparators[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr int kSeparatorBase = 2;

int separatorIndex(QChar c) {
    for (int i = 0; i < static_cast<int>(std::size(kBlockSeparators)); ++i)
        if (c.unicode() == kBlockSeparators[i])
            return i;
    return -1;
}

// The character that stands between a block and the one before it when a line is read back:
// nothing for a display cut, LF for a new line, or the separator the block was cut at.
std::optional<QChar> joinBefore(int userState) {
    if (userState == kContinuation)
        return std::nullopt;
    if (userState >= kSeparatorBase &&
        userState < kSeparatorBase + static_cast<int>(std::size(kBlockSeparators)))
        return QChar(kBlockSeparators[userState - kSeparatorBase]);
    return QLatin1Char('\n');
}

bool startsRow(int userState) {
    return userState == kContinuation || userState < kSeparatorBase;
}

} // namespace

void TResultMemo::showRows(qsizetype first, qsizetype last) {
    FInternal = true;
    QTextDocument* doc = document();
    // The text box tells assistive technology of every change to its document, with the text
    // changed, in the document's positions. The document is the window, which comes and moves
    // through a text that stays the same: each move would hand a screen reader the window's
    // rows (up to 800 K units) as removed and inserted text. What the user types is told.
    const QSignalBlocker quiet(doc);
    // Rows shown are not for undoing; keeping them on the undo stack would hold a second copy.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    FWindowUnit = FWindowUnitEnd = 0;
    if (first < last) {
        Row row = FText->rowAt(first);
        FWindowUnit = row.unit;
        for (qsizetype i = first; i < last; ++i) {
            if (i > first) {
                if (!FText->next(row))
                    break;
                cursor.insertBlock();
            }
            cursor.block().setUserState(row.continuation ? kContinuation : -1);
            const QString text = FText->rowText(row);
            qsizetype start = 0;
            for (qsizetype at = 0; at < text.size(); ++at) {
                const int separator = separatorIndex(text.at(at));
                if (separator < 0)
                    continue;
                if (at > start)
                    cursor.insertText(text.mid(start, at - start));
                cursor.insertBlock();
                cursor.block().setUserState(kSeparatorBase + separator);
                start = at + 1;
            }
            if (start < text.size())
                cursor.insertText(start == 0 ? text : text.mid(start));
            FWindowUnitEnd = row.unit + row.units;
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    FWindowFirst = first;
    FWindowEnd = last;
    FEdited = false;
    FInternal = false;
}

qsizetype TResultMemo::windowOffset(int position) const {
    const QTextDocument* doc = document();
    const QTextBlock target = doc->findBlock(position);
    qsizetype offset = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin() && joinBefore(block.userState()))
            ++offset;
        if (block == target)
            return offset + (position - block.position());
        offset += block.length() - 1;
    }
    return offset;
}

int TResultMemo::positionOfWindowOffset(qsizetype offset) const {
    const QTextDocument* doc = document();
    qsizetype at = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin() && joinBefore(block.userState())) {
            if (offset <= at)
                return block.position() - 1;
            ++at;
        }
        const qsizetype length = block.length() - 1;
        if (offset <= at + length)
            return block.position() + static_cast<int>(offset - at);
        at += length;
    }
    return doc->characterCount() - 1;
}

void TResultMemo::moveWindowTo(qsizetype row, bool toEnd) {
    const qsizetype anchor = anchorUnit();
    const qsizetype caret = caretUnit();
    const QTextBlock top = firstVisibleBlock();
    const qsizetype topUnit = FWindowUnit + windowOffset(top.isValid() ? top.position() : 0);
    const int topLine = verticalScrollBar()->value() - (top.isValid() ? top.firstLineNumber() : 0);
    const bool allSelected = FAllSelected;
    writeBack();
    const qsizetype rows = FText->rows();
    const qsizetype first = toEnd
                                ? std::max<qsizetype>(0, rows - kWindowRows)
                                : std::clamp<qsizetype>(row - kWindowRows / 2, 0,
                                                        std::max<qsizetype>(0, rows - kWindowRows));
    showRows(first, std::min(rows, first + kWindowRows));
    placeSelection(anchor, caret);
    if (allSelected) {
        FInternal = true;
        selectAll();
        FInternal = false;
        FAllSelected = true;
    }
    if (toEnd)
        return;
    if (topUnit >= FWindowUnit && topUnit <= FWindowUnitEnd) {
        const QTextBlock block =
            document()->findBlock(positionOfWindowOffset(topUnit - FWindowUnit));
        verticalScrollBar()->setValue(block.firstLineNumber() + std::max(0, topLine));
    }
}

void TResultMemo::scheduleFollow() {
    if (FInternal || FFollowScheduled)
        return;
    FFollowScheduled = true;
    QTimer::singleShot(0, this, &TResultMemo::followView);
}

// Moves the window on when what is in sight comes near one of its ends, so that scrolling and
// the caret find rows on both sides.
void TResultMemo::followView() {
    FFollowScheduled = false;
    if (FInternal || FWindowStale || !FPending.empty())
        return;
    // A drag holds the text box's own state of the press; the window moves on at the release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const qsizetype rows = FText->rows();
    if (FWindowFirst == 0 && FWindowEnd >= rows)
        return;
    const qsizetype top = windowTopRow();
    const qsizetype margin = kWindowRows / 4;
    if ((FWindowFirst > 0 && top < FWindowFirst + margin) ||
        (FWindowEnd < rows && top > FWindowEnd - margin))
        moveWindowTo(top);
}

qsizetype TResultMemo::windowTopRow() const {
    const QTextBlock top = firstVisibleBlock();
    qsizetype row = FWindowFirst;
    for (QTextBlock block = document()->begin(); block.isValid() && block != top;
         block = block.next())
        if (block.next().isValid() && startsRow(block.next().userState()))
            ++row;
    return row;
}

qsizetype TResultMemo::topRow() const {
    layOut();
    return windowTopRow();
}

void TResultMemo::scrollToRow(qsizetype row) {
    layOut();
    writeBack();
    const qsizetype rows = FText->rows();
    if (rows == 0)
        return;
    row = std::clamp<qsizetype>(row, 0, rows - 1);
    if (row < FWindowFirst || row >= FWindowEnd)
        moveWindowTo(row);
    QTextBlock block = document()->begin();
    for (qsizetype at = FWindowFirst; at < row && block.next().isValid();) {
        block = block.next();
        if (startsRow(block.userState()))
            ++at;
    }
    verticalScrollBar()->setValue(block.firstLineNumber());
}

void TResultMemo::writeBack() {
    if (!FEdited)
        return;
    FEdited = false;
    Text& text = *FText;
    const QString edited = textBetween(0, document()->characterCount() - 1);
    std::vector<Item> items;
    bool joins = false;
    if (!text.empty() && FWindowFirst > 0) {
        const Row first = text.rowAt(FWindowFirst);
        const Item& item = text.items[first.item];
        items.assign(text.items.begin(),
                     text.items.begin() + static_cast<std::ptrdiff_t>(first.item));
        if (first.from != item.begin) {
            Item head = item;
            qsizetype end = first.from;
            if (!first.continuation) {
                // Before the line break that ends the line before.
                end = first.lineStart - 1;
                if (end > item.begin && item.at(end) == u'\n' && item.at(end - 1) == u'\r')
                    --end;
            }
            head.end = end;
            head.index();
            items.push_back(std::move(head));
        }
        joins = first.continuation;
    }
    qsizetype typedRows = 0;
    if (!text.empty() || !edited.isEmpty()) {
        Item typed;
        typed.text = edited;
        typed.end = edited.size();
        typed.joinsPrevious = joins;
        typed.index();
        typedRows = typed.rows;
        items.push_back(std::move(typed));
    }
    if (!text.empty() && FWindowEnd < text.rows()) {
        const Row last = text.rowAt(FWindowEnd);
        const Item& item = text.items[last.item];
        std::size_t rest = last.item;
        if (last.from != item.begin) {
            Item tail = item;
            if (tail.utf8)
                tail.text.clear(); // the prefix stands before the item's first line only
            tail.begin = last.from;
            tail.joinsPrevious = last.continuation;
            tail.index();
            items.push_back(std::move(tail));
            ++rest;
        }
        items.insert(items.end(), text.items.begin() + static_cast<std::ptrdiff_t>(rest),
                     text.items.end());
    }
    text.items = std::move(items);
    text.totals();
    // The document still holds the typed text, which starts where the window did; the window's
    // rows are those the typed text now makes.
    FWindowEnd = FWindowFirst + typedRows;
}

void TResultMemo::replaceAllForEdit() {
    FPending.clear();
    FText = std::make_unique<Text>();
    Item empty;
    FText->append(std::move(empty));
    showRows(0, 1);
    FAllSelected = false;
    FFarAnchor = -1;
}

QString TResultMemo::textBetween(int from, int to) const {
    QString text;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from)
            if (const std::optional<QChar> join = joinBefore(block.userState()))
                text.append(*join);
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            text.append(QStringView(block.text()).mid(start, end - start));
    }
    return text;
}

} // namespace halvo::widgets
