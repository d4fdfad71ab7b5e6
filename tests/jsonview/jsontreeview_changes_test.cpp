// What the view shows of the changes since the previous reply: the rows painted (colour, bar and
// words, with the contrast they need), each row's description and tooltip, and the copy
// commands, which a mark leaves as they were.
#include "halvo/jsonview/jsontreeview.h"

#include "support/contrast.h"
#include "support/tooltip_shown.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using halvo::json::compareReplies;
using halvo::json::TJSONChanges;
using halvo::json::TJSONRowMark;
using halvo::jsonview::TRowChanges;

namespace {

using halvo::test::contrastRatio;

// The earlier reply, then the later one: one rate new at the top of a keyed array, one price
// changed, a count changed, a member added and one removed.
constexpr char kEarlier[] = R"({"total":2,"rates":[{"slug":"usd","p":"589,500"}],"gone":1})";
constexpr char kLater[] =
    R"({"total":3,"rates":[{"slug":"eur","p":"1"},{"slug":"usd","p":"589,600"}],"note":"new"})";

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
    Note,
    RowCount
};

std::u16string unitsOf(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

class JsonTreeViewChanges : public testing::Test {
protected:
    void SetUp() override {
        FDoc.setJsonText(QString::fromLatin1(kLater));
        FView.resize(520, 320);
        FView.setJSONDocument(&FDoc);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
        ASSERT_EQ(FView.Items().Count(), RowCount);
        TRowChanges changes;
        changes.changes =
            std::make_shared<const TJSONChanges>(compareReplies(kEarlier, *FDoc.RootValue()));
        FView.setRowChanges(std::move(changes));
    }

    QRect rowRect(int row) const { return FView.visualRect(FView.Items().item(row)); }

    TJSONDocument FDoc;
    TJSONTreeView FView;
};

TEST_F(JsonTreeViewChanges, MarksTheChangedAndAddedRowsOnly) {
    const struct {
        Row row;
        TJSONRowMark mark;
    } cases[] = {
        {Root, TJSONRowMark::None},
        {Total, TJSONRowMark::Changed},
        {Rates, TJSONRowMark::None},
        {Eur, TJSONRowMark::Added},
        {EurSlug, TJSONRowMark::WithinAdded},
        {EurPrice, TJSONRowMark::WithinAdded},
        {Usd, TJSONRowMark::None},
        {UsdSlug, TJSONRowMark::None},
        {UsdPrice, TJSONRowMark::Changed},
        {Note, TJSONRowMark::Added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(FView.changeMarkAt(static_cast<std::size_t>(c.row)), c.mark);
    }
    const std::vector<std::uint32_t> shown = FView.changedPositions();
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{Total, Eur, EurSlug, EurPrice, UsdPrice, Note}));
}

