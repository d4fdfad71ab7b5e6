#include "grid_save.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

namespace halvo::widgets {

namespace {

const QString kCaption = QStringLiteral("Save as CSV");

SaveFileNameHook& saveFileNameHook() {
    static SaveFileNameHook hook;
    return hook;
}

SaveWarningHook& saveWarningHook() {
    static SaveWarningHook hook;
    return hook;
}

QString failure(const QString& path, const QString& reason) {
    return QStringLiteral("Could not save the table to \"%1\": %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString saveRowsAsCsv(const TCellBlock& rows, const QString& path) {
    const QByteArray bytes = csvBytes(rows);
    // QSaveFile writes beside the target and renames only once every byte is out, so a full
    // disk or a failed write leaves the old file (or none) instead of a partial table. Writing
    // in place when the folder forbids new files would lose that, so it stays off.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}

QString askCsvFileName(QWidget* parent) {
    const QString startPath = QDir::home().filePath(QStringLiteral("rates.csv"));
    const QString filter = QStringLiteral("CSV files (*.csv)");
    if (saveFileNameHook())
        return saveFileNameHook()(parent, kCaption, startPath, filter);
    return QFileDialog::getSaveFileName(parent, kCaption, startPath, filter);
}

void showSaveWarning(QWidget* parent, const QString& text) {
    if (saveWarningHook()) {
        saveWarningHook()(parent, kCaption, text);
        return;
    }
    // Not QMessageBox::warning: it would take a path holding '<' for markup.
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void setSaveFileNameHookForTesting(SaveFileNameHook hook) {
    saveFileNameHook() = std::move(hook);
}

void setSaveWarningHookForTesting(SaveWarningHook hook) {
    saveWarningHook() = std::move(hook);
}

} // namespace halvo::widgets
