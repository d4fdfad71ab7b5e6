#include "endpoint.h"

#include "build_config.h"

#include <gtest/gtest.h>

#include <string>

namespace halvo::app {
namespace {

TEST(EndpointTest, DefaultPrefixNamesTheBuiltInHost) {
    EXPECT_EQ(defaultEndpointPrefix(), QStringLiteral("https://") +
                                           QString::fromUtf8(build::kApiHost) +
                                           QStringLiteral("/apijsonv2.php?token="));
    EXPECT_EQ(serviceListItem(),
              QString::fromUtf8(build::kServiceDomain) + QStringLiteral(" [ API ]"));
}

TEST(EndpointTest, BuildApiUrlByPositionAndToken) {
    const QString prefix = QStringLiteral("https://api.test/apijsonv2.php?token=");
    struct Case {
        const char* name;
        int index;
        QString token;
        QString expected;
    };
    const Case cases[] = {
        {"plainToken", 0, QStringLiteral("abc123"), prefix + QStringLiteral("abc123")},
        {"blanksAroundToken", 0, QStringLiteral("  abc123  "), prefix + QStringLiteral("abc123")},
        {"controlsAroundToken", 0, QStringLiteral("\t\r\nabc\n"), prefix + QStringLiteral("abc")},
        {"blankInsideEncoded", 0, QStringLiteral(" a b "), prefix + QStringLiteral("a%20b")},
        {"emptyToken", 0, QString(), prefix},
        {"blankToken", 0, QStringLiteral("   "), prefix},
        {"noSelection", -1, QStringLiteral("abc"), QString()},
        {"secondPosition", 1, QStringLiteral("abc"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = buildApiUrl(c.index, c.token, prefix);
        EXPECT_EQ(url, c.expected);
        EXPECT_FALSE(url.isNull() && c.index == 0);
    }
}

// Every character with a meaning in a query is encoded, so the service reads one "token"
// parameter holding exactly what was typed; unreserved characters stay as typed.
TEST(EndpointTest, TokenIsPercentEncodedInTheQuery) {
    const QString prefix = QStringLiteral("https://api.test/apijsonv2.php?token=");
    struct Case {
        const char* name;
        std::u16string token;
        const char* encoded;
    };
    const Case cases[] = {
        {"ampersand", u"ab&token=x", "ab%26token%3Dx"},
        {"equals", u"a=b", "a%3Db"},
        {"plus", u"a+b", "a%2Bb"},
        {"semicolon", u"a;b", "a%3Bb"},
        {"hash", u"a#b#", "a%23b%23"},
        {"percent", u"100%", "100%25"},
        {"percentBeforeHex", u"%41", "%2541"},
        {"space", u"a b", "a%20b"},
        {"tab", u"a\tb", "a%09b"},
        {"delete",
         u"a\x7F"
         u"b",
         "a%7Fb"},
        {"persian", u"\u062A\u0648\u06A9\u0646", "%D8%AA%D9%88%DA%A9%D9%86"},
        {"emoji", u"x\U0001F600", "x%F0%9F%98%80"},
        {"otherReserved", u"/?:@!$'()*,[]", "%2F%3F%3A%40%21%24%27%28%29%2A%2C%5B%5D"},
        {"unreservedStay", u"AZaz09~-._", "AZaz09~-._"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString token(reinterpret_cast<const QChar*>(c.token.data()),
                            static_cast<qsizetype>(c.token.size()));
        EXPECT_EQ(buildApiUrl(0, token, prefix).toStdString(),
                  prefix.toStdString() + std::string(c.encoded));
    }
}

} // namespace
} // namespace halvo::app
