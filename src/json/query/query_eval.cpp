// Evaluation. Segments are applied one after another, each turning a nodelist into the next;
// a descendant segment walks its subtree with an explicit stack, so that neither the number of
// segments nor the depth of the document costs call depth. The call depth that remains follows
// the query's own nesting (a filter's expression may hold queries with filters of their own),
// which the parse bounds. Nodelists and walk stacks are taken from pools that live for one
// evaluation, so that a filter tried on a million nodes allocates nothing once warm.
#include "query_ast.h"
#include "query_compare.h"
#include "query_node_list.h"
#include "query_visits.h"

#include <deque>
#include <new>
#include <unordered_map>

namespace halvo::json {

namespace query {

namespace {

using detail::ValueAccess;
using detail::ValueRep;
using Node = detail::NodeListAccess::Node;
using Step = detail::NodeListAccess::Step;

// Applies a parsed query to one document and collects the selected nodes, with path steps if asked
// for. run() starts evalPath() at the root; that passes a nodelist through each segment,
// applySegment() and descend() pick the nodes to try, and applySelector() hands matches to emit().
// A filter goes through test(), whose queries re-enter evalPath() from the current node, so the
// scratch state (FPool, FStacks) has to bear nested use. Visits, comparisons and regex runs share
// the one budget in FVisits. A limit that is passed is thrown as EvalFailure, which ends the whole
// evaluation.
class Evaluator {
public:
    // The query and the root are held by reference and pointer, so both must outlive the
    // evaluator. FCompare is built on FVisits, which therefore has to stay declared before it.
    Evaluator(const JsonQueryImpl& q, const TJSONValue& root, const EvalOptions& options)
        : FQ(q), FRoot(&root), FMaxNodes(options.maxNodes), FVisits(options), FCompare(FVisits),
          FRunners(q.regexes.size()) {}

    // Steps must come in empty: the root's step has to land at index 0, since the start node names
    // step 0 as its own. Without paths no step is recorded and every node carries step 0.
    void run(bool withPaths, std::vector<Node>& out, std::vector<Step>& steps) {
        FSteps = withPaths ? &steps : nullptr;
        if (FSteps)
            FSteps->push_back({0, 0, nullptr});
        evalPath(FQ.paths[FQ.main], Node{FRoot, 0}, out, withPaths);
    }

private:
    // Hands out an empty list that keeps the capacity of its earlier use. Clearing happens here,
    // so give() may take lists back with their old contents.
    std::vector<Node> take() {
        if (FPool.empty())
            return {};
        std::vector<Node> v = std::move(FPool.back());
        FPool.pop_back();
        v.clear();
        return v;
    }
    // Takes a list back for later reuse. When an exception skips this call the list is simply
    // destroyed, and the pool goes with the evaluator.
    void give(std::vector<Node>&& v) { FPool.push_back(std::move(v)); }

    // Appends one selected node. Steps form a tree through parent indexes: a path is read by going
    // from a node's step up to step 0, so a step must be recorded before any node below it.
    void emit(std::vector<Node>& out, const TJSONValue* value, std::uint32_t parentStep,
              std::uint32_t index, const TJSONPair* member, bool withPaths) {
        FVisits.tick();
        // Tested before the append, so exactly FMaxNodes nodes are allowed: with a limit of 2, the
        // third throws. The list measured is the one being filled, so the limit also holds for the
        // lists between segments and for those of queries inside filters.
        if (out.size() >= FMaxNodes)
            throw EvalFailure{EvalStatus::TooManyNodes,
                              "more than " + std::to_string(FMaxNodes) + " nodes selected"};
        std::uint32_t step = 0;
        if (withPaths) {
            FSteps->push_back({parentStep, index, member});
            step = static_cast<std::uint32_t>(FSteps->size() - 1);
        }
        out.push_back({value, step});
    }

