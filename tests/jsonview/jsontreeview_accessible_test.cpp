// What a screen reader gets from the tree through Qt's accessibility interfaces: the tree by its
// name, the rows in sight as its children (however long the reply), each row's text as painted,
// its folding state and place, the current row among them wherever the keys take it, and the
// actions a screen reader can call on a row.
#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>

#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>
#include <string>
#include <vector>

using halvo::jsonview::TTreeNode;

namespace {

const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";
constexpr int kBigCount = 100000;

QString bigArray() {
    QString json = "[";
    for (int i = 0; i < kBigCount; ++i)
        json += QString::number(i) + (i + 1 < kBigCount ? "," : "]");
    return json;
}

// The text painted for shown row r of the big array: the root, then one row per element.
QString bigRowText(long long row) {
    return row == 0 ? QString("[] (%1)").arg(kBigCount) : QString("[%1] %1").arg(row - 1);
}

class JsonTreeViewAccessible : public testing::Test {
protected:
    void load(const QString& json) {
        FDoc.setJsonText(json);
        FView.setAccessibleName(QStringLiteral("JSON tree"));
        FView.resize(300, 200);
        if (FView.JSONDocument() == &FDoc)
            FView.LoadJson();
        else
            FView.setJSONDocument(&FDoc);
        FView.show();
        FView.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
        FView.setFocus();
        FTree = QAccessible::queryAccessibleInterface(&FView);
        ASSERT_NE(FTree, nullptr);
    }

    // Rows whose top lies inside the viewport: the ones painted.
    int rowsPainted() const {
        const long long first = FView.verticalScrollBar()->value();
        const long long fit =
            (FView.viewport()->height() + FView.rowHeight() - 1) / FView.rowHeight();
        return static_cast<int>(std::min<long long>(fit, FView.visibleRowCount() - first));
    }

    // The current row is one of the children, focused, and named by the current node's text.
    void expectCurrentAmongChildren() {
        QAccessibleInterface* current = FTree->focusChild();
        ASSERT_NE(current, nullptr);
        const int index = FTree->indexOfChild(current);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, FTree->childCount());
        EXPECT_EQ(FTree->child(index), current);
        EXPECT_TRUE(current->state().focused);
        EXPECT_TRUE(current->state().selected);
        EXPECT_EQ(current->text(QAccessible::Name), FView.selected().text());
        EXPECT_EQ(current->tableCellInterface()->rowIndex(), FView.rowOf(FView.selected()));
    }

    QAccessibleInterface* childNamed(const QString& name) const {
        for (int i = 0; i < FTree->childCount(); ++i)
            if (FTree->child(i)->text(QAccessible::Name) == name)
                return FTree->child(i);
        ADD_FAILURE() << "no child " << name.toStdString();
        return nullptr;
    }

    TJSONDocument FDoc;
    TJSONTreeView FView;
    QAccessibleInterface* FTree = nullptr;
};

TEST_F(JsonTreeViewAccessible, TreeHasItsRoleAndName) {
    load(kWorkedExample);
    EXPECT_EQ(FTree->role(), QAccessible::Tree);
    EXPECT_EQ(FTree->text(QAccessible::Name), "JSON tree");
    ASSERT_NE(FTree->tableInterface(), nullptr);
    EXPECT_EQ(FTree->tableInterface()->rowCount(), 7);
    EXPECT_EQ(FTree->tableInterface()->columnCount(), 1);
}

TEST_F(JsonTreeViewAccessible, FocusedRowIsNamedByItsText) {
    load(kWorkedExample);
    EXPECT_EQ(FTree->role(), QAccessible::Tree);
    // The focus makes the first row current at once, so that it is seen and read.
    ASSERT_NE(FTree->focusChild(), nullptr);
    EXPECT_EQ(FTree->focusChild()->text(QAccessible::Name), "{} (2)");
    QTest::keyClick(&FView, Qt::Key_Down);
    QTest::keyClick(&FView, Qt::Key_Down);
    QAccessibleInterface* row = FTree->focusChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::TreeItem);
    EXPECT_EQ(row->text(QAccessible::Name), "items :  [] (1)");
    EXPECT_TRUE(row->state().focused);
    EXPECT_TRUE(row->state().expanded);
    EXPECT_EQ(row->parent(), FTree);
    QTest::keyClick(&FView, Qt::Key_Left);
    EXPECT_TRUE(row->state().collapsed);
    QTest::keyClick(&FView, Qt::Key_Up);
    EXPECT_EQ(FTree->focusChild()->text(QAccessible::Name), "total : 2");
}

