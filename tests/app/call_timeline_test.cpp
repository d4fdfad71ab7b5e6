#include "call_timeline.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::app {
namespace {

using net::Milliseconds;
using net::RequestReport;

std::u16string unitsOf(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

struct Times {
    std::optional<double> resolve, connect, handshake, firstByte, rest;
    double total = 0;
    double start = 0;
};

RequestReport request(std::string url, const Times& t, std::string failedStep = {}) {
    RequestReport r;
    r.url = std::move(url);
    const auto ms = [](std::optional<double> v) -> std::optional<Milliseconds> {
        if (!v)
            return std::nullopt;
        return Milliseconds(*v);
    };
    r.resolve = ms(t.resolve);
    r.connect = ms(t.connect);
    r.handshake = ms(t.handshake);
    r.firstByte = ms(t.firstByte);
    r.rest = ms(t.rest);
    r.total = Milliseconds(t.total);
    r.start = Milliseconds(t.start);
    r.failedStep = std::move(failedStep);
    return r;
}

net::CallReport callOf(std::vector<RequestReport> requests) {
    net::CallReport report;
    report.requests = std::move(requests);
    return report;
}

TEST(TimelineLines, SayEachRequestsStepsStartAndTotal) {
    const struct {
        const char* name;
        net::CallReport report;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"one request over https",
         callOf({request("https://api.example/v1/rates?token=\u2026",
                         {0.3, 0.5, 12.3, 3.1, 40.2, 56.7})}),
         {u"1. GET https://api.example/v1/rates?token=\u2026: resolve 0.3 ms, connect 0.5 ms, "
          u"TLS 12.3 ms, first byte 3.1 ms, rest 40.2 ms; starts at 0.0 ms, total 56.7 ms"}},
        {"redirects without starts, one after another by their totals",
         callOf({request("http://a.example/", {1.0, 2.0, {}, 3.0, 0.5, 6.5}),
                 request("https://b.example/\u202Eevil", {0.25, 2.0, 10.0, 4.0, 1.0, 17.25}),
                 request("https://c.example/x", {{}, {}, {}, 1000.0, 234.5, 1234.5})}),
         {u"1. GET http://a.example/: resolve 1.0 ms, connect 2.0 ms, first byte 3.0 ms, rest "
          u"0.5 ms; starts at 0.0 ms, total 6.5 ms",
          u"2. GET https://b.example/\u27E8RLO\u27E9evil: resolve 0.3 ms, connect 2.0 ms, TLS "
          u"10.0 ms, first byte 4.0 ms, rest 1.0 ms; starts at 6.5 ms, total 17.3 ms",
          u"3. GET https://c.example/x: first byte 1,000.0 ms, rest 234.5 ms; starts at 23.8 "
          u"ms, total 1,234.5 ms"}},
        {"redirects with their own starts",
         callOf({request("http://a.example/", {1.0, 2.0, {}, 3.0, 0.5, 6.5, 0.0}),
                 request("http://b.example/", {{}, {}, {}, 3.0, 1.0, 4.0, 8.0})}),
         {u"1. GET http://a.example/: resolve 1.0 ms, connect 2.0 ms, first byte 3.0 ms, rest "
          u"0.5 ms; starts at 0.0 ms, total 6.5 ms",
          u"2. GET http://b.example/: first byte 3.0 ms, rest 1.0 ms; starts at 8.0 ms, total "
          u"4.0 ms"}},
        {"a failed request with steps missing",
         callOf({request("https://slow.example/", {1.5, {}, {}, {}, {}, 10000.0}, "connect"),
                 request("https://gone.example/", {{}, {}, {}, {}, {}, 0.4}, "resolve")}),
         {u"1. GET https://slow.example/: resolve 1.5 ms; starts at 0.0 ms, total 10,000.0 ms; "
          u"failed at connect",
          u"2. GET https://gone.example/: no step timed; starts at 10,000.0 ms, total 0.4 ms; "
          u"failed at resolve"}},
        {"no request", callOf({}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = timelineLines(c.report);
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(unitsOf(lines[static_cast<qsizetype>(i)]), c.lines[i]) << "line " << i;
    }
}

TEST(CallTimeline, IsFocusableNamedAndDescribedByItsLines) {
    TCallTimeline timeline;
    const net::CallReport report =
        callOf({request("http://a.example/<b>x</b>", {1.0, 2.0, {}, 3.0, 4.0, 10.0}),
                request("http://b.example/", {{}, {}, {}, 3.0, 1.0, 4.0})});
    timeline.setReport(report);
    EXPECT_EQ(timeline.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(unitsOf(timeline.accessibleName()), u"Timeline");
    EXPECT_EQ(timeline.text(), timelineLines(report).join(u'\n'));
    EXPECT_EQ(timeline.accessibleDescription(), timeline.text());
    EXPECT_EQ(timeline.text().count(u'\n'), 1);
}

// Two requests on one axis of 100 ms: the first from 0 to 40 ms (http, no TLS), the second
// from 50 to 100 ms.
class CallTimelinePainted : public ::testing::Test {
protected:
    void SetUp() override {
        FTimeline.setReport(
            callOf({request("http://a.example/", {10.0, 10.0, {}, 10.0, 10.0, 40.0, 0.0}),
                    request("https://b.example/", {10.0, 10.0, 10.0, 10.0, 10.0, 50.0, 50.0})}));
        FTimeline.resize(640, FTimeline.sizeHint().height());
    }

    // Whether colour is painted in the bar of request row near time t (ms).
    static bool paintedNear(const QImage& image, const QRect& plot, const QRect& bar, double t,
                            const QColor& colour) {
        const int x = plot.left() + static_cast<int>(t / 100.0 * plot.width());
        for (int dx = -3; dx <= 3; ++dx)
            for (int y = bar.top(); y <= bar.bottom(); ++y)
                if (image.pixelColor(x + dx, y) == colour)
                    return true;
        return false;
    }

    TCallTimeline FTimeline;
};

TEST_F(CallTimelinePainted, BarsStandAtTheirTimes) {
    const QImage image = FTimeline.grab().toImage();
    const QRect plot = FTimeline.plotRect();
    ASSERT_GT(plot.width(), 400);
    const QColor background = FTimeline.palette().color(QPalette::Window);
    const QColor resolve(0x1565C0), connect(0x2E7D32), tls(0x6A1B9A), firstByte(0xB23C00),
        rest(0x00695C);
    const struct {
        const char* name;
        int row;
        double at;
        QColor colour;
    } cases[] = {
        {"1: resolve", 0, 5, resolve},
        {"1: connect", 0, 15, connect},
        {"1: first byte", 0, 25, firstByte},
        {"1: rest", 0, 35, rest},
        {"2: resolve", 1, 55, resolve},
        {"2: connect", 1, 65, connect},
        {"2: TLS", 1, 75, tls},
        {"2: first byte", 1, 85, firstByte},
        {"2: rest", 1, 95, rest},
        // Where no request runs, the background.
        {"1: after its end", 0, 45, background},
        {"1: the end of the axis", 0, 97, background},
        {"2: before its start", 1, 45, background},
        {"2: the start of the axis", 1, 3, background},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect bar = FTimeline.barRect(c.row);
        EXPECT_TRUE(paintedNear(image, plot, bar, c.at, c.colour));
        if (c.colour == background) {
            for (const QColor& step : {resolve, connect, tls, firstByte, rest})
                EXPECT_FALSE(paintedNear(image, plot, bar, c.at, step));
        }
    }
}

TEST_F(CallTimelinePainted, FollowsADarkPalette) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    FTimeline.setPalette(dark);
    const QImage image = FTimeline.grab().toImage();
    EXPECT_TRUE(
        paintedNear(image, FTimeline.plotRect(), FTimeline.barRect(1), 55, QColor(0x64B5F6)));
    EXPECT_EQ(image.pixelColor(1, image.height() / 2), QColor(0x20, 0x20, 0x20));
}

TEST_F(CallTimelinePainted, ShowsTheFocusAsAFrame) {
    FTimeline.show();
    FTimeline.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FTimeline));
    const QColor highlight = FTimeline.palette().color(QPalette::Active, QPalette::Highlight);
    const auto edge = [&] {
        return FTimeline.grab().toImage().pixelColor(0, FTimeline.height() / 2);
    };
    FTimeline.clearFocus();
    EXPECT_NE(edge(), highlight);
    FTimeline.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(FTimeline.hasFocus());
    EXPECT_EQ(edge(), highlight);
}

// Not a check: with HALVO_SCREENSHOT_DIR set, saves the timeline of a call that was redirected
// once, as the call details window shows it, for the documentation.
TEST(CallTimelineScreenshot, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("HALVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "HALVO_SCREENSHOT_DIR not set";
    TCallTimeline timeline;
    timeline.setReport(callOf({request("https://rates.example/api/v1/rates?token=\u2026",
                                       {2.4, 18.7, 41.3, 96.2, 3.9, 162.5}),
                               request("https://api.rates.example/v1/rates?token=\u2026",
                                       {1.9, 17.2, 38.8, 88.4, 412.6, 558.9, 164.1})}));
    timeline.resize(720, timeline.sizeHint().height());
    timeline.show();
    timeline.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&timeline));
    timeline.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(
        timeline.grab().save(QDir(dir).filePath(QStringLiteral("call-details-timeline.png"))));
}

} // namespace
} // namespace halvo::app
