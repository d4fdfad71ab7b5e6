// Rates over a run of calls for the chart's tests: a mithqal of gold over twelve calls a minute
// apart (one price not a number), and the dollar over as many calls.
#pragma once

#include "halvo/widgets/rate_chart.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace halvo::testing {

// "مثقال طلا", by its code points.
inline QString goldTitle() {
    return QString::fromUtf16(u"\u0645\u062B\u0642\u0627\u0644\u0020\u0637\u0644\u0627");
}

inline QDateTime callTime(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 12, 19), QTime(hour, minute, second));
}

// Price texts with their numbers; "N/A" is not one.
struct SamplePrice {
    const char* text;
    std::optional<double> value;
    const char* change;
};

inline widgets::TRateSeries seriesOf(const QString& title, const std::vector<SamplePrice>& prices,
                                     QDateTime first, int secondsApart) {
    widgets::TRateSeries series{title, {}};
    for (const SamplePrice& price : prices) {
        series.points.push_back({first, QString::fromLatin1(price.text), price.value,
                                 QString::fromLatin1(price.change)});
        first = first.addSecs(secondsApart);
    }
    return series;
}

// Lowest first (14:03:21), highest third (14:05:21), the fifth not a number, last 589,750.
inline widgets::TRateSeries goldSeries() {
    return seriesOf(goldTitle(),
                    {{"589,500", 589500, ""},
                     {"589,750", 589750, "+250"},
                     {"590,000", 590000, "+250"},
                     {"589,900", 589900, "-100"},
                     {"N/A", std::nullopt, ""},
                     {"589,800", 589800, ""},
                     {"589,700", 589700, "-100"},
                     {"589,600", 589600, "-100"},
                     {"589,650", 589650, "+50"},
                     {"589,700", 589700, "+50"},
                     {"589,800", 589800, "+100"},
                     {"589,750", 589750, "-50"}},
                    callTime(14, 3, 21), 60);
}

inline widgets::TRateSeries dollarSeries() {
    return seriesOf(QStringLiteral("Dollar"),
                    {{"589,600", 589600, ""},
                     {"589,620", 589620, "+20"},
                     {"589,580", 589580, "-40"},
                     {"589,560", 589560, "-20"},
                     {"589,590", 589590, "+30"},
                     {"589,610", 589610, "+20"},
                     {"589,640", 589640, "+30"},
                     {"589,650", 589650, "+10"},
                     {"589,630", 589630, "-20"},
                     {"589,600", 589600, "-30"},
                     {"589,590", 589590, "-10"},
                     {"589,620", 589620, "+30"}},
                    callTime(14, 3, 21), 60);
}

} // namespace halvo::testing
