// THistorySection, and how the call details window follows the history: the window shows the
// latest call until the user shows an earlier one, and follows again on Show latest.
#include "call_details_history.h"

#include "call_details_chart.h"
#include "call_details_text.h"
#include "call_details_window.h"
#include "call_facts.h"

#include "halvo/json/json_compare.h"
#include "halvo/json/json_value.h"
#include "halvo/memory/memory_budget.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"
#include "halvo/text/trim.h"
#include "halvo/widgets/reply_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace halvo::app {

namespace {

// A value of a changed path is shown up to this many code units: one 10 MB string that changed
// is one line, not a line the window cannot lay out.
constexpr qsizetype kShownValueUnits = 200;
// The changes listed; the rest are counted (the comparison itself is bounded too, by what its
// result may keep).
constexpr std::size_t kListedChanges = 5000;

QString clockOf(const TCallEntry& entry) {
    return entry.record ? entry.record->endedLocal.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString callName(const TCallEntry& entry) {
    return QStringLiteral("call %1 (%2)").arg(entry.number).arg(clockOf(entry));
}

QString statusText(const TCallRecord& record) {
    if (record.stopped)
        return QStringLiteral("Stopped");
    if (record.statusLine.empty())
        return QStringLiteral("No reply");
    // "HTTP/1.1 404 Not Found": the code and the reason are what tells calls apart.
    std::string_view line = record.statusLine;
    if (const std::size_t space = line.find(' '); space != std::string_view::npos)
        line.remove_prefix(space + 1);
    return details::shownHeadLine(line);
}

QString countText(std::uint64_t count) {
    return text::qStringFromUtf8(halvo::net::withThousands(count));
}

QString shownValue(const std::u16string& value) {
    QString shown = text::withVisibleControls(text::qStringFromUnits(value));
    if (shown.size() > kShownValueUnits)
        shown = shown.left(kShownValueUnits) + QStringLiteral("…");
    return shown;
}

QString changeLine(const halvo::json::TJSONChangeLine& line) {
    using Kind = halvo::json::TJSONChangeLineKind;
    const QString path = text::withVisibleControls(text::qStringFromUnits(line.path));
    switch (line.kind) {
    case Kind::Changed:
        return QStringLiteral("changed ") + path + QStringLiteral(": ") + shownValue(line.earlier) +
               QStringLiteral(" -> ") + shownValue(line.later);
    case Kind::Added:
        return QStringLiteral("added ") + path + QStringLiteral(": ") + shownValue(line.later);
    case Kind::Removed:
        return QStringLiteral("removed ") + path + QStringLiteral(": was ") +
               shownValue(line.earlier);
    }
    return path;
}

// Why a call's reply cannot be compared; empty when it can.
QString unavailableReason(const TCallEntry& entry) {
    const QString name = callName(entry);
    if (entry.replyDropped)
        return QStringLiteral("The reply of ") + name +
               QStringLiteral(" was let go to keep the history within its bounds, so it cannot "
                              "be compared.");
    if (!entry.record || !entry.record->body || entry.record->body->empty())
        return QStringLiteral("No reply body came with ") + name +
               QStringLiteral(", so there is nothing to compare.");
    if (halvo::json::isTooLargeToCompare(entry.record->body->size()))
        return QStringLiteral("The reply of ") + name +
               QStringLiteral(" is larger than 64 MiB, too large to compare.");
    return QString();
}

QString notJson(const TCallEntry& entry) {
    return QStringLiteral("The reply of ") + callName(entry) +
           QStringLiteral(" is not JSON, so it cannot be compared.");
}

} // namespace

QStringList historyColumnTitles() {
    return {QStringLiteral("Call"),          QStringLiteral("Time"), QStringLiteral("Status"),
            QStringLiteral("Time taken"),    QStringLiteral("Size"), QStringLiteral("Rows"),
            QStringLiteral("Rates changed"), QStringLiteral("Reply")};
}

QStringList historyRowTexts(const TCallEntry& entry) {
    QStringList texts;
    texts << QString::number(entry.number) << clockOf(entry);
    if (entry.record) {
        texts << statusText(*entry.record)
              << text::qStringFromUtf8(durationText(callDuration(entry.record->report)));
    } else {
        texts << QString() << QString();
    }
    texts << countText(entry.size) + QStringLiteral(" bytes");
    texts << (entry.filledTable() ? countText(static_cast<std::uint64_t>(entry.rows))
                                  : QStringLiteral("none"));
    if (entry.filledTable()) {
        QString rates = QString::number(entry.rates.changed);
        if (entry.rates.added > 0)
            rates += QStringLiteral(", %1 new").arg(entry.rates.added);
        if (entry.rates.removed > 0)
            rates += QStringLiteral(", %1 gone").arg(entry.rates.removed);
        texts << rates;
    } else {
        texts << QStringLiteral("none");
    }
    texts << (entry.replyDropped    ? QStringLiteral("let go")
              : entry.keptBytes > 0 ? QStringLiteral("kept")
                                    : QStringLiteral("none"));
    return texts;
}

QString compareCalls(const TCallEntry& earlier, const TCallEntry& later, std::uint64_t spare) {
    for (const TCallEntry* entry : {&earlier, &later})
        if (QString reason = unavailableReason(*entry); !reason.isEmpty())
            return reason;
    // The later reply as the window's document reads it; the earlier one stays bytes.
    halvo::json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true;
    options.memoryBudget = spare;
    halvo::json::TJSONParseReport report;
    const std::unique_ptr<TJSONValue> model =
        TJSONObject::ParseJSONValue(text::trimControls(*later.record->body), options, &report);
    if (!model) {
        if (report.overBudget)
            return QStringLiteral("There is not enough memory to read the reply of ") +
                   callName(later) + QStringLiteral(" for the comparison.");
        return notJson(later);
    }
    const halvo::json::TJSONChanges changes =
        halvo::json::compareReplies(text::trimControls(*earlier.record->body), *model);
    using Status = halvo::json::TJSONCompareStatus;
    if (changes.status() == Status::EarlierUnreadable)
        return notJson(earlier);
    if (changes.status() == Status::TooLarge)
        return QStringLiteral("The reply of ") + callName(earlier) +
               QStringLiteral(" is too large to compare.");
    QStringList lines;
    lines << QStringLiteral("From ") + callName(earlier) + QStringLiteral(" to ") +
                 callName(later) +
                 QStringLiteral(": %1 changed, %2 added, %3 removed.")
                     .arg(countText(changes.changedCount()), countText(changes.addedCount()),
                          countText(changes.removedCount()));
    if (changes.status() == Status::TooManyChanges) {
        lines << QStringLiteral("Too many values changed to list them.");
        return lines.join(u'\n');
    }
    if (changes.empty()) {
        lines << QStringLiteral("No value changed.");
        return lines.join(u'\n');
    }
    const std::vector<halvo::json::TJSONChangeLine> listed =
        halvo::json::listChanges(changes, *model);
    for (std::size_t i = 0; i < listed.size() && i < kListedChanges; ++i)
        lines << changeLine(listed[i]);
    if (listed.size() > kListedChanges)
        lines << QStringLiteral("and %1 more.").arg(countText(listed.size() - kListedChanges));
    return lines.join(u'\n');
}

THistorySection::THistorySection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistorySection"));
    auto* layout = new QVBoxLayout(this);
    FShown = new QLabel(this);
    FShown->setObjectName(QStringLiteral("ShownCall"));
    FShown->setTextFormat(Qt::PlainText);
    FShown->setWordWrap(true);
    FShown->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    FShown->setFocusPolicy(Qt::StrongFocus);

    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("Calls"));
    FList->setAccessibleName(QStringLiteral("Calls of this run"));
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setUniformRowHeights(true);
    FList->setAllColumnsShowFocus(true);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setHeaderLabels(historyColumnTitles());
    FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FList->header()->setStretchLastSection(false);

    const auto button = [this](const QString& text, const char* name) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        return made;
    };
    FShow = button(QStringLiteral("Show"), "ShowCall");
    FShowLatest = button(QStringLiteral("Show latest"), "ShowLatest");
    FCompare = button(QStringLiteral("Compare"), "CompareCalls");
    FChanges = new QPlainTextEdit(this);
    FChanges->setObjectName(QStringLiteral("Changes"));
    FChanges->setAccessibleName(QStringLiteral("Changes between the two calls"));
    FChanges->setReadOnly(true);
    FChanges->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    FChanges->setTabChangesFocus(true);
    FChanges->setLineWrapMode(QPlainTextEdit::NoWrap);
    FChanges->setPlainText(QStringLiteral(
        "Select two calls and press Compare: Ctrl+Space adds a call to the selection."));

    layout->addWidget(FShown);
    layout->addWidget(FList, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FShow);
    buttons->addWidget(FShowLatest);
    buttons->addStretch();
    buttons->addWidget(FCompare);
    layout->addLayout(buttons);
    layout->addWidget(FChanges, 1);

    connect(FList, &QTreeWidget::itemActivated, this, [this] { showCurrent(); });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(FList, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(FShow, &QPushButton::clicked, this, [this] { showCurrent(); });
    connect(FShowLatest, &QPushButton::clicked, this, [this] {
        if (showRequested)
            showRequested(0);
    });
    connect(FCompare, &QPushButton::clicked, this, [this] { compareSelected(); });
    setShown(0);
}

