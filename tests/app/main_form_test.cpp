#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "endpoint.h"
#include "halvo/app/application.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/rates/lkjson.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using halvo::rates::lkjsonCast;
using halvo::rates::TlkJSONbase;

namespace halvo::app {
namespace {

const QString kPrefix = QStringLiteral("https://api.test:8443/apijsonv2.php?token=");

class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        setUpApplication();
        FForm = std::make_unique<TForm1>(nullptr, kPrefix);
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }
    std::unique_ptr<TForm1> FForm;
};

TEST_F(MainFormTest, WindowIsFixedSizeWithItsCaption) {
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Halvo API Tester [ v1.0.0 ] - 1401.12.04"));
    EXPECT_EQ(FForm->size(), QSize(992, 496));
    EXPECT_EQ(FForm->minimumSize(), QSize(992, 496));
    EXPECT_EQ(FForm->maximumSize(), QSize(992, 496));
    const Qt::WindowFlags flags = FForm->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(FForm->font().pixelSize(), 11);
    EXPECT_EQ(FForm->palette().color(QPalette::Window), FForm->palette().color(QPalette::Button));
}

TEST_F(MainFormTest, ControlsStandAtTheirPlacesWithTheirInitialState) {
    struct Expected {
        const char* name;
        QRect geometry; // width 0: sized to its text
        bool visible;
        QString text;
    };
    TForm1& f = *FForm;
    const std::pair<QWidget*, Expected> controls[] = {
        {f.Label1, {"Label1", {11, 16, 0, 0}, true, QStringLiteral("API:")}},
        {f.Label3, {"Label3", {11, 42, 0, 0}, true, QStringLiteral("Token:")}},
        {f.Label2, {"Label2", {11, 68, 0, 0}, true, QStringLiteral("URL:")}},
        {f.Cmb_APIs, {"Cmb_APIs", {47, 13, 229, 21}, true, serviceListItem()}},
        {f.Edt_Token, {"Edt_Token", {47, 39, 229, 21}, true, QString()}},
        {f.Edt_BaseURL, {"Edt_BaseURL", {47, 65, 445, 21}, true, kPrefix}},
        {f.Btn_CallApi, {"Btn_CallApi", {47, 92, 229, 25}, true, QStringLiteral("Call WebAPI")}},
        {f.Lbl_IndyVersionCaption,
         {"Lbl_IndyVersionCaption", {11, 125, 0, 0}, true, QStringLiteral("Indy Version: ")}},
        {f.Lbl_IndyVersion, {"Lbl_IndyVersion", {83, 125, 0, 0}, false, QStringLiteral("10.0.5")}},
        {f.Lbl_HttpStatusCaption,
         {"Lbl_HttpStatusCaption", {11, 144, 0, 0}, true, QStringLiteral("HTTP Status:")}},
        {f.Lbl_HttpStatus, {"Lbl_HttpStatus", {83, 144, 0, 0}, false, QStringLiteral("200 OK")}},
        {f.Lbl_TotalRowsCaption,
         {"Lbl_TotalRowsCaption", {507, 144, 0, 0}, true, QStringLiteral("Total Rows:")}},
        {f.Lbl_TotalRows, {"Lbl_TotalRows", {571, 144, 0, 0}, false, QStringLiteral("20")}},
        {f.Mem_Result, {"Mem_Result", {11, 168, 481, 313}, false, QString()}},
        {f.JSONTreeView1, {"JSONTreeView1", {11, 168, 481, 313}, true, QString()}},
        {f.Grd_Results, {"Grd_Results", {507, 168, 473, 313}, true, QString()}},
        {f.Image2, {"Image2", {715, 7, 128, 128}, true, QString()}},
        {f.Image1, {"Image1", {852, 7, 128, 128}, true, QString()}},
    };
    for (const auto& [widget, expected] : controls) {
        SCOPED_TRACE(expected.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), QLatin1String(expected.name));
        EXPECT_EQ(widget->parentWidget(), FForm.get());
        if (expected.geometry.width() == 0) {
            EXPECT_EQ(widget->pos(), expected.geometry.topLeft());
            EXPECT_EQ(widget->size(), widget->sizeHint());
        } else {
            EXPECT_EQ(widget->geometry(), expected.geometry);
        }
        if (expected.name == QLatin1String("Mem_Result")) {
            // Visible as a control, but covered by the tree view lying exactly over it.
            EXPECT_TRUE(widget->isVisible());
            QWidget* top = FForm->childAt(widget->geometry().center());
            EXPECT_TRUE(top == f.JSONTreeView1 || f.JSONTreeView1->isAncestorOf(top));
        } else {
            EXPECT_EQ(widget->isVisible(), expected.visible);
        }
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
            EXPECT_EQ(label->text(), expected.text);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), expected.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), expected.text);
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            EXPECT_EQ(combo->count(), 1);
            EXPECT_EQ(combo->currentIndex(), 0);
            EXPECT_EQ(combo->currentText(), expected.text);
            EXPECT_FALSE(combo->isEditable());
        }
    }
    EXPECT_FALSE(f.Image1->pixmap().isNull());
    EXPECT_FALSE(f.Image2->pixmap().isNull());
    EXPECT_TRUE(f.Image1->hasScaledContents());
    EXPECT_EQ(f.JSONDocument1->parent(), FForm.get());
}

