// The Call WebAPI command end to end: the real window, offscreen, against the local HTTPS
// rates service.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "command_texts.h"
#include "fake_service_suite.h"
#include "halvo/widgets/result_memo.h"
#include "support/contrast.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/net/web_client.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace halvo::app {
namespace {

struct RecordedBox {
    BoxKind kind;
    QString caption;
    QString text;
};

class CommandTest : public FakeServiceSuite {
protected:
    void SetUp() override {
        setBoxHookForTesting([this](BoxKind kind, const QString& caption, const QString& text) {
            FBoxes.push_back({kind, caption, text});
        });
        FForm = std::make_unique<TForm1>(nullptr, prefix(), trustingOptions());
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }
    void TearDown() override { setBoxHookForTesting({}); }

    void press(const QString& token) {
        FForm->Edt_Token->setText(token);
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
    }

    // Leaves a previous table, memo text and hidden tree so that a test can see them kept.
    void markWindow() {
        FForm->Mem_Result->add(QStringLiteral("earlier"));
        FForm->Grd_Results->setCell(QStringLiteral("Col_Price"), 1, QStringLiteral("kept"));
    }

    QStringList treeTexts() const {
        QStringList texts;
        for (int i = 0; i < FForm->JSONTreeView1->Items().Count(); ++i)
            texts.append(FForm->JSONTreeView1->Items().text(i));
        return texts;
    }

