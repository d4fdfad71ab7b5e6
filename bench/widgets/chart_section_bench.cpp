// What a call costs the call details window's Chart section once it has ended, while the section
// is shown (hidden, it only notes that it is out of date): the series made again from a full
// history (100 calls, each with the seventeen rates), the table filled, and the repaint that
// follows, with one rate drawn or three; and the chart's own repaint alone. The history keeps at
// most 100 calls, so this is the most the section ever redraws. Instant: within one frame at
// 60 Hz, 16 ms.
//
//   chart_section_bench [--benchmark_filter=...]   (runs on the offscreen platform unless told)
#include "call_details_chart.h"

#include "halvo/rates/rate_symbols.h"

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

using halvo::app::TCallHistory;
using halvo::app::TCallRecord;
using halvo::app::TChartSection;

namespace {

TCallHistory fullHistory() {
    TCallHistory history;
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'797'000'000));
    for (std::size_t call = 0; call < TCallHistory::kMaxCalls; ++call) {
        auto record = std::make_shared<TCallRecord>();
        record->endedAt = start + std::chrono::seconds(60 * call);
        halvo::rates::TRatesSeen rates;
        for (int symbol = 0; symbol < static_cast<int>(RateSymbols.size()); ++symbol)
            rates.rates.push_back(
                {symbol, std::to_string(589'500 + 1000 * symbol + (call * 7919 % 301)) + ",000"});
        history.add(record, rates, static_cast<int>(rates.rates.size()), UINT64_MAX);
    }
    return history;
}

void refreshAfterCall(benchmark::State& state) {
    const TCallHistory history = fullHistory();
    TChartSection section;
    section.resize(760, 480);
    section.setHistory(&history);
    section.show();
    while (!section.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int row = 1; row < state.range(0); ++row)
        section.rates()->item(row)->setCheckState(Qt::Checked);
    const bool chartOnly = state.range(1) != 0;
    for (auto _ : state) {
        if (chartOnly) {
            section.chart()->repaint();
        } else {
            section.refresh();
            section.repaint();
        }
    }
    state.counters["points"] = static_cast<double>(state.range(0) * TCallHistory::kMaxCalls);
}
BENCHMARK(refreshAfterCall)
    ->ArgNames({"rates", "chartOnly"})
    ->ArgsProduct({{1, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
