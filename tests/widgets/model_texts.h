// A table model's display texts, row by row, as the views read them: for comparing whole tables.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <vector>

using ModelTexts = std::vector<std::vector<QString>>;

inline ModelTexts modelTexts(const QAbstractItemModel& model) {
    ModelTexts rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.push_back(model.index(row, column).data().toString());
        rows.push_back(cells);
    }
    return rows;
}
