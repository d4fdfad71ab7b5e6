#include "halvo/rates/rate_symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<char16_t> codeUnits(QStringView text) {
    return {text.utf16(), text.utf16() + text.size()};
}

QString fromCodePoints(const std::vector<char16_t>& points) {
    return QString::fromUtf16(points.data(), static_cast<qsizetype>(points.size()));
}

struct CatalogueEntry {
    const char* slug;
    std::vector<char16_t> title;
};

// The service's seventeen slugs in catalogue order, each title as its code points.
const std::vector<CatalogueEntry> kCatalogue = {
    {"ons_gold",
     {0x0627, 0x0648, 0x0646, 0x0633, 0x0020, 0x062C, 0x0647, 0x0627, 0x0646, 0x06CC, 0x0020,
      0x0637, 0x0644, 0x0627}},
    {"ons_silver",
     {0x0627, 0x0648, 0x0646, 0x0633, 0x0020, 0x062C, 0x0647, 0x0627, 0x0646, 0x06CC, 0x0020,
      0x0646, 0x0642, 0x0631, 0x0647}},
    {"ons_platinum",
     {0x0627, 0x0648, 0x0646, 0x0633, 0x0020, 0x062C, 0x0647, 0x0627, 0x0646, 0x06CC, 0x0020,
      0x067E, 0x0644, 0x0627, 0x062A, 0x06CC, 0x0646}},
    {"mesghal_gold", {0x0645, 0x062B, 0x0642, 0x0627, 0x0644, 0x0020, 0x0637, 0x0644, 0x0627}},
    {"gold18",
     {0x0637, 0x0644, 0x0627, 0x06CC, 0x0020, 0x0031, 0x0038, 0x0020, 0x0639, 0x06CC, 0x0627,
      0x0631}},
    {"gold24",
     {0x0637, 0x0644, 0x0627, 0x06CC, 0x0020, 0x0032, 0x0034, 0x0020, 0x0639, 0x06CC, 0x0627,
      0x0631}},
    {"sekebaharazadi",
     {0x0633, 0x06A9, 0x0647, 0x0020, 0x0628, 0x0647, 0x0627, 0x0631, 0x0020, 0x0622, 0x0632,
      0x0627, 0x062F, 0x06CC}},
    {"sekeemami", {0x0633, 0x06A9, 0x0647, 0x0020, 0x0627, 0x0645, 0x0627, 0x0645, 0x06CC}},
    {"nimseke", {0x0646, 0x06CC, 0x0645, 0x0020, 0x0633, 0x06A9, 0x0647}},
    {"robseke", {0x0631, 0x0628, 0x0639, 0x0020, 0x0633, 0x06A9, 0x0647}},
    {"geramiseke", {0x0633, 0x06A9, 0x0647, 0x0020, 0x06AF, 0x0631, 0x0645, 0x06CC}},
    {"usd", {0x062F, 0x0644, 0x0627, 0x0631, 0x0622, 0x0645, 0x0631, 0x06CC, 0x06A9, 0x0627}},
    {"eur", {0x06CC, 0x0648, 0x0631, 0x0648, 0x0020, 0x0627, 0x0631, 0x0648, 0x067E, 0x0627}},
    {"aed",
     {0x062F, 0x0631, 0x0647, 0x0645, 0x0020, 0x0627, 0x0645, 0x0627, 0x0631, 0x0627, 0x062A}},
    {"gbp",
     {0x067E, 0x0648, 0x0646, 0x062F, 0x0020, 0x0627, 0x0646, 0x06AF, 0x0644, 0x06CC, 0x0633}},
    {"chf",
     {0x0641, 0x0631, 0x0627, 0x0646, 0x06A9, 0x0020, 0x0633, 0x0648, 0x0626, 0x06CC, 0x0633}},
    {"try", {0x0644, 0x06CC, 0x0631, 0x0020, 0x062A, 0x0631, 0x06A9, 0x06CC, 0x0647}},
};

TEST(RateSymbols, HoldsTheSeventeenEntriesByCodePoint) {
    ASSERT_EQ(RateSymbols.size(), kCatalogue.size());
    for (std::size_t position = 0; position < kCatalogue.size(); ++position) {
        const CatalogueEntry& entry = kCatalogue[position];
        SCOPED_TRACE(entry.slug);
        EXPECT_EQ(RateSymbols[position].slug, QLatin1String(entry.slug));
        EXPECT_EQ(codeUnits(RateSymbols[position].title), entry.title);
        EXPECT_EQ(IndexOfRateSymbol(entry.slug), static_cast<int>(position));
        EXPECT_EQ(IndexOfRateSymbol(QStringView(RateSymbols[position].slug)),
                  static_cast<int>(position));
        const QString display = GetRateTitle(entry.slug);
        EXPECT_EQ(display, fromCodePoints(entry.title) + " [ " + entry.slug + " ]");
        EXPECT_EQ(display.size(),
                  static_cast<qsizetype>(entry.title.size() + 5 + std::strlen(entry.slug)));
    }
}

TEST(RateSymbols, LookUpIsExactOverTheWholeText) {
    const struct {
        const char* name;
        QString slug;
        int position;
        QString display;
    } cases[] = {
        {"Lowercase", "usd", 11, fromCodePoints(kCatalogue[11].title) + " [ usd ]"},
        {"TurkishLira", "try", 16, fromCodePoints(kCatalogue[16].title) + " [ try ]"},
        {"Capitals", "USD", -1, " [ USD ]"},
        {"CapitalFirst", "Usd", -1, " [ Usd ]"},
        {"LeadingSpace", " usd", -1, " [  usd ]"},
        {"TrailingSpace", "usd ", -1, " [ usd  ]"},
        {"Prefix", "ons", -1, " [ ons ]"},
        {"Longer", "ons_gold_", -1, " [ ons_gold_ ]"},
        {"Empty", "", -1, " [  ]"},
        {"NullText", QString(), -1, " [  ]"},
        {"FullWidthLetters", QString::fromUtf16(u"\uFF55\uFF53\uFF44"), -1,
         QString::fromUtf16(u" [ \uFF55\uFF53\uFF44 ]")},
        {"EmbeddedNul", QString::fromUtf16(u"usd\0", 4), -1, QString::fromUtf16(u" [ usd\0 ]", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IndexOfRateSymbol(c.slug), c.position);
        EXPECT_EQ(IndexOfRateSymbol(QStringView(c.slug)), c.position);
        EXPECT_EQ(GetRateTitle(c.slug), c.display);
    }
}

TEST(RateSymbols, DisplayTextLengths) {
    const struct {
        const char* name;
        QString slug;
        qsizetype length;
    } cases[] = {
        {"CataloguedOnsGold", "ons_gold", 27},
        {"UnknownThreeLetters", "xyz", 8},
        {"Empty", "", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetRateTitle(c.slug).size(), c.length);
    }
}

} // namespace
