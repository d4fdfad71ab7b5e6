// What goes on to a screen reader and what is kept back: a window with a focused field, a
// label, a hidden field and the tree, whose inner parts no walk of the window reaches.
#include "unheard_events.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace halvo::app {
namespace {

class UnheardEventsTest : public testing::Test {
protected:
    void SetUp() override {
        FTree->setGeometry(0, 60, 200, 100);
        FHidden->hide();
        FDoc.setJsonText(QStringLiteral(R"({"a":[1,2,3],"b":"x"})"));
        FTree->setJSONDocument(&FDoc);
        FTree->LoadJson();
        FWindow.resize(300, 200);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        FField->setFocus();
        ASSERT_TRUE(FField->hasFocus());
    }

    // Qt wants the event classes of their own for a caret and a text change.
    static bool heard(QObject* object, QAccessible::Event type) {
        if (type == QAccessible::TextCaretMoved) {
            QAccessibleTextCursorEvent event(object, 0);
            return mayBeHeard(&event);
        }
        if (type == QAccessible::TextUpdated) {
            QAccessibleTextUpdateEvent event(object, 0, QString(), QStringLiteral("x"));
            return mayBeHeard(&event);
        }
        QAccessibleEvent event(object, type);
        return mayBeHeard(&event);
    }

    QWidget FWindow;
    QLineEdit* FField = new QLineEdit(&FWindow);
    QLabel* FLabel = new QLabel(QStringLiteral("HTTP/1.1 200 OK"), &FWindow);
    QLineEdit* FHidden = new QLineEdit(&FWindow);
    TJSONTreeView* FTree = new TJSONTreeView(&FWindow);
    TJSONDocument FDoc;
};

TEST_F(UnheardEventsTest, WidgetsEventsByWhatAScreenReaderDoesWithThem) {
    const struct {
        const char* name;
        QObject* object;
        QAccessible::Event type;
        bool heard;
    } cases[] = {
        {"FocusedFieldsDescription", FField, QAccessible::DescriptionChanged, true},
        {"FocusedFieldsCaret", FField, QAccessible::TextCaretMoved, true},
        {"LabelsDescription", FLabel, QAccessible::DescriptionChanged, false},
        {"UnfocusedFieldsCaret", FHidden, QAccessible::TextCaretMoved, false},
        {"LabelsName", FLabel, QAccessible::NameChanged, true},
        {"ShownFieldsText", FField, QAccessible::TextUpdated, true},
        {"HiddenFieldsText", FHidden, QAccessible::TextUpdated, false},
        {"HiddenFieldsName", FHidden, QAccessible::NameChanged, true},
        {"TreeShown", FTree, QAccessible::ObjectShow, true},
        {"TreeHidden", FTree, QAccessible::ObjectHide, true},
        {"TreesViewportShown", FTree->viewport(), QAccessible::ObjectShow, false},
        {"TreesViewportHidden", FTree->viewport(), QAccessible::ObjectHide, false},
        {"TreesScrollBarHidden", FTree->verticalScrollBar(), QAccessible::ObjectHide, false},
        {"LabelShown", FLabel, QAccessible::ObjectShow, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heard(c.object, c.type), c.heard);
    }
}

// A row has no object of its own: what its view raises for it is what the view means to tell.
TEST_F(UnheardEventsTest, RowsEventsGoOn) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(FTree);
    ASSERT_NE(tree, nullptr);
    QAccessibleInterface* row = tree->child(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->object(), nullptr);
    for (const QAccessible::Event type : {QAccessible::Focus, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(row, type);
        EXPECT_TRUE(mayBeHeard(&event)) << type;
    }
    QAccessible::State expanded;
    expanded.expanded = true;
    QAccessibleStateChangeEvent folded(row, expanded);
    EXPECT_TRUE(mayBeHeard(&folded));
}

} // namespace
} // namespace halvo::app