    std::unique_ptr<TForm1> FForm;
    std::vector<RecordedBox> FBoxes;
};

TEST_F(CommandTest, MissingTokenShowsTheMessageAndChangesNothingElse) {
    const QString tokens[] = {QString(), QStringLiteral("   \t ")};
    for (const QString& token : tokens) {
        SCOPED_TRACE(token.toStdString());
        FBoxes.clear();
        markWindow();
        FForm->Edt_BaseURL->setText(QStringLiteral("typed by hand"));
        FForm->Btn_CallApi->setFocus();
        const std::size_t served = service->requestsServed();
        press(token);
        ASSERT_EQ(FBoxes.size(), 1u);
        EXPECT_EQ(FBoxes[0].kind, BoxKind::Message);
        EXPECT_EQ(FBoxes[0].caption, applicationTitle());
        const std::u16string expected = {0x0644, 0x0637, 0x0641, 0x0627, 0x0020, 0x062A, 0x0648,
                                         0x06A9, 0x0646, 0x0020, 0x062E, 0x0631, 0x06CC, 0x062F,
                                         0x0627, 0x0631, 0x06CC, 0x0020, 0x0634, 0x062F, 0x0647,
                                         0x0020, 0x0631, 0x0627, 0x0020, 0x062F, 0x0631, 0x062C,
                                         0x0020, 0x0646, 0x0645, 0x0627, 0x06CC, 0x06CC, 0x062F};
        EXPECT_EQ(FBoxes[0].text.toStdU16String(), expected);
        EXPECT_TRUE(FForm->Edt_Token->hasFocus());
        EXPECT_EQ(FForm->Edt_BaseURL->text(), QStringLiteral("typed by hand"));
        EXPECT_EQ(service->requestsServed(), served);
        EXPECT_FALSE(FForm->Lbl_HttpStatus->isVisible());
        EXPECT_TRUE(FForm->JSONTreeView1->isVisible());
        EXPECT_EQ(FForm->Mem_Result->lines().last(), QStringLiteral("earlier"));
        EXPECT_EQ(FForm->Grd_Results->cell(QStringLiteral("Col_Price"), 1), QStringLiteral("kept"));
    }
}

TEST_F(CommandTest, FailedOutcomesShowTheirLinesAndKeepTheTable) {
    const QString heading = texts::errorHeading();
    const QString format = texts::formatErrorPrefix();
    struct Case {
        const char* token;
        QStringList memo;
        QString statusLine;
        bool errorBox;
    };
    const Case cases[] = {
        {"status-404",
         {heading, QStringLiteral("Error on request: HTTP/1.1 404 Not Found [ 0 ]")},
         {},
         false},
        {"status-500",
         {heading, QStringLiteral("Error on request: HTTP/1.1 500 Internal Server Error [ 0 ]")},
         {},
         false},
        {"status-204", {heading, QStringLiteral("Error on request: 204 [ 204 ]")}, {}, false},
        {"html",
         {heading, format + QStringLiteral("<!DOCTYPE html>"),
          QStringLiteral("<html><head><title>Maintenance</title></head>"),
          QStringLiteral("<body><h1>Service under maintenance</h1></body></html>"), QString()},
         QStringLiteral("HTTP/1.1 200 OK"),
         false},
        {"empty", {heading, format}, QStringLiteral("HTTP/1.1 200 OK"), false},
        // Judged JSON, but the reply reader takes no no-break space: the command ends quietly.
        {"nbsp", {QStringLiteral("earlier")}, QStringLiteral("HTTP/1.1 200 OK"), false},
        {"array", {QStringLiteral("earlier")}, QStringLiteral("HTTP/1.1 200 OK"), true},
        {"string", {QStringLiteral("earlier")}, QStringLiteral("HTTP/1.1 200 OK"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        FBoxes.clear();
        FForm->Mem_Result->Clear();
        markWindow();
        FForm->Lbl_TotalRows->show();
        FForm->Edt_BaseURL->setText(QStringLiteral("replaced before the request"));
        press(QString::fromLatin1(c.token));

        EXPECT_EQ(FForm->Edt_BaseURL->text(), prefix() + QString::fromLatin1(c.token));
        EXPECT_EQ(service->lastTarget(), "/apijsonv2.php?token=" + std::string(c.token));
        EXPECT_EQ(FForm->Mem_Result->lines(), c.memo);
        EXPECT_TRUE(FForm->Lbl_HttpStatus->isVisible());
        EXPECT_EQ(FForm->Lbl_HttpStatus->text(), c.statusLine);
        EXPECT_TRUE(FForm->Lbl_IndyVersion->isVisible());
        EXPECT_EQ(FForm->Lbl_IndyVersion->text(), QString::fromStdString(net::versionText()));
        EXPECT_FALSE(FForm->JSONTreeView1->isVisible());
        EXPECT_FALSE(FForm->Lbl_TotalRows->isVisible());
        EXPECT_EQ(FForm->Grd_Results->cell(QStringLiteral("Col_Price"), 1), QStringLiteral("kept"));
        if (c.errorBox) {
            ASSERT_EQ(FBoxes.size(), 1u);
            EXPECT_EQ(FBoxes[0].kind, BoxKind::Error);
            EXPECT_EQ(FBoxes[0].text, QStringLiteral("Invalid class typecast."));
        } else {
            EXPECT_TRUE(FBoxes.empty());
        }
    }
}

TEST_F(CommandTest, SuccessFillsMemoTreeAndTable) {
    press(QStringLiteral("  demo  "));
    EXPECT_TRUE(FBoxes.empty());
    EXPECT_EQ(FForm->Edt_BaseURL->text(), prefix() + QStringLiteral("demo"));
    EXPECT_EQ(FForm->Lbl_HttpStatus->text(), QStringLiteral("HTTP/1.1 200 OK"));

    const QString body = QString::fromStdString(fake::answerFor("/apijsonv2.php?token=demo").body);
    EXPECT_EQ(FForm->Mem_Result->lines(),
              (QStringList{texts::successMessage(), texts::separator(), body}));
    EXPECT_EQ(FForm->JSONDocument1->JsonText(), body);
    EXPECT_TRUE(FForm->JSONTreeView1->isVisible());
    EXPECT_EQ(FForm->JSONTreeView1->JSONDocument(), FForm->JSONDocument1);

    const QStringList nodes = treeTexts();
    ASSERT_EQ(nodes.size(), 3 + 20 * 4);
    EXPECT_EQ(nodes[0], QStringLiteral("{} (2)"));
    EXPECT_EQ(nodes[1], QStringLiteral("total : 20"));
    EXPECT_EQ(nodes[2], QStringLiteral("items :  [] (20)"));
    EXPECT_EQ(nodes[3], QStringLiteral("[0]  {} (3)"));
    EXPECT_EQ(nodes[4], QStringLiteral("slug : \"ons_gold\""));
    EXPECT_EQ(nodes[5], QStringLiteral("p : \"2,034.50\""));
    EXPECT_EQ(nodes[6], QStringLiteral("t : \"۱۴۰۱/۱۲/۰۴ ۱۰:۰۰\""));

    TAdvColumnGrid& grid = *FForm->Grd_Results;
    EXPECT_EQ(grid.RowCount(), 18);
    EXPECT_TRUE(FForm->Lbl_TotalRows->isVisible());
    EXPECT_EQ(FForm->Lbl_TotalRows->text(), QStringLiteral("17"));
    struct Row {
        int row;
        const char* number;
        QString title;
        const char* price;
    };
    const Row rows[] = {
        {1, "1", QStringLiteral("اونس جهانی طلا [ ons_gold ]"), "2,034.50"},
        {6, "6", QStringLiteral("طلای 24 عیار [ gold24 ]"), "36,272,000"},
        {7, "7", QStringLiteral("سکه بهار آزادی [ sekebaharazadi ]"), "283,500,000"},
        {17, "17", QStringLiteral("لیر ترکیه [ try ]"), "16,050"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(grid.cell(QStringLiteral("Col_Row"), r.row), QLatin1String(r.number));
        EXPECT_EQ(grid.cell(QStringLiteral("Col_Title"), r.row), r.title);
        EXPECT_EQ(grid.cell(QStringLiteral("Col_Price"), r.row), QLatin1String(r.price));
    }

    // A failure afterwards hides the tree and keeps the table; the earlier reply's nodes and
    // document, which nothing shows any more, are let go.
    press(QStringLiteral("status-500"));
    EXPECT_FALSE(FForm->JSONTreeView1->isVisible());
    EXPECT_EQ(FForm->JSONTreeView1->Items().Count(), 0);
    EXPECT_EQ(FForm->JSONDocument1->RootValue(), nullptr);
    EXPECT_EQ(grid.RowCount(), 18);

    // A success after it shows its own reply in full again.
    press(QStringLiteral("demo"));
    EXPECT_TRUE(FForm->JSONTreeView1->isVisible());
    EXPECT_EQ(treeTexts(), nodes);
    EXPECT_EQ(FForm->JSONDocument1->JsonText(), body);
}

// The earlier reply's tree and model are gone while the next request runs, so that the new
// reply is never parsed beside them.
TEST_F(CommandTest, LaterCallHoldsNoEarlierReplyDuringItsRequest) {
    press(QStringLiteral("demo"));
    ASSERT_EQ(FForm->JSONTreeView1->Items().Count(), 83);
    int nodesDuringRequest = -1;
    bool documentDuringRequest = true;
    // Looked at as soon as the tree is hidden, however slowly the machine runs: the command hides
    // it just before the request, with no event handled in between, and the slow reply keeps
    // the request going for 800 ms after that.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, FForm.get(), [&] {
        if (!FForm->JSONTreeView1->isHidden())
            return;
        nodesDuringRequest = FForm->JSONTreeView1->Items().Count();
        documentDuringRequest = FForm->JSONDocument1->RootValue() != nullptr;
        watch.stop();
    });
    watch.start();
    press(QStringLiteral("slow-800"));
    EXPECT_EQ(nodesDuringRequest, 0);
    EXPECT_FALSE(documentDuringRequest);
}

// The times, as HH:MM:SS, that a clock read between `before` and `after` can have shown, each
// followed by a space.
QString secondsBetween(const QTime& before, const QTime& after) {
    QString seconds;
    for (QTime t = before.addSecs(-1); t <= after.addSecs(1) && !t.isNull(); t = t.addSecs(1))
        seconds += t.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ');
    return seconds;
}

// The memo says it shows an earlier call's text, by tooltip and to assistive technology, with
// that call's time, which is one of `seconds`.
void expectMarkedEarlier(const TResultMemo& memo, const QString& seconds) {
    EXPECT_TRUE(memo.isEarlier());
    const QString tip = memo.toolTip();
    ASSERT_EQ(tip.size(), 28) << tip.toStdString();
    EXPECT_EQ(tip.left(20).toStdU16String(), std::u16string(u"Text of the call at "));
    EXPECT_TRUE(seconds.contains(tip.mid(20) + QLatin1Char(' ')))
        << tip.toStdString() << " not in " << seconds.toStdString();
    QAccessibleInterface* spoken =
        QAccessible::queryAccessibleInterface(const_cast<TResultMemo*>(&memo));
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Description), tip);
}

