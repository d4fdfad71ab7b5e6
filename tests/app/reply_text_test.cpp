// What a server sends reaches the window exactly as decoded: the reply text unit for unit
// whatever its first character, and a status line read the same way by the label and by the
// error text. The real window, offscreen, against scripted local TLS servers.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/testkit/scripted_server.h"
#include "support/tls_server_test.h"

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

std::string replyOf(std::string_view head, std::string_view body) {
    return std::string(head) +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The texts as code points, so that no conversion of the program's own stands in the check.
std::vector<char16_t> unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()),
            reinterpret_cast<const char16_t*>(text.utf16()) + text.size()};
}

std::vector<char16_t> unitsOf(std::u16string_view text) {
    return {text.begin(), text.end()};
}

const std::u16string kErrorHeading = u"\u0628\u0631\u0648\u0632 \u062E\u0637\u0627 \u062F\u0631 "
                                     u"\u0647\u0646\u06AF\u0627\u0645 \u0641\u0631\u0627\u062E"
                                     u"\u0648\u0627\u0646\u06CC \u0648\u0628 \u0633\u0631\u0648"
                                     u"\u06CC\u0633";
const std::u16string kSuccess = u"\u0627\u0637\u0644\u0627\u0639\u0627\u062A \u0628\u0627 "
                                u"\u0645\u0648\u0641\u0642\u06CC\u062A \u0627\u0632 \u0648\u0628 "
                                u"\u0633\u0631\u0648\u06CC\u0633 \u062F\u0631\u06CC\u0627\u0641"
                                u"\u062A \u0634\u062F.";

class ReplyTextTest : public test::TlsServerTest {
protected:
    void SetUp() override {
        setBoxHookForTesting(
            [this](BoxKind, const QString&, const QString& text) { FBoxes.push_back(text); });
    }
    void TearDown() override { setBoxHookForTesting({}); }

    // One call of the window against a server that answers with `reply`.
    void call(std::string reply, const QString& token = QStringLiteral("t")) {
        FServer = std::make_unique<testkit::ScriptedServer>(
            std::vector<testkit::ConnectionScript>{{std::move(reply)}}, tls());
        FForm = std::make_unique<TForm1>(
            nullptr,
            QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(FServer->port()),
            options());
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        FForm->Edt_Token->setText(token);
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
    }

    std::unique_ptr<testkit::ScriptedServer> FServer;
    std::unique_ptr<TForm1> FForm;
    std::vector<QString> FBoxes;
};

// U+FEFF and U+FFFE are characters of the reply, not byte-order marks: a reply that starts with
// one of them is not JSON (such a mark is no whitespace to the check), and the memo shows the
// body with it, every unit in its own order.
TEST_F(ReplyTextTest, LeadingByteOrderCharactersStayInTheReply) {
    const struct {
        const char* name;
        const char* firstBytes;
        char16_t firstUnit;
    } cases[] = {
        {"ZeroWidthNoBreakSpace", "\xEF\xBB\xBF", 0xFEFF},
        {"ReversedMark", "\xEF\xBF\xBE", 0xFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call(replyOf("HTTP/1.1 200 OK\r\n", std::string(c.firstBytes) + "{\"a\":1}"));
        const QStringList lines = FForm->Mem_Result->lines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(unitsOf(lines[0]), unitsOf(kErrorHeading));
        std::u16string expected = u"Response JSON Format Error: ";
        expected += c.firstUnit;
        expected += u"{\"a\":1}";
        EXPECT_EQ(unitsOf(lines[1]), unitsOf(expected));
        EXPECT_FALSE(FForm->JSONTreeView1->isVisible());
    }
}

// The same characters inside a reply that is JSON: the memo, the document and the tree keep them.
TEST_F(ReplyTextTest, ByteOrderCharactersInsideAJsonReplyAreKept) {
    call(replyOf("HTTP/1.1 200 OK\r\n", "{\"total\":0,\"items\":[],\"\xEF\xBB\xBFs\":\"\xEF\xBB\xBF"
                                        "a\xEF\xBF\xBE\"}"));
    const QStringList lines = FForm->Mem_Result->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(unitsOf(lines[0]), unitsOf(kSuccess));
    const std::u16string body = u"{\"total\":0,\"items\":[],\"\uFEFFs\":\"\uFEFFa\uFFFE\"}";
    EXPECT_EQ(unitsOf(lines[2]), unitsOf(body));
    EXPECT_EQ(unitsOf(FForm->JSONDocument1->JsonText()), unitsOf(body));
    ASSERT_EQ(FForm->JSONTreeView1->Items().Count(), 4);
    EXPECT_EQ(unitsOf(FForm->JSONTreeView1->Items().text(3)),
              unitsOf(u"\uFEFFs : \"\uFEFFa\uFFFE\""));
}

// A status line's bytes above 0x7F read byte per character, in the label after a success and in
// the error text after a refused status alike.
TEST_F(ReplyTextTest, StatusLineBytesReadAlikeInLabelAndErrorText) {
    call(replyOf("HTTP/1.1 200 \xC9t\xE9 \xFF\r\n", "{\"total\":0,\"items\":[]}"));
    EXPECT_EQ(unitsOf(FForm->Lbl_HttpStatus->text()),
              unitsOf(u"HTTP/1.1 200 \u00C9t\u00E9 \u00FF"));
    EXPECT_GE(
        FForm->Lbl_HttpStatus->width(),
        FForm->Lbl_HttpStatus->fontMetrics().horizontalAdvance(FForm->Lbl_HttpStatus->text()));

    call(replyOf("HTTP/1.1 404 \xC9t\xE9 \xFF\r\n", ""));
    const QStringList lines = FForm->Mem_Result->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(unitsOf(lines[1]),
              unitsOf(u"Error on request: HTTP/1.1 404 \u00C9t\u00E9 \u00FF [ 0 ]"));
}

// Nothing the user typed vanishes from the request or splits it: every character with a meaning
// in a query travels percent-encoded, in the URL field and on the request line alike, and the
// '%' of those escapes is not encoded a second time on the way out.
TEST_F(ReplyTextTest, TokenReachesTheServiceAsOneEncodedParameter) {
    const struct {
        const char* name;
        std::u16string token;
        const char* query;
    } cases[] = {
        {"hash", u"ab#cd#", "ab%23cd%23"},
        {"ampersandAndEquals", u"ab&token=x", "ab%26token%3Dx"},
        {"plusAndSemicolon", u"a+b;c", "a%2Bb%3Bc"},
        {"percent", u"%41%", "%2541%25"},
        {"spaceAndTab", u"a b\tc", "a%20b%09c"},
        {"persian", u"\u062A\u0648\u06A9\u0646", "%D8%AA%D9%88%DA%A9%D9%86"},
        {"emoji", u"\U0001F600", "%F0%9F%98%80"},
        {"unreserved", u"~-._Az9", "~-._Az9"},
        {"trimmedEnds", u" \tab \r\n", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call(replyOf("HTTP/1.1 200 OK\r\n", "{\"total\":0,\"items\":[]}"),
             QString(reinterpret_cast<const QChar*>(c.token.data()),
                     static_cast<qsizetype>(c.token.size())));
        const std::vector<std::string> requests = FServer->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
                  std::string("GET /apijsonv2.php?token=") + c.query + " HTTP/1.1");
        EXPECT_EQ(FForm->Edt_BaseURL->text().toStdString(),
                  "https://127.0.0.1:" + std::to_string(FServer->port()) +
                      "/apijsonv2.php?token=" + c.query);
    }
}

} // namespace
} // namespace halvo::app
