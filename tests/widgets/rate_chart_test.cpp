// The rate chart as a user meets it: what it paints (markers in their colours where the points
// are, the extremes ringed and labelled, a gap for a price that is not a number, a focus frame),
// what it says (the copy as tab-separated text, the description, the cursor's point as keys move
// it) and that its colours keep their contrast on a dark and a light base.
#include "halvo/widgets/rate_chart.h"

#include "widgets/rate_chart_sample.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using halvo::testing::dollarSeries;
using halvo::testing::goldSeries;
using halvo::testing::goldTitle;
using halvo::widgets::TRateChart;
using halvo::widgets::TRateSeries;

namespace {

// The gold title's code points, as the expected texts below start.
const char16_t* const kGold = u"\u0645\u062B\u0642\u0627\u0644\u0020\u0637\u0644\u0627";

QString utf16(const char16_t* text) {
    return QString::fromUtf16(text);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels in a rectangle of the image within tolerance of a colour.
int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                ++count;
    return count;
}

// WCAG 2.x, written here again rather than taken from the chart.
double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<QAccessible::Event> descriptionEvents;

void recordEvent(QAccessibleEvent* event) {
    if (event->type() == QAccessible::DescriptionChanged)
        descriptionEvents.push_back(event->type());
}

void setAssistiveTechnologyActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

class RateChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        FChart.resize(640, 320);
        FChart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FChart));
    }

    void show(std::vector<TRateSeries> series) {
        FChart.setSeries(std::move(series));
        QCoreApplication::processEvents();
    }

    QImage painted() { return FChart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QPoint at(int series, int point) {
        const std::optional<QPointF> position = FChart.pointPosition(series, point);
        EXPECT_TRUE(position.has_value()) << "point " << point;
        return position.value_or(QPointF()).toPoint();
    }

    TRateChart FChart;
};

TEST_F(RateChartTest, TsvHasEachRateTitledWithItsHeaderAndTheCallersTexts) {
    show({goldSeries(), dollarSeries()});
    const QString tsv = FChart.toTsv();
    const QStringList lines = tsv.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2 * 14 + 2); // two blocks, a blank line between, a final newline
    EXPECT_EQ(lines[0], utf16(kGold));
    EXPECT_EQ(lines[0].size(), 9);
    EXPECT_EQ(lines[1], utf16(u"\u0074\u0069\u006D\u0065\u0009\u0070\u0072\u0069\u0063\u0065"
                              u"\u0009\u0063\u0068\u0061\u006E\u0067\u0065"));
    EXPECT_EQ(lines[2], QStringLiteral("14:03:21\t589,500\t"));
    EXPECT_EQ(lines[3], QStringLiteral("14:04:21\t589,750\t+250"));
    EXPECT_EQ(lines[6], QStringLiteral("14:07:21\tN/A\t"));
    EXPECT_EQ(lines[13], QStringLiteral("14:14:21\t589,750\t-50"));
    EXPECT_EQ(lines[14], QString());
    EXPECT_EQ(lines[15], QStringLiteral("Dollar"));
    EXPECT_EQ(lines[16], lines[1]);
    EXPECT_EQ(lines[17], QStringLiteral("14:03:21\t589,600\t"));
    EXPECT_EQ(lines.back(), QString());
}

TEST_F(RateChartTest, TsvShowsControlsAsMarksSoNoFieldSplitsOrReorders) {
    TRateSeries odd{utf16(u"\u202Eabc"), {}};
    odd.points.push_back(
        {halvo::testing::callTime(9, 0, 0), QStringLiteral("1\t2"), 12.0, QStringLiteral("+1\n")});
    show({odd});
    EXPECT_EQ(FChart.toTsv(), utf16(u"\u27E8RLO\u27E9abc\ntime\tprice\tchange\n"
                                    u"09:00:00\t1\u27E8HT\u27E92\t'+1\u27E8LF\u27E9\n"));
}

// A pasted change or price must not run as a spreadsheet formula; a plain signed number may stay.
TEST_F(RateChartTest, TsvCellsThatWouldRunAsFormulasPasteAsText) {
    TRateSeries rate{QStringLiteral("@SUM(A1)"), {}};
    rate.points.push_back({halvo::testing::callTime(9, 0, 0), QStringLiteral("=1+1"), std::nullopt,
                           QStringLiteral("+500 (+0.08%)")});
    rate.points.push_back(
        {halvo::testing::callTime(9, 1, 0), QStringLiteral("-3"), -3.0, QStringLiteral("-503")});
    show({rate});
    EXPECT_EQ(FChart.toTsv(), utf16(u"'@SUM(A1)\ntime\tprice\tchange\n"
                                    u"09:00:00\t'=1+1\t'+500 (+0.08%)\n"
                                    u"09:01:00\t-3\t-503\n"));
}