    // Works with two lists: cur holds the nodes reached so far, next receives what the current
    // segment selects from them, and the two swap after each segment. Results are appended to out
    // in order, and duplicates stay. A path without segments selects its start node alone.
    void evalPath(const Path& path, Node start, std::vector<Node>& out, bool withPaths) {
        if (path.segments.empty()) {
            out.push_back(start);
            return;
        }
        // A filter in one of the segments may call evalPath() again while these lists are in use,
        // so each call takes its own pair instead of sharing fields.
        std::vector<Node> cur = take();
        std::vector<Node> next = take();
        cur.push_back(start);
        for (const Segment& seg : path.segments) {
            next.clear();
            for (const Node& n : cur)
                applySegment(seg, n, next, withPaths);
            cur.swap(next);
            // An empty list can select nothing further, so the remaining segments are skipped.
            if (cur.empty())
                break;
        }
        // With nothing in out yet, the buffers change hands instead of being copied; the old
        // buffer of out then goes to the pool through cur.
        if (out.empty())
            out.swap(cur);
        else
            out.insert(out.end(), cur.begin(), cur.end());
        give(std::move(cur));
        give(std::move(next));
    }

    // Runs the selectors in the order written, each over the whole node, so a child matched by two
    // selectors is selected twice: [0,0] gives the first element two times.
    void applySegment(const Segment& seg, const Node& node, std::vector<Node>& out,
                      bool withPaths) {
        if (!seg.descendant) {
            for (const Selector& sel : seg.selectors)
                applySelector(sel, node, out, withPaths);
            return;
        }
        descend(seg, node, out, withPaths);
    }

    // One container on the walk: its representation, the index of the next child to visit, and the
    // path step its children name as parent.
    struct Frame {
        const ValueRep* rep;
        std::uint32_t next;
        std::uint32_t step;
    };

    // Visits Node and its descendants, each before its children, and applies the selectors to
    // each. Only containers can give results, so only they need a path step of their own.
    void descend(const Segment& seg, const Node& node, std::vector<Node>& out, bool withPaths) {
        // The start node is tried first, with the step it already has, so the loop below only has
        // to record steps for containers found further down.
        for (const Selector& sel : seg.selectors)
            applySelector(sel, node, out, withPaths);
        const ValueRep& top = repOf(node.value);
        if (!isContainer(top) || top.count == 0)
            return;
        // Selectors applied during this walk may run a filter with a descendant segment of its
        // own. Each nested walk therefore uses the stack one level deeper, and a stack is added
        // only when a new depth is first reached.
        if (FStackDepth == FStacks.size())
            FStacks.emplace_back();
        std::vector<Frame>& stack = FStacks[FStackDepth++];
        stack.clear();
        stack.push_back({&top, 0, node.step});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == f.rep->count) {
                stack.pop_back();
                continue;
            }
            FVisits.tick();
            // Advanced before the child is pushed, so that the walk resumes at the following child
            // once this one's subtree is done.
            const std::uint32_t i = f.next++;
            const TJSONValue* child;
            const TJSONPair* member = nullptr;
            if (f.rep->kind == TJSONKind::Object) {
                member = ValueAccess::member(*f.rep, i);
                child = ValueAccess::pairValue(*member);
            } else {
                child = ValueAccess::element(*f.rep, i);
            }
            const ValueRep& rep = repOf(child);
            if (!isContainer(rep) || rep.count == 0)
                continue; // selectors find nothing in a scalar or an empty container
            std::uint32_t step = 0;
            if (withPaths) {
                // This step serves as parent for everything selected under the child. It is
                // recorded even if the selectors then find nothing there.
                FSteps->push_back({f.step, i, member});
                step = static_cast<std::uint32_t>(FSteps->size() - 1);
            }
            const Node childNode{child, step};
            for (const Selector& sel : seg.selectors)
                applySelector(sel, childNode, out, withPaths);
            stack.push_back({&rep, 0, step}); // F is not to be touched after this
        }
        // Releases this walk's stack for reuse. An exception skips this line, which does no harm
        // as the evaluator is not used again after one.
        --FStackDepth;
    }

    static bool isContainer(const ValueRep& r) {
        return r.kind == TJSONKind::Object || r.kind == TJSONKind::Array;
    }

