#include "grid_model.h"

#include "widgets/model_texts.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using halvo::widgets::TCellDigits;
using halvo::widgets::TGridColumn;
using halvo::widgets::TGridModel;

namespace {

// Collects what QAbstractItemModelTester reports, so that a broken notification fails the test
// with its message instead of aborting the run.
std::vector<QString>* gReports = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (gReports)
        gReports->push_back(message);
}

// Routes the tester's reports into a vector for the lifetime of the object.
class ReportCollector {
public:
    ReportCollector() : FPrevious(qInstallMessageHandler(collect)) { gReports = &reports; }
    ~ReportCollector() {
        qInstallMessageHandler(FPrevious);
        gReports = nullptr;
    }
    std::vector<QString> reports;

private:
    QtMessageHandler FPrevious;
};

QList<TGridColumn> columns(int count) {
    QList<TGridColumn> result;
    for (int column = 0; column < count; ++column)
        result.append({QString("C%1").arg(column), QString("H%1").arg(column), 50, Qt::AlignLeft,
                       Qt::AlignCenter, true, column > 0});
    return result;
}

using Texts = ModelTexts;

// The model's rows as the views see them, for comparing whole tables.
Texts textsOf(const TGridModel& model) {
    return modelTexts(model);
}

// The row and cell notifications that a model sends, in order, as short texts.
struct SignalLog {
    explicit SignalLog(TGridModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) {
                             entries.push_back(QString("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) {
                             entries.push_back(QString("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             entries.push_back(QString("changed %1,%2-%3,%4")
                                                   .arg(topLeft.row())
                                                   .arg(topLeft.column())
                                                   .arg(bottomRight.row())
                                                   .arg(bottomRight.column()));
                         });
    }
    std::vector<QString> entries;
    QObject context; // last, so that the connections go before the entries
};

TEST(GridModel, EveryChangeIsAnnouncedConsistently) {
    const struct {
        const char* name;
        std::function<void(TGridModel&)> change;
        Texts expected;
    } cases[] = {
        {"GrowRows", [](TGridModel& m) { m.setDataRows(3); }, {{"a", "b"}, {"", ""}, {"", ""}}},
        {"ShrinkRows", [](TGridModel& m) { m.setDataRows(0); }, {}},
        {"AppendRow", [](TGridModel& m) { m.appendRow(); }, {{"a", "b"}, {"", ""}}},
        {"RemoveLastRow", [](TGridModel& m) { m.removeLastRow(); }, {}},
        {"RemoveFromEmpty",
         [](TGridModel& m) {
             m.removeLastRow();
             m.removeLastRow();
         },
         {}},
        {"ClearFromSecondColumn", [](TGridModel& m) { m.clearFrom(1); }, {{"a", ""}}},
        {"SetText", [](TGridModel& m) { m.setText(0, 1, u"z"); }, {{"a", "z"}}},
        {"SetEmptyText", [](TGridModel& m) { m.setText(0, 0, u""); }, {{"", "b"}}},
        {"HeaderText", [](TGridModel& m) { m.setHeaderText(1, "New"); }, {{"a", "b"}}},
        {"MoreColumnsKeepCells", [](TGridModel& m) { m.setColumns(columns(3)); }, {{"a", "b", ""}}},
        {"FewerColumnsDropCells", [](TGridModel& m) { m.setColumns(columns(1)); }, {{"a"}}},
    };
    ReportCollector reports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        model.appendRow();
        model.setText(0, 0, u"a");
        model.setText(0, 1, u"b");
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        c.change(model);
        EXPECT_EQ(textsOf(model), c.expected);
        EXPECT_EQ(reports.reports, std::vector<QString>());
        reports.reports.clear();
    }
}

