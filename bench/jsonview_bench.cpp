// Speed and memory of the JSON view pipeline on generated replies of 1 KB, 1 MB and 20 MB:
// the parse (side by side with RapidJSON's Document::Parse of the same bytes), the document's
// whitespace removal, the compact text form and the size estimate, building the index of the
// model's records that a loaded view reads and copying it into the node store (what a loaded
// tree that gets nodes by hand becomes), the tree view's full load with expansion and its first
// paint, one paint in the middle of a loaded tree, collapsing and expanding one node of it, and
// the find bar on it (a find of "usd", the next match, "Only matches" on and off, expanding to a
// level). Rates are
// reported as MB/s of JSON text and nodes/s (values or tree nodes).
#include "jsonview_bench.h"

#include "halvo/tree/json_tree_index.h"
#include "halvo/tree/tree_copy.h"
#include "json_fixtures.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using bench::Case;
using bench::Fixture;
using bench::LoadedView;
using bench::setRates;
using bench::showExposed;
using halvo::jsonview::TTreeNode;
using halvo::tree::copyTree;
using halvo::tree::TJsonTreeIndex;
using halvo::tree::TTreeNodeStore;

namespace bench {
namespace {

std::size_t countValues(const TJSONValue& v) {
    std::size_t n = 0;
    std::vector<const TJSONValue*> stack{&v};
    while (!stack.empty()) {
        const TJSONValue* x = stack.back();
        stack.pop_back();
        ++n;
        if (const TJSONObject* o = x->asObject()) {
            for (int i = 0; i < o->Size(); ++i)
                stack.push_back(o->Get(i)->JsonValue());
        } else if (const TJSONArray* a = x->asArray()) {
            for (int i = 0; i < a->Size(); ++i)
                stack.push_back(a->Get(i));
        }
    }
    return n;
}

} // namespace

const Fixture& fixture(const std::string& kind, std::size_t bytes, const std::string& label) {
    static std::map<std::string, std::unique_ptr<Fixture>> cache;
    const std::string key = kind + "/" + label;
    auto& slot = cache[key];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->name = key;
        slot->json = kind == "record" ? bench::makeRecordJson(bytes) : bench::makeNumberJson(bytes);
        const auto v = TJSONObject::ParseJSONValue(slot->json);
        if (!v) {
            std::fprintf(stderr, "fixture %s does not parse\n", key.c_str());
            std::abort();
        }
        slot->values = countValues(*v);
    }
    return *slot;
}

void setRates(benchmark::State& state, std::size_t bytes, std::size_t nodes) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nodes"] = static_cast<double>(nodes);
}

// Painting needs a window that the platform has exposed.
void showExposed(QWidget& w) {
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents();
}

} // namespace bench

namespace {

void parseHalvo(benchmark::State& state, const Fixture& f) {
    for (auto _ : state) {
        auto v = TJSONObject::ParseJSONValue(f.json);
        benchmark::DoNotOptimize(v.get());
    }
    setRates(state, f.json.size(), f.values);
}

void parseRapidJson(benchmark::State& state, const Fixture& f) {
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(f.json.data(), f.json.size());
        if (d.HasParseError())
            state.SkipWithError("RapidJSON refused the fixture");
        benchmark::DoNotOptimize(&d);
    }
    setRates(state, f.json.size(), f.values);
}

void stripNonJson(benchmark::State& state, const Fixture& f) {
    const QString text = QString::fromUtf8(bench::Indent(f.json));
    for (auto _ : state) {
        QString s = TJSONDocument::StripNonJson(text);
        benchmark::DoNotOptimize(s.data());
    }
    setRates(state, static_cast<std::size_t>(text.size()), f.values);
}

// Whole document path: removal of whitespace, UTF-8 encoding and parse.
void documentText(benchmark::State& state, const Fixture& f) {
    const QString text = QString::fromUtf8(f.json);
    for (auto _ : state) {
        TJSONDocument doc;
        doc.setJsonText(text);
        if (!doc.IsActive())
            state.SkipWithError("document inactive");
    }
    setRates(state, f.json.size(), f.values);
}

// A loaded tree that gets a node by hand: its index, made once, copied into the node store.
void treeCopy(benchmark::State& state, const Fixture& f) {
    auto index = std::make_shared<TJsonTreeIndex>();
    index->build(TJSONObject::ParseJSONValue(f.json), {true, false});
    std::size_t bytes = 0;
    for (auto _ : state) {
        TTreeNodeStore store;
        copyTree(index, store);
        bytes = store.memoryBytes();
        benchmark::DoNotOptimize(&store);
    }
    setRates(state, f.json.size(), f.values);
    state.counters["store B/node"] = static_cast<double>(bytes) / static_cast<double>(f.values);
}