void expectMarkedCurrent(const TResultMemo& memo) {
    EXPECT_FALSE(memo.isEarlier());
    EXPECT_TRUE(memo.toolTip().isEmpty());
    EXPECT_TRUE(memo.accessibleDescription().isEmpty());
}

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A reply that the check takes for JSON but that ends the command with the memo as it was: the
// memo still shows the success before, and says it is that call's text, not this one's.
TEST_F(CommandTest, MemoLeftByALaterCallSaysItIsTheEarlierCalls) {
    const testkit::CertFiles cert = pki->issue("earlier");
    const std::string success = fake::answerFor("/apijsonv2.php?token=demo").body;
    struct Case {
        const char* name;
        std::string body;
        bool errorBox;
    };
    const Case cases[] = {
        {"objectFollowedByNulBytes", std::string("{\"total\":0,\"items\":[]}\0\0\0", 25), false},
        {"noBreakSpaceBetweenTokens", "{\"total\":0,\xc2\xa0\"items\":[]}", false},
        {"topLevelArray", "[{\"slug\":\"usd\",\"p\":\"1\"}]", true},
        {"topLevelString", "\"token expired\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScriptedServer server(
            {{okReply(success)}, {okReply(c.body)}},
            testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
        TForm1 form(nullptr,
                    QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(server.port()),
                    trustingOptions());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        FBoxes.clear();
        form.Edt_Token->setText(QStringLiteral("demo"));
        const QTime before = QTime::currentTime();
        QTest::mouseClick(form.Btn_CallApi, Qt::LeftButton);
        const QString seconds = secondsBetween(before, QTime::currentTime());
        ASSERT_TRUE(form.JSONTreeView1->isVisible());
        const QStringList successLines = form.Mem_Result->lines();
        expectMarkedCurrent(*form.Mem_Result);

        QTest::mouseClick(form.Btn_CallApi, Qt::LeftButton);
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(form.Lbl_HttpStatus->text(), QStringLiteral("HTTP/1.1 200 OK"));
        EXPECT_FALSE(form.JSONTreeView1->isVisible());
        EXPECT_FALSE(form.Lbl_TotalRows->isVisible());
        EXPECT_EQ(form.Mem_Result->lines(), successLines);
        expectMarkedEarlier(*form.Mem_Result, seconds);
        if (c.errorBox) {
            ASSERT_EQ(FBoxes.size(), 1u);
            EXPECT_EQ(FBoxes[0].text, QStringLiteral("Invalid class typecast."));
        } else {
            EXPECT_TRUE(FBoxes.empty());
        }
    }
}

// While a call runs, the memo the hidden tree uncovers is the call before's, and says so; each
// outcome that gives the memo text of its own makes it current again.
TEST_F(CommandTest, MemoDuringACallIsMarkedAsTheEarlierCalls) {
    TResultMemo& memo = *FForm->Mem_Result;
    // Before any call the memo holds no call's text: nothing to mark.
    std::optional<bool> earlierDuringFirst;
    QTimer::singleShot(300, FForm.get(), [&] { earlierDuringFirst = memo.isEarlier(); });
    press(QStringLiteral("slow-600"));
    ASSERT_EQ(earlierDuringFirst, false);
    expectMarkedCurrent(memo);

    struct Step {
        const char* token;
        bool treeAfter;
    };
    const Step steps[] = {{"demo", true}, {"status-404", false}, {"html", false}, {"demo", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.token);
        const QTime before = QTime::currentTime();
        press(QString::fromLatin1(step.token));
        const QString seconds = secondsBetween(before, QTime::currentTime());
        EXPECT_EQ(FForm->JSONTreeView1->isVisible(), step.treeAfter);
        expectMarkedCurrent(memo);

        const QStringList shown = memo.lines();
        bool looked = false;
        QTimer::singleShot(400, FForm.get(), [&] {
            looked = true;
            EXPECT_FALSE(FForm->JSONTreeView1->isVisible());
            EXPECT_EQ(memo.lines(), shown);
            expectMarkedEarlier(memo, seconds);
        });
        press(QStringLiteral("slow-800"));
        EXPECT_TRUE(looked);
        expectMarkedCurrent(memo);
    }
}

using halvo::test::contrastRatio;

// The darkest grey level inside a cell of the painted grid, away from its grid lines: the
// text's colour where a glyph stands.
int darkestInCell(TAdvColumnGrid& grid, int row, int column) {
    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(row - 1, column)).adjusted(2, 2, -2, -2);
    int darkest = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The rates a failed call leaves are those of the last success: they are drawn grey, with the
// time of that success as the cells' tooltip, until a later success shows its own as current.
TEST_F(CommandTest, RatesLeftByAFailedCallLookOutdated) {
    TAdvColumnGrid& grid = *FForm->Grd_Results;

    // Before any success the reset table is not the rates of any call.
    press(QStringLiteral("status-500"));
    EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(grid.outdated());

    struct Step {
        const char* token;
        bool outdated;
    };
    const Step steps[] = {{"demo", false}, {"status-500", true}, {"html", true}, {"demo", false}};
    QString successTime;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.token);
        const QTime before = QTime::currentTime();
        press(QString::fromLatin1(step.token));
        const QTime after = QTime::currentTime();
        if (!step.outdated) {
            successTime.clear();
            for (QTime t = before.addSecs(-1); t <= after.addSecs(1) && !t.isNull();
                 t = t.addSecs(1))
                successTime += t.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ');
        }
        ASSERT_EQ(grid.RowCount(), 18);
        QApplication::processEvents();
        const QModelIndex cells[] = {grid.model()->index(1, 0), grid.model()->index(1, 2),
                                     grid.model()->index(16, 3)};
        for (const QModelIndex& index : cells) {
            const QVariant foreground = grid.model()->data(index, Qt::ForegroundRole);
            const QVariant tip = grid.model()->data(index, Qt::ToolTipRole);
            if (step.outdated) {
                ASSERT_TRUE(foreground.isValid());
                const QColor grey = foreground.value<QColor>();
                const QColor background = grid.bandColor(index.row() + 1, index.column());
                EXPECT_GE(contrastRatio(grey, background), 4.5);
                // Clearly apart from the black of current rates.
                EXPECT_GE(qGray(grey.rgb()), 0x50);
                ASSERT_TRUE(tip.isValid());
                const QString text = tip.toString();
                ASSERT_EQ(text.size(), 29);
                EXPECT_EQ(text.left(21), QString::fromUtf16(u"Rates of the call at "));
                EXPECT_TRUE(successTime.contains(text.mid(21) + QLatin1Char(' ')))
                    << text.toStdString() << " not in " << successTime.toStdString();
            } else {
                EXPECT_FALSE(foreground.isValid());
                EXPECT_FALSE(tip.isValid());
            }
        }
        const int darkest = darkestInCell(grid, 2, 2);
        if (step.outdated) {
            EXPECT_GE(darkest, 0x50);
            EXPECT_LE(darkest, 0xA0); // text is painted, only lighter
        } else {
            EXPECT_LT(darkest, 0x40);
        }
    }
}

