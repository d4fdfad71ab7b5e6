// "Only changes" in the find bar: the rows it leaves in sight and the count it gives, set against
// a naive definition of what changed on random pairs of documents, and the box as the keyboard
// and a screen reader meet it.
#include "json_find_bar.h"

#include "halvo/find/tree_find.h"
#include "halvo/json/json_compare.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using halvo::find::openFindBar;
using halvo::find::TJsonFindBar;
using halvo::json::compareReplies;
using halvo::json::TJSONChanges;
using halvo::jsonview::TRowChanges;

namespace {

// A document of the generator's own: no keyed arrays (no member is named like a key), names
// unique in each object, numbers as integers, so that what changed is plain to say.
struct Node {
    enum Kind { Object, Array, Number, String, True, Null } kind = Null;
    std::string scalar;
    // An object's member names, beside its values in children; an array's elements.
    std::vector<std::string> names;
    std::vector<Node> children;

    const Node* member(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return &children[i];
        return nullptr;
    }
};

class Generator {
public:
    explicit Generator(unsigned seed) : FRandom(seed) {}

    Node value(int depth) {
        Node n;
        const int kinds = depth > 0 ? 6 : 4;
        switch (pick(kinds)) {
        case 0:
            n.kind = Node::Number;
            n.scalar = std::to_string(pick(4));
            break;
        case 1:
            n.kind = Node::String;
            n.scalar = std::string(1, char('x' + pick(3)));
            break;
        case 2:
            n.kind = Node::True;
            break;
        case 3:
            n.kind = Node::Null;
            break;
        case 4:
            n.kind = Node::Object;
            for (const char* name : {"a", "b", "c", "d"}) {
                if (pick(2) == 0) {
                    n.names.emplace_back(name);
                    n.children.push_back(value(depth - 1));
                }
            }
            break;
        default:
            n.kind = Node::Array;
            for (int i = pick(4); i > 0; --i)
                n.children.push_back(value(depth - 1));
        }
        return n;
    }

    // A later reply: most values as they were, some changed, members and elements added and
    // removed.
    Node mutate(const Node& earlier, int depth) {
        if (pick(12) == 0)
            return value(depth);
        Node n = earlier;
        if (n.kind == Node::Number && pick(4) == 0)
            n.scalar = std::to_string(pick(4));
        if (n.kind == Node::Object) {
            Node kept;
            kept.kind = Node::Object;
            for (std::size_t i = 0; i < n.names.size(); ++i) {
                if (pick(8) != 0) {
                    kept.names.push_back(n.names[i]);
                    kept.children.push_back(mutate(n.children[i], depth - 1));
                }
            }
            for (const char* name : {"a", "b", "c", "d"}) {
                if (!kept.member(name) && pick(6) == 0) {
                    kept.names.emplace_back(name);
                    kept.children.push_back(value(depth - 1));
                }
            }
            n = std::move(kept);
        }
        if (n.kind == Node::Array) {
            for (Node& child : n.children)
                child = mutate(child, depth - 1);
            if (!n.children.empty() && pick(5) == 0)
                n.children.pop_back();
            else if (pick(5) == 0)
                n.children.push_back(value(depth - 1));
        }
        return n;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
    std::mt19937 FRandom;
};

std::string textOf(const Node& n) {
    switch (n.kind) {
    case Node::Number:
        return n.scalar;
    case Node::String:
        return '"' + n.scalar + '"';
    case Node::True:
        return "true";
    case Node::Null:
        return "null";
    case Node::Object: {
        std::string s = "{";
        for (std::size_t i = 0; i < n.names.size(); ++i) {
            if (i > 0)
                s += ',';
            s.append(1, '"').append(n.names[i]).append("\":").append(textOf(n.children[i]));
        }
        return s.append(1, '}');
    }
    case Node::Array: {
        std::string s = "[";
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            if (i > 0)
                s += ',';
            s.append(textOf(n.children[i]));
        }
        return s.append(1, ']');
    }
    }
    return {};
}

int rowsOf(const Node& n) {
    int rows = 1;
    for (const Node& child : n.children)
        rows += rowsOf(child);
    return rows;
}

// What changed, naively: every later value met with the earlier one of its name or index.
struct Naive {
    std::set<int> shown; // rows changed or new, and their ancestors
    std::size_t changed = 0;
    std::size_t added = 0;
    std::size_t removed = 0;

