// TAnnouncer: what the window says to a screen reader without moving the focus (a call's outcome,
// a slow call's progress, the call's explanation on request). Qt 6.4 has no announcement event,
// so the announcer is a notification for assistive technology: an empty widget that paints
// nothing and takes no focus or mouse, whose name is the last text announced and which reports
// itself shown again for each text. Over AT-SPI that is object:state-changed:showing on a
// notification, which Orca speaks wherever the focus is ("notification" and the text) and keeps
// in its list of notifications. Without assistive technology it only keeps the text. No
// failure modes but allocation.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string_view>

namespace halvo::app {

// At most this much of a line is spoken: a screen reader's user hears the start of a long error
// line and reads the rest in the memo.
inline constexpr qsizetype kSpokenLineUnits = 300;

// The parts of what is to be said as one line of sentences: empty parts dropped, line breaks as
// spaces, a trailing colon dropped, a full stop after a part that ends in none of . ! ? and the
// Arabic question mark, so that a screen reader pauses between them.
QString spokenSentences(const QStringList& parts);
// The first line of text (up to its first CR or LF), its start only when longer than maxUnits
// (elided with U+2026).
QString firstLine(QStringView text, qsizetype maxUnits = kSpokenLineUnits);
// The same for UTF-8 from the network of any length: only its first bytes are read; the line is
// returned with its controls as marks.
QString firstLineOfUtf8(std::string_view utf8, qsizetype maxUnits = kSpokenLineUnits);

class TAnnouncer : public QWidget {
public:
    explicit TAnnouncer(QWidget* parent);

    // text as it is to be spoken: plain, one line (a screen reader's log and its braille line
    // take one line), controls already shown as marks.
    void announce(const QString& text);
    // The last text announced; empty before the first.
    QString announced() const { return FAnnounced; }

private:
    QString FAnnounced;
};

} // namespace halvo::app
