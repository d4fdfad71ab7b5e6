// How long the rate chart takes to redraw, as the call details window shows it (720 x 340): a
// whole repaint of the shown widget with one rate or three of N calls each (N = 20, where every
// point has its marker, up to 10,000), and a call appended to a chart of 1,000 and the repaint
// that follows, as the watch does after each call. A redraw is instant when it fits in one
// frame at 60 Hz, 16 ms; the figures are milliseconds per redraw.
//
//   rate_chart_bench [--benchmark_filter=...]      (runs on the offscreen platform unless told)
#include "halvo/widgets/rate_chart.h"

#include <QApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using halvo::widgets::TRateChart;
using halvo::widgets::TRatePoint;
using halvo::widgets::TRateSeries;

namespace {

// A price that wanders as a rate does, with one call in fifty not a number.
TRatePoint pointAt(int series, int call) {
    const double value = 589'500 + 10'000 * series + 400 * std::sin(call / 17.0 + series) +
                         (call * 7919 % 301) - 150;
    const QDateTime time = QDateTime(QDate(2026, 12, 19), QTime(9, 0)).addSecs(5LL * call);
    if (call % 50 == 49)
        return {time, QStringLiteral("N/A"), std::nullopt, {}};
    return {time, QString::number(static_cast<long long>(value)), value, QStringLiteral("+1")};
}

std::vector<TRateSeries> ratesOf(int seriesCount, int calls) {
    std::vector<TRateSeries> rates;
    for (int s = 0; s < seriesCount; ++s) {
        TRateSeries rate{QStringLiteral("Rate %1").arg(s), {}};
        for (int call = 0; call < calls; ++call)
            rate.points.push_back(pointAt(s, call));
        rates.push_back(std::move(rate));
    }
    return rates;
}

// The chart shown at its size in the call details window, its first paint done.
struct Shown {
    TRateChart chart;

    explicit Shown(std::vector<TRateSeries> rates) {
        chart.resize(720, 340);
        chart.setSeries(std::move(rates));
        chart.show();
        while (!chart.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        chart.repaint();
    }
};

void redraw(benchmark::State& state) {
    Shown shown(ratesOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state)
        shown.chart.repaint();
    state.counters["points"] = static_cast<double>(state.range(0) * state.range(1));
}

void appendAndRedraw(benchmark::State& state) {
    Shown shown(ratesOf(1, 1000));
    int call = 1000;
    for (auto _ : state) {
        shown.chart.appendPoint(0, pointAt(0, call++));
        shown.chart.repaint();
    }
}

} // namespace

BENCHMARK(redraw)
    ->ArgNames({"rates", "calls"})
    ->Args({1, 20})
    ->Args({1, 1000})
    ->Args({3, 1000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(appendAndRedraw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
