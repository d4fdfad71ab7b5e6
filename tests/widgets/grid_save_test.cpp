#include "grid_save.h"

#include "halvo/widgets/adv_column_grid.h"
#include "widgets/rates_sample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using halvo::widgets::blockOfRows;
using halvo::widgets::saveRowsAsCsv;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class GridSave : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FGrid.setColumns(ratesGridColumns());
        fillPersianRows(FGrid);
    }

    QTemporaryDir FDir;
    TAdvColumnGrid FGrid;
};

TEST_F(GridSave, WritesEveryRowHeaderFirst) {
    const QString path = FDir.filePath("rates.csv");
    EXPECT_EQ(saveRowsAsCsv(FGrid.allRows(), path), QString());
    EXPECT_EQ(fileBytes(path), persianRowsCsv());
}

TEST_F(GridSave, ReplacesALongerFileWhole) {
    const QString path = FDir.filePath("rates.csv");
    writeFile(path, QByteArray(4096, 'x'));
    EXPECT_EQ(saveRowsAsCsv(FGrid.allRows(), path), QString());
    EXPECT_EQ(fileBytes(path), persianRowsCsv());
}

TEST_F(GridSave, HeaderRowAloneIsStillATable) {
    FGrid.setRowCount(1);
    const QString path = FDir.filePath("header.csv");
    EXPECT_EQ(saveRowsAsCsv(FGrid.allRows(), path), QString());
    EXPECT_EQ(fileBytes(path), QByteArray("Row,Title,Price,Update Time\r\n"));
}

TEST_F(GridSave, WritesRowsThatNoGridHolds) {
    const std::vector<std::vector<QString>> rows = {{"Name", "Note"}, {"a, b", ""}};
    const QString path = FDir.filePath("plain.csv");
    EXPECT_EQ(saveRowsAsCsv(blockOfRows(rows), path), QString());
    EXPECT_EQ(fileBytes(path), QByteArray("Name,Note\r\n\"a, b\",\r\n"));
}

TEST_F(GridSave, FailedSaveNamesThePathAndTheReasonAndWritesNothing) {
    const struct {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"FolderMissing", FDir.filePath("missing/rates.csv"), "No such file or directory"},
        {"PathIsAFolder", FDir.path(), "Filename refers to a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveRowsAsCsv(FGrid.allRows(), c.path),
                  QStringLiteral("Could not save the table to \"") + c.path + "\": " + c.reason);
        // Not even a temporary file is left behind.
        EXPECT_EQ(
            QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
}

} // namespace