    // Appends the children of one node that the selector picks. A selector that does not suit the
    // node's kind, such as a name on an array, picks nothing and is no error.
    void applySelector(const Selector& sel, const Node& node, std::vector<Node>& out,
                       bool withPaths) {
        const ValueRep& rep = repOf(node.value);
        switch (sel.kind) {
        case Selector::Kind::Name:
            if (rep.kind != TJSONKind::Object)
                return;
            // Goes on after a match: if an object repeats a name, every member with it is
            // selected. singular() differs and stops at the first.
            for (std::uint32_t i = 0; i < rep.count; ++i) {
                const TJSONPair* m = ValueAccess::member(rep, i);
                if (memberName(*m) == sel.name)
                    emit(out, ValueAccess::pairValue(*m), node.step, i, m, withPaths);
            }
            return;
        case Selector::Kind::Wildcard:
            if (rep.kind == TJSONKind::Object) {
                for (std::uint32_t i = 0; i < rep.count; ++i) {
                    const TJSONPair* m = ValueAccess::member(rep, i);
                    emit(out, ValueAccess::pairValue(*m), node.step, i, m, withPaths);
                }
            } else if (rep.kind == TJSONKind::Array) {
                for (std::uint32_t i = 0; i < rep.count; ++i)
                    emit(out, ValueAccess::element(rep, i), node.step, i, nullptr, withPaths);
            }
            return;
        case Selector::Kind::Index: {
            if (rep.kind != TJSONKind::Array)
                return;
            const std::int64_t len = rep.count;
            // Negative indexes count from the end: with 3 elements, -1 becomes 2, while -4 becomes
            // -1 and selects nothing. The sum is done in 64 bits, and the cast to 32 bits is sound
            // only after the range test.
            const std::int64_t i = sel.index < 0 ? len + sel.index : sel.index;
            if (i >= 0 && i < len)
                emit(out, ValueAccess::element(rep, static_cast<std::uint32_t>(i)), node.step,
                     static_cast<std::uint32_t>(i), nullptr, withPaths);
            return;
        }
        case Selector::Kind::Slice:
            if (rep.kind == TJSONKind::Array)
                slice(sel, rep, node, out, withPaths);
            return;
        case Selector::Kind::Filter:
            if (rep.kind == TJSONKind::Object) {
                for (std::uint32_t i = 0; i < rep.count; ++i) {
                    // Each child tried costs a visit, whether or not it passes, so a filter that
                    // selects nothing still uses up the budget.
                    FVisits.tick();
                    const TJSONPair* m = ValueAccess::member(rep, i);
                    if (test(sel.filter, ValueAccess::pairValue(*m)))
                        emit(out, ValueAccess::pairValue(*m), node.step, i, m, withPaths);
                }
            } else if (rep.kind == TJSONKind::Array) {
                for (std::uint32_t i = 0; i < rep.count; ++i) {
                    FVisits.tick();
                    const TJSONValue* e = ValueAccess::element(rep, i);
                    if (test(sel.filter, e))
                        emit(out, e, node.step, i, nullptr, withPaths);
                }
            }
            return;
        }
    }

