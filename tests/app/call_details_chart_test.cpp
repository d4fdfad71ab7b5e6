// The Chart section: the rates over a history's calls (changes worked out exactly, in the
// service's digits), chosen by the keyboard, the same as a table and as copied text; fed by
// three calls through the real window; and, with HALVO_HISTORY_CHART_SHOT=<file.png> under a
// real X server, the picture of the window's Chart tab for the README.
#include "call_details_chart.h"

#include "call_details_window.h"
#include "history_window_suite.h"

#include "halvo/rates/rate_symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace halvo::app {
namespace {

constexpr int kGold18 = 4;
constexpr int kUsd = 11;
constexpr int kEur = 12;

class ChartHistoryTest : public testing::Test {
protected:
    // A call that filled the table with these rates (symbol, price); none: it did not.
    void add(std::vector<halvo::rates::TRateSeen> rates, bool filled = true) {
        auto record = std::make_shared<TCallRecord>();
        record->endedAt = kStart + std::chrono::minutes(FHistory.entries().size());
        record->endedLocal =
            QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               record->endedAt.time_since_epoch())
                                               .count())
                .time();
        halvo::rates::TRatesSeen seen;
        seen.rates = std::move(rates);
        FHistory.add(record, filled ? seen : halvo::rates::TRatesSeen{},
                     filled ? static_cast<int>(seen.rates.size()) : -1, std::uint64_t{1} << 40);
    }
    void addRun() {
        add({{kUsd, "589,500"}, {kEur, "70,000"}, {kGold18, "۱۲۳٬۰۰۰"}});
        add({}, false); // a failed call draws nothing
        add({{kUsd, "590,000"}, {kGold18, "۱۲۴٬۵۰۰"}});
        add({{kUsd, "N/A"}, {kEur, "70,000.0"}});
        add({{kUsd, "589,750"}});
    }
    static QString clock(int minutes) {
        return QDateTime::fromSecsSinceEpoch(kStartSeconds + 60 * minutes)
            .toString(QStringLiteral("HH:mm:ss"));
    }

    static constexpr qint64 kStartSeconds = 1'797'000'000;
    static inline const std::chrono::system_clock::time_point kStart{
        std::chrono::seconds(kStartSeconds)};
    TCallHistory FHistory;
};

TEST_F(ChartHistoryTest, EachRateIsDrawnOverTheCallsThatHadItWithItsExactChange) {
    addRun();
    const std::vector<widgets::TRateSeries> series = rateSeriesOf(FHistory, {kUsd, kEur, kGold18});
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].title, GetRateTitle(QStringLiteral("usd")));
    struct Point {
        int minutes;
        std::u16string price;
        std::optional<double> value;
        std::u16string change;
    };
    const std::vector<Point> expected[] = {
        {{0, u"589,500", 589500.0, u""},
         {2, u"590,000", 590000.0, u"+500 (+0.08%)"},
         {3, u"N/A", std::nullopt, u"changed"},
         {4, u"589,750", 589750.0, u"changed"}},
        // Equal as numbers though written otherwise.
        {{0, u"70,000", 70000.0, u""}, {3, u"70,000.0", 70000.0, u"unchanged"}},
        // Persian digits and separators, the change written with them.
        {{0, u"۱۲۳٬۰۰۰", 123000.0, u""}, {2, u"۱۲۴٬۵۰۰", 124500.0, u"+۱٬۵۰۰ (+1.22%)"}},
    };
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(series[s].points.size(), expected[s].size());
        for (std::size_t p = 0; p < expected[s].size(); ++p) {
            SCOPED_TRACE(p);
            const widgets::TRatePoint& point = series[s].points[p];
            EXPECT_EQ(point.time.toSecsSinceEpoch(), kStartSeconds + 60 * expected[s][p].minutes);
            EXPECT_EQ(point.priceText, units(expected[s][p].price));
            EXPECT_EQ(point.value, expected[s][p].value);
            EXPECT_EQ(point.changeText, units(expected[s][p].change));
        }
    }
}

