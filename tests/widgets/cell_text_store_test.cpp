#include "widgets/cell_text_store.h"

#include <QString>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

QString repeated(QChar c, qsizetype count) {
    return QString(count, c);
}

TEST(CellTextStore, TextsReadBackExactly) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"Empty", QString()},
        {"OneUnit", "a"},
        {"Persian",
         QString::fromUtf16(u"\u0633\u06A9\u0647 \u0627\u0645\u0627\u0645\u06CC [ sekeemami ]")},
        {"SurrogatePair", QString::fromUtf16(u"\U0001F600")},
        {"FillsTheFirstChunk", repeated('f', 2048)},
        {"JustOverTheFirstChunk", repeated('g', 2049)},
        {"LargestOrdinary", repeated('h', 1 << 19)},
        {"OwnChunk", repeated('i', (1 << 19) + 1)},
        {"LargerThanAChunk", repeated('j', (1 << 20) + 5)},
        {"AfterTheLongOnes", "k"},
    };
    TCellTextStore store;
    std::vector<TCellText> cells;
    for (const auto& c : cases)
        cells.push_back(store.append(c.text));
    // Many small texts after the long ones, across several ordinary chunks.
    std::vector<TCellText> small;
    for (int i = 0; i < 100000; ++i)
        small.push_back(store.append(QString::number(i)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cells[i].Length, static_cast<std::uint32_t>(cases[i].text.size()));
        EXPECT_EQ(store.view(cells[i]).toString(), cases[i].text);
    }
    for (int i = 0; i < 100000; i += 997)
        EXPECT_EQ(store.view(small[static_cast<std::size_t>(i)]).toString(), QString::number(i));
}

TEST(CellTextStore, ReleasedTextMakesItWastefulOnlyWhenItOutweighsLiveText) {
    const struct {
        const char* name;
        int released; // of ten texts of 2,000 units
        bool wasteful;
    } cases[] = {
        {"NoneReleased", 0, false},         {"HalfReleased", 5, false},
        {"MostReleasedButSmall", 6, false}, // 12,000 units: not worth a compaction yet
        {"NineReleased", 9, true},          // 18,000 units against 2,000 live
        {"AllReleased", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCellTextStore store;
        std::vector<TCellText> cells;
        for (int i = 0; i < 10; ++i)
            cells.push_back(store.append(repeated('x', 2000)));
        for (int i = 0; i < c.released; ++i)
            store.release(cells[static_cast<std::size_t>(i)]);
        EXPECT_EQ(store.liveUnits(), static_cast<std::size_t>(2000 * (10 - c.released)));
        EXPECT_EQ(store.wasteful(), c.wasteful);
        store.clear();
        EXPECT_EQ(store.liveUnits(), 0u);
        EXPECT_FALSE(store.wasteful());
    }
}

TEST(CellTextStore, MovingTakesTheTexts) {
    TCellTextStore first;
    const TCellText cell = first.append(u"moved");
    TCellTextStore second(std::move(first));
    EXPECT_EQ(second.view(cell).toString(), "moved");
    EXPECT_EQ(first.liveUnits(), 0u);

    TCellTextStore third;
    (void)third.append(u"dropped");
    third = std::move(second);
    EXPECT_EQ(third.view(cell).toString(), "moved");
    EXPECT_EQ(third.liveUnits(), 5u);
    EXPECT_EQ(second.liveUnits(), 0u);
}

} // namespace
