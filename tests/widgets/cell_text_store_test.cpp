/*
 * Checks a text store that returns a small handle, a length and a position, for each appended text
 * and reads the text back through that handle. Appends without a pool number take room of their
 * own and show up in the live-unit count; appends with one may return the position of an equal
 * text already in that pool. The tests then release, clear or move, and watch the effect through
 * liveUnits, wasteful and unused. A handle belongs to the store that holds its text, so it is read
 * before its release and, after a move, through the new owner.
 */
#include "cell_text_store.h"

#include <QString>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using halvo::widgets::TCellText;
using halvo::widgets::TCellTextStore;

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
    // The digits of 0 to 99,999 add up to 488,890 units, enough to make the store grow many times
    // past 2,048 units while the handles in cells are still held.
    for (int i = 0; i < 100000; ++i)
        small.push_back(store.append(QString::number(i)));
    // Reading starts only after the last append, so a store that moved or overwrote early texts
    // while growing would fail here.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Lengths count UTF-16 units, not characters: the SurrogatePair case is one character but
        // has length 2.
        EXPECT_EQ(cells[i].length, static_cast<std::uint32_t>(cases[i].text.size()));
        // QString compares null and empty as equal, so the Empty case accepts either form from the
        // view.
        EXPECT_EQ(store.view(cells[i]).toString(), cases[i].text);
    }
    // Samples 101 of the small texts, from 0 to 99,700, to keep the run short while still reaching
    // both ends.
    for (int i = 0; i < 100000; i += 997)
        EXPECT_EQ(store.view(small[static_cast<std::size_t>(i)]).toString(), QString::number(i));
}

// Being wasteful takes both more released than live units and a large enough released amount. With
// 12,000 released against 8,000 live the answer is still no; with 18,000 against 2,000 it is yes.
// The table leaves open where between 12,000 and 18,000 the change comes.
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
        // No pool number is given, so the ten equal texts are stored ten times and the store
        // starts with 20,000 live units. Sharing would spoil the arithmetic below.
        for (int i = 0; i < 10; ++i)
            cells.push_back(store.append(repeated('x', 2000)));
        for (int i = 0; i < c.released; ++i)
            store.release(cells[static_cast<std::size_t>(i)]);
        EXPECT_EQ(store.liveUnits(), static_cast<std::size_t>(2000 * (10 - c.released)));
        EXPECT_EQ(store.wasteful(), c.wasteful);
        // Clearing has to reset the released count along with the live one. Otherwise the
        // AllReleased case, wasteful a moment ago, would stay so with nothing stored.
        store.clear();
        EXPECT_EQ(store.liveUnits(), 0u);
        EXPECT_FALSE(store.wasteful());
    }
}

// A handle made by one store must stay valid in the store that takes over its texts, without being
// reissued. The store moved from is read on purpose: it has to report itself empty.
TEST(CellTextStore, MovingTakesTheTexts) {
    TCellTextStore first;
    const TCellText cell = first.append(u"moved");
    TCellTextStore second(std::move(first));
    EXPECT_EQ(second.view(cell).toString(), "moved");
    EXPECT_EQ(first.liveUnits(), 0u);

    // Gives the target a text of its own, 7 units, so the assignment has something to replace. The
    // 5 live units expected afterwards are those of "moved" alone; adding instead of replacing
    // would give 12.
    TCellTextStore third;
    (void)third.append(u"dropped");
    third = std::move(second);
    EXPECT_EQ(third.view(cell).toString(), "moved");
    EXPECT_EQ(third.liveUnits(), 5u);
    EXPECT_EQ(second.liveUnits(), 0u);
}

