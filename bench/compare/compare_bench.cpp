// What comparing two 20 MB replies costs beside the floor it is held to: simdjson's bare DOM
// parse of the earlier reply's bytes (parser reused, no walk). Each pair is a generated reply and
// a later one made from it: about 1% of the scalars changed, one object in 200 without its last
// member, and (the "inserted" pairs) three elements new at the top of every array of 100 or more.
// "rates-like keyed" gives each rate a slug of its own, so that its items match by key; in the
// others the slugs repeat and the items match by position, so an insertion at the top shifts
// every item against its predecessor: the most the comparison can find.
//
//   compare_bench [Google Benchmark options]
#include "halvo/fake_service/rates_reply.h"
#include "halvo/json/json_compare.h"
#include "halvo/text/utf.h"
#include "json_fixtures.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kReplyBytes = 20'000'000;

// The heap the comparison takes beyond its two inputs: every allocation of the process is
// counted, and the peak of what is live is read around one comparison.
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void noteAllocated(void* p) noexcept {
    if (!p)
        return;
    const std::size_t live = gLive += malloc_usable_size(p);
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void noteFreed(void* p) noexcept {
    if (p)
        gLive -= malloc_usable_size(p);
}

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocated(p);
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// g++ takes the free of what the replaced operator new allocated with malloc for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    noteFreed(p);
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    bool chance(std::uint32_t inThousand) { return next() % 1000 < inThousand; }
};

void putString(std::string& out, std::u16string_view text) {
    out += '"';
    for (const char c : halvo::text::utf16ToUtf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Writes the later reply made from Value, changing it on the way.
class Mutator {
public:
    explicit Mutator(bool insert) : FInsert(insert) {}

    void put(std::string& out, const TJSONValue& v) {
        switch (v.kind()) {
        case halvo::json::TJSONKind::Object: {
            const TJSONObject& o = *v.asObject();
            int n = o.Size();
            if (n >= 3 && FRng.chance(5))
                --n; // a member removed
            out += '{';
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                putString(out, o.Get(i)->JsonString()->value());
                out += ':';
                put(out, *o.Get(i)->JsonValue());
            }
            out += '}';
            break;
        }
        case halvo::json::TJSONKind::Array: {
            const TJSONArray& a = *v.asArray();
            out += '[';
            bool first = true;
            if (FInsert && a.Size() >= 100) {
                for (int k = 0; k < 3; ++k, first = false) {
                    if (!first)
                        out += ',';
                    putNew(out, *a.Get(0), k);
                }
            }
            for (int i = 0; i < a.Size(); ++i, first = false) {
                if (!first)
                    out += ',';
                put(out, *a.Get(i));
            }
            out += ']';
            break;
        }
        case halvo::json::TJSONKind::String: {
            std::u16string text(v.asString()->value());
            if (FRng.chance(10))
                text += u'x';
            putString(out, text);
            break;
        }
        case halvo::json::TJSONKind::Number: {
            std::string literal(v.asString()->value().begin(), v.asString()->value().end());
            if (FRng.chance(10))
                literal = literal.starts_with('-') ? "-1" + literal.substr(1) : "1" + literal;
            out += literal;
            break;
        }
        case halvo::json::TJSONKind::True:
            out += FRng.chance(10) ? "false" : "true";
            break;
        case halvo::json::TJSONKind::False:
            out += FRng.chance(10) ? "true" : "false";
            break;
        case halvo::json::TJSONKind::Null:
            out += "null";
            break;
        }
    }

private:
    // A new element like the first: an object gets a slug of its own.
    void putNew(std::string& out, const TJSONValue& like, int k) {
        const TJSONObject* o = like.asObject();
        if (!o) {
            put(out, like);
            return;
        }
        out += '{';
        for (int i = 0; i < o->Size(); ++i) {
            if (i)
                out += ',';
            const std::u16string_view name = o->Get(i)->JsonString()->value();
            putString(out, name);
            out += ':';
            if (name == u"slug")
                out += "\"new-" + std::to_string(k) + "\"";
            else
                put(out, *o->Get(i)->JsonValue());
        }
        out += '}';
    }

    Lcg FRng;
    bool FInsert;
};

// Gives every "slug" value a suffix of its own, so that the items are keyed.
std::string uniqueSlugs(const std::string& reply) {
    std::string out;
    out.reserve(reply.size() + reply.size() / 8);
    std::size_t at = 0, n = 0;
    const std::string_view mark = "\"slug\":\"";
    for (std::size_t hit; (hit = reply.find(mark, at)) != std::string::npos;) {
        const std::size_t close = reply.find('"', hit + mark.size());
        out.append(reply, at, close - at);
        out += '-' + std::to_string(n++);
        at = close;
    }
    out.append(reply, at);
    return out;
}

struct Pair {
    std::string earlier;
    std::string later;
};

const Pair& pairFor(int fixture, bool insert) {
    static std::map<int, Pair> pairs;
    const int id = fixture * 2 + (insert ? 1 : 0);
    auto it = pairs.find(id);
    if (it != pairs.end())
        return it->second;
    Pair p;
    switch (fixture) {
    case 0:
        p.earlier = halvo::fake::ratesLikeReply(kReplyBytes);
        break;
    case 1:
        p.earlier = uniqueSlugs(halvo::fake::ratesLikeReply(kReplyBytes));
        break;
    case 2:
        p.earlier = bench::makeRecordJson(kReplyBytes);
        break;
    default:
        p.earlier = bench::makeNumberJson(kReplyBytes);
        break;
    }
    const auto model = TJSONObject::ParseJSONValue(p.earlier);
    Mutator mutator(insert);
    p.later.reserve(p.earlier.size() + 4096);
    mutator.put(p.later, *model);
    return pairs.emplace(id, std::move(p)).first->second;
}

const char* const kFixtureNames[] = {"rates-like", "rates-like keyed", "records", "numbers"};

void simdjsonParse(benchmark::State& state) {
    const Pair& pair = pairFor(static_cast<int>(state.range(0)), false);
    simdjson::padded_string padded(pair.earlier);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root))
            state.SkipWithError("simdjson refused the reply");
        benchmark::DoNotOptimize(root);
    }
    state.SetLabel(kFixtureNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.earlier.size()));
}

