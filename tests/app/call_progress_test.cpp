// What the progress strip says of a running call, fed as the client feeds it, at times the test
// chooses.
#include "call_progress.h"

#include "call_progress_strip.h"

#include <QAccessible>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace halvo::app {
namespace {

using namespace std::chrono_literals;
using Step = net::CallProgress::Step;
using Clock = TTransferRate::Clock;

std::u16string unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

TEST(CallProgressText, SaysEachStep) {
    const auto at = [](Step step, int request, std::uint64_t received,
                       std::optional<std::uint64_t> expected) {
        return TCallProgressFeed::Snapshot{true, step, request, received, expected};
    };
    struct Case {
        const char* name;
        TCallProgressFeed::Snapshot progress;
        QString host;
        std::optional<double> rate;
        bool reading;
        std::u16string expected;
    };
    const Case cases[] = {
        {"beforeAnyReport",
         {},
         QStringLiteral("rates.example"),
         {},
         false,
         u"Connecting to rates.example... Escape cancels."},
        {"connecting",
         at(Step::Connecting, 0, 0, {}),
         QStringLiteral("127.0.0.1"),
         {},
         false,
         u"Connecting to 127.0.0.1... Escape cancels."},
        {"connectingWithoutAHost",
         at(Step::Connecting, 0, 0, {}),
         QString(),
         {},
         false,
         u"Connecting... Escape cancels."},
        {"connectingAfterARedirect",
         at(Step::Connecting, 2, 0, {}),
         QStringLiteral("a.example"),
         {},
         false,
         u"Connecting to the redirect's host... Escape cancels."},
        {"hostWithAControl",
         at(Step::Connecting, 0, 0, {}),
         QStringLiteral("a\u202Eb"),
         {},
         false,
         u"Connecting to a\u27E8RLO\u27E9b... Escape cancels."},
        {"waiting",
         at(Step::Waiting, 0, 0, {}),
         QStringLiteral("a.example"),
         {},
         false,
         u"Waiting for the reply... Escape cancels."},
        {"receivingOfALength", at(Step::Receiving, 0, 12'340'000, 200'000'000), QString(),
         4'100'000.0, false, u"Receiving 12.3 of 200.0 MB, 4.1 MB/s. Escape cancels."},
        {"receivingWithoutALength", at(Step::Receiving, 0, 12'340'000, {}), QString(), 4'149'999.0,
         false, u"Receiving 12.3 MB, 4.1 MB/s. Escape cancels."},
        {"receivingBeforeARate",
         at(Step::Receiving, 0, 0, 999),
         QString(),
         {},
         false,
         u"Receiving 0.0 of 0.0 MB. Escape cancels."},
        {"reading", at(Step::Receiving, 0, 5, 5), QString(), 1.0, true, u"Reading the reply..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = callProgressText(c.progress, c.host, c.rate, c.reading);
        EXPECT_EQ(unitsOf(line), c.expected);
        EXPECT_EQ(static_cast<std::size_t>(line.size()), c.expected.size());
    }
}

TEST(TransferRate, AveragesTheLastTwoSeconds) {
    const Clock::time_point t0{};
    TTransferRate rate;
    EXPECT_FALSE(rate.bytesPerSecond());
    rate.add(t0, 0);
    rate.add(t0 + 100ms, 1'000);
    // A tenth of a second says more about the timer than about the network.
    EXPECT_FALSE(rate.bytesPerSecond());
    rate.add(t0 + 1000ms, 10'000'000);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 10'000'000.0);
    // Then the transfer stalls: after two more seconds only the stall is averaged.
    rate.add(t0 + 2000ms, 10'000'000);
    rate.add(t0 + 3000ms, 10'000'000);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 0.0);
    // A redirect's reply starts from nothing again.
    rate.add(t0 + 3100ms, 5);
    EXPECT_FALSE(rate.bytesPerSecond());
}

class StripTest : public testing::Test {
protected:
    void SetUp() override {
        FParent.resize(481, 313);
        FParent.show();
        FStrip = new TCallProgressStrip(&FParent);
        FStrip->setGeometry(1, 313 - 1 - TCallProgressStrip::kHeight, 479,
                            TCallProgressStrip::kHeight);
    }

    QString description() const {
        return QAccessible::queryAccessibleInterface(FStrip)->text(QAccessible::Description);
    }

