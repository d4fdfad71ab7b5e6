#include "widgets/grid_model.h"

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

QList<TGridColumn> columns(int count) {
    QList<TGridColumn> result;
    for (int column = 0; column < count; ++column)
        result.append({QString("C%1").arg(column), QString("H%1").arg(column), 50, Qt::AlignLeft,
                       Qt::AlignCenter, true, column > 0});
    return result;
}

// The model's rows as texts, for comparing whole tables.
std::vector<std::vector<QString>> textsOf(const TGridModel& model) {
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.push_back(model.index(row, column).data().toString());
        rows.push_back(cells);
    }
    return rows;
}

TEST(GridModel, EveryChangeIsAnnouncedConsistently) {
    const struct {
        const char* name;
        std::function<void(TGridModel&)> change;
        std::vector<std::vector<QString>> expected;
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
        {"SetText", [](TGridModel& m) { m.setText(0, 1, "z"); }, {{"a", "z"}}},
        {"HeaderText", [](TGridModel& m) { m.setHeaderText(1, "New"); }, {{"a", "b"}}},
        {"MoreColumnsKeepCells", [](TGridModel& m) { m.setColumns(columns(3)); }, {{"a", "b", ""}}},
        {"FewerColumnsDropCells", [](TGridModel& m) { m.setColumns(columns(1)); }, {{"a"}}},
    };
    std::vector<QString> reports;
    gReports = &reports;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridModel model;
        model.setColumns(columns(2));
        model.appendRow();
        model.setText(0, 0, "a");
        model.setText(0, 1, "b");
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        c.change(model);
        EXPECT_EQ(textsOf(model), c.expected);
        EXPECT_EQ(reports, std::vector<QString>());
        reports.clear();
    }
    qInstallMessageHandler(previous);
    gReports = nullptr;
}

} // namespace
