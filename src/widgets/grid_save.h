// Saving the rates grid as a CSV file: the writing itself, the save dialog that picks the file and
// the warning box that reports a failed save. Nothing is remembered between runs: the dialog
// starts at rates.csv in the home folder every time.
//
// Error contract: saveRowsAsCsv reports a failed write through its result; running out of memory
// throws std::bad_alloc, which leaves the file as it was; nothing else throws.
#pragma once

#include "halvo/widgets/grid_export.h"

#include <QString>

#include <functional>

class QWidget;

namespace halvo::widgets {

// Writes the block's rows, top to bottom, to path as CSV (see grid_export.h); the grid's command
// hands over every row, the header row first, so the writer needs no grid. Returns the empty
// text when the file was written, otherwise the text to show the user, naming the path and the
// reason. The file is replaced whole or not at all: a failed save leaves what was there.
QString saveRowsAsCsv(const TCellBlock& rows, const QString& path);

// The file the user picks in a modal save dialog for CSV files, or the empty text when they
// cancel it.
QString askCsvFileName(QWidget* parent);

// The modal warning box for a failed save; text is shown as plain text.
void showSaveWarning(QWidget* parent, const QString& text);

// Tests replace the modal dialog and box with functions of their own; an empty function restores
// the real ones.
using SaveFileNameHook = std::function<QString(QWidget* parent, const QString& caption,
                                               const QString& startPath, const QString& filter)>;
void setSaveFileNameHookForTesting(SaveFileNameHook hook);
using SaveWarningHook =
    std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
void setSaveWarningHookForTesting(SaveWarningHook hook);

} // namespace halvo::widgets
