#include "endpoint.h"

#include "build_config.h"

#include <gtest/gtest.h>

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
        {"blankInsideKept", 0, QStringLiteral(" a b "), prefix + QStringLiteral("a b")},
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

} // namespace
} // namespace halvo::app