TEST_F(JsonTreeViewAccessible, ChildrenAreTheRowsInSightOfABigTree) {
    load(bigArray());
    ASSERT_EQ(FView.Items().Count(), kBigCount + 1);
    const int painted = rowsPainted();
    ASSERT_GT(painted, 3);
    ASSERT_LT(painted, 100);
    for (const int scroll : {0, 5000, kBigCount + 1 - painted}) {
        SCOPED_TRACE(scroll);
        FView.verticalScrollBar()->setValue(scroll);
        ASSERT_EQ(FTree->childCount(), rowsPainted());
        for (int i = 0; i < FTree->childCount(); ++i) {
            QAccessibleInterface* row = FTree->child(i);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->role(), QAccessible::TreeItem);
            EXPECT_EQ(row->text(QAccessible::Name), bigRowText(scroll + i));
            EXPECT_EQ(row->parent(), FTree);
            EXPECT_EQ(FTree->indexOfChild(row), i);
            EXPECT_FALSE(row->state().offscreen);
        }
        EXPECT_EQ(FTree->child(FTree->childCount()), nullptr);
    }
    // Any row can still be reached by its place, as a table cell.
    QAccessibleInterface* far = FTree->tableInterface()->cellAt(70000, 0);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->text(QAccessible::Name), bigRowText(70000));
    EXPECT_EQ(far->tableCellInterface()->rowIndex(), 70000);
    EXPECT_TRUE(far->state().offscreen);
    EXPECT_EQ(FTree->indexOfChild(far), -1);
}

TEST_F(JsonTreeViewAccessible, RowNamesAreThePaintedTextsOnOneLine) {
    load(R"({"a":"x\ny\tz","b":[]})");
    ASSERT_EQ(FTree->childCount(), 3);
    EXPECT_EQ(FTree->child(0)->text(QAccessible::Name), "{} (2)");
    EXPECT_EQ(FTree->child(1)->text(QAccessible::Name), "a : \"x y z\"");
    EXPECT_EQ(FTree->child(2)->text(QAccessible::Name), "b :  [] (0)");
}