    QWidget FParent;
    TCallProgressStrip* FStrip = nullptr;
};

TEST_F(StripTest, FollowsTheFeedAndEndsHidden) {
    EXPECT_TRUE(FStrip->isHidden());
    EXPECT_EQ(FStrip->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(FStrip->textFormat(), Qt::PlainText);
    const auto feed = FStrip->begin(QStringLiteral("<b>rates.example</b>"));
    EXPECT_TRUE(FStrip->isVisible());
    EXPECT_EQ(unitsOf(FStrip->text()), u"Connecting to <b>rates.example</b>... Escape cancels.");

    const Clock::time_point t0 = Clock::now();
    struct Tick {
        const char* name;
        std::optional<net::CallProgress> report;
        std::chrono::milliseconds at;
        std::u16string expected;
    };
    const auto report = [](Step step, std::uint64_t received,
                           std::optional<std::uint64_t> expected) {
        net::CallProgress p;
        p.step = step;
        p.received = received;
        p.expected = expected;
        return p;
    };
    const Tick ticks[] = {
        {"waiting", report(Step::Waiting, 0, {}), 0ms, u"Waiting for the reply... Escape cancels."},
        {"firstBytes", report(Step::Receiving, 1'000'000, 8'000'000), 100ms,
         u"Receiving 1.0 of 8.0 MB. Escape cancels."},
        {"moreBytes", report(Step::Receiving, 3'000'000, 8'000'000), 600ms,
         u"Receiving 3.0 of 8.0 MB, 4.0 MB/s. Escape cancels."},
        {"noNewBytes", std::nullopt, 1100ms, u"Receiving 3.0 of 8.0 MB, 2.0 MB/s. Escape cancels."},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.name);
        if (t.report)
            feed(*t.report);
        FStrip->tick(t0 + t.at);
        EXPECT_EQ(unitsOf(FStrip->text()), t.expected);
    }

    FStrip->showReading();
    EXPECT_EQ(unitsOf(FStrip->text()), u"Reading the reply...");
    FStrip->end();
    EXPECT_TRUE(FStrip->isHidden());
    EXPECT_TRUE(description().isEmpty());
    // A client that reports after its call ended reaches nothing that is shown.
    feed(report(Step::Receiving, 1, 1));
    FStrip->tick(t0 + 2000ms);
    EXPECT_TRUE(FStrip->text().isEmpty());
}

// Assistive technology hears the line, named "Call progress", at most once a second however
// often the bytes change; the line on screen follows every tick.
TEST_F(StripTest, SpeaksAtMostOnceASecond) {
    // The call starts at t0 of the test's own: under valgrind the real clock ran on for over a
    // second between begin() and the first tick below.
    const Clock::time_point t0 = Clock::now();
    const auto feed = FStrip->begin(QStringLiteral("a.example"), t0);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(FStrip);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(unitsOf(spoken->text(QAccessible::Name)), u"Call progress");
    FStrip->tick(t0);
    EXPECT_EQ(unitsOf(description()), u"Connecting to a.example... Escape cancels.");

    net::CallProgress waiting;
    waiting.step = Step::Waiting;
    feed(waiting);
    FStrip->tick(t0 + 300ms);
    EXPECT_EQ(unitsOf(FStrip->text()), u"Waiting for the reply... Escape cancels.");
    EXPECT_EQ(unitsOf(description()), u"Connecting to a.example... Escape cancels.");
    FStrip->tick(t0 + 999ms);
    EXPECT_EQ(unitsOf(description()), u"Connecting to a.example... Escape cancels.");
    FStrip->tick(t0 + 1000ms);
    EXPECT_EQ(unitsOf(description()), u"Waiting for the reply... Escape cancels.");
    FStrip->end();
}

// The strip is painted over what lies under it, in colours of its own, with its text.
TEST_F(StripTest, IsPaintedOverTheMemosEdge) {
    FStrip->begin(QStringLiteral("a.example"));
    const QImage image = FParent.grab().toImage();
    const QRect strip = FStrip->geometry();
    const QColor fill = FStrip->palette().color(QPalette::Window);
    const QColor ink = FStrip->palette().color(QPalette::WindowText);
    int filled = 0;
    int inked = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            filled += pixel == fill;
            inked += qGray(pixel.rgb()) < qGray(fill.rgb()) - 100;
        }
    EXPECT_GT(filled, strip.width() * strip.height() / 2);
    EXPECT_GT(inked, 50) << "no text painted";
    EXPECT_NE(fill, FParent.palette().color(QPalette::Window));
    EXPECT_GT(qGray(fill.rgb()) - qGray(ink.rgb()), 128);
    FStrip->end();
}

} // namespace
} // namespace halvo::app