// Sharing needs the same pool, exactly the same text and at most 64 units. Equal positions in two
// handles are the evidence of sharing, while the views show that each handle still reads its own
// text.
TEST(CellTextStore, PooledTextsAreSharedOnlyWithinTheirPool) {
    const QString title =
        QString::fromUtf16(u"\u0633\u06A9\u0647 \u0627\u0645\u0627\u0645\u06CC [ sekeemami ]");
    const struct {
        const char* name;
        QString first;
        std::size_t firstPool;
        QString second;
        std::size_t secondPool;
        bool shared;
    } cases[] = {
        {"EqualTextSamePool", title, 1, title, 1, true},
        {"EqualTextOtherPool", title, 1, title, 2, false},
        {"OtherTextSamePool", "100,000", 2, "100,001", 2, false},
        {"DiffersInCaseOnly", "usd", 0, "USD", 0, false},
        {"LongestPooled", repeated('p', 64), 3, repeated('p', 64), 3, true},
        {"TooLongToPool", repeated('q', 65), 3, repeated('q', 65), 3, false},
        {"OneUnit", "x", 0, "x", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps pools apart between cases, since pool numbers such as 0
        // and 3 appear more than once in the table.
        TCellTextStore store;
        const TCellText first = store.append(c.first, c.firstPool);
        const TCellText second = store.append(c.second, c.secondPool);
        EXPECT_EQ(store.view(first).toString(), c.first);
        EXPECT_EQ(store.view(second).toString(), c.second);
        EXPECT_EQ(first.where == second.where, c.shared);
    }
}

// The plain append neither takes the pooled copy nor replaces it: the third append, pooled again,
// still finds the first position.
TEST(CellTextStore, UnpooledAppendNeverShares) {
    TCellTextStore store;
    const TCellText pooled = store.append(u"gold", 0);
    const TCellText plain = store.append(u"gold");
    EXPECT_NE(pooled.where, plain.where);
    EXPECT_EQ(store.append(u"gold", 0).where, pooled.where);
}

// Each append of a pooled text counts as one more holder, even when it returns an old position.
// With three appends, two releases leave the store in use and the third makes it unused.
TEST(CellTextStore, SharedTextLastsUntilEveryCellReleasedIt) {
    const struct {
        const char* name;
        int shared;   // cells given the same pooled text
        int released; // of those, released
        bool unused;
    } cases[] = {
        {"NoneReleased", 3, 0, false},
        {"SomeReleased", 3, 2, false},
        {"AllReleased", 3, 3, true},
        {"OneCellReleased", 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCellTextStore store;
        std::vector<TCellText> cells;
        for (int i = 0; i < c.shared; ++i)
            cells.push_back(store.append(u"\u062F\u0644\u0627\u0631 [ usd ]", 1));
        for (int i = 0; i < c.released; ++i)
            store.release(cells[static_cast<std::size_t>(i)]);
        // Shared text is not counted as released: it may still be shown by other cells.
        EXPECT_EQ(store.liveUnits(), 0u);
        // Stays false even after the last holder lets go; for pooled text it is unused, not
        // wasteful, that reports there is nothing left to keep.
        EXPECT_FALSE(store.wasteful());
        EXPECT_EQ(store.unused(), c.unused);
        // Starts after the released handles, because only the remaining ones may still be read. In
        // SomeReleased that is the third handle alone.
        for (std::size_t i = static_cast<std::size_t>(c.released); i < cells.size(); ++i)
            EXPECT_EQ(store.view(cells[i]).toString(),
                      QString::fromUtf16(u"\u062F\u0644\u0627\u0631 [ usd ]"));
    }
}

// A pool takes 4,096 different texts. Later new ones are stored unshared, yet texts already in the
// pool are still found, and the two failed lookups for "late" are too few to end that.
TEST(CellTextStore, FullPoolStoresNewTextsUnsharedAndKeepsSharingItsOwn) {
    TCellTextStore store;
    std::vector<TCellText> first;
    for (int i = 0; i < 4096; ++i)
        first.push_back(store.append(QString::number(i), 0));
    const TCellText late = store.append(u"late", 0);
    EXPECT_NE(store.append(u"late", 0).where, late.where);
    EXPECT_EQ(store.view(late).toString(), "late");
    // A text that went unshared counts as released like any other, so it can be compacted away.
    store.release(late);
    // Two unshared copies of "late" make 8 live units and one was released, leaving 4. The 4,096
    // pooled numbers add nothing to this count.
    EXPECT_EQ(store.liveUnits(), 4u);
    for (int i = 0; i < 4096; i += 331) {
        SCOPED_TRACE(i);
        const TCellText again = store.append(QString::number(i), 0);
        EXPECT_EQ(again.where, first[static_cast<std::size_t>(i)].where);
        EXPECT_EQ(store.view(again).toString(), QString::number(i));
    }
    // Another pool has room of its own.
    const TCellText other = store.append(u"late", 1);
    EXPECT_EQ(store.append(u"late", 1).where, other.where);
}

TEST(CellTextStore, ClearForgetsThePools) {
    TCellTextStore store;
    (void)store.append(repeated('a', 40), 0);
    (void)store.append(repeated('b', 3000)); // past the first chunk, so the chunks are remade
    store.clear();
    // Clearing also drops the holders: the pooled text was never released, yet the store counts as
    // unused.
    EXPECT_TRUE(store.unused());
    EXPECT_EQ(store.memoryBytes(), 0u);
    // Shared again from a fresh copy, not from the text that went with the old chunks.
    const TCellText first = store.append(repeated('a', 40), 0);
    const TCellText second = store.append(repeated('a', 40), 0);
    EXPECT_EQ(first.where, second.where);
    EXPECT_EQ(store.view(second).toString(), repeated('a', 40));
    EXPECT_FALSE(store.unused());
}

// The pool's knowledge of its texts has to move together with the texts, or the new owner would
// store "shared" a second time instead of returning the old position.
TEST(CellTextStore, MovingTakesThePools) {
    TCellTextStore first;
    const TCellText cell = first.append(u"shared", 4);
    TCellTextStore second(std::move(first));
    EXPECT_TRUE(first.unused());
    EXPECT_EQ(second.append(u"shared", 4).where, cell.where);
    EXPECT_EQ(second.view(cell).toString(), "shared");
    // The store moved from starts afresh: its pool no longer knows the text.
    const TCellText fresh = first.append(u"shared", 4);
    EXPECT_EQ(first.view(fresh).toString(), "shared");
}

// Once a pool is full, looking in it is kept up only while enough lookups succeed. Over the 4,096
// later appends, one in eight gives 512 finds and sharing goes on; one in nine gives 456 and it
// stops.
TEST(CellTextStore, FullPoolThatSeldomFindsItsTextsIsNoLongerLookedIn) {
    const struct {
        const char* name;
        int everyNth; // of the texts appended after the pool is full, these are in it
        bool stillShared;
    } cases[] = {
        {"AllFound", 1, true},        {"OneInFourFound", 4, true}, {"OneInEightFound", 8, true},
        {"OneInNineFound", 9, false}, {"NoneFound", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCellTextStore store;
        for (int i = 0; i < 4096; ++i)
            (void)store.append(QString::number(i), 0);
        for (int i = 0; i < 4096; ++i) {
            // The first condition also guards the remainder: NoneFound has everyNth 0, and
            // dividing by it would be undefined.
            const bool found = c.everyNth > 0 && i % c.everyNth == 0;
            const TCellText cell =
                store.append(found ? QString::number(i) : QString("new %1").arg(i), 0);
            // Giving up on the pool may change where a text is stored but not what it reads as, so
            // the text is checked on each append.
            EXPECT_EQ(store.view(cell).toString(),
                      found ? QString::number(i) : QString("new %1").arg(i));
        }
        // "17" has been in the pool since the fill. If the pool is still looked in, both appends
        // return that one position; if not, each gets its own copy.
        const TCellText first = store.append(u"17", 0);
        const TCellText second = store.append(u"17", 0);
        EXPECT_EQ(first.where == second.where, c.stillShared);
        EXPECT_EQ(store.view(second).toString(), "17");
    }
}

} // namespace