    // RFC 9535 section 2.3.4.2.2.
    void slice(const Selector& sel, const ValueRep& rep, const Node& node, std::vector<Node>& out,
               bool withPaths) {
        const std::int64_t len = rep.count;
        const std::int64_t step = sel.hasStep ? sel.step : 1;
        // A step of zero selects nothing; without this return the second loop below would never
        // advance.
        if (step == 0)
            return;
        const std::int64_t start = sel.hasStart ? sel.index : (step > 0 ? 0 : len - 1);
        // The default end for a negative step is -len - 1 because it still goes through
        // normalize(), which turns it into -1, just before the first element. A plain -1 would
        // become len - 1 and leave the slice empty.
        const std::int64_t end = sel.hasEnd ? sel.end : (step > 0 ? len : -len - 1);
        const auto normalize = [len](std::int64_t i) { return i >= 0 ? i : len + i; };
        const std::int64_t nStart = normalize(start), nEnd = normalize(end);
        const auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
            return v < lo ? lo : (v > hi ? hi : v);
        };
        if (step > 0) {
            // Bounds are clamped to 0..len with the end exclusive. With 5 elements, [1:-1:2] gives
            // lower 1 and upper 4, and selects 1 and 3.
            const std::int64_t lower = clamp(nStart, 0, len), upper = clamp(nEnd, 0, len);
            for (std::int64_t i = lower; i < upper; i += step) {
                FVisits.tick();
                emit(out, ValueAccess::element(rep, static_cast<std::uint32_t>(i)), node.step,
                     static_cast<std::uint32_t>(i), nullptr, withPaths);
            }
        } else {
            // Going down, the bounds are clamped to -1..len - 1, where -1 lets the walk include
            // element 0. With 5 elements, [::-2] gives upper 4 and lower -1, and selects 4, 2 and
            // 0.
            const std::int64_t upper = clamp(nStart, -1, len - 1);
            const std::int64_t lower = clamp(nEnd, -1, len - 1);
            for (std::int64_t i = upper; lower < i; i += step) {
                FVisits.tick();
                emit(out, ValueAccess::element(rep, static_cast<std::uint32_t>(i)), node.step,
                     static_cast<std::uint32_t>(i), nullptr, withPaths);
            }
        }
    }

    // --- filter expressions

    // The node a singular query reaches from Current, or nullptr. Of several members with the
    // name asked for, the first.
    const TJSONValue* singular(const Path& path, const TJSONValue* current) const {
        const TJSONValue* v = path.absolute ? FRoot : current;
        for (const Segment& seg : path.segments) {
            // Only the first selector is read, and any kind but a name is taken as an index, so
            // this may be called only for paths the parse has marked singular.
            const Selector& sel = seg.selectors[0];
            const ValueRep& rep = repOf(v);
            const TJSONValue* found = nullptr;
            if (sel.kind == Selector::Kind::Name) {
                if (rep.kind == TJSONKind::Object) {
                    for (std::uint32_t i = 0; i < rep.count; ++i) {
                        const TJSONPair* m = ValueAccess::member(rep, i);
                        if (memberName(*m) == sel.name) {
                            found = ValueAccess::pairValue(*m);
                            break;
                        }
                    }
                }
            } else if (rep.kind == TJSONKind::Array) {
                const std::int64_t len = rep.count;
                const std::int64_t i = sel.index < 0 ? len + sel.index : sel.index;
                if (i >= 0 && i < len)
                    found = ValueAccess::element(rep, static_cast<std::uint32_t>(i));
            }
            // The first segment that finds nothing decides the result. A path without segments
            // never gets here and yields its starting value.
            if (!found)
                return nullptr;
            v = found;
        }
        return v;
    }

    // Decides a filter expression for one child. Operands are indexes into FQ.exprs, and Or and
    // And stop at the first operand that settles them, so later operands may cost no visits at
    // all.
    bool test(std::uint32_t index, const TJSONValue* current) {
        const Expr& e = FQ.exprs[index];
        switch (e.kind) {
        case Expr::Kind::Or:
            for (std::uint32_t o : e.operands)
                if (test(o, current))
                    return true;
            return false;
        case Expr::Kind::And:
            for (std::uint32_t o : e.operands)
                if (!test(o, current))
                    return false;
            return true;
        case Expr::Kind::Not:
            return !test(e.operands[0], current);
        case Expr::Kind::Compare:
            return FCompare.compare(e.op, value(e.operands[0], current),
                                    value(e.operands[1], current));
        case Expr::Kind::Query: {
            const Path& path = FQ.paths[e.path];
            // This asks for existence, not truth: a member whose value is false or null passes the
            // test because the node is there.
            if (path.singular)
                return singular(path, current) != nullptr;
            std::vector<Node> nodes = take();
            // Paths are off: these nodes are dropped after the test, and FSteps may be null. The
            // step 0 given to the start node is never read.
            evalPath(path, Node{path.absolute ? FRoot : current, 0}, nodes, false);
            const bool any = !nodes.empty();
            give(std::move(nodes));
            return any;
        }
        case Expr::Kind::Call:
            return regexCall(index, e, current);
        case Expr::Kind::Literal:
            return false; // the parse lets no literal stand as a test
        }
        return false;
    }