TEST_F(RateChartTest, IsAnAccessibleChartNamedAndDescribedByEachRate) {
    show({goldSeries(), dollarSeries()});
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&FChart);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), utf16(u"\u0052\u0061\u0074\u0065\u0020\u0063\u0068"
                                                    u"\u0061\u0072\u0074"));
    EXPECT_TRUE(chart->state().focusable);
    const QString expected =
        utf16(kGold) +
        QStringLiteral(": 12 calls, lowest 589,500 at 14:03:21, highest 590,000 at "
                       "14:05:21, last 589,750\n") +
        QStringLiteral("Dollar: 12 calls, lowest 589,560 at 14:06:21, highest 589,650 at "
                       "14:10:21, last 589,620");
    EXPECT_EQ(chart->text(QAccessible::Description), expected);
    EXPECT_EQ(chart->text(QAccessible::Description).size(), 9 + 82 + 87);
}

TEST_F(RateChartTest, DescriptionSaysPlainlyWhatARateWithoutNumbersHas) {
    TRateSeries none{QStringLiteral("<b>Coin</b>"), {}};
    none.points.push_back(
        {halvo::testing::callTime(9, 0, 0), QStringLiteral("N/A"), std::nullopt, {}});
    TRateSeries empty{QStringLiteral("Euro"), {}};
    show({none, empty});
    EXPECT_EQ(FChart.accessibleDescription(),
              QStringLiteral("<b>Coin</b>: 1 call, no price a number, last N/A\nEuro: no calls"));
    show({});
    EXPECT_EQ(FChart.accessibleDescription(), QStringLiteral("No calls"));
}

TEST_F(RateChartTest, MarkersArePaintedInTheRatesColoursWhereThePointsAre) {
    show({goldSeries(), dollarSeries()});
    const QImage image = painted();
    for (int series = 0; series < 2; ++series) {
        const QColor color = FChart.seriesColor(series);
        for (int point = 0; point < 12; ++point) {
            if (series == 0 && point == 4)
                continue; // not a number
            SCOPED_TRACE(::testing::Message() << "series " << series << " point " << point);
            EXPECT_TRUE(near(image.pixelColor(at(series, point)), color, 8))
                << image.pixelColor(at(series, point)).name().toStdString() << " for "
                << color.name().toStdString();
        }
    }
}

TEST_F(RateChartTest, LowestAndHighestAreRingedAndLabelledOthersAreNot) {
    show({goldSeries()});
    const QImage image = painted();
    const QColor color = FChart.seriesColor(0);
    const int lineHeight = FChart.fontMetrics().height();
    struct Case {
        const char* name;
        int point;
        bool marked;
        bool labelAbove;
    };
    const Case cases[] = {
        {"lowest", 0, true, false},
        {"highest", 2, true, true},
        {"an ordinary point", 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint center = at(0, c.point);
        // The ring, 7 px above and below the point, where neither the marker nor the line
        // reaches.
        const int ringPixels =
            countNear(image, QRect(center.x() - 1, center.y() - 8, 3, 2), color, 40) +
            countNear(image, QRect(center.x() - 1, center.y() + 7, 3, 2), color, 40);
        if (c.marked)
            EXPECT_GE(ringPixels, 2);
        else
            EXPECT_EQ(ringPixels, 0);
        if (!c.marked)
            continue;
        const QRect label =
            c.labelAbove ? QRect(center.x() - 60, center.y() - 9 - lineHeight, 120, lineHeight)
                         : QRect(center.x() - 10, center.y() + 9, 120, lineHeight);
        EXPECT_GE(countNear(image, label, color, 60), 10);
    }
}

TEST_F(RateChartTest, APriceThatIsNotANumberLeavesAGapInTheLine) {
    show({goldSeries()});
    const QImage image = painted();
    const QColor color = FChart.seriesColor(0);
    struct Case {
        const char* name;
        int from;
        int to;
        bool drawn;
    };
    const Case cases[] = {
        {"across the price that is not a number", 3, 5, false},
        {"between two numbers", 6, 7, true},
        {"between two numbers after the gap", 5, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint a = at(0, c.from);
        const QPoint b = at(0, c.to);
        const QPoint middle = (a + b) / 2;
        const QRect band(middle.x() - 1, std::min(a.y(), b.y()) - 3, 3,
                         std::abs(a.y() - b.y()) + 7);
        const int linePixels = countNear(image, band, color, 24);
        if (c.drawn)
            EXPECT_GE(linePixels, 1);
        else
            EXPECT_EQ(linePixels, 0);
    }
    EXPECT_FALSE(FChart.pointPosition(0, 4).has_value());
}

TEST_F(RateChartTest, KeysMoveTheCursorAndItsPointIsTheDescription) {
    show({goldSeries(), dollarSeries()});
    FChart.activateWindow();
    FChart.setFocus();
    setAssistiveTechnologyActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    descriptionEvents.clear();
    struct Case {
        const char* name;
        Qt::Key key;
        int series;
        int point;
        QString description;
    };
    const QString gold = utf16(kGold);
    const Case cases[] = {
        {"Right from none goes to the first", Qt::Key_Right, 0, 0,
         gold + QStringLiteral(": 589,500 at 14:03:21, call 1 of 12")},
        {"Right", Qt::Key_Right, 0, 1,
         gold + QStringLiteral(": 589,750 at 14:04:21, change +250, call 2 of 12")},
        {"End", Qt::Key_End, 0, 11,
         gold + QStringLiteral(": 589,750 at 14:14:21, change -50, call 12 of 12")},
        {"Right stays at the end", Qt::Key_Right, 0, 11,
         gold + QStringLiteral(": 589,750 at 14:14:21, change -50, call 12 of 12")},
        {"Down goes to the next rate at the same call", Qt::Key_Down, 1, 11,
         QStringLiteral("Dollar: 589,620 at 14:14:21, change +30, call 12 of 12")},
        {"Up comes back", Qt::Key_Up, 0, 11,
         gold + QStringLiteral(": 589,750 at 14:14:21, change -50, call 12 of 12")},
        {"Home", Qt::Key_Home, 0, 0, gold + QStringLiteral(": 589,500 at 14:03:21, call 1 of 12")},
        {"Left stays at the start", Qt::Key_Left, 0, 0,
         gold + QStringLiteral(": 589,500 at 14:03:21, call 1 of 12")},
    };
    std::size_t expectedEvents = 0;
    QString before = FChart.accessibleDescription();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&FChart, c.key);
        EXPECT_EQ(FChart.currentSeries(), c.series);
        EXPECT_EQ(FChart.currentPoint(), c.point);
        EXPECT_EQ(FChart.accessibleDescription(), c.description);
        if (c.description != before)
            ++expectedEvents;
        EXPECT_EQ(descriptionEvents.size(), expectedEvents);
        before = c.description;
    }
    QAccessible::installUpdateHandler(nullptr);
    setAssistiveTechnologyActive(false);
}