TEST_F(MainFormTest, ScreenReadersGetTheWindowAndItsControlsByName) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(FForm.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    const QString caption = window->text(QAccessible::Name);
    EXPECT_EQ(caption, QStringLiteral("Halvo API Tester [ v1.0.0 ] - 1401.12.04"));
    EXPECT_EQ(caption.size(), 40);

    struct Case {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {FForm->Edt_Token, QAccessible::EditableText, "Token:"},
        {FForm->Edt_BaseURL, QAccessible::EditableText, "URL:"},
        {FForm->Mem_Result, QAccessible::EditableText, "Reply text"},
        {FForm->JSONTreeView1, QAccessible::Tree, "JSON tree"},
        {FForm->Grd_Results, QAccessible::Table, "Rates table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(control->parent(), window);
    }
    // Qt names a drop-down list by its chosen item on this platform; its caption reaches the
    // screen reader as the label that labels it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(FForm->Cmb_APIs);
    EXPECT_EQ(list->role(), QAccessible::ComboBox);
    bool labelled = false;
    for (const auto& [other, relation] : list->relations(QAccessible::Label))
        labelled = labelled || (other->object() == FForm->Label1 &&
                                other->text(QAccessible::Name) == QStringLiteral("API:"));
    EXPECT_TRUE(labelled);
    // A screen reader that finds no value in the list hears the item shown as its description.
    EXPECT_FALSE(FForm->Cmb_APIs->currentText().isEmpty());
    EXPECT_EQ(list->text(QAccessible::Description), FForm->Cmb_APIs->currentText());
}

TEST_F(MainFormTest, HiddenValueLabelsSayNothingUntilShown) {
    QLabel* const labels[] = {FForm->Lbl_IndyVersion, FForm->Lbl_HttpStatus, FForm->Lbl_TotalRows};
    for (QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(spoken, nullptr);
        EXPECT_TRUE(spoken->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(spoken->state().invisible);
        // What is seen keeps the design's text.
        EXPECT_FALSE(label->text().isEmpty());
        label->setText(QStringLiteral("shown"));
        label->show();
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("shown"));
        EXPECT_FALSE(spoken->state().invisible);
        label->hide();
        EXPECT_TRUE(spoken->text(QAccessible::Name).isEmpty());
    }
}

TEST_F(MainFormTest, ValueLabelsAreBoldInTheirColours) {
    const std::pair<QLabel*, QColor> labels[] = {{FForm->Lbl_IndyVersion, QColor(0, 128, 0)},
                                                 {FForm->Lbl_HttpStatus, QColor(0, 0, 255)},
                                                 {FForm->Lbl_TotalRows, QColor(0, 0, 0)}};
    for (const auto& [label, colour] : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), colour);
    }
}

