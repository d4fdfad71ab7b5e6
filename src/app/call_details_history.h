// The call details window's History section: the calls of this run as a list (time, status,
// time taken, size, rows, rates changed), one to show in the window's other sections, two to
// compare as a list of paths with what each value was and is. Texts are plain; what came from
// the network shows its controls as marks.
//
// Error contract: nothing here throws except std::bad_alloc.
#pragma once

#include "call_history.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace halvo::app {

// A row of the list, column by column: call number, time, status, time taken, size, rows,
// rates changed, reply (kept, let go or none).
QStringList historyRowTexts(const TCallEntry& entry);
QStringList historyColumnTitles();

// What changed from earlier to later, as lines of text: a heading with the counts, then one
// line per changed, added or removed value ("changed $['a']: 1 -> 2"). The later reply is
// parsed here as the window's document parses it, within spare bytes; when either reply is not
// there (none came, or the history let it go) or cannot be compared, one sentence says why.
QString compareCalls(const TCallEntry& earlier, const TCallEntry& later, std::uint64_t spare);

class THistorySection : public QWidget {
public:
    explicit THistorySection(QWidget* parent = nullptr);

    void setHistory(const TCallHistory* history);
    // The list made again from the history; the selection and the current row kept by number.
    void refresh();
    // Which call the window's sections show: its number, or 0 while they follow the latest.
    void setShown(int number);

    // Show (Enter, a double-click) asks for call number; Show latest for 0.
    std::function<void(int number)> showRequested;

    QTreeWidget* list() const { return FList; }
    QPlainTextEdit* changes() const { return FChanges; }
    QLabel* shownNote() const { return FShown; }

private:
    void showCurrent();
    void compareSelected();
    void updateButtons();

    const TCallHistory* FHistory = nullptr;
    int FShownNumber = 0;
    QLabel* FShown = nullptr;
    QTreeWidget* FList = nullptr;
    QPushButton* FShow = nullptr;
    QPushButton* FShowLatest = nullptr;
    QPushButton* FCompare = nullptr;
    QPlainTextEdit* FChanges = nullptr;
};

} // namespace halvo::app
