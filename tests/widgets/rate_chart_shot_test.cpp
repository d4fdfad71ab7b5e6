// The chart as the README shows it: two rates over twenty calls half a minute apart, one price
// that is not a number, the cursor on a call and the focus on the chart. With
// HALVO_RATE_CHART_SHOT=<file.png> the test saves what it painted there; with
// HALVO_RATE_CHART_HOLD_MS it keeps the window up that long for a screenshot from outside.
#include "halvo/widgets/rate_chart.h"

#include "widgets/rate_chart_sample.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using halvo::testing::callTime;
using halvo::widgets::TRateChart;
using halvo::widgets::TRatePoint;
using halvo::widgets::TRateSeries;

namespace {

// Prices as the service writes them: thousands with ",".
QString priceText(int value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

TRateSeries walk(const QString& title, int start, const int* steps, int count, int gapAt) {
    TRateSeries series{title, {}};
    int value = start;
    for (int i = 0; i < count; ++i) {
        const QDateTime time = callTime(14, 3, 21).addSecs(30 * i);
        if (i == gapAt) {
            series.points.push_back({time, QStringLiteral("N/A"), std::nullopt, {}});
            continue;
        }
        const int before = value;
        value += steps[i];
        const int change = value - before;
        series.points.push_back(
            {time, priceText(value), static_cast<double>(value),
             i == 0 ? QString()
                    : (change >= 0 ? QStringLiteral("+") : QString()) + priceText(change)});
    }
    return series;
}

TEST(RateChartShot, PaintsTwoRatesOverTwentyCalls) {
    constexpr int kCalls = 20;
    const int dollarSteps[kCalls] = {0,   120, 80,  -60, -150, 40, 200, 90,  -30, 0,
                                     -80, 60,  130, -20, -90,  50, 110, -40, 30,  70};
    const int euroSteps[kCalls] = {0,  -50, 90, 140, 20,  -120, -60, 30, 80,  150,
                                   60, -30, 0,  -90, 120, 40,   -70, 20, 100, -40};
    // "دلار آمریکا" and "یورو", by their code points.
    const QString dollar =
        QString::fromUtf16(u"\u062F\u0644\u0627\u0631\u0020\u0622\u0645\u0631\u06CC\u06A9\u0627");
    const QString euro = QString::fromUtf16(u"\u06CC\u0648\u0631\u0648");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Rate chart"));
    auto* chart = new TRateChart(&window);
    chart->setGeometry(0, 0, 720, 340);
    window.resize(720, 340);
    chart->setSeries(
        {walk(dollar, 58'420, dollarSteps, kCalls, 9), walk(euro, 61'350, euroSteps, kCalls, -1)});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    chart->setFocus();
    chart->setCurrent(0, 13);
    QCoreApplication::processEvents();

    const QImage shot = chart->grab().toImage();
    EXPECT_EQ(shot.size(), chart->size() * chart->devicePixelRatio());
    if (const QByteArray path = qgetenv("HALVO_RATE_CHART_SHOT"); !path.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path)));
    }
    if (const int hold = qEnvironmentVariableIntValue("HALVO_RATE_CHART_HOLD_MS"); hold > 0)
        QTest::qWait(hold);
}

} // namespace