TEST(GridModel, BatchTellsTheViewsOnceAtItsEnd) {
    const struct {
        const char* name;
        std::function<void(TGridModel&)> change; // made within one batch
        Texts during;                            // what the views read before the batch ends
        Texts after;
        std::vector<QString> notifications; // sent when the batch ends
    } cases[] = {
        {"NothingChanged",
         [](TGridModel&) {},
         {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}},
         {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}},
         {}},
        {"CellsOnly",
         [](TGridModel& m) {
             m.setText(1, 1, u"x");
             m.setText(2, 0, u"y");
         },
         {{"a1", "b1"}, {"a2", "x"}, {"y", "b3"}},
         {{"a1", "b1"}, {"a2", "x"}, {"y", "b3"}},
         {"changed 1,0-2,1"}},
        {"RefillWithFewerRows",
         [](TGridModel& m) {
             m.clearFrom(1);
             m.setDataRows(1);
             m.appendRow();
             m.setText(0, 1, u"x");
             m.setText(1, 0, u"n");
             m.setText(1, 1, u"y");
         },
         {{"a1", "x"}, {"n", "y"}, {"", ""}}, // the row that is gone reads empty
         {{"a1", "x"}, {"n", "y"}},
         {"removed 2-2", "changed 0,0-1,1"}},
        {"RefillWithMoreRows",
         [](TGridModel& m) {
             m.clearFrom(1);
             m.setDataRows(1);
             for (int row = 1; row < 5; ++row) {
                 m.appendRow();
                 m.setText(row, 0, QString::number(row + 1));
             }
         },
         {{"a1", ""}, {"2", ""}, {"3", ""}},
         {{"a1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}},
         {"changed 0,0-2,1", "inserted 3-4"}},
        {"AppendedRowsOnly",
         [](TGridModel& m) {
             m.appendRow();
             m.setText(3, 1, u"new");
         },
         {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}},
         {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}, {"", "new"}},
         {"inserted 3-3"}},
        {"AllRowsRemoved",
         [](TGridModel& m) { m.setDataRows(0); },
         {{"", ""}, {"", ""}, {"", ""}},
         {},
         {"removed 0-2"}},
        {"NestedBatchEndsWithTheOuter",
         [](TGridModel& m) {
             m.beginBatch();
             m.removeLastRow();
             m.endBatch();
         },
         {{"a1", "b1"}, {"a2", "b2"}, {"", ""}},
         {{"a1", "b1"}, {"a2", "b2"}},
         {"removed 2-2"}},
    };
    ReportCollector reports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        model.setDataRows(3);
        for (int row = 0; row < 3; ++row) {
            model.setText(row, 0, QString("a%1").arg(row + 1));
            model.setText(row, 1, QString("b%1").arg(row + 1));
        }
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        SignalLog log(model);

        model.beginBatch();
        c.change(model);
        EXPECT_EQ(textsOf(model), c.during);
        EXPECT_EQ(log.entries, std::vector<QString>());
        model.endBatch();

        EXPECT_EQ(textsOf(model), c.after);
        EXPECT_EQ(model.dataRows(), static_cast<int>(c.after.size()));
        EXPECT_EQ(log.entries, c.notifications);
        EXPECT_EQ(reports.reports, std::vector<QString>());
        reports.reports.clear();
    }
}

TEST(GridModel, OverwrittenCellsKeepTheirLastText) {
    // Each round replaces every text, so released text soon outweighs live text and the store
    // is compacted many times over; every cell must still read its latest text.
    TGridModel model;
    model.setColumns(columns(3));
    model.setDataRows(100);
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round)
        for (int row = 0; row < 100; ++row)
            for (int column = 0; column < 3; ++column)
                model.setText(row, column,
                              QString("row %1 column %2 round %3").arg(row).arg(column).arg(round));
    model.setText(7, 1, u"");
    model.clearFrom(2);
    for (int row = 0; row < 100; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.text(row, 0), QString("row %1 column 0 round %2").arg(row).arg(rounds - 1));
        EXPECT_EQ(model.text(row, 1),
                  row == 7 ? QString()
                           : QString("row %1 column 1 round %2").arg(row).arg(rounds - 1));
        EXPECT_EQ(model.text(row, 2), QString());
    }
}

TEST(GridModel, NumberLikeTextsReadBackExactly) {
    // Some of these are kept as numbers and formed again when read, the others as texts: each
    // must read back unit for unit, through every way out of the model.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"One", "1"},
        {"Zero", "0"},
        {"RowNumber", "294118"},
        {"LargestKeptAsNumber", "4294967294"},
        {"OneMore", "4294967295"},
        {"ElevenDigits", "12345678901"},
        {"LeadingZero", "007"},
        {"DoubleZero", "00"},
        {"Negative", "-1"},
        {"Plus", "+1"},
        {"Fraction", "1.0"},
        {"Grouped", "497,300"},
        {"LeadingSpace", " 1"},
        {"TrailingSpace", "1 "},
        {"PersianDigits", QString::fromUtf16(u"\u06F1\u06F2")},
        {"FullwidthDigit", QString::fromUtf16(u"\uFF11")},
        {"Empty", QString()},
    };
    TGridModel model;
    model.setColumns(columns(2));
    model.setDataRows(static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        model.setText(static_cast<int>(i), 0, cases[i].text);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int row = static_cast<int>(i);
        TCellDigits digits;
        EXPECT_EQ(model.textView(row, 0, digits).toString(), cases[i].text);
        EXPECT_EQ(model.text(row, 0), cases[i].text);
        EXPECT_EQ(model.index(row, 0).data().toString(), cases[i].text);
    }
}

TEST(GridModel, CellsThatShareATextChangeAlone) {
    const QString title = QString::fromUtf16(u"\u062F\u0644\u0627\u0631 [ usd ]");
    const struct {
        const char* name;
        int row;
        int column;
        QString text;
    } cases[] = {
        {"TitleToOtherTitle", 1, 1, "other"},  {"TitleToEmpty", 1, 1, QString()},
        {"TitleToNumber", 1, 1, "5"},          {"RowNumberToText", 1, 0, "abc"},
        {"RowNumberToOtherNumber", 1, 0, "9"}, {"RowNumberToEmpty", 1, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        model.setDataRows(3);
        for (int row = 0; row < 3; ++row) {
            model.setText(row, 0, QString::number(row + 1));
            model.setText(row, 1, title);
        }
        model.setText(c.row, c.column, c.text);
        Texts expected = {{"1", title}, {"2", title}, {"3", title}};
        expected[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)] = c.text;
        EXPECT_EQ(textsOf(model), expected);
    }
}