void treeIndexBuild(benchmark::State& state, const Fixture& f) {
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue(f.json);
    std::size_t bytes = 0;
    for (auto _ : state) {
        TJsonTreeIndex index;
        index.build(v, {true, false});
        bytes = index.memoryBytes();
        benchmark::DoNotOptimize(&index);
    }
    setRates(state, f.json.size(), f.values);
    state.counters["index B/node"] = static_cast<double>(bytes) / static_cast<double>(f.values);
}

// The compact text form of the whole reply, as a document that is handed a root value makes
// its text; and the size estimate of the whole reply.
void valueToString(benchmark::State& state, const Fixture& f) {
    const auto v = TJSONObject::ParseJSONValue(f.json);
    for (auto _ : state) {
        std::u16string text = v->ToString();
        benchmark::DoNotOptimize(text.data());
    }
    setRates(state, f.json.size(), f.values);
}

void valueEstimate(benchmark::State& state, const Fixture& f) {
    const auto v = TJSONObject::ParseJSONValue(f.json);
    for (auto _ : state)
        benchmark::DoNotOptimize(v->EstimatedByteSize());
    setRates(state, f.json.size(), f.values);
}

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* fp = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(fp, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(fp);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The window's calling order: bracket, LoadJson (clear, build, expand), end of bracket; then
// the first paint of the rows in sight.
void treeLoadExpand(benchmark::State& state, const Fixture& f) {
    TJSONDocument doc;
    doc.setJsonText(QString::fromUtf8(f.json));
    TJSONTreeView view;
    view.setIndent(19);
    view.resize(640, 400);
    showExposed(view);
    view.setJSONDocument(&doc);
    double perNode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.ClearAll();
        const long before = residentBytes();
        state.ResumeTiming();
        view.Items().BeginUpdate();
        view.LoadJson();
        view.Items().EndUpdate();
        view.viewport()->repaint();
        state.PauseTiming();
        perNode = static_cast<double>(residentBytes() - before) / view.Items().Count();
        state.ResumeTiming();
    }
    setRates(state, f.json.size(), static_cast<std::size_t>(view.Items().Count()));
    state.counters["RSS B/node"] = perNode;
}

// The same on a new view each time, as the window's first load and the reply check see it: no
// memory left over from an earlier tree.
void treeLoadExpandFresh(benchmark::State& state, const Fixture& f) {
    TJSONDocument doc;
    doc.setJsonText(QString::fromUtf8(f.json));
    int nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<TJSONTreeView>();
        view->setIndent(19);
        view->resize(640, 400);
        showExposed(*view);
        view->setJSONDocument(&doc);
        view->ClearAll();
        state.ResumeTiming();
        view->Items().BeginUpdate();
        view->LoadJson();
        view->Items().EndUpdate();
        view->viewport()->repaint();
        state.PauseTiming();
        nodes = view->Items().Count();
        view.reset();
        state.ResumeTiming();
    }
    setRates(state, f.json.size(), static_cast<std::size_t>(nodes));
}

// One frame, wherever it is in the tree: its cost must not depend on the number of nodes.
void treePaint(benchmark::State& state, const Fixture& f) {
    LoadedView loaded(f);
    for (auto _ : state)
        loaded.view.viewport()->repaint();
    state.counters["nodes"] = loaded.view.Items().Count();
}

// One frame of a reply that is one long string value: a row reads only what of its text fits in
// sight, so this must cost what a frame of short rows costs, not what the string's length would.
void treePaintLongString(benchmark::State& state, std::size_t units) {
    Fixture f;
    f.name = "long string";
    f.json = "{\"big\":\"" + std::string(units, 'a') + "\"}";
    LoadedView loaded(f);
    for (auto _ : state)
        loaded.view.viewport()->repaint();
    state.counters["units"] = static_cast<double>(units);
}

