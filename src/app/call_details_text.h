// How the call details window turns what came from the network into text on screen: code unit
// for code unit, never as markup, each control and bidirectional control as a visible mark.
#pragma once

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

#include <string_view>

namespace halvo::app::details {

// A value a user can read, select and copy by keyboard and that a screen reader reaches with
// Tab; never rich text, since values come from the network (call_details_sections.cpp).
QLabel* makeValue(QWidget* parent, const char* name);

// A line of a head (status line, header line) as text: UTF-8 when its bytes are that, as
// today's servers write anything beyond ASCII, and otherwise Latin-1, as HTTP once read them;
// both are exact, so nothing a server sent is lost or hidden.
inline QString headLineText(std::string_view bytes) {
    if (text::isWellFormedUtf8(bytes))
        return text::qStringFromUtf8(bytes);
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A head line on screen: its controls as marks, and the token (a Location may carry it back)
// as the URL shows it masked.
inline QString shownHeadLine(std::string_view bytes, const QString& token = QString()) {
    QString line = headLineText(bytes);
    if (!token.isEmpty())
        line.replace(token, QStringLiteral("…"));
    return text::withVisibleControls(line);
}

// One line of UTF-8 (a URL, a certificate field), an ill-formed sequence as U+FFFD.
inline QString shownUtf8Line(std::string_view utf8) {
    return text::withVisibleControls(text::qStringFromUtf8(utf8));
}

// Text of several lines (a request as written), its CR LF or LF line ends kept as line breaks
// and every other control marked; the empty lines at its end dropped.
inline QString shownUtf8Lines(std::string_view utf8) {
    QStringList lines;
    std::size_t at = 0;
    while (at <= utf8.size()) {
        std::size_t end = utf8.find('\n', at);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string_view line = utf8.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines << shownUtf8Line(line);
        at = end + 1;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

} // namespace halvo::app::details
