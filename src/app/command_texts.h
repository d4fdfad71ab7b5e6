// The fixed texts the Call WebAPI command shows. The Persian ones are checked by code point in
// the tests.
#pragma once

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QString>

#include <string>

namespace halvo::app::texts {

inline QString tokenMissing() {
    return QStringLiteral("لطفا توکن خریداری شده را درج نمایید");
}
inline QString errorHeading() {
    return QStringLiteral("بروز خطا در هنگام فراخوانی وب سرویس");
}
inline QString formatErrorPrefix() {
    return QStringLiteral("Response JSON Format Error: ");
}
inline QString successMessage() {
    return QStringLiteral("اطلاعات با موفقیت از وب سرویس دریافت شد.");
}
inline QString separator() {
    return QStringLiteral("---");
}
// What the memo says when showing a reply ran out of memory after its parse.
inline QString replyOutOfMemory() {
    return QStringLiteral("Reply too large to show: it needs more memory than this computer can "
                          "spare.");
}
// What the memo says after Escape cancelled a call.
inline QString callCancelled() {
    return QStringLiteral("The call was cancelled.");
}

// What a screen reader hears after the outcome of a failed call while the table still holds the
// rates of the last success; time is its "HH:mm:ss".
inline QString ratesOfEarlierCall(const QString& time) {
    return QStringLiteral("The rates shown are of the call at %1.").arg(time);
}
// What Ctrl+I speaks before any call has been made.
inline QString noCallYet() {
    return QStringLiteral("No call yet.");
}
// The Call WebAPI button's description for assistive technology: how to hear the explanation.
inline QString explanationKeyHint() {
    return QStringLiteral("Ctrl+I speaks the last call's details.");
}

// The client's error text as the memo shows it: its lines as they are, each one's controls as
// marks, since the text may quote what a server or the URL field held.
inline QString errorLines(const std::string& utf8) {
    const QString text = text::qStringFromUtf8(utf8);
    QString shown;
    shown.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != u'\r' && text[i] != u'\n')
            continue;
        shown += text::withVisibleControls(text.mid(start, i - start));
        if (!end)
            shown += text[i];
        start = i + 1;
    }
    return shown;
}

} // namespace halvo::app::texts