// Enter starts the command as a press of the default button does: from the token field (typed
// Enter or the keypad's), from the URL field and on the focused button, each time exactly once.
TEST_F(CommandTest, EnterStartsOneCall) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    EXPECT_TRUE(FForm->Btn_CallApi->isDefault());
    const struct {
        const char* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"tokenReturn", FForm->Edt_Token, Qt::Key_Return, Qt::NoModifier},
        {"tokenKeypadEnter", FForm->Edt_Token, Qt::Key_Enter, Qt::KeypadModifier},
        {"urlReturn", FForm->Edt_BaseURL, Qt::Key_Return, Qt::NoModifier},
        {"buttonReturn", FForm->Btn_CallApi, Qt::Key_Return, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FForm->Mem_Result->Clear();
        FForm->Edt_Token->clear();
        FForm->Edt_Token->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(FForm->Edt_Token, QStringLiteral("demo"));
        c.target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.target);
        QSignalSpy clicks(FForm->Btn_CallApi, &QPushButton::clicked);
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_EQ(service->lastTarget(), "/apijsonv2.php?token=demo");
        const QStringList lines = FForm->Mem_Result->lines();
        ASSERT_EQ(lines.size(), 3); // one success message, one separator, one body
        ASSERT_EQ(lines[0].size(), 40);
        EXPECT_EQ(lines[0].front().unicode(), 0x0627);
        EXPECT_EQ(lines[0].back().unicode(), 0x002E);
        EXPECT_TRUE(FBoxes.empty());
    }
}

