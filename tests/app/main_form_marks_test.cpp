// Calls in a row, as a user makes them: the rates table marks what changed since the last
// successful call, a failed call leaves what the next one is compared with, and the window
// keeps what it saw of each rate.
#include "halvo/app/main_form.h"

#include "fake_service_suite.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTime>
#include <gtest/gtest.h>

#include <string>

namespace halvo::app {
namespace {

using widgets::TCellMark;

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string rates(const std::string& usd, const std::string& eur) {
    std::string items = R"({"slug":"usd","p":")" + usd + R"(","t":"t"})";
    if (!eur.empty())
        items += R"(,{"slug":"eur","p":")" + eur + R"(","t":"t"})";
    return R"({"total":2,"items":[)" + items + "]}";
}

class MarksTest : public FakeServiceSuite {};

TEST_F(MarksTest, EachCallIsMarkedAgainstTheLastSuccess) {
    const testkit::CertFiles cert = pki->issue("marks");
    testkit::ScriptedServer server(
        {{okReply(rates("589,500", "64,300"))},
         {okReply(rates("590,000", ""))},
         {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
         {okReply(rates("589,000", "64,300"))}},
        testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
    TForm1 form(nullptr,
                QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(server.port()),
                trustingOptions());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edt_Token->setText(QStringLiteral("demo"));
    TAdvColumnGrid& grid = *form.Grd_Results;
    const auto press = [&form] {
        const QTime before = QTime::currentTime();
        QTest::mouseClick(form.Btn_CallApi, Qt::LeftButton);
        return before;
    };
    const auto description = [&grid](int row) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
        return table->tableInterface()->cellAt(row - 1, 2)->text(QAccessible::Description);
    };

    press();
    EXPECT_EQ(grid.cellMark(1, 2).kind, TCellMark::Kind::None);
    EXPECT_EQ(form.ratesSeen().rates.size(), 2u);
    const QString first = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));

    press();
    ASSERT_EQ(grid.RowCount(), 2);
    const TCellMark up = grid.cellMark(1, 2);
    EXPECT_EQ(up.kind, TCellMark::Kind::Up);
    EXPECT_EQ(up.change.toStdU16String(), std::u16string(u"+500 (+0.08%)"));
    // The time is the first call's: within a second of when it ended.
    EXPECT_TRUE(up.words.startsWith(QStringLiteral("up 500 from 589,500 (+0.08%) since ")))
        << up.words.toStdString();
    EXPECT_LE(std::abs(QTime::fromString(up.words.right(8), QStringLiteral("HH:mm:ss"))
                           .secsTo(QTime::fromString(first, QStringLiteral("HH:mm:ss")))),
              1);
    EXPECT_EQ(description(1), up.words);
    const QString gone = GetRateTitle(QStringLiteral("eur")) + QStringLiteral(": gone since ");
    EXPECT_TRUE(grid.marksNote().startsWith(gone));
    EXPECT_TRUE(form.Lbl_TotalRows->toolTip().startsWith(gone));
    EXPECT_EQ(form.ratesSeen().changed, 1);
    EXPECT_EQ(form.ratesSeen().removed, 1);
    const QString second = up.words; // compared with the first call

    // A failed call: the table is outdated, its marks stay, and what was seen stays.
    press();
    EXPECT_TRUE(grid.outdated());
    EXPECT_EQ(grid.cellMark(1, 2).words, second);
    EXPECT_TRUE(description(1).startsWith(second + u'\n'));
    EXPECT_EQ(form.ratesSeen().changed, 1);

    // Compared with the second call, not the failed one; eur comes back, compared with the first.
    press();
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_FALSE(grid.outdated());
    EXPECT_TRUE(grid.cellMark(1, 2).words.startsWith(
        QStringLiteral("down 1,000 from 590,000 (-0.17%) since ")));
    EXPECT_TRUE(grid.cellMark(2, 2).words.startsWith(QStringLiteral("unchanged since ")));
    EXPECT_EQ(grid.cellMark(2, 2).words.right(8), up.words.right(8));
    EXPECT_EQ(grid.marksNote(), QString());
    EXPECT_EQ(form.Lbl_TotalRows->toolTip(), QString());
    EXPECT_EQ(form.ratesSeen().added, 0);
    ASSERT_EQ(server.requests().size(), 4u);
}

} // namespace
} // namespace halvo::app
