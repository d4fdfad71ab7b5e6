// What the view paints, when it paints, and what it tells tooltips and screen readers.
#include "halvo/jsonview/jsontreeview.h"

#include "support/tooltip_shown.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using halvo::jsonview::TTreeNode;

namespace {

using halvo::test::toolTipShown;

// The tests address nodes by their depth-first index in this text: 0 the root, 1 total, 2 items, 3
// the array's one element, 4 slug, 5 p, 6 t. An edit here shifts those indexes and the row counts
// expected below.
const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";

// Rows of the viewport's picture that hold any pixel other than the background.
int paintedRows(TJSONTreeView& view) {
    const QImage image = view.viewport()->grab().toImage();
    const QRgb base = view.palette().color(QPalette::Base).rgb();
    int rows = 0;
    // A strip at the bottom that is lower than a full row is left out, so the count covers whole
    // rows.
    for (int top = 0; top + view.rowHeight() <= image.height(); top += view.rowHeight()) {
        bool ink = false;
        // Both loops also test ink, so the scan of a row ends at its first differing pixel.
        for (int y = top; y < top + view.rowHeight() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = image.pixel(x, y) != base;
        rows += ink ? 1 : 0;
    }
    return rows;
}

// Installed as an event filter on a viewport, it counts the paint events on their way in.
// Returning false lets each event go on to the widget, which therefore still paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Shows the worked example in a real window. FDoc is declared before FView, so the view is
// destroyed first and lets go of a document that still exists.
class JsonTreeViewPaint : public testing::Test {
protected:
    void SetUp() override {
        // The text goes in before the binding because setJSONDocument loads what the document
        // holds at that moment.
        FDoc.setJsonText(kWorkedExample);
        FView.resize(300, 200);
        FView.setJSONDocument(&FDoc);
        FView.show();
        // A fatal failure in SetUp keeps the test body from running, so no test measures a window
        // that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    }
    TJSONDocument FDoc;
    TJSONTreeView FView;
};

TEST_F(JsonTreeViewPaint, PaintsOneRowPerShownNodeOnTheBaseColour) {
    EXPECT_EQ(paintedRows(FView), 7);
    // Node 3 has three members below it, so 7 - 3 = 4 rows remain; collapsing the root then leaves
    // its own row.
    FView.collapse(FView.Items().item(3));
    EXPECT_EQ(paintedRows(FView), 4);
    FView.collapse(FView.Items().item(0));
    EXPECT_EQ(paintedRows(FView), 1);
    FView.ClearAll();
    EXPECT_EQ(paintedRows(FView), 0);
}

TEST_F(JsonTreeViewPaint, BranchIndicatorShowsOnlyForNodesWithChildren) {
    const QImage image = FView.viewport()->grab().toImage();
    const QRgb base = FView.palette().color(QPalette::Base).rgb();
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the <= in both
    // loops.
    const auto inkIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixel(x, y) != base)
                    return true;
        return false;
    };
    // Nodes 0, 2 and 3 hold children; 1 (total) and 4 (slug) are leaves, one at each of two
    // depths.
    const struct {
        int node;
        bool indicator;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const TTreeNode n = FView.Items().item(c.node);
        const QRect row = FView.visualRect(n);
        // The column one indent wide just left of the row's text. With an indent of 19, node 3 at
        // level 2 has its branch from x = 38 to 56. Keeping to this column keeps the text's own
        // pixels out of the answer.
        const QRect branch(n.level() * FView.Indent(), row.top(), FView.Indent(), row.height());
        EXPECT_EQ(inkIn(branch), c.indicator);
    }
}

TEST_F(JsonTreeViewPaint, CurrentRowIsHighlighted) {
    const TTreeNode total = FView.Items().item(1);
    const QRect row = FView.visualRect(total);
    // Four pixels from the right edge the short text "total : 2" does not reach, so a change of
    // colour there comes from the row's highlight and not from a letter.
    const QPoint probe(FView.viewport()->width() - 4, row.center().y());
    const QRgb base = FView.palette().color(QPalette::Base).rgb();
    EXPECT_EQ(FView.viewport()->grab().toImage().pixel(probe), base);
    FView.setSelected(total);
    EXPECT_NE(FView.viewport()->grab().toImage().pixel(probe), base);
}

TEST_F(JsonTreeViewPaint, UpdateBracketPaintsOnceAtTheEnd) {
    PaintCounter counter;
    FView.viewport()->installEventFilter(&counter);
    // Paints still pending from showing the window are delivered first and then dropped from the
    // count.
    QCoreApplication::processEvents();
    counter.paints = 0;
    FView.Items().BeginUpdate();
    FView.Items().BeginUpdate();
    FView.LoadJson();
    FView.collapse(FView.Items().item(2));
    FView.FullExpand();
    // Events are processed while the bracket is open, so a paint that slipped through would be
    // counted here and not merge with the final one.
    QCoreApplication::processEvents();
    FView.Items().EndUpdate();
    QCoreApplication::processEvents();
    // One of the two BeginUpdate calls is still unmatched, so the reload, the collapse and the
    // expansion must not have painted yet.
    EXPECT_EQ(counter.paints, 0);
    FView.Items().EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    FView.viewport()->removeEventFilter(&counter);
}

TEST(JsonTreeViewToolTip, ShowsTextsWiderThanTheView) {
    TJSONDocument doc;
    // Node 1 fits into the 200 pixel wide view; node 2, with 200 letters, does not.
    doc.setJsonText(QString(R"({"short":1,"long":"%1"})").arg(QString(200, 'w')));
    TJSONTreeView view;
    view.resize(200, 120);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto ask = [&](int node) {
        const QPoint at = view.visualRect(view.Items().item(node)).center();
        // The help event is sent directly, which spares the test the hover delay. It carries the
        // same point twice, in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
    };
    ask(1);
    EXPECT_FALSE(QToolTip::isVisible());
    ask(2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "long : \"" + QString(200, 'w') + "\"");
    // The tooltip is shared by the whole application, so one left open would still be visible to
    // the next test.
    QToolTip::hideText();
}
// A view over one reply, shown and painted once.
class ShownTree {
public:
    ShownTree(const QString& json, QSize size) {
        doc.setJsonText(json);
        view.resize(size);
        view.setJSONDocument(&doc);
        view.show();
    }
    // Kept apart from the constructor because gtest's fatal assertions cannot be used there; each
    // test asserts on this result before it looks at the view.
    bool exposed() { return QTest::qWaitForWindowExposed(&view); }
    void askToolTip(int node) {
        const QPoint at = view.visualRect(view.Items().item(node)).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
    }
    // The name a screen reader is given for a row in sight.
    QString accessibleName(int child) {
        // Qt keeps ownership of the interfaces, so nothing is deleted here. If either lookup gives
        // null the name is empty, and the caller's comparison fails instead of crashing.
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
        QAccessibleInterface* row = tree ? tree->child(child) : nullptr;
        return row ? row->text(QAccessible::Name) : QString();
    }