// Enter with no token shows the token-missing box, once, and starts no request.
TEST_F(CommandTest, EnterWithoutATokenShowsTheTokenMissingBox) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    FForm->Edt_Token->setFocus(Qt::TabFocusReason);
    FForm->Edt_BaseURL->setText(QStringLiteral("kept"));
    QTest::keyClick(FForm->Edt_Token, Qt::Key_Return);
    ASSERT_EQ(FBoxes.size(), 1u);
    const std::u16string expected = u"\u0644\u0637\u0641\u0627 \u062A\u0648\u06A9\u0646 "
                                    u"\u062E\u0631\u06CC\u062F\u0627\u0631\u06CC \u0634\u062F"
                                    u"\u0647 \u0631\u0627 \u062F\u0631\u062C \u0646\u0645\u0627"
                                    u"\u06CC\u06CC\u062F";
    ASSERT_EQ(expected.size(), 35u);
    EXPECT_EQ(FBoxes[0].text.size(), 35);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(FBoxes[0].text.utf16()),
                             static_cast<std::size_t>(FBoxes[0].text.size())),
              expected);
    EXPECT_EQ(FForm->Edt_BaseURL->text(), QStringLiteral("kept"));
}

// Shift+F10 and the Menu key open the tree's and the table's menus at the current row or cell,
// wherever the mouse is.
TEST_F(CommandTest, MenuKeysOpenTheMenuAtTheCurrentRowOrCell) {
    press(QStringLiteral("demo"));
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QCursor::setPos(FForm->mapToGlobal(QPoint(900, 20)));
    TJSONTreeView& tree = *FForm->JSONTreeView1;
    TAdvColumnGrid& grid = *FForm->Grd_Results;
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}, {"Menu", Qt::Key_Menu, {}}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        // The window is wider than the test screen: each control is brought on screen, where a
        // menu is not pushed aside to fit.
        FForm->move(0, 0);
        tree.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&tree, Qt::Key_Home);
        QTest::keyClick(&tree, Qt::Key_Down);
        QTest::keyClick(&tree, Qt::Key_Down);
        ASSERT_TRUE(tree.selected());
        const QPoint treeAt =
            tree.viewport()->mapToGlobal(tree.visualRect(tree.selected()).bottomLeft());
        QTest::keyClick(&tree, k.key, k.modifiers);
        QMenu* treeMenu = tree.contextMenu();
        ASSERT_TRUE(treeMenu->isVisible());
        EXPECT_EQ(treeMenu->pos(), treeAt);
        treeMenu->hide();

        FForm->move(-500, 0);
        grid.setFocus(Qt::TabFocusReason);
        grid.setCurrentIndex(grid.model()->index(2, 1));
        const QPoint gridAt =
            grid.viewport()->mapToGlobal(grid.visualRect(grid.currentIndex()).bottomLeft());
        QTest::keyClick(&grid, k.key, k.modifiers);
        QMenu* gridMenu = grid.findChild<QMenu*>();
        ASSERT_NE(gridMenu, nullptr);
        ASSERT_TRUE(gridMenu->isVisible());
        EXPECT_EQ(gridMenu->pos(), gridAt);
        gridMenu->hide();
    }
}