// Collapsing and expanding again one record (or one row of numbers) in the middle of the
// longest list. The first collapse also derives the subtree ends of the whole tree, once:
// reported apart.
void treeCollapseExpand(benchmark::State& state, const Fixture& f) {
    LoadedView loaded(f);
    TTreeNodes& items = loaded.view.Items();
    TTreeNode list = items.topItem(0);
    for (int i = 0; i < items.topItem(0).Count(); ++i)
        if (items.topItem(0).item(i).Count() > list.Count())
            list = items.topItem(0).item(i);
    const TTreeNode node = list.item(list.Count() / 2);
    const auto start = std::chrono::steady_clock::now();
    loaded.view.collapse(list.item(0));
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    loaded.view.expand(list.item(0));
    for (auto _ : state) {
        loaded.view.collapse(node);
        loaded.view.expand(node);
    }
    state.counters["first collapse ms"] = firstMs;
    state.counters["nodes"] = items.Count();
}

// Copy value on the root: the whole reply as compact JSON text on the clipboard. A user waits
// for this with the window frozen, so it must stay well under a fifth of a second at 20 MB.
void treeCopyRootValue(benchmark::State& state, const Fixture& f) {
    LoadedView loaded(f);
    loaded.view.setSelected(loaded.view.Items().topItem(0));
    for (auto _ : state)
        loaded.view.copySelectedValue();
    state.counters["nodes"] = loaded.view.Items().Count();
}

// Ctrl+2 and Ctrl+5 in turn: a few rows, then most of them, each painted.
void treeExpandToLevel(benchmark::State& state, const Fixture& f) {
    LoadedView loaded(f);
    for (auto _ : state) {
        loaded.view.expandToLevel(2);
        loaded.view.viewport()->repaint();
        loaded.view.expandToLevel(5);
        loaded.view.viewport()->repaint();
    }
    state.counters["nodes"] = loaded.view.Items().Count();
}

struct Size {
    const char* label;
    std::size_t bytes;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const Size sizes[] = {{"1KB", 1000}, {"1MB", 1000000}, {"20MB", 20000000}};
    const std::pair<const char*, Case> cases[] = {
        {"Parse/Halvo", parseHalvo},
        {"Parse/RapidJSON", parseRapidJson},
        {"StripNonJson", stripNonJson},
        {"DocumentText", documentText},
        {"ToString", valueToString},
        {"Estimate", valueEstimate},
        {"TreeCopy", treeCopy},
        {"TreeIndexBuild", treeIndexBuild},
        {"TreeLoadExpand", treeLoadExpand},
        {"TreeLoadExpandFresh", treeLoadExpandFresh},
        {"TreePaint", treePaint},
        {"TreeCollapseExpand", treeCollapseExpand},
        {"TreeCopyRootValue", treeCopyRootValue},
        {"FindText", bench::treeFindText},
        {"FindQuery/Descendants", bench::treeFindQueryDescendants},
        {"FindQuery/Filter", bench::treeFindQueryFilter},
        {"FindKeyToCount", bench::treeFindKeyToCount},
        {"FindNextMatch", bench::treeNextMatch},
        {"FindOnlyMatchesToggle", bench::treeOnlyMatchesToggle},
        {"FindNextMatchOnlyMatches", bench::treeNextMatchOnlyMatches},
        {"TreeExpandToLevel", treeExpandToLevel},
    };
    for (const char* kind : {"record", "number"}) {
        for (const Size& s : sizes) {
            for (const auto& entry : cases) {
                // Named apart: clang 14 cannot capture a structured binding.
                const auto fn = entry.second;
                const std::string full = std::string(entry.first) + "/" + kind + "/" + s.label;
                const std::string k = kind;
                const std::size_t bytes = s.bytes;
                const std::string label = s.label;
                benchmark::RegisterBenchmark(full.c_str(), [fn, k, bytes,
                                                            label](benchmark::State& st) {
                    fn(st, bench::fixture(k, bytes, label));
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    // The find bar's goals are also set for 200 MB: the finds alone at that size, on records.
    const std::pair<const char*, Case> bigCases[] = {
        {"FindText", bench::treeFindText},
        {"FindQuery/Descendants", bench::treeFindQueryDescendants},
        {"FindQuery/Filter", bench::treeFindQueryFilter},
    };
    for (const auto& entry : bigCases) {
        const auto fn = entry.second;
        const std::string full = std::string(entry.first) + "/record/200MB";
        benchmark::RegisterBenchmark(full.c_str(), [fn](benchmark::State& st) {
            fn(st, bench::fixture("record", 200000000, "200MB"));
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("TreePaint/long-string/50MB", [](benchmark::State& st) {
        treePaintLongString(st, 50000000);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