    // Computes one operand of a comparison or one argument of a function. A literal is passed on
    // by pointer into the query, and a singular query that reaches no node becomes Nothing, which
    // is distinct from a node holding JSON null.
    Val value(std::uint32_t index, const TJSONValue* current) {
        const Expr& e = FQ.exprs[index];
        Val v;
        switch (e.kind) {
        case Expr::Kind::Literal:
            v.kind = Val::Kind::Literal;
            v.literal = &e;
            return v;
        case Expr::Kind::Query:
            v.node = singular(FQ.paths[e.path], current);
            v.kind = v.node ? Val::Kind::Node : Val::Kind::Nothing;
            return v;
        case Expr::Kind::Call:
            return call(e, current);
        default:
            return v; // the parse lets only values through here
        }
    }

    // Evaluates the functions that return a value; match() and search() go through regexCall(). An
    // argument without a usable result leaves v as constructed.
    Val call(const Expr& e, const TJSONValue* current) {
        Val v;
        if (e.function == Function::Length) {
            const Val arg = value(e.operands[0], current);
            if (arg.kind == Val::Kind::Literal) {
                if (arg.literal->literal == LiteralKind::String) {
                    v.kind = Val::Kind::Int;
                    // Length is counted in code points, not 16-bit units, so a character stored as
                    // a surrogate pair counts once.
                    v.n = static_cast<std::int64_t>(codePointCount(arg.literal->text));
                }
            } else if (arg.kind == Val::Kind::Node) {
                const ValueRep& r = repOf(arg.node);
                if (r.kind == TJSONKind::String) {
                    v.kind = Val::Kind::Int;
                    v.n = static_cast<std::int64_t>(codePointCount(stringText(r)));
                } else if (isContainer(r)) {
                    v.kind = Val::Kind::Int;
                    // An array's length is its number of elements, an object's its number of
                    // members; scalars other than strings leave v untouched.
                    v.n = r.count;
                }
            }
            return v;
        }
        // count() and value() take a nodelist.
        const Expr& arg = FQ.exprs[e.operands[0]];
        const Path& path = FQ.paths[arg.path];
        std::vector<Node> nodes = take();
        evalPath(path, Node{path.absolute ? FRoot : current, 0}, nodes, false);
        if (e.function == Function::Count) {
            v.kind = Val::Kind::Int;
            // Nothing removes duplicates from the nodelist, so count() over $[0,0] is 2 when the
            // array has a first element.
            v.n = static_cast<std::int64_t>(nodes.size());
        } else if (nodes.size() == 1) {
            // value() gives a result only for exactly one node; none, or two and more, leave v as
            // constructed.
            v.kind = Val::Kind::Node;
            v.node = nodes[0].value;
        }
        give(std::move(nodes));
        return v;
    }

    // The last pattern compiled for a call whose pattern comes from the document, kept so that a
    // run of nodes with the same pattern compiles it once.
    struct DynamicRegex {
        OwnedText text;
        std::unique_ptr<CompiledRegex> regex;
        RegexRunner runner;
    };