TEST_F(CommandTest, UrlTypedDuringThePauseIsWhatIsRequested) {
    QTimer::singleShot(20, FForm.get(), [this] {
        FForm->Edt_BaseURL->setText(QStringLiteral("  ") + prefix() +
                                    QStringLiteral("status-404 "));
    });
    press(QStringLiteral("demo"));
    EXPECT_EQ(service->lastTarget(), "/apijsonv2.php?token=status-404");
    EXPECT_EQ(FForm->Mem_Result->lines().value(1),
              QStringLiteral("Error on request: HTTP/1.1 404 Not Found [ 0 ]"));
}

TEST_F(CommandTest, PressDuringThePauseRunsAWholeNestedCommandFirst) {
    const std::size_t before = service->requestsServed();
    std::size_t servedWhenNestedEnded = 0;
    QTimer::singleShot(20, FForm.get(), [&] {
        FForm->Edt_Token->setText(QStringLiteral("status-500"));
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
        servedWhenNestedEnded = service->requestsServed();
    });
    press(QStringLiteral("demo"));
    EXPECT_EQ(servedWhenNestedEnded, before + 1);
    EXPECT_EQ(service->requestsServed(), before + 2);
    // The outer command requests what the URL field holds after the pause: the nested URL.
    EXPECT_EQ(service->lastTarget(), "/apijsonv2.php?token=status-500");
    EXPECT_FALSE(FForm->commandRunning());
}