    // Declared before the view so that it outlives it.
    TJSONDocument doc;
    TJSONTreeView view;
};

// Counts the times a file is opened, by anyone, while it lives.
class OpenCounter {
public:
    // IN_NONBLOCK matters to opens(): without it the read would wait for ever once the queue is
    // empty.
    explicit OpenCounter(const QString& path)
        : FFd(inotify_init1(IN_NONBLOCK)),
          FWatch(inotify_add_watch(FFd, path.toLocal8Bit().constData(), IN_OPEN)) {}
    // Closing the descriptor also removes the watch that belongs to it.
    ~OpenCounter() { ::close(FFd); }
    bool watching() const { return FFd >= 0 && FWatch >= 0; }
    // Reading takes the events out of the queue, so a second call counts just the opens since the
    // first.
    int opens() const {
        int count = 0;
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            // One read can bring several events of differing length. Each is a fixed header
            // followed by len bytes of name, so two events without a name lie at offsets 0 and
            // sizeof(inotify_event).
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The kernel can queue events nobody asked for, such as a removed watch, so the
                // mask is tested.
                count += (event->mask & IN_OPEN) ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    // Must stay ahead of FWatch: members are initialised in the order of declaration, and adding
    // the watch needs this descriptor.
    int FFd;
    int FWatch;
};

// One row painted by hand the way the view lays a row out: the text after its indent, on the
// base colour, in the view's font and text colour.
QImage rowPaintedByHand(const TJSONTreeView& view, int level, const QString& text) {
    // Size and format match what viewportPicture returns; QImage's comparison finds images unequal
    // when either differs.
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(view.palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(view.font());
    painter.setPen(view.palette().color(QPalette::Inactive, QPalette::Text));
    // One indent beyond the level leaves room for the branch indicator: level 0 with an indent of
    // 19 starts the text at 19 + 3 = 22. The row is drawn at y = 0, so the picture can stand for a
    // view whose single row is the root.
    const int left = (level + 1) * view.Indent() + 3;
    painter.drawText(
        QRect(left, 0, view.fontMetrics().horizontalAdvance(text) + 3, view.rowHeight()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return image;
}

QImage viewportPicture(TJSONTreeView& view) {
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(JsonTreeViewToolTip, ShowsMarkupAsItsCharactersAndLoadsNoImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(picture));
    // Created after the picture is saved, so that the save itself is not counted.
    const OpenCounter opens(picture);
    // Without a working watch the count of zero at the end would prove nothing.
    ASSERT_TRUE(opens.watching());
    // The name and the value both hold markup; the value makes the row wider than the view.
    const QString markup = QStringLiteral("<b>x</b><img src=\"%1\">").arg(picture);
    // Inside a JSON string the markup's quotes have to be written as \"; the expected text below
    // uses the unescaped form, as the parser gives it back.
    const QString escaped = QString(markup).replace(u'"', QStringLiteral("\\\""));
    // The arg() with two values fills %1 and %2 in one pass, so the inserted markup is not itself
    // searched for place markers.
    ShownTree tree(QStringLiteral(R"({"%1":"%1 %2"})").arg(escaped, QString(200, u'w')),
                   QSize(200, 120));
    ASSERT_TRUE(tree.exposed());
    tree.askToolTip(1);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString expected =
        markup + QStringLiteral(" : \"") + markup + u' ' + QString(200, u'w') + u'"';
    // Twice the markup, 4 characters for the colon with its spaces and the opening quote, a space,
    // 200 letters and the closing quote.
    EXPECT_EQ(expected.size(), 2 * markup.size() + 4 + 1 + 200 + 1);
    EXPECT_EQ(expected.left(8), QString::fromUtf16(u"<b>x</b>"));
    EXPECT_EQ(toolTipShown(), expected);
    EXPECT_EQ(opens.opens(), 0);
    QToolTip::hideText();
}

// Bidirectional controls are painted and read out as marks, so the digits read in the order
// received; Persian text without one paints exactly as the plain text does.
TEST(JsonTreeViewText, ControlsShowAsMarksAndOtherTextAsItIs) {
    // Each control becomes its short name between U+27E8 and U+27E9: U+202E followed by 0001 is
    // shown as the mark RLO followed by 0001. The Persian case has no control, so its input and
    // its shown text are equal.
    const struct {
        const char* name;
        QString json;
        QString shown; // the root row as painted and named
    } cases[] = {
        {"override", QString::fromUtf16(u"\"\u202E0001\""),
         QString::fromUtf16(u"\"\u27E8RLO\u27E90001\"")},
        {"isolate", QString::fromUtf16(u"\"\u2066\u202E497,300\u2069\""),
         QString::fromUtf16(u"\"\u27E8LRI\u27E9\u27E8RLO\u27E9497,300\u27E8PDI\u27E9\"")},
        {"letter mark", QString::fromUtf16(u"\"\u061C\u200E\u200F\""),
         QString::fromUtf16(u"\"\u27E8ALM\u27E9\u27E8LRM\u27E9\u27E8RLM\u27E9\"")},
        {"persian",
         QString::fromUtf16(u"\"\u0642\u06CC\u0645\u062A \u06F4\u06F9\u06F7,\u06F3\u06F0\u06F0\""),
         QString::fromUtf16(u"\"\u0642\u06CC\u0645\u062A \u06F4\u06F9\u06F7,\u06F3\u06F0\u06F0\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownTree tree(c.json, QSize(300, 100));
        ASSERT_TRUE(tree.exposed());
        // A root that is a plain string makes a single node, whose row is the quoted string
        // itself.
        ASSERT_EQ(tree.view.Items().Count(), 1);
        EXPECT_EQ(tree.accessibleName(0), c.shown);
        // No current row, so that the row is painted as every row that is not current.
        tree.view.clearFocus();
        tree.view.setSelected(nullptr);
        EXPECT_EQ(viewportPicture(tree.view), rowPaintedByHand(tree.view, 0, c.shown));
        // What is copied keeps the characters received.
        EXPECT_EQ(tree.view.Items().item(0).text(), c.json);
    }
}

// A 50 MB string is painted, named and told from its start only; the node keeps all of it.
TEST(JsonTreeViewText, LongValueIsReadOnlyAsFarAsItShows) {
    constexpr qsizetype kLength = 50'000'000;
    ShownTree tree(QStringLiteral(R"({"big":"%1"})").arg(QString(kLength, u'a')), QSize(300, 100));
    ASSERT_TRUE(tree.exposed());
    const QImage picture = viewportPicture(tree.view);
    EXPECT_FALSE(picture.isNull());
    const QString name = tree.accessibleName(1);
    EXPECT_GT(name.size(), 40);
    EXPECT_LE(name.size(), 4096);
    EXPECT_EQ(name.left(8), QStringLiteral("big : \"a"));
    // The ellipsis in place of the closing quote shows that the name was cut.
    EXPECT_EQ(name.back(), QChar(0x2026));
    tree.askToolTip(1);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_LE(toolTipShown().size(), 8192);
    EXPECT_EQ(toolTipShown().back(), QChar(0x2026));
    QToolTip::hideText();
    // 6 characters for the name, colon and spaces, then the value and its two quotes: 50,000,008
    // in all.
    EXPECT_EQ(tree.view.Items().item(1).text().size(), 6 + kLength + 2);
}

} // namespace