// A walk of the later model that reads every name's and string's units: what any reader of the
// model pays before it compares anything.
std::uint64_t readAll(const TJSONValue& v) {
    std::uint64_t sum = 0;
    const auto text = [&](std::u16string_view units) {
        for (const char16_t u : units)
            sum = sum * 31 + u;
    };
    if (const TJSONObject* o = v.asObject()) {
        for (int i = 0; i < o->Size(); ++i) {
            text(o->Get(i)->JsonString()->value());
            sum += readAll(*o->Get(i)->JsonValue());
        }
    } else if (const TJSONArray* a = v.asArray()) {
        for (int i = 0; i < a->Size(); ++i)
            sum += readAll(*a->Get(i));
    } else if (const TJSONString* s = v.asString()) {
        text(s->value());
    }
    return sum;
}

void walkLaterModel(benchmark::State& state) {
    const Pair& pair = pairFor(static_cast<int>(state.range(0)), false);
    const auto later = TJSONObject::ParseJSONValue(pair.later);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(*later));
    state.SetLabel(kFixtureNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.later.size()));
}

void compareTwoReplies(benchmark::State& state) {
    const bool insert = state.range(1) != 0;
    const Pair& pair = pairFor(static_cast<int>(state.range(0)), insert);
    const auto later = TJSONObject::ParseJSONValue(pair.later);
    if (!later) {
        state.SkipWithError("the later reply does not parse");
        return;
    }
    std::size_t changed = 0, added = 0, removed = 0, kept = 0, peak = 0;
    bool listed = true;
    for (auto _ : state) {
        const std::size_t before = gLive.load();
        gPeak = before;
        const halvo::json::TJSONChanges changes = halvo::json::compareReplies(pair.earlier, *later);
        peak = gPeak.load() - before;
        changed = changes.changedCount();
        added = changes.addedCount();
        removed = changes.removedCount();
        kept = changes.keptBytes();
        listed = changes.status() == halvo::json::TJSONCompareStatus::Compared;
        benchmark::DoNotOptimize(changed);
    }
    // What the result keeps, beside the earlier reply's size (at most 1: its size again); 0
    // listed when there were more changes than that allows.
    state.counters["kept_per_byte"] =
        static_cast<double>(kept) / static_cast<double>(pair.earlier.size());
    state.counters["listed"] = listed ? 1 : 0;
    // The most the comparison had allocated at once (its result included), beside the same.
    state.counters["peak_per_byte"] =
        static_cast<double>(peak) / static_cast<double>(pair.earlier.size());
    state.SetLabel(std::string(kFixtureNames[state.range(0)]) + (insert ? ", inserted" : ""));
    state.counters["changed"] = static_cast<double>(changed);
    state.counters["added"] = static_cast<double>(added);
    state.counters["removed"] = static_cast<double>(removed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.earlier.size()));
}

// The least of the repetitions beside the median: on a machine shared with other work the
// median moves with that work, the least much less.
double least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(simdjsonParse)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);
BENCHMARK(walkLaterModel)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);
BENCHMARK(compareTwoReplies)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);

BENCHMARK_MAIN();
