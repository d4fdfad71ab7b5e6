// The call details window's Chart section: the price of the rates chosen from those seen, over
// this run's calls that filled the rates table (TRateChart: time across, the lowest and highest
// marked), and the same as a table (rate, time, price, change) for a screen reader, copied as
// tab-separated text. The change is worked out against the rate's previous call
// (rates::comparePrices), exactly, with the service's digits.
//
// Error contract: nothing here throws except std::bad_alloc.
#pragma once

#include "call_history.h"

#include "halvo/widgets/rate_chart.h"

#include <QWidget>

#include <set>
#include <vector>

class QListWidget;
class QPushButton;
class QTableWidget;

namespace halvo::app {

// The series of each symbol (a position in RateSymbols), in the order given, over the calls of
// history that filled the rates table and had that rate.
std::vector<halvo::widgets::TRateSeries> rateSeriesOf(const TCallHistory& history,
                                                      const std::vector<int>& symbols);

class TChartSection : public QWidget {
public:
    explicit TChartSection(QWidget* parent = nullptr);

    void setHistory(const TCallHistory* history);
    // The rates seen and the chart made again from the history; the rates chosen are kept.
    // Hidden, the section only notes that it is out of date, and catches up when shown.
    void refresh();

    halvo::widgets::TRateChart* chart() const { return FChart; }
    QListWidget* rates() const { return FRates; }
    QTableWidget* table() const { return FTable; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void drawChosen();
    void followCursor(int series, int point);

    const TCallHistory* FHistory = nullptr;
    // The symbols checked; until the user checks or unchecks one, the first rate seen.
    std::set<int> FChosen;
    bool FUserChose = false;
    bool FStale = false;
    QListWidget* FRates = nullptr;
    halvo::widgets::TRateChart* FChart = nullptr;
    QTableWidget* FTable = nullptr;
    QPushButton* FCopy = nullptr;
};

} // namespace halvo::app
