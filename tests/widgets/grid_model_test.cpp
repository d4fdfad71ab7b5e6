#include "widgets/grid_model.h"

#include "widgets/model_texts.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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
    ReportCollector() : FPrevious(qInstallMessageHandler(collect)) { gReports = &Reports; }
    ~ReportCollector() {
        qInstallMessageHandler(FPrevious);
        gReports = nullptr;
    }
    std::vector<QString> Reports;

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
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &Context,
                         [this](const QModelIndex&, int first, int last) {
                             Entries.push_back(QString("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &Context,
                         [this](const QModelIndex&, int first, int last) {
                             Entries.push_back(QString("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &Context,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             Entries.push_back(QString("changed %1,%2-%3,%4")
                                                   .arg(topLeft.row())
                                                   .arg(topLeft.column())
                                                   .arg(bottomRight.row())
                                                   .arg(bottomRight.column()));
                         });
    }
    std::vector<QString> Entries;
    QObject Context; // last, so that the connections go before the entries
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
        EXPECT_EQ(reports.Reports, std::vector<QString>());
        reports.Reports.clear();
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
        EXPECT_EQ(log.Entries, std::vector<QString>());
        model.endBatch();

        EXPECT_EQ(textsOf(model), c.after);
        EXPECT_EQ(model.dataRows(), static_cast<int>(c.after.size()));
        EXPECT_EQ(log.Entries, c.notifications);
        EXPECT_EQ(reports.Reports, std::vector<QString>());
        reports.Reports.clear();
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

} // namespace
