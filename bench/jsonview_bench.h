// What the tree view's benchmarks share: the generated replies, the rates they report, a window
// the platform has exposed and a view loaded and in sight; and the find bar's cases, which
// stand in a file of their own (jsonview_bench_find.cpp).
#pragma once

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"

#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace bench {

struct Fixture {
    std::string name;
    std::string json;
    std::size_t values = 0;
};

// The reply of a kind ("record" or "number") and about that many bytes, made once a run.
const Fixture& fixture(const std::string& kind, std::size_t bytes, const std::string& label);

void setRates(benchmark::State& state, std::size_t bytes, std::size_t nodes);

// Painting needs a window that the platform has exposed.
void showExposed(QWidget& w);

// A loaded view scrolled to its middle row.
struct LoadedView {
    TJSONDocument doc;
    TJSONTreeView view;
    explicit LoadedView(const Fixture& f) {
        doc.setJsonText(QString::fromUtf8(f.json));
        view.setIndent(19);
        view.resize(640, 400);
        showExposed(view);
        view.setJSONDocument(&doc);
        view.verticalScrollBar()->setValue(view.visibleRowCount() / 2);
        view.viewport()->repaint();
    }
};

using Case = void (*)(benchmark::State&, const Fixture&);

void treeFindText(benchmark::State& state, const Fixture& f);
void treeFindQueryDescendants(benchmark::State& state, const Fixture& f);
void treeFindQueryFilter(benchmark::State& state, const Fixture& f);
void treeFindKeyToCount(benchmark::State& state, const Fixture& f);
void treeNextMatch(benchmark::State& state, const Fixture& f);
void treeOnlyMatchesToggle(benchmark::State& state, const Fixture& f);
void treeNextMatchOnlyMatches(benchmark::State& state, const Fixture& f);

} // namespace bench