// Pressing Tab (and Shift+Tab) on the window really moves the focus round the controls that
// can be seen, and types nothing into any of them. The memo lies under the tree at start, so
// the keys pass over it.
TEST_F(MainFormTest, TabAndShiftTabWalkTheControlsInSight) {
    FForm->Mem_Result->add(QStringLiteral("memo line"));
    FForm->Grd_Results->setCell(QStringLiteral("Col_Price"), 1, QStringLiteral("cell"));
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    const QList<QWidget*> ring = {FForm->Btn_CallApi, FForm->Edt_BaseURL, FForm->JSONTreeView1,
                                  FForm->Cmb_APIs,    FForm->Edt_Token,   FForm->Grd_Results};
    const struct {
        const char* name;
        Qt::Key key;
        int step;
    } directions[] = {{"Tab", Qt::Key_Tab, 1}, {"ShiftTab", Qt::Key_Backtab, -1}};
    for (const auto& d : directions) {
        SCOPED_TRACE(d.name);
        FForm->Btn_CallApi->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), FForm->Btn_CallApi);
        int at = 0;
        for (int press = 0; press < 2 * ring.size(); ++press) {
            QTest::keyClick(FForm->windowHandle(), d.key,
                            d.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            at = (at + d.step + ring.size()) % ring.size();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, ring[at])
                << "press " << press << ": "
                << (focused ? focused->objectName().toStdString() : "none");
        }
    }
    EXPECT_EQ(FForm->Mem_Result->lines(), QStringList{QStringLiteral("memo line")});
    EXPECT_EQ(FForm->Grd_Results->cell(QStringLiteral("Col_Price"), 1), QStringLiteral("cell"));
    EXPECT_EQ(FForm->Edt_Token->text(), QString());
    EXPECT_EQ(FForm->Edt_BaseURL->text(), kPrefix);
    for (QWidget* passive :
         {static_cast<QWidget*>(FForm->Label1), static_cast<QWidget*>(FForm->Image1)})
        EXPECT_EQ(passive->focusPolicy(), Qt::NoFocus);
}

// Records the state with which the button's style is asked to draw its panel or a focus frame,
// where a style draws the focus of a button.
class FocusFrameRecorder : public QProxyStyle {
public:
    FocusFrameRecorder() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect || element == PE_PanelButtonCommand)
            states.push_back(option->state);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    mutable std::vector<QStyle::State> states;
};

