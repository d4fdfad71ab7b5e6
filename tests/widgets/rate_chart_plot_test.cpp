// The chart's parts without a window: the ticks it chooses for spans from seconds to days, the
// extremes it finds, the labels of its value axis and the colours it derives for any base.
#include "rate_chart_plot.h"

#include "widgets/rate_chart_sample.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace chart = halvo::widgets::chart;
using halvo::testing::callTime;
using halvo::widgets::TRateSeries;

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

TEST(RateChartTimeStep, IsTheSmallestRoundStepThatFits) {
    struct Case {
        const char* name;
        std::int64_t span;
        int maxTicks;
        std::int64_t step;
    };
    const Case cases[] = {
        {"no span", 0, 6, kSecond},
        {"ten seconds", 10 * kSecond, 6, 2 * kSecond},
        {"a minute and a half", 90 * kSecond, 6, 30 * kSecond},
        {"eleven minutes", 11 * kMinute, 6, 2 * kMinute},
        {"twenty minutes", 20 * kMinute, 6, 5 * kMinute},
        {"three hours", 3 * kHour, 6, kHour},
        {"thirty hours", 30 * kHour, 6, 6 * kHour},
        {"room for one tick only", 5 * kMinute, 1, 10 * kMinute},
        {"room for none is room for one", 5 * kSecond, 0, 10 * kSecond},
        {"ten days", 240 * kHour, 4, 72 * kHour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chart::timeStepMs(c.span, c.maxTicks), c.step);
    }
}

TEST(RateChartTimeTicks, FallOnWholeStepsOfTheClock) {
    const std::vector<QDateTime> ticks =
        chart::timeTicks(callTime(14, 3, 21), callTime(14, 14, 21), 6);
    QStringList shown;
    for (const QDateTime& tick : ticks)
        shown.append(chart::clockText(tick));
    EXPECT_EQ(shown.join(QLatin1Char(' ')),
              QStringLiteral("14:04:00 14:06:00 14:08:00 14:10:00 14:12:00 14:14:00"));
    const std::vector<QDateTime> seconds =
        chart::timeTicks(callTime(9, 0, 0), callTime(9, 0, 4), 10);
    ASSERT_EQ(seconds.size(), 5U);
    EXPECT_EQ(chart::clockText(seconds.front()), QStringLiteral("09:00:00"));
    EXPECT_EQ(chart::clockText(seconds.back()), QStringLiteral("09:00:04"));
    EXPECT_EQ(chart::timeTicks(callTime(9, 0, 0), callTime(9, 0, 0), 10).size(), 1U);
    EXPECT_TRUE(chart::timeTicks(callTime(9, 0, 1), callTime(9, 0, 0), 10).empty());
}

TEST(RateChartValueTicks, AreRoundAndLabelledWithThousands) {
    const std::vector<double> ticks = chart::valueTicks(589500, 590000, 6);
    ASSERT_EQ(ticks.size(), 6U);
    EXPECT_EQ(ticks.front(), 589500);
    EXPECT_EQ(ticks.back(), 590000);
    EXPECT_EQ(chart::valueTickText(589500, 100), QStringLiteral("589,500"));
    EXPECT_EQ(chart::valueTickText(1.25, 0.05), QStringLiteral("1.25"));
    EXPECT_EQ(chart::valueTickText(0.1, 0.1), QStringLiteral("0.1"));
    EXPECT_EQ(chart::valueTickText(-1e-17, 0.1), QStringLiteral("0.0"));
    EXPECT_EQ(chart::valueTicks(5, 5, 6), std::vector<double>{5});
    EXPECT_TRUE(chart::valueTicks(0, std::numeric_limits<double>::infinity(), 6).empty());
}

TEST(RateChartExtremes, AreTheFirstOfEqualsAndSkipWhatIsNotANumber) {
    struct Case {
        const char* name;
        std::vector<std::optional<double>> values;
        int lowest;
        int highest;
    };
    const Case cases[] = {
        {"none", {}, -1, -1},
        {"no numbers", {std::nullopt, std::nullopt}, -1, -1},
        {"one number", {std::nullopt, 3.0}, 1, 1},
        {"ties", {2.0, 1.0, 3.0, 1.0, 3.0}, 1, 2},
        {"not finite", {std::numeric_limits<double>::quiet_NaN(), 4.0, 5.0}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRateSeries series;
        for (const std::optional<double>& value : c.values)
            series.points.push_back({callTime(9, 0, 0), QStringLiteral("x"), value, {}});
        const chart::TExtremes found = chart::extremesOf(series);
        EXPECT_EQ(found.lowest, c.lowest);
        EXPECT_EQ(found.highest, c.highest);
    }
}

TEST(RateChartColours, KeepTheirContrastOnEveryGreyAndStayApart) {
    for (int grey = 0; grey <= 255; grey += 5) {
        const QColor base(grey, grey, grey);
        SCOPED_TRACE(grey);
        for (int index = 0; index < 6; ++index)
            EXPECT_GE(chart::contrastRatio(chart::seriesColorOn(index, base), base),
                      chart::kMinContrast)
                << index;
    }
    EXPECT_NEAR(chart::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NE(chart::markerOf(0), chart::markerOf(1));
    EXPECT_NE(chart::lineStyleOf(0), chart::lineStyleOf(1));
}

TEST(RateChartPointText, IsolatesTheTitleOnlyWhenDrawn) {
    const TRateSeries gold = halvo::testing::goldSeries();
    const QString tail = QStringLiteral(": 589,750 at 14:04:21, change +250, call 2 of 12");
    EXPECT_EQ(chart::pointText(gold, 1), halvo::testing::goldTitle() + tail);
    const QString drawn = chart::pointText(gold, 1, chart::TTitle::Isolated);
    EXPECT_EQ(drawn, QChar(u'\u2068') + halvo::testing::goldTitle() + QChar(u'\u2069') + tail);
    EXPECT_EQ(drawn.size(), 1 + 9 + 1 + tail.size());
    // A title's own controls are marks, so none can close the isolate early.
    TRateSeries odd{QString::fromUtf16(u"a\u2069\u202Eb"), gold.points};
    EXPECT_EQ(chart::pointText(odd, 1, chart::TTitle::Isolated),
              QString::fromUtf16(u"\u2068a\u27E8PDI\u27E9\u27E8RLO\u27E9b\u2069") + tail);
}

// The reduction must not show: a dense zigzag drawn whole and drawn reduced paint the same.
TEST(RateChartColumnRun, DrawsADenseLineAsTheWholeLineDoes) {
    QPolygonF whole;
    chart::TColumnRun run;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525U + 1013904223U;
        const QPointF at(5 + i * 0.1, 20 + static_cast<double>(seed >> 24) / 4);
        whole.append(at);
        run.append(at);
    }
    const QPolygonF reduced = run.take();
    EXPECT_LE(reduced.size(), 4 * 301);
    EXPECT_EQ(reduced.front(), whole.front());
    EXPECT_EQ(reduced.back(), whole.back());
    EXPECT_TRUE(run.take().isEmpty());
    const auto draw = [](const QPolygonF& line) {
        QImage image(320, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawPolyline(line);
        return image;
    };
    const QImage a = draw(whole);
    const QImage b = draw(reduced);
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64)
                ++differ;
    EXPECT_LE(differ, a.width() * a.height() / 200) << differ; // at most 0.5% of pixels
}

} // namespace