    // Walks later from its row; true when something in it is shown.
    bool walk(const Node* earlier, const Node& later, int row, std::vector<int>& ancestors) {
        const bool whole = !earlier || earlier->kind != later.kind;
        if (!earlier)
            ++added;
        else if (whole || later.scalar != earlier->scalar)
            ++changed;
        if (whole || later.scalar != earlier->scalar) {
            for (int r = row; r < row + rowsOf(later); ++r)
                shown.insert(r);
            shown.insert(ancestors.begin(), ancestors.end());
            return true;
        }
        ancestors.push_back(row);
        int next = row + 1;
        bool any = false;
        const bool object = later.kind == Node::Object;
        for (std::size_t i = 0; i < later.children.size(); ++i) {
            const Node* before = nullptr;
            if (object)
                before = earlier->member(later.names[i]);
            else if (i < earlier->children.size())
                before = &earlier->children[i];
            any = walk(before, later.children[i], next, ancestors) || any;
            next += rowsOf(later.children[i]);
        }
        if (object) {
            for (const std::string& name : earlier->names)
                removed += later.member(name) ? 0 : 1;
        } else if (earlier->children.size() > later.children.size()) {
            removed += earlier->children.size() - later.children.size();
        }
        ancestors.pop_back();
        return any;
    }
};

QString countOf(std::size_t n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qulonglong>(n));
}

class OnlyChanges : public testing::Test {
protected:
    void SetUp() override {
        FView.resize(400, 600);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
        FView.setJSONDocument(&FDoc);
    }

    // Shows later, compared with earlier, as the window does.
    void show(const std::string& earlier, const std::string& later) {
        FDoc.setJsonText(QString::fromStdString(later));
        FView.LoadJson();
        ASSERT_NE(FDoc.RootValue(), nullptr);
        TRowChanges changes;
        changes.changes =
            std::make_shared<const TJSONChanges>(compareReplies(earlier, *FDoc.RootValue()));
        FView.setRowChanges(std::move(changes));
    }

    std::set<int> rowsInSight() const {
        std::set<int> rows;
        for (int r = 0; r < FView.visibleRowCount(); ++r)
            rows.insert(FView.visibleNode(r).absoluteIndex());
        return rows;
    }

    TJSONDocument FDoc;
    TJSONTreeView FView;
};

TEST_F(OnlyChanges, ShowsWhatANaiveComparisonFindsOnRandomPairs) {
    TJsonFindBar& bar = openFindBar(FView);
    bar.onlyChangesBox()->setChecked(true);
    Generator generator(20261220);
    int withChanges = 0;
    for (int pair = 0; pair < 300; ++pair) {
        // A reply is an object or an array, as a service's is.
        Node earlier = generator.value(4);
        while (earlier.kind != Node::Object && earlier.kind != Node::Array)
            earlier = generator.value(4);
        const Node later = generator.mutate(earlier, 4);
        const std::string earlierText = textOf(earlier);
        const std::string laterText = textOf(later);
        SCOPED_TRACE(earlierText + " -> " + laterText);
        show(earlierText, laterText);

        Naive naive;
        std::vector<int> ancestors;
        naive.walk(&earlier, later, 0, ancestors);
        withChanges += naive.shown.empty() ? 0 : 1;
        EXPECT_EQ(rowsInSight(), naive.shown);
        const QString count =
            naive.changed + naive.added + naive.removed == 0
                ? QStringLiteral("No changes since the previous reply")
                : QStringLiteral("%1 changed, %2 added, %3 removed since the previous reply")
                      .arg(countOf(naive.changed), countOf(naive.added), countOf(naive.removed));
        EXPECT_EQ(bar.changesLabel()->accessibleDescription(), count);
        if (HasFailure())
            break;
    }
    // The pairs are of use only if many differ and some do not.
    EXPECT_GT(withChanges, 150);
    EXPECT_LT(withChanges, 300);

    bar.onlyChangesBox()->setChecked(false);
    EXPECT_FALSE(FView.rowFilterOn());
}