// Each marked row is painted in its colour with a bar at its start and, but below an added row,
// words after its text; the text keeps 4.5:1 on it, the bar 3:1. Unmarked rows stay as they were.
TEST_F(JsonTreeViewChanges, PaintsColourBarAndWordsWithTheirContrast) {
    // The current row is painted as the current row: here one unmarked row out of the cases.
    FView.setSelected(FView.Items().item(Usd));
    FView.clearFocus();
    const QImage image = FView.viewport()->grab().toImage();
    const QColor base = FView.palette().color(QPalette::Base);
    const halvo::jsonview::TChangeColours colours = halvo::jsonview::changeColours();
    const QFontMetrics fm = FView.fontMetrics();
    const struct {
        Row row;
        QColor background;
        QColor bar;
        bool words;
    } cases[] = {
        {Root, base, base, false},
        {Total, colours.changed, colours.changedBar, true},
        {Rates, base, base, false},
        {Eur, colours.added, colours.addedBar, true},
        {EurSlug, colours.added, colours.addedBar, false},
        {UsdSlug, base, base, false},
        {UsdPrice, colours.changed, colours.changedBar, true},
        {Note, colours.added, colours.addedBar, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QRect r = rowRect(c.row);
        const int middle = r.center().y();
        const int level = FView.Items().item(c.row).level();
        // The row's own text, painted from its left edge.
        const int textLeft = (level + 1) * FView.Indent() + 3;
        const int textRight = textLeft + fm.horizontalAdvance(FView.Items().text(c.row));
        EXPECT_EQ(QColor(image.pixel(image.width() - 2, middle)), c.background);
        EXPECT_EQ(QColor(image.pixel((level + 1) * FView.Indent() + 1, middle)), c.bar);

        bool ink = false;
        QColor darkest = c.background;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = textRight + 2; x < image.width() - 2; ++x)
                ink = ink || QColor(image.pixel(x, y)) != c.background;
            for (int x = textLeft; x < textRight; ++x) {
                const QColor pixel(image.pixel(x, y));
                if (pixel.lightness() < darkest.lightness())
                    darkest = pixel;
            }
        }
        EXPECT_EQ(ink, c.words);
        if (c.background != base) {
            EXPECT_GE(contrastRatio(darkest, c.background), 4.5);
            EXPECT_GE(contrastRatio(c.bar, c.background), 3.0);
        }
    }
}

TEST_F(JsonTreeViewChanges, RowsSayWhatTheyWereInTheirDescriptionAndTooltip) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&FView);
    ASSERT_NE(tree, nullptr);
    const struct {
        Row row;
        std::u16string description;
        std::u16string toolTip;
    } cases[] = {
        {Total, u"was 2, level 2, 1 of 3", u"was 2"},
        {UsdPrice, u"was \"589,500\", level 4, 2 of 2", u"was \"589,500\""},
        {Eur, u"added, level 3, 1 of 2", u"added"},
        {EurPrice, u"added, level 4, 2 of 2", u"added"},
        {UsdSlug, u"level 4, 1 of 2", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QAccessibleInterface* row = tree->child(c.row);
        ASSERT_NE(row, nullptr);
        const QString description = row->text(QAccessible::Description);
        EXPECT_EQ(description.size(), static_cast<qsizetype>(c.description.size()));
        EXPECT_EQ(unitsOf(description), c.description);

        QToolTip::hideText();
        const QPoint at = rowRect(c.row).center();
        QHelpEvent help(QEvent::ToolTip, at, FView.viewport()->mapToGlobal(at));
        QApplication::sendEvent(FView.viewport(), &help);
        if (c.toolTip.empty()) {
            EXPECT_FALSE(help.isAccepted());
            continue;
        }
        EXPECT_TRUE(help.isAccepted());
        EXPECT_EQ(unitsOf(halvo::test::toolTipShown()), c.toolTip);
    }
    const std::u16string summary = u"2 changed, 2 added, 1 removed since the previous reply";
    EXPECT_EQ(unitsOf(FView.changesSummary()), summary);
    EXPECT_EQ(unitsOf(tree->text(QAccessible::Description)), summary);
}

TEST_F(JsonTreeViewChanges, CopyCommandsTakeTheRowAsWithoutMarks) {
    FView.setSelected(FView.Items().item(UsdPrice));
    FView.copySelectedText();
    EXPECT_EQ(QApplication::clipboard()->text(), FView.Items().text(UsdPrice));
    FView.copySelectedValue();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("589,600"));
    FView.copySelectedPath();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("$.rates[1].p"));
}

TEST_F(JsonTreeViewChanges, TheNextLoadForgetsThem) {
    FView.LoadJson();
    EXPECT_EQ(FView.rowChanges().changes, nullptr);
    EXPECT_EQ(FView.changeMarkAt(Total), TJSONRowMark::None);
    EXPECT_TRUE(FView.changesSummary().isEmpty());
    EXPECT_TRUE(FView.accessibleDescription().isEmpty());
}

} // namespace
