// What the tree shows of the changes from one call to the next, as a user meets it: the real
// window, offscreen, pressing Call WebAPI against a scripted local HTTPS server whose replies
// change from call to call; the rows marked (by their paint and their descriptions), the count
// in the find bar, a failed call in between, and a reply too large to compare.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "fake_service_suite.h"

#include "halvo/jsonview/jsontreeview.h"
#include "halvo/testkit/scripted_server.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::app {
namespace {

using halvo::json::TJSONRowMark;
using testkit::ConnectionScript;

std::string replyOf(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
std::string ok(const std::string& body) {
    return replyOf("HTTP/1.1 200 OK", body);
}

// A price changed, a count changed, one rate new at the top of the keyed array (the others
// moved down a place), a member added and one removed.
constexpr char kEarlier[] =
    R"({"total":2,"rates":[{"slug":"usd","price":"589,500"},{"slug":"gold","price":"7"}],)"
    R"("note":"x"})";
constexpr char kLater[] =
    R"({"total":3,"rates":[{"slug":"eur","price":"1"},{"slug":"usd","price":"589,600"},)"
    R"({"slug":"gold","price":"7"}],"time":"12:00"})";

// The rows of kLater, depth first.
enum Row : int {
    Root,
    Total,
    Rates,
    Eur,
    EurSlug,
    EurPrice,
    Usd,
    UsdSlug,
    UsdPrice,
    Gold,
    GoldSlug,
    GoldPrice,
    Time,
    RowCount
};

std::u16string unitsOf(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

class ChangesInWindowTest : public FakeServiceSuite {
protected:
    static void SetUpTestSuite() {
        FakeServiceSuite::SetUpTestSuite();
        cert = new testkit::CertFiles(pki->issue("changes"));
    }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
        FakeServiceSuite::TearDownTestSuite();
    }
    void SetUp() override {
        setBoxHookForTesting([](BoxKind, const QString&, const QString&) {});
    }
    void TearDown() override { setBoxHookForTesting({}); }

    // The first call makes the server and the window; each later one the next reply.
    void call(const std::string& reply) {
        if (!FServer) {
            FServer = std::make_unique<testkit::ScriptedServer>(
                [reply](std::uint16_t) { return std::vector<ConnectionScript>{{reply}}; },
                testkit::ServerOptions(testkit::TlsIdentity{cert->certFile, cert->keyFile}));
            FForm = std::make_unique<TForm1>(
                nullptr, QString::fromStdString(FServer->url("127.0.0.1", "/api?token=")),
                trustingOptions());
            FForm->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
            FForm->Edt_Token->setText(QStringLiteral("t"));
        } else {
            FServer->serveLaterConnectionsWith({reply});
        }
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
    }

    TJSONTreeView& tree() { return *FForm->JSONTreeView1; }
    QString summary() { return tree().changesSummary(); }

    static inline testkit::CertFiles* cert = nullptr;
    std::unique_ptr<testkit::ScriptedServer> FServer;
    std::unique_ptr<TForm1> FForm;
};

TEST_F(ChangesInWindowTest, TwoCallsInARowMarkWhatChanged) {
    call(ok(kEarlier));
    ASSERT_TRUE(tree().isVisible());
    const std::u16string first = u"No earlier reply to compare with";
    EXPECT_EQ(unitsOf(summary()), first);
    EXPECT_EQ(tree().changeMarkAt(Total), TJSONRowMark::None);

    call(ok(kLater));
    ASSERT_TRUE(tree().isVisible());
    ASSERT_EQ(tree().Items().Count(), RowCount);
    const struct {
        Row row;
        TJSONRowMark mark;
        std::u16string said; // the row's description, before its place
    } cases[] = {
        {Root, TJSONRowMark::None, u""},
        {Total, TJSONRowMark::Changed, u"was 2, "},
        {Rates, TJSONRowMark::None, u""},
        {Eur, TJSONRowMark::Added, u"added, "},
        {EurPrice, TJSONRowMark::WithinAdded, u"added, "},
        {Usd, TJSONRowMark::None, u""},
        {UsdSlug, TJSONRowMark::None, u""},
        {UsdPrice, TJSONRowMark::Changed, u"was \"589,500\", "},
        // Moved down a place by the new rate, and matched by its slug: not marked.
        {Gold, TJSONRowMark::None, u""},
        {GoldPrice, TJSONRowMark::None, u""},
        {Time, TJSONRowMark::Added, u"added, "},
    };
    // Painted, before any row is current: a row marked stands on a colour of its own, the
    // others on the base (those in sight; the window's tree shows a dozen rows or so).
    ASSERT_FALSE(tree().selected());
    const QImage image = tree().viewport()->grab().toImage();
    const QColor base = tree().palette().color(QPalette::Base);
    int painted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(tree().changeMarkAt(static_cast<std::size_t>(c.row)), c.mark);
        const QRect r = tree().visualRect(tree().Items().item(c.row));
        if (r.bottom() >= image.height())
            continue;
        ++painted;
        EXPECT_EQ(QColor(image.pixel(image.width() - 2, r.center().y())) != base,
                  c.mark != TJSONRowMark::None);
    }
    EXPECT_GE(painted, 8);
    // Said: each row's description as a screen reader gets it for the current row.
    QAccessibleInterface* treeFace = QAccessible::queryAccessibleInterface(&tree());
    ASSERT_NE(treeFace, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        tree().setSelected(tree().Items().item(c.row));
        ASSERT_NE(treeFace->focusChild(), nullptr);
        const QString description = treeFace->focusChild()->text(QAccessible::Description);
        EXPECT_EQ(unitsOf(description).substr(0, c.said.size()), c.said);
        EXPECT_EQ(description.startsWith(QStringLiteral("level ")), c.said.empty());
    }
    const std::u16string count = u"2 changed, 2 added, 1 removed since the previous reply";
    EXPECT_EQ(unitsOf(summary()), count);

    // The find bar says it, and Only changes leaves the marked rows and those that hold them.
    FForm->Edt_Token->setFocus();
    QTest::keyClick(FForm->Edt_Token, Qt::Key_F, Qt::ControlModifier);
    QLabel* changes = nullptr;
    QCheckBox* only = nullptr;
    for (QLabel* label : tree().findChildren<QLabel*>())
        if (label->accessibleName() == QLatin1String("Changes"))
            changes = label;
    for (QCheckBox* box : tree().findChildren<QCheckBox*>())
        if (box->accessibleName() == QLatin1String("Only changes"))
            only = box;
    ASSERT_NE(changes, nullptr);
    ASSERT_NE(only, nullptr);
    EXPECT_TRUE(changes->isVisible());
    EXPECT_EQ(unitsOf(changes->accessibleDescription()), count);
    only->setFocus();
    QTest::keyClick(only, Qt::Key_Space);
    ASSERT_TRUE(only->isChecked());
    std::vector<int> shown;
    for (int r = 0; r < tree().visibleRowCount(); ++r)
        shown.push_back(tree().visibleNode(r).absoluteIndex());
    EXPECT_EQ(shown,
              (std::vector<int>{Root, Total, Rates, Eur, EurSlug, EurPrice, Usd, UsdPrice, Time}));
}

// A failed call shows no tree and compares nothing: the next reply is compared with the last
// one the tree showed.
TEST_F(ChangesInWindowTest, AFailedCallKeepsWhatTheNextIsComparedWith) {
    call(ok(kEarlier));
    call(replyOf("HTTP/1.1 503 Service Unavailable", "busy"));
    ASSERT_FALSE(tree().isVisible());
    call(ok(kLater));
    ASSERT_TRUE(tree().isVisible());
    EXPECT_EQ(tree().changeMarkAt(UsdPrice), TJSONRowMark::Changed);
    // And the same reply again: nothing changed since.
    call(ok(kLater));
    const std::u16string same = u"No changes since the previous reply";
    EXPECT_EQ(unitsOf(summary()), same);
    EXPECT_EQ(tree().changeMarkAt(UsdPrice), TJSONRowMark::None);
}

TEST_F(ChangesInWindowTest, AReplyTooLargeToCompareSaysSo) {
    call(ok(kEarlier));
    FForm->setCompareMaxBytes(100);
    ASSERT_GT(sizeof kLater - 1, 100u);
    call(ok(kLater));
    ASSERT_TRUE(tree().isVisible());
    const std::u16string tooLarge =
        u"This reply is too large to compare with the previous one (over 100 bytes)";
    EXPECT_EQ(summary().size(), static_cast<qsizetype>(tooLarge.size()));
    EXPECT_EQ(unitsOf(summary()), tooLarge);
    EXPECT_EQ(unitsOf(tree().accessibleDescription()), tooLarge);
    EXPECT_EQ(tree().changeMarkAt(UsdPrice), TJSONRowMark::None);

    // The large one was not kept: the next, small enough, has nothing it could be compared with.
    call(ok(R"({"total":1})"));
    const std::u16string earlierTooLarge =
        u"The previous reply was too large to compare with (over 100 bytes)";
    EXPECT_EQ(unitsOf(summary()), earlierTooLarge);
    call(ok(R"({"total":2})"));
    EXPECT_EQ(tree().changeMarkAt(1), TJSONRowMark::Changed);
}

} // namespace
} // namespace halvo::app