void THistorySection::setHistory(const TCallHistory* history) {
    FHistory = history;
    refresh();
}

void THistorySection::refresh() {
    const auto numberOf = [](const QTreeWidgetItem* item) {
        return item ? item->data(0, Qt::UserRole).toInt() : 0;
    };
    const int current = numberOf(FList->currentItem());
    std::set<int> selected;
    for (const QTreeWidgetItem* item : FList->selectedItems())
        selected.insert(numberOf(item));
    {
        const QSignalBlocker quiet(FList);
        FList->clear();
        if (FHistory) {
            QList<QTreeWidgetItem*> items;
            for (const TCallEntry& entry : FHistory->entries()) {
                auto* item = new QTreeWidgetItem(historyRowTexts(entry));
                item->setData(0, Qt::UserRole, entry.number);
                for (int column = 0; column < item->columnCount(); ++column)
                    item->setTextAlignment(column, column == 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                                               : Qt::AlignRight | Qt::AlignVCenter);
                items << item;
            }
            FList->addTopLevelItems(items);
        }
        QTreeWidgetItem* again = nullptr;
        for (int i = 0; i < FList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = FList->topLevelItem(i);
            if (numberOf(item) == current)
                again = item;
            item->setSelected(selected.count(numberOf(item)) > 0);
        }
        if (!again && FList->topLevelItemCount() > 0)
            again = FList->topLevelItem(FList->topLevelItemCount() - 1);
        if (again)
            FList->setCurrentItem(again, 0, QItemSelectionModel::NoUpdate);
    }
    setShown(FShownNumber);
}