// A close during the pause before the request ends the command there: the request is never
// made, nothing of the call is shown, and the window closes.
TEST_F(CommandTest, CloseDuringThePauseMakesNoRequestAndClosesTheWindow) {
    const std::size_t before = service->requestsServed();
    const QString totalRowsBefore = FForm->Lbl_TotalRows->text();
    const QStringList memoBefore = FForm->Mem_Result->lines();
    QTimer::singleShot(20, FForm.get(), [this] { FForm->close(); });
    press(QStringLiteral("demo"));
    EXPECT_FALSE(FForm->commandRunning());
    EXPECT_EQ(service->requestsServed(), before);
    EXPECT_FALSE(FForm->Lbl_HttpStatus->isVisible());
    EXPECT_EQ(FForm->Lbl_TotalRows->text(), totalRowsBefore);
    EXPECT_EQ(FForm->Mem_Result->lines(), memoBefore);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !FForm->isVisible(); }, 2000));
}

// Tab and Shift+Tab, pressed on the window, walk twice round the controls in sight, checking
// the focus after every press; Btn_CallApi is where each walk starts.
void walkTheRing(TForm1& form, const QList<QWidget*>& ring) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } directions[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier, 1},
                      {"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, -1}};
    for (const auto& d : directions) {
        SCOPED_TRACE(d.name);
        form.Btn_CallApi->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), form.Btn_CallApi);
        int at = 0;
        for (int press = 0; press < 2 * ring.size(); ++press) {
            QTest::keyClick(form.windowHandle(), d.key, d.modifiers);
            at = (at + d.step + ring.size()) % ring.size();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, ring[at])
                << "press " << press << ": "
                << (focused ? focused->objectName().toStdString() : "none");
        }
    }
}

// The memo takes the keyboard only while the tree is hidden and the memo is seen: after a
// failure. At start and after a success Tab passes over it, in both directions.
TEST_F(CommandTest, TabPassesOverTheMemoWhileTheTreeCoversIt) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    TForm1& f = *FForm;
    const QList<QWidget*> covered = {f.Btn_CallApi, f.Edt_BaseURL, f.JSONTreeView1,
                                     f.Cmb_APIs,    f.Edt_Token,   f.Grd_Results};
    const QList<QWidget*> uncovered = {f.Btn_CallApi, f.Edt_BaseURL, f.Mem_Result,
                                       f.Cmb_APIs,    f.Edt_Token,   f.Grd_Results};
    const struct {
        const char* name;
        const char* token; // null: no press
        bool treeShown;
        const QList<QWidget*>& ring;
    } cases[] = {
        {"start", nullptr, true, covered},
        {"success", "demo", true, covered},
        {"failure", "status-404", false, uncovered},
        {"successAfterFailure", "demo", true, covered},
        {"failureAgain", "status-500", false, uncovered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.token)
            press(QString::fromLatin1(c.token));
        ASSERT_EQ(f.JSONTreeView1->isVisible(), c.treeShown);
        walkTheRing(f, c.ring);
        EXPECT_EQ(f.Mem_Result->isReadOnly(), c.treeShown);
    }
    // Seen again, the memo is the editable box it was.
    f.Mem_Result->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.Mem_Result, QStringLiteral("x"));
    EXPECT_TRUE(f.Mem_Result->lines().last().endsWith(QLatin1Char('x')));
}

