#include "result_memo.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace halvo::app {
namespace {

// Marks a display block that continues the line of the block before it.
constexpr int kContinuation = 1;

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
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
        if ((before == QLatin1Char(',') || before == QLatin1Char(' ') || before == QLatin1Char(';') ||
             before == QLatin1Char('}') || before == QLatin1Char(']') || before == QLatin1Char('>')) &&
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
}

void TResultMemo::Clear() {
    clear();
    m_hasLine = false;
}

void TResultMemo::Add(const QString& text) {
    // Added lines are not for undoing; keeping them on the undo stack would hold a second copy
    // of every reply.
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (m_hasLine || !doc->isEmpty())
        cursor.insertBlock();
    cursor.block().setUserState(-1);

    // One display block at a time straight into the document: a reply is copied once, and the
    // document's buffer grows in place instead of through a second buffer of the whole text.
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd)))
            ++lineEnd;
        for (qsizetype from = lineStart;;) {
            const qsizetype to = blockEnd(text, from, lineEnd);
            if (to > from)
                cursor.insertText(from == 0 && to == text.size() ? text : text.mid(from, to - from));
            if (to == lineEnd)
                break;
            cursor.insertBlock();
            cursor.block().setUserState(kContinuation);
            from = to;
        }
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
        if (text.at(lineEnd) == QLatin1Char('\r') && lineStart < text.size() &&
            text.at(lineStart) == QLatin1Char('\n'))
            ++lineStart;
        cursor.insertBlock();
        cursor.block().setUserState(-1);
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    m_hasLine = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString TResultMemo::textBetween(int from, int to) const {
    QString text;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && block.userState() != kContinuation)
            text.append(QLatin1Char('\n'));
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            text.append(QStringView(block.text()).mid(start, end - start));
    }
    return text;
}

QStringList TResultMemo::Lines() const {
    if (!m_hasLine && document()->isEmpty())
        return {};
    return Text().split(QLatin1Char('\n'));
}

QString TResultMemo::Text() const {
    return textBetween(0, document()->characterCount() - 1);
}

QMimeData* TResultMemo::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace halvo::app