// The focused button shows its focus frame from the start, before any key was pressed, and
// still after the mouse has moved the focus: the style is asked for a focus frame with the
// states that make it draw one (the styles draw none without State_KeyboardFocusChange), and
// a frame is painted.
TEST_F(MainFormTest, FocusedButtonShowsItsFocusFrame) {
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QPushButton& button = *FForm->Btn_CallApi;
    FocusFrameRecorder recorder;
    button.setStyle(&recorder);
    const struct {
        const char* name;
        std::function<void()> focus; // gives the button the focus, or leaves it there
    } cases[] = {
        {"atStart", [] {}},
        {"byMouse",
         [&] {
             QTest::mouseClick(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               FForm->Edt_BaseURL->geometry().center());
             // Pressed, but let go away from it: the button takes the focus and runs nothing.
             QTest::mousePress(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               button.geometry().center());
             QTest::mouseRelease(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                 QPoint(600, 60));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus();
        ASSERT_EQ(QApplication::focusWidget(), &button);
        recorder.states.clear();
        const QImage focused = button.grab().toImage();
        ASSERT_FALSE(recorder.states.empty());
        const QStyle::State shown = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        EXPECT_TRUE(std::any_of(recorder.states.begin(), recorder.states.end(),
                                [&](QStyle::State state) { return (state & shown) == shown; }));
        // And it is painted: the same button without the focus looks different.
        FForm->Edt_Token->setFocus(Qt::OtherFocusReason);
        EXPECT_NE(button.grab().toImage(), focused);
    }
    button.setStyle(nullptr);
}

// A label that sizes itself to its text grows with it: a count of more digits than the one
// before is shown whole.
TEST_F(MainFormTest, ValueLabelsGrowWithTheirText) {
    const auto itemsOf = [](int count) {
        QString reply = QStringLiteral("{\"total\":%1,\"items\":[").arg(count);
        for (int i = 0; i < count; ++i)
            reply += QStringLiteral("%1{\"slug\":\"usd\",\"p\":\"1\",\"t\":\"x\"}")
                         .arg(i ? QStringLiteral(",") : QString());
        return reply + QStringLiteral("]}");
    };
    const struct {
        const char* name;
        int rows;
        const char* text;
    } cases[] = {{"OneDigit", 7, "7"},
                 {"ThreeDigits", 123, "123"},
                 {"FiveDigits", 12345, "12345"},
                 {"SixDigits", 119432, "119432"},
                 {"BackToTwo", 42, "42"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TlkJSONbase> parsed = TlkJSON::ParseText(itemsOf(c.rows));
        const auto* reply = lkjsonCast<TlkJSONobject>(parsed.get());
        ASSERT_NE(reply, nullptr);
        FForm->FillRatesTable(*reply);
        QLabel* label = FForm->Lbl_TotalRows;
        ASSERT_EQ(label->text(), QLatin1String(c.text));
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_EQ(label->size(), label->sizeHint());
    }

    // The status and version labels, which every call sets, the same way.
    const TForm1::WebApiReply refused =
        FForm->CallWebApi(QStringLiteral("https://127.0.0.1:1/apijsonv2.php?token=x"));
    EXPECT_EQ(refused.status, 0);
    for (QLabel* label : {FForm->Lbl_HttpStatus, FForm->Lbl_IndyVersion}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_EQ(label->size(), label->sizeHint());
    }
}

TEST_F(MainFormTest, StateAfterShow) {
    EXPECT_EQ(FForm->Edt_Token->text(), QString());
    EXPECT_EQ(FForm->Edt_BaseURL->text(), kPrefix);
    EXPECT_TRUE(FForm->Mem_Result->lines().isEmpty());
    EXPECT_EQ(FForm->JSONTreeView1->Items().Count(), 0);
    EXPECT_EQ(FForm->JSONTreeView1->JSONDocument(), nullptr);
    EXPECT_FALSE(FForm->JSONDocument1->IsActive());
    EXPECT_EQ(FForm->JSONDocument1->JsonText(), QString());

    TAdvColumnGrid& grid = *FForm->Grd_Results;
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.cell(QStringLiteral("Col_Row"), 1), QStringLiteral("1"));
    for (const char* column : {"Col_Title", "Col_Price", "Col_UpdatedTime"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(grid.cell(QLatin1String(column), 1), QString());
        EXPECT_EQ(grid.bandColor(1, grid.columnByName(QLatin1String(column))),
                  QColor(255, 255, 255));
    }
    EXPECT_EQ(grid.PrimaryColor(), QColor(255, 255, 255));
    EXPECT_EQ(grid.SecondaryColor(), QColor(240, 240, 240));
    EXPECT_NE(grid.bandColor(1, grid.columnByName(QStringLiteral("Col_Row"))),
              QColor(255, 255, 255));
}

TEST_F(MainFormTest, UrlFollowsTheTokenOnlyWhenTheListChanges) {
    QTest::keyClicks(FForm->Edt_Token, QStringLiteral("  tok en  "));
    EXPECT_EQ(FForm->Edt_BaseURL->text(), kPrefix);
    FForm->Cmb_APIsChange();
    EXPECT_EQ(FForm->Edt_BaseURL->text(), kPrefix + QStringLiteral("tok%20en"));
    FForm->Cmb_APIs->setCurrentIndex(-1);
    EXPECT_EQ(FForm->Edt_BaseURL->text(), QString());
}

TEST_F(MainFormTest, ShowAgainResetsTheControls) {
    FForm->Edt_Token->setText(QStringLiteral("abc"));
    FForm->Edt_BaseURL->setText(QStringLiteral("typed"));
    FForm->Mem_Result->add(QStringLiteral("line"));
    FForm->Grd_Results->setRowCount(5);
    FForm->Grd_Results->setCell(QStringLiteral("Col_Price"), 1, QStringLiteral("12"));
    FForm->hide();
    FForm->show();
    EXPECT_EQ(FForm->Edt_Token->text(), QString());
    EXPECT_EQ(FForm->Edt_BaseURL->text(), kPrefix);
    EXPECT_TRUE(FForm->Mem_Result->lines().isEmpty());
    EXPECT_EQ(FForm->Grd_Results->RowCount(), 2);
    EXPECT_EQ(FForm->Grd_Results->cell(QStringLiteral("Col_Price"), 1), QString());
}

TEST(MainFormDefaultsTest, DefaultPrefixIsTheBuiltInEndpoint) {
    TForm1 form;
    EXPECT_EQ(form.endpointPrefix(), defaultEndpointPrefix());
    EXPECT_EQ(form.GetApiUrl(0), defaultEndpointPrefix());
    EXPECT_EQ(form.GetApiUrl(1), QString());
}

} // namespace
} // namespace halvo::app