TEST_F(ChartHistoryTest, RatesAreChosenByTheKeyboardAndShownAsATableAndCopied) {
    addRun();
    TChartSection section;
    section.resize(760, 480);
    section.setHistory(&FHistory);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    QListWidget* rates = section.rates();
    // Every rate seen, in the catalogue's order; the latest call's first rate drawn.
    ASSERT_EQ(rates->count(), 3);
    EXPECT_EQ(rates->item(0)->text(), GetRateTitle(QStringLiteral("gold18")));
    EXPECT_EQ(rates->item(1)->text(), GetRateTitle(QStringLiteral("usd")));
    EXPECT_EQ(rates->item(2)->text(), GetRateTitle(QStringLiteral("eur")));
    EXPECT_EQ(rates->item(1)->checkState(), Qt::Checked);
    ASSERT_EQ(section.chart()->series().size(), 1u);
    EXPECT_EQ(section.table()->rowCount(), 4);

    // Down to the euro, Space draws it too.
    rates->setFocus(Qt::TabFocusReason);
    rates->setCurrentRow(1);
    QTest::keyClick(rates, Qt::Key_Down);
    QTest::keyClick(rates, Qt::Key_Space);
    EXPECT_EQ(rates->item(2)->checkState(), Qt::Checked);
    ASSERT_EQ(section.chart()->series().size(), 2u);
    QTableWidget* table = section.table();
    EXPECT_EQ(table->accessibleName(), units(u"Rates over time, as a table"));
    ASSERT_EQ(table->rowCount(), 6);
    const QString columns[] = {units(u"Rate"), units(u"Time"), units(u"Price"), units(u"Change")};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), columns[c]);
    EXPECT_EQ(table->item(1, 1)->text(), clock(2));
    EXPECT_EQ(table->item(1, 2)->text(), units(u"590,000"));
    EXPECT_EQ(table->item(1, 3)->text(), units(u"+500 (+0.08%)"));
    EXPECT_EQ(table->item(5, 0)->text(), GetRateTitle(QStringLiteral("eur")));
    EXPECT_EQ(table->item(5, 3)->text(), units(u"unchanged"));

    // The chart's cursor moves the table's current row with it.
    section.chart()->setFocus(Qt::TabFocusReason);
    section.chart()->setCurrent(1, 1);
    EXPECT_EQ(table->currentRow(), 5);
    EXPECT_TRUE(section.chart()->accessibleDescription().contains(units(u"70,000.0")));

    QGuiApplication::clipboard()->setText(units(u"untouched"));
    QTest::mouseClick(section.findChild<QPushButton*>(QStringLiteral("CopyChart")), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, section.chart()->toTsv());
    const QStringList lines = copied.split(u'\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[1], units(u"time\tprice\tchange"));
    // A change pastes as text, never as a formula.
    EXPECT_EQ(lines[3], clock(2) + units(u"\t590,000\t'+500 (+0.08%)"));

    // Unchecked, a rate leaves the chart and the table.
    QTest::keyClick(rates, Qt::Key_Space);
    EXPECT_EQ(section.chart()->series().size(), 1u);
    EXPECT_EQ(table->rowCount(), 4);
}

class ChartWindowTest : public HistoryWindowSuite {};

TEST_F(ChartWindowTest, ThreeCallsOfTheWindowAreDrawn) {
    callEach({replyOf("HTTP/1.1 200 OK", ratesOf("589,500", "10:00"))});
    ASSERT_FALSE(FForm->ratesSeen().rates.empty());
    callEach({replyOf("HTTP/1.1 500 Internal Server Error", "{}"),
              replyOf("HTTP/1.1 200 OK", ratesOf("590,000", "10:05")),
              replyOf("HTTP/1.1 200 OK", ratesOf("589,000", "10:10"))});
    FForm->openCallDetails();
    TCallDetailsWindow* window = FForm->callDetailsWindow();
    window->sections()->setCurrentWidget(window->chartSection());
    const TChartSection* section = window->chartSection();
    ASSERT_EQ(section->chart()->series().size(), 1u);
    const widgets::TRateSeries& usd = section->chart()->series()[0];
    EXPECT_EQ(usd.title, GetRateTitle(QStringLiteral("usd")));
    ASSERT_EQ(usd.points.size(), 3u);
    EXPECT_EQ(usd.points[2].priceText, units(u"589,000"));
    EXPECT_EQ(usd.points[2].changeText, units(u"-1,000 (-0.17%)"));
    EXPECT_EQ(section->table()->rowCount(), 3);
    EXPECT_EQ(section->table()->item(1, 3)->text(), units(u"+500 (+0.08%)"));
}

// The README's picture: the window's Chart tab after a run of calls, two rates drawn, the
// cursor on a call. Only with HALVO_HISTORY_CHART_SHOT set (under Xvfb, QT_QPA_PLATFORM=xcb).
TEST_F(ChartHistoryTest, ShotOfTheChartTab) {
    const char* shot = std::getenv("HALVO_HISTORY_CHART_SHOT");
    if (!shot)
        GTEST_SKIP() << "HALVO_HISTORY_CHART_SHOT names the picture to write";
    const int usd[] = {589500, 589750, 590250, 590000, 589250, 588500,
                       589000, 590500, 591250, 590750, 591000, 591500};
    const int eur[] = {641200, 641000, 640500, 641500, 642250, 642000,
                       641750, 642500, 643000, 642750, 643250, 643500};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int i = 0; i < 12; ++i) {
        const std::string dollar =
            i == 5 ? std::string("N/A") : english.toString(usd[i]).toStdString();
        add({{kUsd, dollar}, {kEur, english.toString(eur[i]).toStdString()}});
    }
    QWidget owner;
    TCallDetailsWindow window(&owner);
    window.setHistory(&FHistory);
    window.followCall(FHistory.latest().record);
    window.resize(820, 560);
    window.open(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Opened, the window shows its summary; the user goes to the chart.
    window.sections()->setCurrentWidget(window.chartSection());
    QListWidget* rates = window.chartSection()->rates();
    rates->item(1)->setCheckState(Qt::Checked);
    window.chartSection()->chart()->setFocus(Qt::TabFocusReason);
    // Once laid out, so that the table scrolls to the cursor's row.
    QTest::qWait(200);
    window.chartSection()->chart()->setCurrent(0, 8);
    QTest::qWait(200);
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromLocal8Bit(shot)));
}

} // namespace
} // namespace halvo::app