TEST_F(OnlyChanges, WithOnlyMatchesShowsTheMatchesAmongTheChanges) {
    show(R"({"a":"gold","b":"gold","c":1})", R"({"a":"gold","b":"old gold","c":2,"d":"gold"})");
    TJsonFindBar& bar = openFindBar(FView);
    QTest::keyClicks(bar.field(), QStringLiteral("gold"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.finding() && bar.matches().size() == 3; }));
    bar.onlyMatchesBox()->setChecked(true);
    bar.onlyChangesBox()->setChecked(true);
    // b and d are changed or new and hold "gold"; a holds it unchanged, c changed without it.
    EXPECT_EQ(rowsInSight(), (std::set<int>{0, 2, 4}));
    bar.onlyMatchesBox()->setChecked(false);
    EXPECT_EQ(rowsInSight(), (std::set<int>{0, 2, 3, 4}));
}

// Nothing compared (the first reply, or one too large): every row stays, and the note is the
// count.
TEST_F(OnlyChanges, WithoutAComparisonEveryRowStaysAndTheNoteIsSaid) {
    FDoc.setJsonText(QStringLiteral(R"({"a":1,"b":[2,3]})"));
    FView.LoadJson();
    TRowChanges note;
    note.note = QStringLiteral("This reply is too large to compare with the previous one");
    FView.setRowChanges(note);
    TJsonFindBar& bar = openFindBar(FView);
    bar.onlyChangesBox()->setChecked(true);
    EXPECT_FALSE(FView.rowFilterOn());
    EXPECT_EQ(FView.visibleRowCount(), 5);
    EXPECT_EQ(bar.changesLabel()->accessibleDescription(), note.note);
    EXPECT_EQ(bar.onlyChangesBox()->accessibleDescription(), note.note);
}

// More changes than the comparison may keep are counted, not marked: the count says so and
// every row stays rather than none.
TEST_F(OnlyChanges, TooManyToMarkLeavesEveryRow) {
    FDoc.setJsonText(QStringLiteral(R"({"a":2,"b":[3,4]})"));
    FView.LoadJson();
    halvo::json::TJSONCompareOptions options;
    options.maxKeptBytes = 1;
    TRowChanges changes;
    changes.changes = std::make_shared<const TJSONChanges>(
        compareReplies(R"({"a":1,"b":[3]})", *FDoc.RootValue(), options));
    ASSERT_EQ(changes.changes->status(), halvo::json::TJSONCompareStatus::TooManyChanges);
    FView.setRowChanges(changes);
    TJsonFindBar& bar = openFindBar(FView);
    bar.onlyChangesBox()->setChecked(true);
    EXPECT_FALSE(FView.rowFilterOn());
    const std::u16string count =
        u"1 changed, 1 added, 0 removed since the previous reply, too many to mark";
    EXPECT_EQ(bar.changesLabel()->accessibleDescription().toStdU16String(), count);
}

TEST_F(OnlyChanges, TheBoxIsNamedReachedByTabAndTheCountIsSpoken) {
    show(R"({"a":1,"b":2})", R"({"a":1,"b":3,"c":4})");
    TJsonFindBar& bar = openFindBar(FView);
    ASSERT_TRUE(bar.field()->hasFocus());
    // Right after "Only matches" (previous and next are off without matches).
    QWidget* before = nullptr;
    for (int i = 0; i < 5 && QApplication::focusWidget() != bar.onlyChangesBox(); ++i) {
        before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, bar.onlyChangesBox());
    EXPECT_EQ(before, bar.onlyMatchesBox());
    const std::u16string name = u"Only changes";
    EXPECT_EQ(focus->accessibleName().toStdU16String(), name);
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(bar.onlyChangesBox()->isChecked());
    EXPECT_EQ(FView.visibleRowCount(), 3);

    const std::u16string count = u"1 changed, 1 added, 0 removed since the previous reply";
    EXPECT_EQ(bar.onlyChangesBox()->accessibleDescription().toStdU16String(), count);
    // The field's description, which a screen reader speaks with the count of the matches.
    EXPECT_EQ(bar.spokenText().toStdU16String(), count);
}

} // namespace