TEST_F(RateChartTest, ThePointThatIsNotANumberIsSpokenSo) {
    show({goldSeries()});
    FChart.setCurrent(0, 3);
    QTest::keyClick(&FChart, Qt::Key_Right);
    EXPECT_EQ(FChart.currentPoint(), 4);
    EXPECT_EQ(FChart.accessibleDescription(),
              utf16(kGold) + QStringLiteral(": N/A at 14:07:21, not a number, call 5 of 12"));
    // New data puts the cursor away and the description back to the summary.
    show({goldSeries()});
    EXPECT_EQ(FChart.currentPoint(), -1);
    EXPECT_TRUE(FChart.accessibleDescription().startsWith(utf16(kGold) + QStringLiteral(": 12")));
}

TEST_F(RateChartTest, AppendedPointsShowAndCount) {
    show({goldSeries()});
    FChart.appendPoint(0, {halvo::testing::callTime(14, 15, 21), QStringLiteral("591,000"),
                           591000.0, QStringLiteral("+1,250")});
    FChart.appendPoint(3, {}); // no such rate: ignored
    EXPECT_EQ(FChart.accessibleDescription(),
              utf16(kGold) + QStringLiteral(": 13 calls, lowest 589,500 at 14:03:21, highest "
                                            "591,000 at 14:15:21, last 591,000"));
    EXPECT_TRUE(FChart.toTsv().endsWith(QStringLiteral("14:15:21\t591,000\t+1,250\n")));
    const QImage image = painted();
    EXPECT_TRUE(near(image.pixelColor(at(0, 12)), FChart.seriesColor(0), 8));
}

TEST_F(RateChartTest, FocusShowsAFrame) {
    show({goldSeries()});
    const QColor highlight = FChart.palette().color(QPalette::Highlight);
    FChart.clearFocus(); // a window shown gives its only focusable widget the focus
    QCoreApplication::processEvents();
    ASSERT_FALSE(FChart.hasFocus());
    EXPECT_FALSE(near(painted().pixelColor(1, FChart.height() / 2), highlight, 8));
    FChart.activateWindow();
    FChart.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(FChart.hasFocus());
    EXPECT_TRUE(near(painted().pixelColor(1, FChart.height() / 2), highlight, 8));
}

TEST_F(RateChartTest, ColoursKeepTheirContrastOnDarkAndLightBases) {
    struct Case {
        const char* name;
        QColor base;
        QColor text;
    };
    const Case cases[] = {
        {"dark", QColor(0x1e, 0x1e, 0x1e), Qt::white},
        {"black", Qt::black, Qt::white},
        {"light", Qt::white, Qt::black},
        {"warm light", QColor(0xf6, 0xf0, 0xe0), Qt::black},
        {"mid grey", QColor(0x76, 0x76, 0x76), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette palette = FChart.palette();
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        FChart.setPalette(palette);
        show({goldSeries(), dollarSeries()});
        const QImage image = painted();
        std::vector<QColor> seen;
        for (int series = 0; series < 6; ++series) {
            SCOPED_TRACE(series);
            const QColor color = FChart.seriesColor(series);
            EXPECT_GE(contrast(color, c.base), 4.5) << color.name().toStdString();
            seen.push_back(color);
        }
        // What is painted, against what is painted beside it.
        const QColor painted = image.pixelColor(at(1, 5));
        EXPECT_GE(contrast(painted, image.pixelColor(2, FChart.height() - 3)), 4.5);
        // Six rates, six colours.
        for (std::size_t i = 0; i < seen.size(); ++i)
            for (std::size_t j = i + 1; j < seen.size(); ++j)
                EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
}

} // namespace
