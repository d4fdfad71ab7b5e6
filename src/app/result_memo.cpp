#include "result_memo.h"

#include <QTextBlock>

namespace halvo::app {
namespace {

// The memo keeps its lines as paragraphs; a bare CR would otherwise show as a glyph.
QString normaliseLineBreaks(const QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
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
}

void TResultMemo::Add(const QString& text) {
    appendPlainText(normaliseLineBreaks(text));
}

QStringList TResultMemo::Lines() const {
    QStringList lines;
    if (document()->isEmpty())
        return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

} // namespace halvo::app
