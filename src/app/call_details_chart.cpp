#include "call_details_chart.h"

#include "halvo/jsonview/atspi_events.h"
#include "halvo/rates/price_change.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace halvo::app {

using halvo::widgets::TRatePoint;
using halvo::widgets::TRateSeries;

namespace {

// Only to place the point: the text shown is the service's own.
std::optional<double> valueOf(std::string_view price) {
    const std::optional<halvo::rates::DecimalPrice> read = halvo::rates::readPrice(price);
    if (!read)
        return std::nullopt;
    const std::string literal =
        (read->negative ? "-" : "") + read->digits + "e-" + std::to_string(read->scale);
    const double value = std::strtod(literal.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString changeText(const halvo::rates::PriceChange& change) {
    using Kind = halvo::rates::PriceChange::Kind;
    switch (change.kind) {
    case Kind::Up:
    case Kind::Down: {
        QString text = text::qStringFromUtf8(change.delta);
        if (!change.percent.empty())
            text += QStringLiteral(" (") + text::qStringFromUtf8(change.percent) + u')';
        return text;
    }
    case Kind::Same:
        return QStringLiteral("unchanged");
    case Kind::Changed:
        return QStringLiteral("changed");
    case Kind::Added:
    case Kind::Removed:
        break;
    }
    return QString();
}

QString titleOf(int symbol) {
    if (symbol < 0 || symbol >= static_cast<int>(RateSymbols.size()))
        return QString();
    return GetRateTitle(RateSymbols[static_cast<std::size_t>(symbol)].slug.toString());
}

QDateTime timeOf(const TCallRecord& record) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.endedAt.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

std::vector<TRateSeries> rateSeriesOf(const TCallHistory& history,
                                      const std::vector<int>& symbols) {
    std::vector<TRateSeries> series;
    for (const int symbol : symbols) {
        TRateSeries rate{titleOf(symbol), {}};
        std::optional<std::string> before;
        for (const TCallEntry& entry : history.entries()) {
            if (!entry.filledTable() || !entry.record)
                continue;
            for (const halvo::rates::TRateSeen& seen : entry.rates.rates) {
                if (seen.symbol != symbol)
                    continue;
                TRatePoint point{timeOf(*entry.record), text::qStringFromUtf8(seen.price),
                                 valueOf(seen.price), QString()};
                if (before)
                    point.changeText = changeText(halvo::rates::comparePrices(*before, seen.price));
                before = seen.price;
                rate.points.push_back(std::move(point));
                break; // the symbol's first row, as the table's marks take it
            }
        }
        series.push_back(std::move(rate));
    }
    return series;
}

TChartSection::TChartSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartSection"));
    FRates = new QListWidget(this);
    FRates->setObjectName(QStringLiteral("ChartRates"));
    FRates->setAccessibleName(QStringLiteral("Rates to draw"));
    FRates->setMaximumWidth(200);
    FChart = new halvo::widgets::TRateChart(this);
    FChart->setObjectName(QStringLiteral("RateChart"));
    FTable = new QTableWidget(0, 4, this);
    FTable->setObjectName(QStringLiteral("RateTable"));
    FTable->setAccessibleName(QStringLiteral("Rates over time, as a table"));
    FTable->setHorizontalHeaderLabels({QStringLiteral("Rate"), QStringLiteral("Time"),
                                       QStringLiteral("Price"), QStringLiteral("Change")});
    FTable->verticalHeader()->hide();
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setTabKeyNavigation(false);
    FCopy = new QPushButton(QStringLiteral("Copy as TSV"), this);
    FCopy->setObjectName(QStringLiteral("CopyChart"));
    FCopy->setAutoDefault(false);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FRates);
    auto* right = new QVBoxLayout;
    right->addWidget(FChart, 3);
    right->addWidget(FTable, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FCopy);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(FRates, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int symbol = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked)
            FChosen.insert(symbol);
        else
            FChosen.erase(symbol);
        FUserChose = true;
        drawChosen();
    });
    connect(FCopy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(FChart->toTsv()); });
    connect(FChart, &halvo::widgets::TRateChart::currentChanged, this,
            [this](int series, int point) { followCursor(series, point); });
    refresh();
}

void TChartSection::setHistory(const TCallHistory* history) {
    FHistory = history;
    refresh();
}

void TChartSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FStale)
        refresh();
}

void TChartSection::refresh() {
    // A redraw takes tens of milliseconds (bench/widgets/chart_section_bench): a call ended
    // with the section out of sight does not pay for it.
    FStale = !isVisible();
    if (FStale)
        return;
    std::set<int> seen;
    if (FHistory)
        for (const TCallEntry& entry : FHistory->entries())
            for (const halvo::rates::TRateSeen& rate : entry.rates.rates)
                if (rate.symbol >= 0 && rate.symbol < static_cast<int>(RateSymbols.size()))
                    seen.insert(rate.symbol);
    if (!FUserChose && FChosen.empty() && FHistory) {
        // The first rate the latest calls showed, as the table lists it.
        for (auto entry = FHistory->entries().rbegin(); entry != FHistory->entries().rend();
             ++entry)
            if (!entry->rates.rates.empty() && seen.count(entry->rates.rates.front().symbol)) {
                FChosen.insert(entry->rates.rates.front().symbol);
                break;
            }
    }
    {
        const QSignalBlocker quiet(FRates);
        const int current = FRates->currentRow();
        FRates->clear();
        for (const int symbol : seen) {
            auto* item = new QListWidgetItem(titleOf(symbol), FRates);
            item->setData(Qt::UserRole, symbol);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(FChosen.count(symbol) ? Qt::Checked : Qt::Unchecked);
        }
        if (FRates->count() > 0)
            FRates->setCurrentRow(std::clamp(current, 0, FRates->count() - 1));
    }
    drawChosen();
}

void TChartSection::drawChosen() {
    const std::vector<int> symbols(FChosen.begin(), FChosen.end());
    std::vector<TRateSeries> series =
        FHistory ? rateSeriesOf(*FHistory, symbols) : std::vector<TRateSeries>{};
    FTable->setRowCount(0);
    int rows = 0;
    for (const TRateSeries& rate : series)
        rows += static_cast<int>(rate.points.size());
    FTable->setRowCount(rows);
    int row = 0;
    for (const TRateSeries& rate : series) {
        for (const TRatePoint& point : rate.points) {
            FTable->setItem(row, 0, cell(text::withVisibleControls(rate.title)));
            FTable->setItem(row, 1, cell(point.time.toString(QStringLiteral("HH:mm:ss"))));
            FTable->setItem(row, 2, cell(text::withVisibleControls(point.priceText)));
            FTable->setItem(row, 3, cell(text::withVisibleControls(point.changeText)));
            ++row;
        }
    }
    FTable->resizeColumnsToContents();
    FChart->setSeries(std::move(series));
    FCopy->setEnabled(rows > 0);
}

void TChartSection::followCursor(int series, int point) {
    // Orca reads a description change only with the new text carried along (atspi_events.h).
    if (QAccessible::isActive())
        if (QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(FChart))
            halvo::jsonview::sendDescriptionChanged(chart, FChart->accessibleDescription());
    if (series < 0 || point < 0)
        return;
    int row = point;
    for (int s = 0; s < series; ++s)
        row += static_cast<int>(FChart->series()[static_cast<std::size_t>(s)].points.size());
    if (row < FTable->rowCount()) {
        const QSignalBlocker quiet(FTable);
        FTable->setCurrentCell(row, 0);
        FTable->scrollToItem(FTable->item(row, 0));
    }
}

} // namespace halvo::app