TEST_F(JsonTreeViewAccessible, RowsReportFoldingAndPlace) {
    load(kWorkedExample);
    FView.collapse(FView.Items().item(3)); // [0]  {} (3)
    struct Case {
        const char* name;
        bool expandable, expanded, collapsed;
        const char* place;
        bool selected; // the focused view makes its first row current
    };
    const Case cases[] = {
        {"{} (2)", true, true, false, "level 1, 1 of 1", true},
        {"total : 2", false, false, false, "level 2, 1 of 2", false},
        {"items :  [] (1)", true, true, false, "level 2, 2 of 2", false},
        {"[0]  {} (3)", true, false, true, "level 3, 1 of 1", false},
    };
    ASSERT_EQ(FTree->childCount(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* row = childNamed(c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(bool(row->state().expandable), c.expandable);
        EXPECT_EQ(bool(row->state().expanded), c.expanded);
        EXPECT_EQ(bool(row->state().collapsed), c.collapsed);
        EXPECT_EQ(row->text(QAccessible::Description), c.place);
        EXPECT_EQ(bool(row->state().selected), c.selected);
    }
}

TEST_F(JsonTreeViewAccessible, CurrentRowStaysAmongTheChildren) {
    load(bigArray());
    struct Step {
        Qt::Key key;
        int presses;
    };
    const Step steps[] = {{Qt::Key_Down, 1},  {Qt::Key_Down, 1},      {Qt::Key_Left, 1},
                          {Qt::Key_Right, 1}, {Qt::Key_PageDown, 40}, {Qt::Key_Down, 3},
                          {Qt::Key_End, 1},   {Qt::Key_Home, 1},      {Qt::Key_Right, 1}};
    for (const Step& step : steps) {
        // QTest::toString hands over a new[] string that the caller must free.
        const std::unique_ptr<char[]> keyName(QTest::toString(step.key));
        SCOPED_TRACE(keyName.get());
        for (int i = 0; i < step.presses; ++i)
            QTest::keyClick(&FView, step.key);
        expectCurrentAmongChildren();
    }
    EXPECT_EQ(FView.selected().text(), "[0] 0");
}

TEST_F(JsonTreeViewAccessible, ActionsFoldAndCopyLikeTheKeys) {
    load(kWorkedExample);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QAccessibleInterface* items = childNamed("items :  [] (1)");
    ASSERT_NE(items, nullptr);
    QAccessibleActionInterface* actions = items->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              QStringList({"Copy", QAccessibleActionInterface::setFocusAction(), "Collapse"}));
    actions->doAction("Collapse");
    EXPECT_FALSE(FView.isExpanded(FView.Items().item(2)));
    EXPECT_EQ(FTree->childCount(), 3);
    EXPECT_TRUE(items->state().collapsed);
    EXPECT_EQ(actions->actionNames().last(), "Expand");
    actions->doAction("Expand");
    EXPECT_TRUE(FView.isExpanded(FView.Items().item(2)));
    EXPECT_EQ(FTree->childCount(), 7);

    QAccessibleInterface* total = childNamed("total : 2");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->actionInterface()->actionNames(),
              QStringList({"Copy", QAccessibleActionInterface::setFocusAction()}));
    // Not offered, so not done.
    total->actionInterface()->doAction("Expand");
    EXPECT_EQ(FTree->childCount(), 7);
    total->actionInterface()->doAction("Copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "total : 2");
    EXPECT_EQ(FView.selected().text(), "total : 2");
    EXPECT_EQ(FTree->focusChild(), total);
}

TEST_F(JsonTreeViewAccessible, RowsOfAnEarlierLoadDoNotDangle) {
    load(kWorkedExample);
    QAccessibleInterface* before = FTree->child(1);
    ASSERT_NE(before, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(before);
    load(R"({"other":true})");
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    ASSERT_EQ(FTree->childCount(), 2);
    EXPECT_EQ(FTree->child(1)->text(QAccessible::Name), "other : true");
}

TEST_F(JsonTreeViewAccessible, ScrollingFarKeepsFewRowInterfaces) {
    load(bigArray());
    std::vector<QAccessible::Id> first;
    for (int i = 0; i < FTree->childCount(); ++i)
        first.push_back(QAccessible::uniqueId(FTree->child(i)));
    for (int scroll = 100; scroll < 2000; scroll += 50) {
        FView.verticalScrollBar()->setValue(scroll);
        for (int i = 0; i < FTree->childCount(); ++i)
            ASSERT_NE(FTree->child(i), nullptr);
    }
    // The focused view's current row, its first, stays among the children; no other row that
    // scrolled out of sight keeps its interface.
    ASSERT_EQ(FView.rowOf(FView.selected()), 0);
    EXPECT_NE(QAccessible::accessibleInterface(first[0]), nullptr);
    int kept = 0;
    for (std::size_t i = 1; i < first.size(); ++i)
        kept += QAccessible::accessibleInterface(first[i]) != nullptr ? 1 : 0;
    EXPECT_EQ(kept, 0);
}

} // namespace

namespace {

// What a screen reader is told, as Qt's bridge is handed it: each event's kind and what its
// object says at that moment (its interface may be gone by the time a test looks).
struct TToldEvent {
    QAccessible::Event type;
    QAccessible::Role role;
    QAccessible::Id id;
    QString name;
    QString description;
    QAccessible::State changed;
    QAccessible::State state;
};

std::vector<TToldEvent>& toldEvents() {
    static std::vector<TToldEvent> events;
    return events;
}

// As a screen reader on the bus makes it: QAccessible::setActive tells only Qt's observers, and
// the view asks QAccessible::isActive, the platform's own state.
void setAssistiveTechnologyActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

void recordTold(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (!iface)
        return;
    TToldEvent told{event->type(),
                    iface->role(),
                    QAccessible::uniqueId(iface),
                    iface->text(QAccessible::Name),
                    iface->text(QAccessible::Description),
                    QAccessible::State(),
                    iface->state()};
    if (event->type() == QAccessible::StateChanged)
        told.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    toldEvents().push_back(std::move(told));
}

// The tree beside a field in one window, with a screen reader listening: the focus can come to
// the tree from elsewhere, as Tab brings it.
class JsonTreeViewTold : public testing::Test {
protected:
    void SetUp() override {
        FDoc.setJsonText(QString::fromLatin1(kWorkedExample));
        auto* layout = new QVBoxLayout(&FWindow);
        layout->addWidget(FField);
        layout->addWidget(FView);
        FView->setAccessibleName(QStringLiteral("JSON tree"));
        FView->setJSONDocument(&FDoc);
        FWindow.resize(300, 300);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        FField->setFocus();
        setAssistiveTechnologyActive(true);
        ASSERT_TRUE(QAccessible::isActive());
        FPreviousHandler = QAccessible::installUpdateHandler(recordTold);
        toldEvents().clear();
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(FPreviousHandler);
        setAssistiveTechnologyActive(false);
        toldEvents().clear();
    }

    std::vector<TToldEvent> told(QAccessible::Event type) const {
        std::vector<TToldEvent> found;
        for (const TToldEvent& e : toldEvents())
            if (e.type == type)
                found.push_back(e);
        return found;
    }

    // Lets the events queued for after the current one run.
    static void settle() { QCoreApplication::processEvents(); }

    QWidget FWindow;
    QLineEdit* FField = new QLineEdit(&FWindow);
    TJSONTreeView* FView = new TJSONTreeView(&FWindow);
    TJSONDocument FDoc;
    QAccessible::UpdateHandler FPreviousHandler = nullptr;
};

// Orca stays on what was announced last: the row, after the view Qt announces itself.
TEST_F(JsonTreeViewTold, EnteringTheTreeAnnouncesItsCurrentRowLast) {
    FView->setFocus(Qt::TabFocusReason);
    settle();
    const std::vector<TToldEvent> focus = told(QAccessible::Focus);
    ASSERT_GE(focus.size(), 2u);
    EXPECT_EQ(focus[focus.size() - 2].role, QAccessible::Tree);
    EXPECT_EQ(focus.back().role, QAccessible::TreeItem);
    EXPECT_EQ(focus.back().name, QStringLiteral("{} (2)"));
    EXPECT_TRUE(focus.back().state.focused);
}

// Back from a menu Qt announces nothing of its own, and the row is told as a new object, which
// a screen reader still on the old one speaks: once the key that closed the menu is let go (the
// screen reader has handled it then), or a moment later when no key closed it.
TEST_F(JsonTreeViewTold, BackFromAMenuTheRowIsAnnouncedAsANewObject) {
    const struct {
        const char* name;
        bool keyReleased;
    } cases[] = {{"ByKey", true}, {"ByPointer", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FView->setFocus(Qt::TabFocusReason);
        settle();
        const QAccessible::Id before = told(QAccessible::Focus).back().id;
        toldEvents().clear();
        QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(FView, &back);
        settle();
        EXPECT_TRUE(told(QAccessible::Focus).empty()) << "told before the key was handled";
        if (c.keyReleased)
            QTest::keyRelease(FView, Qt::Key_Escape);
        else
            QTest::qWait(1000);
        const std::vector<TToldEvent> focus = told(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].role, QAccessible::TreeItem);
        EXPECT_EQ(focus[0].name, QStringLiteral("{} (2)"));
        EXPECT_NE(focus[0].id, before);
        FField->setFocus(Qt::TabFocusReason);
        settle();
    }
}

TEST_F(JsonTreeViewTold, FoldingTellsTheRowsNewState) {
    FView->setFocus(Qt::TabFocusReason);
    settle();
    const struct {
        const char* name;
        Qt::Key key;
        bool expanded;
    } steps[] = {{"Left folds", Qt::Key_Left, false},
                 {"Right unfolds", Qt::Key_Right, true},
                 {"Minus folds", Qt::Key_Minus, false},
                 {"Plus unfolds", Qt::Key_Plus, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        toldEvents().clear();
        QTest::keyClick(FView, step.key);
        const std::vector<TToldEvent> changes = told(QAccessible::StateChanged);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].name, QStringLiteral("{} (2)"));
        EXPECT_TRUE(changes[0].changed.expanded);
        EXPECT_TRUE(changes[0].changed.collapsed);
        EXPECT_EQ(bool(changes[0].state.expanded), step.expanded);
        EXPECT_EQ(bool(changes[0].state.collapsed), !step.expanded);
    }
}

// The commands that fold the whole tree say what they did with the current row, until it moves.
TEST_F(JsonTreeViewTold, FoldingCommandsSayWhatTheyDid) {
    FView->setFocus(Qt::TabFocusReason);
    settle();
    const struct {
        const char* name;
        QKeyCombination keys;
        std::u16string description;
    } cases[] = {
        {"CollapseAll", Qt::CTRL | Qt::SHIFT | Qt::Key_Left, u"All collapsed, level 1, 1 of 1"},
        {"ExpandAll", Qt::CTRL | Qt::SHIFT | Qt::Key_Right, u"All expanded, level 1, 1 of 1"},
        {"ExpandToLevel2", Qt::CTRL | Qt::Key_2, u"Expanded to level 2, level 1, 1 of 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toldEvents().clear();
        QTest::keyClick(FView, c.keys.key(), c.keys.keyboardModifiers());
        const std::vector<TToldEvent> changes = told(QAccessible::DescriptionChanged);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].role, QAccessible::TreeItem);
        EXPECT_EQ(changes[0].description.size(), static_cast<qsizetype>(c.description.size()));
        EXPECT_EQ(changes[0].description.toStdU16String(), c.description);
    }
    // Leaving the tree and coming back, the row tells only where it is.
    FField->setFocus(Qt::TabFocusReason);
    FView->setFocus(Qt::BacktabFocusReason);
    settle();
    EXPECT_EQ(told(QAccessible::Focus).back().description, QStringLiteral("level 1, 1 of 1"));
    // So does the next move after a command.
    QTest::keyClick(FView, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(FView, Qt::Key_Down);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(FView);
    ASSERT_NE(tree->focusChild(), nullptr);
    EXPECT_EQ(tree->focusChild()->text(QAccessible::Description),
              QStringLiteral("level 2, 1 of 2"));
    QTest::keyClick(FView, Qt::Key_Up);
    EXPECT_EQ(tree->focusChild()->text(QAccessible::Description),
              QStringLiteral("level 1, 1 of 1"));
}

} // namespace