// After a success the memo lies under the tree: a click where it lies does not give it the
// focus, nor does a click that reaches the memo itself, and Ctrl+A and a key change none of its
// lines, wherever the focus landed.
TEST_F(CommandTest, CoveredMemoTakesNoFocusAndKeepsItsLines) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    press(QStringLiteral("demo"));
    TResultMemo& memo = *FForm->Mem_Result;
    const QStringList lines = memo.lines();
    ASSERT_EQ(lines.size(), 3);
    const QPoint memoCentre = memo.geometry().center();
    const struct {
        const char* name;
        QWindow* window; // the click goes through the window, as a user's does
        QWidget* widget; // or straight to the memo
    } clicks[] = {
        {"whereTheMemoLies", FForm->windowHandle(), nullptr},
        {"onTheMemoItself", nullptr, memo.viewport()},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        FForm->Btn_CallApi->setFocus(Qt::OtherFocusReason);
        if (c.window)
            QTest::mouseClick(c.window, Qt::LeftButton, Qt::NoModifier, memoCentre);
        else
            QTest::mouseClick(c.widget, Qt::LeftButton, Qt::NoModifier, c.widget->rect().center());
        QWidget* focused = QApplication::focusWidget();
        EXPECT_NE(focused, &memo) << (focused ? focused->objectName().toStdString() : "none");
        QTest::keyClick(FForm->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(FForm->windowHandle(), Qt::Key_X);
        EXPECT_EQ(memo.lines(), lines);
        // Keys that reach the memo itself change nothing either.
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&memo, QStringLiteral("typed"));
        EXPECT_EQ(memo.lines(), lines);
    }
}

// A focus the memo held when the tree came over it moves on to the tree, where it is seen.
TEST_F(CommandTest, FocusInTheMemoMovesToTheTreeThatCoversIt) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    press(QStringLiteral("status-404"));
    FForm->Btn_CallApi->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(FForm->windowHandle(), Qt::Key_Tab);
    QTest::keyClick(FForm->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), FForm->Mem_Result);
    // As a shortcut would: the button is pressed without taking the focus.
    FForm->Edt_Token->setText(QStringLiteral("demo"));
    FForm->Btn_CallApi->click();
    ASSERT_TRUE(FForm->JSONTreeView1->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FForm->JSONTreeView1);
    EXPECT_EQ(FForm->Mem_Result->focusPolicy(), Qt::NoFocus);
}

// After a success, Tab or Shift+Tab into the tree shows a current row at once (the first one,
// as none was current after the load), painted in the highlight colour.
TEST_F(CommandTest, TreeShowsItsCurrentRowAsSoonAsItHasTheFocus) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    TJSONTreeView& tree = *FForm->JSONTreeView1;
    const struct {
        const char* name;
        QWidget* from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"tabFromTheUrlField", FForm->Edt_BaseURL, Qt::Key_Tab, Qt::NoModifier},
        {"shiftTabFromTheList", FForm->Cmb_APIs, Qt::Key_Backtab, Qt::ShiftModifier},
    };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(QStringLiteral("demo"));
        ASSERT_FALSE(tree.selected());
        c.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(FForm->windowHandle(), c.key, c.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), &tree);
        ASSERT_TRUE(tree.selected());
        EXPECT_EQ(tree.rowOf(tree.selected()), 0);
        QCoreApplication::processEvents();
        const QImage image = tree.viewport()->grab().toImage();
        const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
        // Right of the text, inside the row: the row's fill alone.
        const QRect row = tree.visualRect(tree.selected());
        const QColor current = image.pixelColor(QPoint(row.right() - 10, row.center().y()));
        EXPECT_TRUE(near(current, highlight)) << current.name().toStdString();
        const QRect next = tree.visualRect(tree.visibleNode(1));
        const QColor other = image.pixelColor(QPoint(next.right() - 10, next.center().y()));
        EXPECT_FALSE(near(other, highlight)) << other.name().toStdString();
    }
}

} // namespace
} // namespace halvo::app