TEST(GridModel, ClearingLeavesNoCellWithoutItsText) {
    // Shared texts are kept for as long as any cell holds them; these paths drop some cells and
    // keep others, so the ones kept must still read their text (under ASan, from live memory).
    const QString shared = QString::fromUtf16(u"\u0633\u06A9\u0647 [ sekeemami ]");
    const struct {
        const char* name;
        std::function<void(TGridModel&)> change;
        Texts expected;
    } cases[] = {
        {"ClearFromSecondColumn",
         [](TGridModel& m) { m.clearFrom(1); },
         {{shared, ""}, {"2", ""}, {"3", ""}}},
        {"ShrinkToOneRow", [](TGridModel& m) { m.setDataRows(1); }, {{shared, shared}}},
        {"ShrinkThenGrow",
         [](TGridModel& m) {
             m.setDataRows(1);
             m.setDataRows(2);
         },
         {{shared, shared}, {"", ""}}},
        {"FewerColumns", [](TGridModel& m) { m.setColumns(columns(1)); }, {{shared}, {"2"}, {"3"}}},
        {"AllRowsThenRefill",
         [shared](TGridModel& m) {
             m.setDataRows(0);
             m.setDataRows(2);
             m.setText(0, 0, shared);
             m.setText(1, 1, shared);
         },
         {{shared, ""}, {"", shared}}},
        {"ClearInsideABatch",
         [](TGridModel& m) {
             m.beginBatch();
             m.clearFrom(1);
             m.setDataRows(1);
             m.endBatch();
         },
         {{shared, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        model.setDataRows(3);
        model.setText(0, 0, shared);
        for (int row = 0; row < 3; ++row) {
            if (row > 0)
                model.setText(row, 0, QString::number(row + 1));
            model.setText(row, 1, shared);
        }
        c.change(model);
        EXPECT_EQ(textsOf(model), c.expected);
        // Texts written afterwards share nothing stale either.
        model.appendRow();
        model.setText(model.dataRows() - 1, 0, shared);
        EXPECT_EQ(model.text(model.dataRows() - 1, 0), shared);
    }
}

TEST(GridModel, CompactionKeepsSharedAndNumberCells) {
    // Unshared texts overwritten many times make the store compact; the titles that it shares and
    // the row numbers that it does not hold must come through every compaction.
    const QString title = QString::fromUtf16(u"\u06CC\u0648\u0631\u0648 [ eur ]");
    TGridModel model;
    model.setColumns(columns(3));
    model.setDataRows(50);
    for (int row = 0; row < 50; ++row) {
        model.setText(row, 0, QString::number(row + 1));
        model.setText(row, 1, title);
    }
    for (int round = 0; round < 40; ++round)
        for (int row = 0; row < 50; ++row)
            model.setText(row, 2, QString(200, QChar(u'a' + round % 26)) + QString::number(row));
    for (int row = 0; row < 50; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.text(row, 0), QString::number(row + 1));
        EXPECT_EQ(model.text(row, 1), title);
        EXPECT_EQ(model.text(row, 2), QString(200, QChar(u'a' + 39 % 26)) + QString::number(row));
    }
}

TEST(GridModel, ReservedRowsChangeNothingShown) {
    const struct {
        const char* name;
        int reserved;
        int rows; // appended after the reservation
    } cases[] = {
        {"Exact", 5, 5},
        {"FewerRowsThanReserved", 100, 3},
        {"MoreRowsThanReserved", 2, 6},
        {"BelowThePresentRows", 0, 2},
        {"Negative", -4, 1},
    };
    ReportCollector reports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        SignalLog log(model);
        model.reserveRows(c.reserved);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(log.entries, std::vector<QString>());
        Texts expected;
        for (int row = 0; row < c.rows; ++row) {
            model.appendRow();
            model.setText(row, 0, QString::number(row + 1));
            model.setText(row, 1, u"t");
            expected.push_back({QString::number(row + 1), "t"});
        }
        EXPECT_EQ(textsOf(model), expected);
        EXPECT_EQ(reports.reports, std::vector<QString>());
        reports.reports.clear();
    }
}

TEST(GridModel, RoomFarBeyondTheRowsIsGivenBackWhenTheBatchEnds) {
    TGridModel model;
    model.setColumns(columns(4));
    model.beginBatch();
    model.reserveRows(1'000'000);
    const std::size_t reserved = model.memoryBytes();
    model.setDataRows(2);
    model.setText(1, 3, u"kept");
    EXPECT_GE(model.memoryBytes(), reserved); // the batch keeps its room
    model.endBatch();
    EXPECT_LT(model.memoryBytes(), reserved / 100);
    EXPECT_EQ(textsOf(model), (Texts{{"", "", "", ""}, {"", "", "", "kept"}}));
}

} // namespace
