// Selecting in the rates grid and taking the rows out, as a user does it: mouse and keys on the
// shown grid, the menu opened by a right click, the clipboard read back, the file read back.
#include "halvo/widgets/adv_column_grid.h"

#include "grid_save.h"
#include "widgets/rates_sample.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using halvo::widgets::setSaveFileNameHookForTesting;
using halvo::widgets::setSaveWarningHookForTesting;

namespace {

// Marker put on the clipboard before a copy. If it is still there afterwards, nothing was written,
// which an empty clipboard could not tell apart from a copy of empty text.
const QString kUntouched = QStringLiteral("untouched");

// The grid has no parent here, so it is its own window and takes real activation, focus and right
// clicks. Helpers count rows from 1 for the first data row, and only cell() converts that to a
// model index. Each test gets a new fixture and so a new grid, but the cases looped over inside
// one test share it, along with its selection, its cell texts and the clipboard.
class GridCommands : public testing::Test {
public: // the cases' lambdas act through the fixture
    // Columns come first because the cells below are addressed by column name. The window has to
    // be active before the focus check, since QApplication::focusWidget() reports a widget only in
    // the active window. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        grid.setColumns(ratesGridColumns());
        fillPersianRows(grid);
        // The new row is written as row 3, so this relies on fillPersianRows having left exactly
        // two data rows.
        grid.AddRow();
        grid.setCellInt("Col_Row", 3, 3);
        grid.setCell("Col_Title", 3, "Silver [ silver ]");
        grid.setCell("Col_Price", 3, "45,000");
        grid.setCell("Col_UpdatedTime", 3, "10:31:00");
        grid.AddRow();
        grid.setCellInt("Col_Row", 4, 4);
        grid.setCell("Col_Title", 4, "Euro [ eur ]");
        grid.setCell("Col_Price", 4, "61,200");
        grid.setCell("Col_UpdatedTime", 4, "10:32:00");
        grid.resize(473, 313);
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &grid);
        // The clipboard belongs to the whole process, so text copied by an earlier test would
        // otherwise still be on it.
        QGuiApplication::clipboard()->setText(kUntouched);
    }

    // The hooks are set through free functions and outlive the fixture, while the lambdas of
    // hookDialogs hold a reference to a record local to the test body. That record is already gone
    // when this runs, so the hooks have to be dropped before another test can save.
    void TearDown() override {
        setSaveFileNameHookForTesting({});
        setSaveWarningHookForTesting({});
    }

    // The centre of a cell, rows counted the grid's way (1 is the first data row).
    QPoint cell(int row, int column) const {
        // The model has no header row, hence the minus one: cell(3, 2) is model index (2, 2), the
        // price of row 3. The point is in viewport coordinates, so it fits events sent to the
        // viewport, and the window needs it mapped first.
        return grid.visualRect(grid.model()->index(row - 1, column)).center();
    }

    void click(int row, int column, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell(row, column));
    }

    // One move jumps straight to the end cell, without visiting those between. The end may lie
    // above or left of the start, as in drag(4, 3, 3, 2).
    void drag(int fromRow, int fromColumn, int toRow, int toColumn) {
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, cell(fromRow, fromColumn));
        QTest::mouseMove(grid.viewport(), cell(toRow, toColumn));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, cell(toRow, toColumn));
    }

    // Sent to the grid and not to its viewport, because the grid is the widget that holds the
    // keyboard focus.
    void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&grid, key, modifiers);
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // The grid's menu, opened by a right click on the cell.
    QMenu* openMenuAt(int row, int column) {
        // Works only because the menu pops up without blocking: a menu run in its own event loop
        // would keep the click from returning until it was closed. Gives null if no menu came up,
        // so callers assert on it.
        rightClick(cell(row, column));
        return shownMenu();
    }

    // Through the window, as the platform delivers it: the window turns the press into the
    // context menu request.
    void rightClick(QPoint atViewport) {
        // windowHandle() exists only once the grid has been shown. The window overload of
        // mouseClick takes window coordinates, so the viewport point is shifted by the header and
        // frame through mapTo.
        QTest::mouseClick(grid.windowHandle(), Qt::RightButton, {},
                          grid.viewport()->mapTo(&grid, atViewport));
    }

    // A popup menu is a top-level widget of its own, so it is found there and not among the grid's
    // children. The visibility test passes over menus that were closed but still exist. The first
    // match wins, so a test should close one menu before opening the next.
    static QMenu* shownMenu() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible())
                return menu;
        return nullptr;
    }

    // The text must match exactly, and null means that no action has it.
    static QAction* actionNamed(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Clicks the middle of the entry instead of calling trigger(), so the menu's own mouse
    // handling runs and closes it. The ASSERT leaves only this function: the caller carries on and
    // must notice the missing effect by its own checks.
    static void choose(QMenu& menu, const QString& text) {
        QAction* action = actionNamed(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
    }

    TAdvColumnGrid grid;
};

// Not QString::fromUtf16, which would drop a leading U+FEFF as a byte order mark.
QString u16(const char16_t* text) {
    return QStringView(text).toString();
}

// Every row, header first, as Copy all rows gives them.
QString allRowsTsv() {
    // Every line ends in a line feed, the last one too. The comparison is code unit by code unit,
    // so a copy that normalised letters, converted digits or dropped an invisible joiner would
    // fail.
    return u16(u"Row\tTitle\tPrice\tUpdate Time\n"
               u"1\t\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]\t1,250,000\t"
               u"\u06F1\u06F4\u06F0\u06F1/\u06F1\u06F2/\u06F0\u06F4 \u06F1\u06F0:\u06F3\u06F0\n"
               u"2\t\u0627\u0653\u0628\u0634\u062F\u0647 [ abshode ]\t28,350,000\t10:30:05\n"
               u"3\tSilver [ silver ]\t45,000\t10:31:00\n"
               u"4\tEuro [ eur ]\t61,200\t10:32:00\n");
}

// The expected texts fix the format: tabs between columns, a line feed after each row, rows from
// top to bottom whatever the order of selecting, and no header.
TEST_F(GridCommands, CtrlCCopiesWhatTheUserSelected) {
    const struct {
        const char* name;
        std::function<void(GridCommands&)> select;
        QString expected;
    } cases[] = {
        {"NothingSelectedLeavesTheClipboard", [](GridCommands&) {}, kUntouched},
        {"OneCell", [](GridCommands& t) { t.click(3, 2); }, "45,000\n"},
        {"PersianTitleAsItIs", [](GridCommands& t) { t.click(2, 1); },
         u16(u"\u0627\u0653\u0628\u0634\u062F\u0647 [ abshode ]\n")},
        {"PersianTime", [](GridCommands& t) { t.click(1, 3); },
         u16(u"\u06F1\u06F4\u06F0\u06F1/\u06F1\u06F2/\u06F0\u06F4 \u06F1\u06F0:\u06F3\u06F0\n")},
        {"DraggedRectangle", [](GridCommands& t) { t.drag(3, 1, 4, 2); },
         "Silver [ silver ]\t45,000\nEuro [ eur ]\t61,200\n"},
        {"DraggedUpwardsStillTopToBottom", [](GridCommands& t) { t.drag(4, 3, 3, 2); },
         "45,000\t10:31:00\n61,200\t10:32:00\n"},
        {"ShiftClickRectangle",
         [](GridCommands& t) {
             // The plain click sets the anchor and the Shift click stretches the selection from
             // it: rows 3 to 4 by columns 2 to 3, four cells.
             t.click(3, 2);
             t.click(4, 3, Qt::ShiftModifier);
         },
         "45,000\t10:31:00\n61,200\t10:32:00\n"},
        {"ShiftArrows",
         [](GridCommands& t) {
             // From the title of row 3, Right adds the price column and Down adds row 4, which
             // gives two rows of two cells.
             t.click(3, 1);
             t.keys(Qt::Key_Right, Qt::ShiftModifier);
             t.keys(Qt::Key_Down, Qt::ShiftModifier);
         },
         "Silver [ silver ]\t45,000\nEuro [ eur ]\t61,200\n"},
        {"CtrlAIsEveryDataRowWithoutTheHeader",
         [](GridCommands& t) { t.keys(Qt::Key_A, Qt::ControlModifier); },
         allRowsTsv().mid(allRowsTsv().indexOf(u'\n') + 1)},
        {"RowCellSelectsTheRow", [](GridCommands& t) { t.click(3, 0); },
         "3\tSilver [ silver ]\t45,000\t10:31:00\n"},
        {"RowCellThenShiftClickSelectsRows",
         [](GridCommands& t) {
             // The anchor is the lower row, so the selection grows upwards, yet row 3 must still
             // be copied before row 4.
             t.click(4, 0);
             t.click(3, 0, Qt::ShiftModifier);
         },
         "3\tSilver [ silver ]\t45,000\t10:31:00\n4\tEuro [ eur ]\t61,200\t10:32:00\n"},
        {"RowCellThenShiftDownSelectsRows",
         [](GridCommands& t) {
             // A click in column 0 picks the whole row, so Shift+Down has to add all of row 4 and
             // not just its first cell.
             t.click(3, 0);
             t.keys(Qt::Key_Down, Qt::ShiftModifier);
         },
         "3\tSilver [ silver ]\t45,000\t10:31:00\n4\tEuro [ eur ]\t61,200\t10:32:00\n"},
        {"RowsPickedBottomFirstCopyTopFirst",
         [](GridCommands& t) {
             // Rows 2 and 3 lie between the picked rows but have no selected cell, so they give no
             // line at all, not an empty one.
             t.click(4, 0);
             t.click(1, 0, Qt::ControlModifier);
         },
         u16(u"1\t\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]\t1,250,000\t"
             u"\u06F1\u06F4\u06F0\u06F1/\u06F1\u06F2/\u06F0\u06F4 \u06F1\u06F0:\u06F3\u06F0\n"
             u"4\tEuro [ eur ]\t61,200\t10:32:00\n")},
        {"CellsApartLeaveTheOthersEmpty",
         [](GridCommands& t) {
             // The two cells span rows 3 to 4 and columns 1 to 2. The unselected corners stay as
             // empty fields, so each value keeps its column: "Silver [ silver ]", tab, nothing,
             // then nothing, tab, "61,200".
             t.click(3, 1);
             t.click(4, 2, Qt::ControlModifier);
         },
         "Silver [ silver ]\t\n\t61,200\n"},
        {"ArrowAfterRowPickSelectsOneCellAgain",
         [](GridCommands& t) {
             // The row pick leaves column 0 current, so Right goes to the title and must replace
             // the row selection by that one cell.
             t.click(3, 0);
             t.keys(Qt::Key_Right);
         },
         "Silver [ silver ]\n"},
        {"TabAndLineBreakInACellBecomeSpaces",
         [](GridCommands& t) {
             // Each of the three control characters becomes one space, so the carriage return and
             // line feed give two spaces before the c. This overwrites the title of row 3, which
             // earlier cases expect to be "Silver [ silver ]", so the case has to stay last.
             t.grid.setCell("Col_Title", 3, "a\tb\r\nc");
             t.click(3, 1);
         },
         "a b  c\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the selection of the case before would carry over into the next one.
        grid.clearSelection();
        // Some neighbouring cases expect the same text, such as DraggedUpwardsStillTopToBottom and
        // ShiftClickRectangle. Without the reset, a copy that did nothing would pass on the
        // earlier result.
        QGuiApplication::clipboard()->setText(kUntouched);
        c.select(*this);
        keys(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboardText(), c.expected);
    }
}

TEST_F(GridCommands, EveryCopyKeyOfThePlatformCopies) {
    const struct {
        const char* name;
        Qt::Key key;
    } cases[] = {{"CtrlC", Qt::Key_C}, {"CtrlInsert", Qt::Key_Insert}};
    // Selected once for both keys, so the first copy must also leave the selection as it was.
    click(3, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise Ctrl+Insert could pass on the text that Ctrl+C had just copied.
        QGuiApplication::clipboard()->setText(kUntouched);
        keys(c.key, Qt::ControlModifier);
        EXPECT_EQ(clipboardText(), "45,000\n");
    }
}

TEST_F(GridCommands, MenuKeyOpensTheMenuAtTheCurrentCell) {
    // Makes the price of row 3 the current cell, which is model index (2, 2) below.
    click(3, 2);
    // The platform (xcb) turns the Menu key into this event; offscreen has no such key.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), grid.mapToGlobal(QPoint()));
    // The event carries the point (0, 0), so a menu placed by the event's position would fail the
    // check below. sendEvent returns after the handler has run, so the menu can be looked up at
    // once.
    QApplication::sendEvent(&grid, &event);
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    const QRect cellRect = grid.visualRect(grid.model()->index(2, 2));
    EXPECT_EQ(menu->pos(), grid.viewport()->mapToGlobal(cellRect.bottomLeft()));
    menu->close();
}

TEST_F(GridCommands, RightClickMenuShowsThreeCommandsWithTheirKeys) {
    // Opening and closing the menu must neither move nor resize the grid, which is compared at the
    // end.
    const QRect before = grid.geometry();
    QMenu* menu = openMenuAt(2, 1);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QStringList shortcuts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        // NativeText is the platform's own spelling, so the "Ctrl+..." texts expected below do not
        // hold on macOS, where Qt writes symbols.
        shortcuts << action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << action->text().toStdString();
        // Nothing was selected beforehand. Copy is enabled here because the right click selects
        // the cell under it.
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_EQ(texts, QStringList({"Copy", "Copy all rows", "Save as CSV..."}));
    EXPECT_EQ(shortcuts, QStringList({"Ctrl+C", "Ctrl+Shift+C", "Ctrl+S"}));
    menu->close();
    EXPECT_EQ(grid.geometry(), before);
}

TEST_F(GridCommands, MenuCommandsCopyTheCellUnderThePointerOrEveryRow) {
    const struct {
        const char* name;
        QString command;
        QString expected;
    } cases[] = {
        {"CopyTakesTheRightClickedCell", "Copy",
         u16(u"\u0627\u0653\u0628\u0634\u062F\u0647 [ abshode ]\n")},
        {"CopyAllRowsTakesTheHeaderToo", "Copy all rows", allRowsTsv()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no selection left, the text that Copy gives can only come from the cell that the
        // right click selects.
        grid.clearSelection();
        QGuiApplication::clipboard()->setText(kUntouched);
        QMenu* menu = openMenuAt(2, 1);
        ASSERT_NE(menu, nullptr);
        choose(*menu, c.command);
        // Also matters for the next case: a menu still visible could be the one that shownMenu()
        // finds.
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(clipboardText(), c.expected);
    }
}

TEST_F(GridCommands, RightClickInsideTheSelectionKeepsIt) {
    // The right click then lands on the price inside the selected row. Had it selected anew, only
    // "45,000" would be copied.
    click(3, 0); // row 3
    QMenu* menu = openMenuAt(3, 2);
    ASSERT_NE(menu, nullptr);
    choose(*menu, "Copy");
    EXPECT_EQ(clipboardText(), "3\tSilver [ silver ]\t45,000\t10:31:00\n");
}

TEST_F(GridCommands, CopyIsOfferedOnlyWithASelection) {
    // The count includes the header row, so 2 leaves one data row and empty space under it.
    grid.setRowCount(2);
    // Below the last row: no cell under the pointer, so nothing is selected.
    rightClick(QPoint(100, 200));
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    // Only Copy depends on the selection. The other two commands take all rows and stay enabled.
    EXPECT_FALSE(actionNamed(*menu, "Copy")->isEnabled());
    EXPECT_TRUE(actionNamed(*menu, "Copy all rows")->isEnabled());
    EXPECT_TRUE(actionNamed(*menu, "Save as CSV...")->isEnabled());
    menu->close();
}

TEST_F(GridCommands, CtrlShiftCCopiesEveryRow) {
    // One cell is selected on purpose, to show that the command ignores the selection.
    click(3, 2);
    keys(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboardText(), allRowsTsv());
}

// The save dialog and the warning box, replaced: what they were asked, and the file name that the
// dialog answers.
struct DialogRecord {
    // A count and not a flag, so that a dialog asked for twice is noticed.
    int asked = 0;
    QString caption;
    QString startPath;
    QString filter;
    std::vector<QString> warnings; // caption, then text, per box
};

// The record is held by reference and must live as long as the hooks can be called, while the
// answer is copied into the lambda. Calling this again replaces both hooks, which gives each case
// a record of its own.
void hookDialogs(DialogRecord& record, const QString& answer) {
    setSaveFileNameHookForTesting([&record, answer](QWidget*, const QString& caption,
                                                    const QString& startPath,
                                                    const QString& filter) {
        ++record.asked;
        record.caption = caption;
        record.startPath = startPath;
        record.filter = filter;
        return answer;
    });
    setSaveWarningHookForTesting([&record](QWidget*, const QString& caption, const QString& text) {
        record.warnings.push_back(caption);
        record.warnings.push_back(text);
    });
}

TEST_F(GridCommands, SaveAsCsvWritesTheFileThatTheDialogNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        std::function<void(GridCommands&)> ask;
    } cases[] = {
        {"CtrlS", [](GridCommands& t) { t.keys(Qt::Key_S, Qt::ControlModifier); }},
        {"Menu",
         [](GridCommands& t) {
             QMenu* menu = t.openMenuAt(1, 0);
             // Leaves only the lambda. If the menu is missing, the count of dialogs stays 0 and
             // the check after the call fails too.
             ASSERT_NE(menu, nullptr);
             choose(*menu, "Save as CSV...");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file for each case, CtrlS.csv and Menu.csv, so the second cannot pass on what the
        // first wrote.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".csv");
        DialogRecord record;
        hookDialogs(record, path);
        c.ask(*this);
        EXPECT_EQ(record.asked, 1);
        EXPECT_EQ(record.caption, "Save as CSV");
        // This is only the name offered to the user. The file goes to the path that the hook
        // answers, in the temporary directory.
        EXPECT_EQ(record.startPath, QDir::homePath() + "/rates.csv");
        EXPECT_EQ(record.filter, "CSV files (*.csv)");
        EXPECT_TRUE(record.warnings.empty());
        QFile file(path);
        // Opened without the Text flag, so line ends are not translated and the carriage returns
        // are compared as well.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is UTF-8 without a byte order mark, with CRLF after every row. Only fields that
        // need it are quoted: 1,250,000 contains commas and is, while titles with spaces and
        // brackets are not.
        EXPECT_EQ(file.readAll(), QByteArray("Row,Title,Price,Update Time\r\n"
                                             "1,"
                                             "\xD9\x86\xDB\x8C\xD9\x85\xE2\x80\x8C\xD8\xB3\xDA\xA9"
                                             "\xD9\x87 [ nim ],\"1,250,000\","
                                             "\xDB\xB1\xDB\xB4\xDB\xB0\xDB\xB1/\xDB\xB1\xDB\xB2/"
                                             "\xDB\xB0\xDB\xB4 \xDB\xB1\xDB\xB0:\xDB\xB3\xDB\xB0"
                                             "\r\n"
                                             "2,"
                                             "\xD8\xA7\xD9\x93\xD8\xA8\xD8\xB4\xD8\xAF\xD9\x87"
                                             " [ abshode ],\"28,350,000\",10:30:05\r\n"
                                             "3,Silver [ silver ],\"45,000\",10:31:00\r\n"
                                             "4,Euro [ eur ],\"61,200\",10:32:00\r\n"));
    }
}

TEST_F(GridCommands, CancelledDialogWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DialogRecord record;
    // A null name is what QFileDialog returns when the user cancels. That is not a failed save, so
    // no warning may follow.
    hookDialogs(record, QString());
    keys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(record.asked, 1);
    EXPECT_TRUE(record.warnings.empty());
}

TEST_F(GridCommands, FailedSaveIsShownWithThePathAndTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory "gone" is never created, so opening the file fails whatever rights the user
    // has.
    const QString path = dir.filePath("gone/rates.csv");
    DialogRecord record;
    hookDialogs(record, path);
    keys(Qt::Key_S, Qt::ControlModifier);
    // Comparing the whole list also proves that exactly one box was shown, since each box adds two
    // entries.
    EXPECT_EQ(record.warnings,
              std::vector<QString>({"Save as CSV", "Could not save the table to \"" + path +
                                                       "\": No such file or "
                                                       "directory"}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(GridCommands, SelectingKeepsTheLookOfEveryOtherCell) {
    // The focus frame marks the current cell; put it where the click will, so that only the
    // selection differs.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(1, 0),
                                           QItemSelectionModel::NoUpdate);
    // Taken after the current cell was moved with NoUpdate, so the focus frame is already in place
    // and nothing is selected yet.
    const QImage before = grid.grab().toImage();
    click(2, 0); // selects row 2
    const QImage after = grid.grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    // Row 2 in the grid's own coordinates: the viewport sits below the header row.
    const QPoint offset = grid.viewport()->geometry().topLeft();
    // Spans column 0 to column 3 of the row. visualRect is in viewport coordinates but the grabbed
    // image covers the whole grid, hence the shift by the offset.
    const QRect row2 = grid.visualRect(grid.model()->index(1, 0))
                           .united(grid.visualRect(grid.model()->index(1, 3)))
                           .translated(offset)
                           .adjusted(-1, -1, 1, 1); // the grid lines around it
    // Counts differing pixels instead of asserting on each, so a failure gives one number. The
    // equal sizes asserted above let one pair of coordinates serve both images.
    int changedOutside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!row2.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                ++changedOutside;
    EXPECT_EQ(changedOutside, 0);
    // Right of the short price the selected cell shows the selection colour.
    const QRect price = grid.visualRect(grid.model()->index(1, 2)).translated(offset);
    // Four pixels in from the right edge at mid height, where the short price does not reach, so
    // the background is sampled and not a glyph.
    const QPoint blank(price.right() - 4, price.center().y());
    // The Active group applies because SetUp waited for the window to be active.
    EXPECT_EQ(QColor(after.pixel(blank)),
              grid.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(QColor(before.pixel(blank)), QColor(240, 240, 240)); // the second band
}

// A reply's cells leave the grid so that they cannot run in a spreadsheet or reorder what is
// read, by every way out: Ctrl+C, Ctrl+Shift+C and Save as CSV. The grid keeps the characters.
TEST_F(GridCommands, CellsThatCouldRunLeaveWithAnApostrophe) {
    // A spreadsheet takes a cell that begins with an equals sign as a formula.
    const QString formula = QStringLiteral(R"x(=HYPERLINK("http://x/","click"))x");
    // U+202E is the right-to-left override: text after it is displayed reversed, so 0001 would be
    // read as 1000.
    const QString price = QString::fromUtf16(u"\u202E0001");
    grid.setCell("Col_Title", 4, formula);
    grid.setCell("Col_Price", 4, price);
    const QString title = QStringLiteral(R"x('=HYPERLINK("http://x/","click"))x");
    // The invisible control is replaced by its visible name in angle brackets, so the digits keep
    // their reading order.
    const QString shownPrice = QString::fromUtf16(u"\u27E8RLO\u27E90001");
    click(4, 1);
    keys(Qt::Key_Right, Qt::ShiftModifier);
    keys(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), title + u'\t' + shownPrice + u'\n');
    // Row 4 is the last row, so comparing the end of the text is enough.
    const QString row4 = "4\t" + title + u'\t' + shownPrice + "\t10:32:00\n";
    keys(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(clipboardText().endsWith(row4));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DialogRecord record;
    hookDialogs(record, dir.filePath("rates.csv"));
    keys(Qt::Key_S, Qt::ControlModifier);
    QFile file(dir.filePath("rates.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The title contains commas and quotes, so the field is quoted and its inner quotes are
    // doubled, with the apostrophe inside the quoting. The raw string needs its x delimiter
    // because the text itself contains a parenthesis followed by a quote.
    EXPECT_TRUE(
        csv.endsWith(QStringLiteral(R"x(4,"'=HYPERLINK(""http://x/"",""click"")",)x").toUtf8() +
                     QString::fromUtf16(u"\u27E8RLO\u27E90001,10:32:00\r\n").toUtf8()))
        << csv.toStdString();
    // The change is made on the way out and not in setCell, so reading a cell back gives exactly
    // what was stored.
    EXPECT_EQ(grid.cell("Col_Title", 4), formula);
    EXPECT_EQ(grid.cell("Col_Price", 4), price);
}

} // namespace
