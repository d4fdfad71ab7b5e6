#include "halvo/widgets/result_memo.h"

#include "halvo/text/utf.h"

#include <QEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace halvo::widgets {
namespace {

// Marks a display block that continues the line of the block before it.
constexpr int kContinuation = 1;

// The text document takes these characters for the end of a block whatever the cursor is told,
// so they cannot stand inside a block's text. A block that follows one is marked with its
// index here (plus kSeparatorBase), and reading the lines back puts the character in again.
constexpr char16_t kBlockSeparators[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr int kSeparatorBase = 2;

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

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

// A cut before text[at] keeps a character whole: not inside a surrogate pair and not before a
// combining mark or a joiner, which belong to the character before them.
bool cutKeepsCharacter(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    if (c.isLowSurrogate())
        return false;
    if (c == QChar(0x200C) || c == QChar(0x200D))
        return false;
    const QChar::Category category = c.category();
    return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
           category != QChar::Mark_Enclosing;
}

// Where to end the display block that starts at `from` in a line ending at `end`: after a
// separator near the limit when there is one, so wrapping looks natural, else at the limit.
qsizetype blockEnd(const QString& text, qsizetype from, qsizetype end) {
    const qsizetype limit = from + TResultMemo::kDisplayBlock;
    if (limit >= end)
        return end;
    for (qsizetype at = limit; at > limit - 512; --at) {
        const QChar before = text.at(at - 1);
        if ((before == QLatin1Char(',') || before == QLatin1Char(' ') ||
             before == QLatin1Char(';') || before == QLatin1Char('}') ||
             before == QLatin1Char(']') || before == QLatin1Char('>')) &&
            cutKeepsCharacter(text, at))
            return at;
    }
    qsizetype at = limit;
    while (at > from + 1 && !cutKeepsCharacter(text, at))
        --at;
    return at;
}

} // namespace

TResultMemo::TResultMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FAccessibilityActive = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
}

TResultMemo::~TResultMemo() {
    QAccessible::removeActivationObserver(this);
}

void TResultMemo::accessibilityActiveChanged(bool active) {
    FAccessibilityActive = active;
    if (active)
        layOut();
}

void TResultMemo::markEarlier(const QString& when) {
    if (when.isEmpty() || when == FEarlierWhen)
        return;
    FEarlierWhen = when;
    QPalette shown = palette();
    shown.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
    setPalette(shown);
    const QString said = QStringLiteral("Text of the call at ") + when;
    setToolTip(said);
    setAccessibleDescription(said);
}

void TResultMemo::markCurrent() {
    if (FEarlierWhen.isEmpty())
        return;
    FEarlierWhen.clear();
    setPalette(QPalette());
    setToolTip(QString());
    setAccessibleDescription(QString());
}

void TResultMemo::Clear() {
    FPending.clear();
    clear();
    FHasLine = false;
}

void TResultMemo::add(const QString& text) {
    // Kept as it is (a shared QString, no copy) until the memo is seen or read: a successful call
    // adds the whole reply to a memo that lies under the tree, and the next call usually clears
    // it again unseen.
    FPending.push_back({text, nullptr});
    if (FAccessibilityActive || QAccessible::isActive())
        layOut();
}

void TResultMemo::addUtf8(std::shared_ptr<const std::string> utf8, const QString& prefix) {
    if (!utf8)
        utf8 = std::make_shared<const std::string>();
    FPending.push_back({prefix, std::move(utf8)});
    if (FAccessibilityActive || QAccessible::isActive())
        layOut();
}

void TResultMemo::layOut() const {
    if (FPending.empty())
        return;
    // Bringing the text into the document changes nothing that a reader of the memo can tell.
    auto* self = const_cast<TResultMemo*>(this);
    const std::vector<Pending> pending = std::exchange(self->FPending, {});
    for (const Pending& item : pending) {
        if (!item.utf8) {
            self->appendToDocument(item.text);
            continue;
        }
        // The prefix and the reply's UTF-16 made in one buffer, straight from the bytes.
        const std::string& utf8 = *item.utf8;
        QString text(item.text.size() + static_cast<qsizetype>(text::utf16Capacity(utf8)),
                     Qt::Uninitialized);
        auto* units = reinterpret_cast<char16_t*>(text.data());
        std::copy_n(reinterpret_cast<const char16_t*>(item.text.utf16()), item.text.size(), units);
        text.truncate(item.text.size() +
                      static_cast<qsizetype>(text::utf8ToUtf16(utf8, units + item.text.size())));
        self->appendToDocument(text);
    }
    self->verticalScrollBar()->setValue(self->verticalScrollBar()->maximum());
}

bool TResultMemo::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        layOut();
        break;
    default:
        break;
    }
    const bool handled = QPlainTextEdit::event(event);
    // The text box repaints only its cursor when the focus comes or goes; the frame needs the
    // whole edge.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        viewport()->update();
    return handled;
}

void TResultMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    // Inside the text area, over its edge: the document's margin keeps the text clear of it.
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const int w = kFocusFrameWidth;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.top(), w, area.height()), colour);
    painter.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), colour);
}

bool TResultMemo::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        layOut();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void TResultMemo::appendToDocument(const QString& text) {
    // Added lines are not for undoing; keeping them on the undo stack would hold a second copy
    // of every reply.
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (FHasLine || !doc->isEmpty())
        cursor.insertBlock();
    cursor.block().setUserState(-1);

    // One display block at a time straight into the document: a reply is copied once, and the
    // document's buffer grows in place instead of through a second buffer of the whole text.
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = lineStart;
        int separator = -1;
        while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd)) &&
               (separator = separatorIndex(text.at(lineEnd))) < 0)
            ++lineEnd;
        for (qsizetype from = lineStart;;) {
            const qsizetype to = blockEnd(text, from, lineEnd);
            if (to > from)
                cursor.insertText(from == 0 && to == text.size() ? text
                                                                 : text.mid(from, to - from));
            if (to == lineEnd)
                break;
            cursor.insertBlock();
            cursor.block().setUserState(kContinuation);
            from = to;
        }
        if (lineEnd == text.size())
            break;
        if (separator >= 0) {
            cursor.insertBlock();
            cursor.block().setUserState(kSeparatorBase + separator);
            lineStart = lineEnd + 1;
            continue;
        }
        lineStart = lineEnd + 1;
        if (text.at(lineEnd) == QLatin1Char('\r') && lineStart < text.size() &&
            text.at(lineStart) == QLatin1Char('\n'))
            ++lineStart;
        cursor.insertBlock();
        cursor.block().setUserState(-1);
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    FHasLine = true;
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

QStringList TResultMemo::lines() const {
    layOut();
    if (!FHasLine && document()->isEmpty())
        return {};
    return text().split(QLatin1Char('\n'));
}

QString TResultMemo::text() const {
    layOut();
    return textBetween(0, document()->characterCount() - 1);
}

QMimeData* TResultMemo::createMimeDataFromSelection() const {
    layOut();
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace halvo::widgets
