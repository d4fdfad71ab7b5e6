// Speed and memory of the rates table on a record-like 20 MB reply (about 270,000 entries, all
// with catalogued slugs): the reply reader's parse and its walk over the entries, the fill of a
// shown grid (into a fresh grid and over a full one), and the grid's first paint and scrolling.
// Memory figures are heap bytes in use (mallinfo2) kept per entry or per grid row, and for the
// grid also its own count of the bytes that its cells hold (memoryBytes), in all and per row.
//
//   rates_bench [--benchmark_filter=...]      (runs on the offscreen platform unless told)
#include "rates_reply_fixture.h"

#include "halvo/app/rates_grid.h"
#include "halvo/memory/large_memory.h"
#include "halvo/rates/lkjson.h"
#include "halvo/text/utf.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

using halvo::rates::lkjsonCast;
using halvo::rates::TlkJSONbase;
using halvo::text::utf8Capacity;

namespace {

constexpr std::size_t kReplyBytes = 20'000'000;

struct Reply {
    QString text;
    std::size_t entries = 0;
};

const Reply& reply() {
    static const Reply kR = [] {
        Reply made;
        made.text = QString::fromStdString(bench::makeRatesReply(kReplyBytes, &made.entries));
        return made;
    }();
    return kR;
}

// Heap bytes in use, blocks that malloc maps on its own and large buffers mapped directly
// included.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + halvo::largeBytesMapped();
}

// The main window's rates grid and row-count label, shown at the window's size.
struct Window {
    QWidget form;
    TAdvColumnGrid* grid;
    QLabel* totalRows;

