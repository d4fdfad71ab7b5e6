// What goes on to a screen reader and what is kept back: a window with a focused field, another
// field, a label, a hidden field, a scroll bar, a progress bar, the announcer, a dialog and the
// tree, whose inner parts no walk of the window reaches.
#include "unheard_events.h"

#include "announcer.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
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
        if (type == QAccessible::ValueChanged) {
            QAccessibleValueChangeEvent event(object, 1);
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
    QLineEdit* FOther = new QLineEdit(&FWindow);
    QScrollBar* FBar = new QScrollBar(&FWindow);
    QProgressBar* FProgress = new QProgressBar(&FWindow);
    TAnnouncer* FAnnouncer = new TAnnouncer(&FWindow);
    QDialog* FDialog = new QDialog(&FWindow);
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
        {"LabelsName", FLabel, QAccessible::NameChanged, false},
        {"FocusedFieldsText", FField, QAccessible::TextUpdated, true},
        {"UnfocusedFieldsText", FOther, QAccessible::TextUpdated, false},
        {"HiddenFieldsText", FHidden, QAccessible::TextUpdated, false},
        {"HiddenFieldsName", FHidden, QAccessible::NameChanged, true},
        {"UnfocusedFieldsName", FOther, QAccessible::NameChanged, true},
        {"TreeShown", FTree, QAccessible::ObjectShow, false},
        {"TreeHidden", FTree, QAccessible::ObjectHide, false},
        {"TreesViewportShown", FTree->viewport(), QAccessible::ObjectShow, false},
        {"TreesViewportHidden", FTree->viewport(), QAccessible::ObjectHide, false},
        {"TreesScrollBarHidden", FTree->verticalScrollBar(), QAccessible::ObjectHide, false},
        {"TreesScrollBarValue", FTree->verticalScrollBar(), QAccessible::ValueChanged, false},
        {"UnfocusedScrollBarsValue", FBar, QAccessible::ValueChanged, false},
        {"FocusedFieldsValue", FField, QAccessible::ValueChanged, true},
        {"ProgressBarsValue", FProgress, QAccessible::ValueChanged, true},
        {"LabelShown", FLabel, QAccessible::ObjectShow, false},
        {"LabelHidden", FLabel, QAccessible::ObjectHide, false},
        {"AnnouncerShown", FAnnouncer, QAccessible::ObjectShow, true},
        {"AnnouncersName", FAnnouncer, QAccessible::NameChanged, true},
        {"DialogShown", FDialog, QAccessible::ObjectShow, true},
        {"DialogHidden", FDialog, QAccessible::ObjectHide, true},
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
