/*
 * Small QString helpers for showing text: they cut controls off its ends, mark those inside,
 * shorten it, or keep a tooltip from being taken for markup. Each gives the text back unchanged
 * when it has nothing to do.
 */
#include "halvo/text/text_utils.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/trim.h"

#include <QTextDocument>

#include <algorithm>

namespace halvo::text {

QString trimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmedControl(text.at(first).unicode()))
        ++first;
    while (last > first && isTrimmedControl(text.at(last - 1).unicode()))
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}

QString withVisibleControls(const QString& text, ControlMarks which) {
    const std::u16string_view units = unitsOf(text);
    if (!hasMarkedControls(units, which))
        return text;
    return qStringFromUnits(withVisibleControls(units, which));
}

// The ellipsis comes on top of maxUnits: "abcdef" with 3 gives "abc" and the ellipsis, four units.
QString elidedStart(QStringView text, qsizetype maxUnits) {
    if (text.size() <= maxUnits)
        return text.toString();
    qsizetype keep = std::max<qsizetype>(0, maxUnits);
    // Cutting between the halves of a surrogate pair would leave a lone high surrogate.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep).toString() + QChar(0x2026);
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace halvo::text
