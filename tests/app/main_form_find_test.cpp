// Finding in the reply as a user meets it: the real window, offscreen, after a call to the local
// rates service; Ctrl+F from wherever the focus is, typing, the keys of the bar, Escape.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "fake_service_suite.h"

#include "halvo/jsonview/jsontreeview.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace halvo::app {
namespace {

template <class W> W* named(QWidget& root, const char* name) {
    for (W* w : root.findChildren<W*>())
        if (w->accessibleName() == QLatin1String(name))
            return w;
    return nullptr;
}

class FindInWindowTest : public FakeServiceSuite {
protected:
    void SetUp() override {
        setBoxHookForTesting([](BoxKind, const QString&, const QString&) {});
        FForm = std::make_unique<TForm1>(nullptr, prefix(), trustingOptions());
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    void TearDown() override { setBoxHookForTesting({}); }

    void call(const char* token) {
        FForm->Edt_Token->setText(QString::fromLatin1(token));
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
    }

    void pressCtrlFInTokenField() {
        FForm->Edt_Token->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(FForm->Edt_Token, Qt::Key_F, Qt::ControlModifier);
    }

    // Rows whose text holds what is typed, as the count should tell them.
    int rowsHolding(const QString& text) const {
        const TTreeNodes& items = FForm->JSONTreeView1->Items();
        int n = 0;
        for (int i = 0; i < items.Count(); ++i)
            n += items.text(i).contains(text, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TForm1> FForm;
};

TEST_F(FindInWindowTest, CtrlFTypeEnterEscapeFromTheTokenField) {
    TJSONTreeView& tree = *FForm->JSONTreeView1;
    const QRect treePlace = tree.geometry();
    const QSize windowSize = FForm->size();
    call("demo");
    ASSERT_TRUE(tree.isVisible());
    ASSERT_GT(tree.Items().Count(), 0);

    pressCtrlFInTokenField();
    auto* field = named<QLineEdit>(tree, "Find");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());

    const int expected = rowsHolding(QStringLiteral("gold"));
    ASSERT_GE(expected, 3);
    QTest::keyClicks(field, QStringLiteral("GOLD"));
    auto* count = named<QLabel>(tree, "Matches");
    ASSERT_NE(count, nullptr);
    const QString first = QStringLiteral("1 of %1").arg(expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == first; }, 5000))
        << count->text().toStdString();
    ASSERT_TRUE(tree.selected());
    const int firstRow = tree.selected().absoluteIndex();
    EXPECT_TRUE(tree.selected().text().contains(QStringLiteral("gold")));

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(count->text(), QStringLiteral("2 of %1").arg(expected));
    EXPECT_GT(tree.selected().absoluteIndex(), firstRow);
    EXPECT_TRUE(tree.selected().text().contains(QStringLiteral("gold")));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(tree.selected().absoluteIndex(), firstRow);

    // Tab goes from the field through the bar's controls in order.
    const char* const ring[] = {"Previous match", "Next match", "Only matches"};
    for (const char* name : ring) {
        SCOPED_TRACE(name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QLatin1String(name));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(tree.hasFocus());
    EXPECT_EQ(tree.selected().absoluteIndex(), firstRow);

    // The bar took room from the tree's rows only: the window and its controls stay put.
    EXPECT_EQ(FForm->size(), windowSize);
    EXPECT_EQ(tree.geometry(), treePlace);
}

// No reply in sight (the failure shows in the memo): Ctrl+F has nothing to find in.
TEST_F(FindInWindowTest, CtrlFDoesNothingWhileTheTreeIsHidden) {
    TJSONTreeView& tree = *FForm->JSONTreeView1;
    call("status-404");
    ASSERT_FALSE(tree.isVisible());
    pressCtrlFInTokenField();
    auto* field = named<QLineEdit>(tree, "Find");
    EXPECT_TRUE(field == nullptr || !field->isVisibleTo(FForm.get()));
    EXPECT_TRUE(FForm->Edt_Token->hasFocus());
}

} // namespace
} // namespace halvo::app