    Window() : grid(new TAdvColumnGrid(&form)), totalRows(new QLabel(&form)) {
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        grid->setColumns({
            {"Col_Row", "Row", 40, Qt::AlignCenter, Qt::AlignCenter, true, false},
            {"Col_Title", "Title", 180, left, Qt::AlignCenter, true, true},
            {"Col_Price", "Price", 105, left, Qt::AlignCenter, true, true},
            {"Col_UpdatedTime", "Update Time", 120, left, Qt::AlignCenter, true, true},
        });
        grid->setGeometry(0, 0, 473, 313);
        totalRows->setGeometry(0, 320, 100, 20);
        form.resize(480, 350);
        form.show();
        // Until the window is exposed, a repaint paints nothing.
        while (!form.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<TlkJSONbase> parse() {
    return TlkJSON::ParseText(reply().text);
}

const TlkJSONobject& asReply(const std::unique_ptr<TlkJSONbase>& parsed) {
    return *lkjsonCast<TlkJSONobject>(parsed.get());
}

void setRates(benchmark::State& state, double perIteration, const char* unit) {
    state.counters[unit] = benchmark::Counter(
        perIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// TlkJSON::ParseText of the whole reply, conversion to UTF-8 included.
void ParseText(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = parse();
        benchmark::DoNotOptimize(parsed.get());
        state.PauseTiming();
        parsed.reset();
        state.ResumeTiming();
    }
    setRates(state, static_cast<double>(reply().text.size()) * 2 / 1e6, "MB(UTF-16)/s");
}

// The conversion of the reply text to UTF-8 that ParseText makes before the model's parse, into
// a buffer of its own (mapped like the reader's), beside QString::toUtf8 as the peer.
void utf8Encode(benchmark::State& state) {
    const std::u16string_view text(reinterpret_cast<const char16_t*>(reply().text.utf16()),
                                   static_cast<std::size_t>(reply().text.size()));
    for (auto _ : state) {
        void* buffer = halvo::allocateLarge(utf8Capacity(text));
        benchmark::DoNotOptimize(halvo::text::utf16ToUtf8(text, static_cast<char*>(buffer)));
        halvo::freeLarge(buffer, utf8Capacity(text));
    }
}

void utf8QtToUtf8(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(reply().text.toUtf8());
}

// What the fill reads, the way it reads it, without the grid: "items" and, per entry, the
// element, its class test and "slug", "p" and "t" as views. Each walk is over a freshly parsed
// reply, so views are made, not reused.
void readEntries(benchmark::State& state) {
    std::size_t viewBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto parsed = parse();
        const TlkJSONobject& root = asReply(parsed);
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        const int total = root.getInt(QStringLiteral("total"));
        const QString itemsName = QStringLiteral("items");
        const QString slug = QStringLiteral("slug");
        const QString price = QStringLiteral("p");
        const QString time = QStringLiteral("t");
        qsizetype characters = 0;
        for (int i = 0; i < total; ++i) {
            const TlkJSONlist* items = lkjsonCast<TlkJSONlist>(root.OldGetField(itemsName));
            const TlkJSONobject* entry = lkjsonCast<TlkJSONobject>(items->GetChild(i));
            characters += entry->getStringView(slug).size() + entry->getStringView(price).size() +
                          entry->getStringView(time).size();
        }
        benchmark::DoNotOptimize(characters);
        state.PauseTiming();
        viewBytes = heapInUse() - before;
        parsed.reset();
        state.ResumeTiming();
    }
    state.counters["view B/entry"] =
        static_cast<double>(viewBytes) / static_cast<double>(reply().entries);
}

// FillRatesTable into a grid that shows only its reset row, as after the window's start.
void fillFresh(benchmark::State& state) {
    std::size_t gridBytes = 0;
    std::size_t heldBytes = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto parsed = parse();
        // A first read makes every view the fill will ask for, so that the heap that the fill
        // adds is the grid's own.
        (void)lkjsonCast<TlkJSONlist>(asReply(parsed).OldGetField("items"))
            ->GetChild(static_cast<int>(reply().entries) - 1);
        auto window = std::make_unique<Window>();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        FillRatesTable(asReply(parsed), *window->grid, *window->totalRows);
        state.PauseTiming();
        gridBytes = heapInUse() - before;
        heldBytes = window->grid->memoryBytes();
        rows = window->grid->RowCount() - 1;
        window.reset();
        parsed.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["grid B/row"] = static_cast<double>(gridBytes) / rows;
    state.counters["held MB"] = static_cast<double>(heldBytes) / 1e6;
    state.counters["held B/row"] = static_cast<double>(heldBytes) / rows;
}

// FillRatesTable over a grid that already holds the same 270,000 rows.
void fillOverFull(benchmark::State& state) {
    Window window;
    {
        auto parsed = parse();
        FillRatesTable(asReply(parsed), *window.grid, *window.totalRows);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto parsed = parse();
        state.ResumeTiming();
        FillRatesTable(asReply(parsed), *window.grid, *window.totalRows);
        state.PauseTiming();
        parsed.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = window.grid->RowCount() - 1;
    state.counters["held MB"] = static_cast<double>(window.grid->memoryBytes()) / 1e6;
}

// The grid's first whole repaint after a fill (the layout that the fill deferred included).
void firstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        {
            auto parsed = parse();
            FillRatesTable(asReply(parsed), *window->grid, *window->totalRows);
        }
        state.ResumeTiming();
        window->grid->repaint();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// One page down and a repaint, over a filled grid, from the top towards the end.
void scrollPage(benchmark::State& state) {
    Window window;
    {
        auto parsed = parse();
        FillRatesTable(asReply(parsed), *window.grid, *window.totalRows);
    }
    window.grid->repaint();
    QScrollBar* bar = window.grid->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(
            bar->value() + bar->pageStep() < bar->maximum() ? bar->value() + bar->pageStep() : 0);
        window.grid->repaint();
    }
}

} // namespace

BENCHMARK(ParseText)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(utf8Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(utf8QtToUtf8)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(readEntries)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(fillFresh)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(fillOverFull)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(firstPaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(scrollPage)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    (void)reply(); // generate before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
