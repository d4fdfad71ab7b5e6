// Every fixed text the window shows, as code points and length. The program's own constants are
// never the expectation: a wrong letter (U+064A for U+06CC), a lost trailing space or full stop
// must fail here.
#include "halvo/app/main_form.h"

#include "command_texts.h"
#include "endpoint.h"

#include "halvo/widgets/adv_column_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvo::app {
namespace {

std::vector<char16_t> unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()),
            reinterpret_cast<const char16_t*>(text.utf16()) + text.size()};
}

std::vector<char16_t> asciiUnits(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(FixedTextsTest, EveryFixedTextByCodePoint) {
    TForm1 form(nullptr, QStringLiteral("https://api.test/apijsonv2.php?token="));
    struct Case {
        const char* name;
        QString actual;
        std::vector<char16_t> expected;
        std::size_t length;
    };
    const Case cases[] = {
        {"TokenMissing",
         texts::tokenMissing(),
         {0x0644, 0x0637, 0x0641, 0x0627, 0x0020, 0x062A, 0x0648, 0x06A9, 0x0646,
          0x0020, 0x062E, 0x0631, 0x06CC, 0x062F, 0x0627, 0x0631, 0x06CC, 0x0020,
          0x0634, 0x062F, 0x0647, 0x0020, 0x0631, 0x0627, 0x0020, 0x062F, 0x0631,
          0x062C, 0x0020, 0x0646, 0x0645, 0x0627, 0x06CC, 0x06CC, 0x062F},
         35},
        {"ErrorHeading",
         texts::errorHeading(),
         {0x0628, 0x0631, 0x0648, 0x0632, 0x0020, 0x062E, 0x0637, 0x0627, 0x0020,
          0x062F, 0x0631, 0x0020, 0x0647, 0x0646, 0x06AF, 0x0627, 0x0645, 0x0020,
          0x0641, 0x0631, 0x0627, 0x062E, 0x0648, 0x0627, 0x0646, 0x06CC, 0x0020,
          0x0648, 0x0628, 0x0020, 0x0633, 0x0631, 0x0648, 0x06CC, 0x0633},
         35},
        {"SuccessMessage",
         texts::successMessage(),
         {0x0627, 0x0637, 0x0644, 0x0627, 0x0639, 0x0627, 0x062A, 0x0020, 0x0628, 0x0627,
          0x0020, 0x0645, 0x0648, 0x0641, 0x0642, 0x06CC, 0x062A, 0x0020, 0x0627, 0x0632,
          0x0020, 0x0648, 0x0628, 0x0020, 0x0633, 0x0631, 0x0648, 0x06CC, 0x0633, 0x0020,
          0x062F, 0x0631, 0x06CC, 0x0627, 0x0641, 0x062A, 0x0020, 0x0634, 0x062F, 0x002E},
         40},
        {"FormatErrorPrefix", texts::formatErrorPrefix(),
         asciiUnits("Response JSON Format Error: "), 28},
        {"Separator", texts::separator(), {0x002D, 0x002D, 0x002D}, 3},
        {"Caption", form.windowTitle(), asciiUnits("Halvo API Tester [ v1.0.0 ] - 1401.12.04"), 40},
        {"Button", form.Btn_CallApi->text(), asciiUnits("Call WebAPI"), 11},
        {"VersionCaption", form.Lbl_IndyVersionCaption->text(), asciiUnits("Indy Version: "), 14},
        {"ApiCaption", form.Label1->text(), asciiUnits("API:"), 4},
        {"UrlCaption", form.Label2->text(), asciiUnits("URL:"), 4},
        {"TokenCaption", form.Label3->text(), asciiUnits("Token:"), 6},
        {"StatusCaption", form.Lbl_HttpStatusCaption->text(), asciiUnits("HTTP Status:"), 12},
        {"TotalRowsCaption", form.Lbl_TotalRowsCaption->text(), asciiUnits("Total Rows:"), 11},
        {"ApiListItemSuffix", serviceListItem().right(8), asciiUnits(" [ API ]"), 8},
        {"RowHeader", form.Grd_Results->cell(QStringLiteral("Col_Row"), 0), asciiUnits("Row"), 3},
        {"TitleHeader", form.Grd_Results->cell(QStringLiteral("Col_Title"), 0), asciiUnits("Title"),
         5},
        {"PriceHeader", form.Grd_Results->cell(QStringLiteral("Col_Price"), 0), asciiUnits("Price"),
         5},
        {"UpdateTimeHeader", form.Grd_Results->cell(QStringLiteral("Col_UpdatedTime"), 0),
         asciiUnits("Update Time"), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected.size(), c.length); // the table itself
        EXPECT_EQ(static_cast<std::size_t>(c.actual.size()), c.length);
        EXPECT_EQ(unitsOf(c.actual), c.expected);
    }
}

// The endpoint URL as a literal, for the host the program is built for by default.
TEST(FixedTextsTest, EndpointUrlIsTheLiteralOne) {
    if (defaultEndpointPrefix() != QStringLiteral("https://api.halvo.example/apijsonv2.php?token="))
        GTEST_SKIP() << "built for another host";
    TForm1 form;
    form.show();
    form.Edt_Token->setText(QStringLiteral(" abc#1 "));
    EXPECT_EQ(unitsOf(form.GetApiUrl(0)),
              asciiUnits("https://api.halvo.example/apijsonv2.php?token=abc%231"));
    EXPECT_EQ(form.GetApiUrl(1), QString());
}

// The client's error texts quote what a server sent (read as ISO-8859-1, so bytes 0x80..0x9F
// are C1 controls, CSI among them) or what the URL field held: the memo shows each line's
// controls as marks and keeps the line breaks.
TEST(ErrorLinesTest, ShowControlsAsMarksLineByLine) {
    const auto mark = [](std::u16string_view name) {
        return std::u16string(1, char16_t{0x27E8}) + std::u16string(name) + char16_t{0x27E9};
    };
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string shown;
    };
    const Case cases[] = {
        {"plain", "Error on request: HTTP/1.1 404 Not Found [ 0 ]",
         u"Error on request: HTTP/1.1 404 Not Found [ 0 ]"},
        {"lineBreaksKept", "Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]",
         u"Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]"},
        {"c1FromLatin1",
         "x\xC2\x9B"
         "2J\xC2\x85",
         u"x" + mark(u"CSI") + u"2J" + mark(u"NEL")},
        {"bidiAndTab",
         "\xE2\x80\xAE"
         "0001\tx",
         mark(u"RLO") + u"0001" + mark(u"HT") + u"x"},
        {"bareCrAndLf", "a\rb\nc\x01", u"a\rb\nc" + mark(u"SOH")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = texts::errorLines(c.utf8);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown.utf16()),
                                 static_cast<std::size_t>(shown.size())),
                  c.shown);
    }
}

} // namespace
} // namespace halvo::app
