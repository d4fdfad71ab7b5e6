// The find bar on a loaded tree: the finds the bar runs on its thread (here on the calling
// one), a key's way to the count, the next match, "Only matches" on and off.
#include "jsonview_bench.h"

#include "json_find_bar.h"
#include "json_find_runner.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <atomic>
#include <chrono>

namespace bench {
namespace {

// The queries the bar runs on its thread, here on the calling one: the compile, the evaluation
// and the nodelist's rows in document order, as a find costs it.
void treeFindQuery(benchmark::State& state, const Fixture& f, const QString& query) {
    const auto v = TJSONObject::ParseJSONValue(f.json);
    const std::atomic<bool> stop{false};
    std::size_t matches = 0;
    for (auto _ : state) {
        halvo::find::detail::TFindOutcome outcome;
        halvo::find::detail::findTypedText(*v, query, stop, outcome);
        matches = outcome.matches.size();
    }
    setRates(state, f.json.size(), f.values);
    state.counters["matches"] = static_cast<double>(matches);
}

// A loaded view with its find bar open on "usd", the outcome in.
struct FoundView : LoadedView {
    halvo::find::TJsonFindBar* bar = nullptr;
    explicit FoundView(const Fixture& f) : LoadedView(f) {
        bar = &halvo::find::openFindBar(view);
        bar->field()->setText(QStringLiteral("usd"));
        while (bar->finding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

} // namespace

// The text find that the bar runs on its thread, here on the calling one: "usd" is one slug in
// eight of the record fixture.
void treeFindText(benchmark::State& state, const Fixture& f) {
    const auto v = TJSONObject::ParseJSONValue(f.json);
    const std::atomic<bool> stop{false};
    std::size_t matches = 0;
    for (auto _ : state) {
        halvo::find::detail::TFindOutcome outcome;
        halvo::find::detail::findTypedText(*v, QStringLiteral("usd"), stop, outcome);
        matches = outcome.matches.size();
    }
    setRates(state, f.json.size(), f.values);
    state.counters["matches"] = static_cast<double>(matches);
}

void treeFindQueryDescendants(benchmark::State& state, const Fixture& f) {
    treeFindQuery(state, f, QStringLiteral("$..slug"));
}

void treeFindQueryFilter(benchmark::State& state, const Fixture& f) {
    treeFindQuery(state, f, QStringLiteral("$.items[?@.slug=='usd']"));
}

// A key in the field as the user meets it: what the GUI thread spends on the key itself (it
// only hands the text to the worker), and the time until the count shows, painted.
void treeFindKeyToCount(benchmark::State& state, const Fixture& f) {
    LoadedView loaded(f);
    halvo::find::TJsonFindBar* bar = &halvo::find::openFindBar(loaded.view);
    const QString texts[] = {QStringLiteral("usd"), QStringLiteral("$..slug")};
    std::size_t turn = 0;
    double keyMs = 0;
    double countMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->field()->setText(texts[turn++ % 2]);
        keyMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        while (bar->finding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        loaded.view.viewport()->repaint();
        bar->repaint();
        countMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["key ms"] = keyMs / n;
    state.counters["count ms"] = countMs / n;
    state.counters["nodes"] = loaded.view.Items().Count();
}

// The next match as F3 goes to it, painted: its cost must not grow with the matches or rows.
void treeNextMatch(benchmark::State& state, const Fixture& f) {
    FoundView found(f);
    for (auto _ : state) {
        found.bar->next();
        found.view.viewport()->repaint();
    }
    state.counters["matches"] = static_cast<double>(found.bar->matches().size());
    state.counters["nodes"] = found.view.Items().Count();
}

// "Only matches" ticked and cleared again, each painted; and F3 while it is ticked.
void treeOnlyMatchesToggle(benchmark::State& state, const Fixture& f) {
    FoundView found(f);
    for (auto _ : state) {
        found.bar->onlyMatchesBox()->setChecked(true);
        found.view.viewport()->repaint();
        found.bar->onlyMatchesBox()->setChecked(false);
        found.view.viewport()->repaint();
    }
    state.counters["matches"] = static_cast<double>(found.bar->matches().size());
    state.counters["nodes"] = found.view.Items().Count();
}

void treeNextMatchOnlyMatches(benchmark::State& state, const Fixture& f) {
    FoundView found(f);
    found.bar->onlyMatchesBox()->setChecked(true);
    for (auto _ : state) {
        found.bar->next();
        found.view.viewport()->repaint();
    }
    state.counters["rows"] = found.view.visibleRowCount();
    state.counters["nodes"] = found.view.Items().Count();
}

} // namespace bench