    // Answers match() and search() for one node. A subject or pattern that is missing or not a
    // string makes the test false instead of failing the evaluation.
    bool regexCall(std::uint32_t index, const Expr& e, const TJSONValue* current) {
        Comparable subject, pattern;
        toComparable(value(e.operands[0], current), subject);
        if (subject.nothing || subject.kind != TJSONKind::String)
            return false;
        const CompiledRegex* regex;
        RegexRunner* runner;
        // A pattern already compiled with the query is used from FQ.regexes, and the runner at the
        // same index in FRunners goes with it.
        if (e.regex != kNone) {
            regex = FQ.regexes[e.regex].get();
            runner = &FRunners[e.regex];
        } else {
            toComparable(value(e.operands[1], current), pattern);
            if (pattern.nothing || pattern.kind != TJSONKind::String)
                return false;
            DynamicRegex& slot = FDynamic[index];
            // There is one slot for each call expression, holding only its latest pattern:
            // patterns a, a, b compile twice, and a, b, a three times.
            if (!slot.regex || slot.text != pattern.text) {
                slot.text = OwnedText(pattern.text);
                slot.regex = compileIRegexp(pattern.text);
                // The runner has worked with the previous pattern, so it is replaced together with
                // the regex.
                slot.runner = RegexRunner();
            }
            regex = slot.regex.get();
            runner = &slot.runner;
        }
        // A regex without a compiled pattern matches nothing, and the call is false.
        if (!regex->pattern)
            return false;
        const bool whole = e.function == Function::Match;
        FVisits.tick();
        switch (runner->run(*regex->pattern, subject.text, whole, FVisits.budget())) {
        case RegexOutcome::Match:
            return true;
        case RegexOutcome::NoMatch:
            return false;
        case RegexOutcome::BudgetSpent:
            FVisits.budgetSpent();
        case RegexOutcome::TooCostly:
            break;
        }
        // The position is stored 0-based and reported 1-based: a call at position 4 is reported as
        // at 5.
        throw EvalFailure{EvalStatus::RegexTooCostly,
                          "at " + std::to_string(e.position + 1) + ": " +
                              (whole ? "match()" : "search()") +
                              " gave up: its regular expression ran past its time or memory limit"};
    }

    const JsonQueryImpl& FQ;
    const TJSONValue* FRoot;
    std::size_t FMaxNodes;
    VisitBudget FVisits;
    FilterComparison FCompare;
    // Null when no paths are wanted; emit() and descend() touch it only if withPaths is set.
    std::vector<Step>* FSteps = nullptr;
    std::vector<std::vector<Node>> FPool;
    // A deque: a nested walk may add a stack while an outer walk holds a reference to its own.
    std::deque<std::vector<Frame>> FStacks;
    // The number of walks now running, which is also the index of the next free stack. Stacks
    // beyond it keep their capacity for later walks.
    std::size_t FStackDepth = 0;
    std::vector<RegexRunner> FRunners;
    std::unordered_map<std::uint32_t, DynamicRegex> FDynamic;
};

} // namespace

} // namespace query

std::string QueryError::message() const {
    return "at " + std::to_string(position) + ": " + reason;
}

// These are defaulted here, where the type behind FImpl is complete, as destroying it requires.
JsonQuery::JsonQuery() = default;
JsonQuery::~JsonQuery() = default;
JsonQuery::JsonQuery(JsonQuery&&) noexcept = default;
JsonQuery& JsonQuery::operator=(JsonQuery&&) noexcept = default;

JsonQuery JsonQuery::compile(std::string_view utf8, QueryError& error) {
    JsonQuery q;
    q.FImpl = query::compileText(utf8, error);
    return q;
}

JsonQuery JsonQuery::compile(std::u16string_view utf16, QueryError& error) {
    JsonQuery q;
    q.FImpl = query::compileText(utf16, error);
    return q;
}

// All scratch state lives in an Evaluator made for this call. Nothing may escape a noexcept
// function, so failures come back as a status, and a query without an implementation gives a
// default result.
EvalResult JsonQuery::evaluate(const TJSONValue& root, const EvalOptions& options) const noexcept {
    EvalResult result;
    if (!FImpl)
        return result;
    try {
        query::Evaluator ev(*FImpl, root, options);
        ev.run(options.wantPaths, result.nodes.FNodes, result.nodes.FSteps);
    } catch (const query::EvalFailure& f) {
        // Drops the nodes and steps gathered before the failure, so that no partial result is
        // returned with an error status.
        result = {};
        result.status = f.status;
        result.message = f.message;
    } catch (const std::exception&) {
        // Only allocation can fail here (std::bad_alloc, or a vector past its maximum size).
        result = {};
        result.status = EvalStatus::OutOfMemory;
        result.message = "out of memory";
    }
    return result;
}

} // namespace halvo::json