void THistorySection::setShown(int number) {
    FShownNumber = number;
    const TCallEntry* entry = nullptr;
    if (FHistory && !FHistory->empty())
        entry = number == 0 ? &FHistory->latest() : FHistory->find(number);
    QString text;
    if (!entry)
        text = number == 0 ? QStringLiteral("No call was made yet.")
                           : QStringLiteral("Shown: call %1, an earlier call.").arg(number);
    else if (number == 0)
        text = QStringLiteral("Shown: the latest call, ") + callName(*entry) +
               QStringLiteral("; each new call is shown as it ends.");
    else
        text = QStringLiteral("Shown: ") + callName(*entry) +
               QStringLiteral(", an earlier call; new calls are listed here, and Show latest "
                              "shows them again.");
    FShown->setText(text);
    FShown->setAccessibleName(text);
    updateButtons();
}

void THistorySection::showCurrent() {
    const QTreeWidgetItem* item = FList->currentItem();
    if (!item || !showRequested)
        return;
    const int number = item->data(0, Qt::UserRole).toInt();
    // The latest call shown is the window following new calls again.
    showRequested(FHistory && !FHistory->empty() && FHistory->latest().number == number ? 0
                                                                                        : number);
}

void THistorySection::compareSelected() {
    std::vector<int> numbers;
    for (const QTreeWidgetItem* item : FList->selectedItems())
        numbers.push_back(item->data(0, Qt::UserRole).toInt());
    std::sort(numbers.begin(), numbers.end());
    const TCallEntry* earlier =
        numbers.size() == 2 && FHistory ? FHistory->find(numbers[0]) : nullptr;
    const TCallEntry* later =
        numbers.size() == 2 && FHistory ? FHistory->find(numbers[1]) : nullptr;
    if (!earlier || !later) {
        FChanges->setPlainText(QStringLiteral(
            "Select two calls to compare: Ctrl+Space adds a call to the selection."));
        return;
    }
    FChanges->setPlainText(compareCalls(*earlier, *later, memory::spareBytes()));
}

void THistorySection::updateButtons() {
    FShow->setEnabled(FList->currentItem() != nullptr);
    FShowLatest->setEnabled(FShownNumber != 0);
    FCompare->setEnabled(FList->selectedItems().size() == 2);
}

// The window's side.

void TCallDetailsWindow::createHistorySections() {
    FHistorySection = new THistorySection;
    FChartSection = new TChartSection;
    FSections->addTab(FHistorySection, QStringLiteral("H&istory"));
    FSections->addTab(FChartSection, QStringLiteral("&Chart"));
    FHistorySection->showRequested = [this](int number) { showFromHistory(number); };
}

void TCallDetailsWindow::setHistory(const TCallHistory* history) {
    FHistory = history;
    FHistorySection->setHistory(history);
    FChartSection->setHistory(history);
}

void TCallDetailsWindow::followCall(std::shared_ptr<const TCallRecord> record) {
    if (FShownNumber == 0) {
        showCall(std::move(record));
    } else if (const TCallEntry* shown = FHistory ? FHistory->find(FShownNumber) : nullptr;
               shown && shown->replyDropped && FRecord && FRecord->body) {
        // The history let the shown call's reply go: the window does not hold it on its own.
        FRecord = shown->record;
        FReply->clearReply(
            QStringLiteral("The history let this call's reply go to keep within its bounds."));
        FSaveReply->setEnabled(false);
    }
    FHistorySection->refresh();
    FChartSection->refresh();
}

void TCallDetailsWindow::showFromHistory(int number) {
    const TCallEntry* entry = FHistory && number != 0 ? FHistory->find(number) : nullptr;
    if (number != 0 && !entry)
        return;
    FShownNumber = entry ? number : 0;
    if (entry) {
        showCall(entry->record);
        setWindowTitle(windowTitle() + QStringLiteral(" (call %1, an earlier call)").arg(number));
    } else {
        showCall(FHistory && !FHistory->empty() ? FHistory->latest().record : nullptr);
    }
    FHistorySection->setShown(FShownNumber);
}

} // namespace halvo::app
