// The parse: one pass over the bytes with an explicit stack of open containers, so that its
// call depth does not grow with the nesting of the text. A loop takes one step at a time, each
// step naming the next: a value (or the opening of a container), a member's name and colon, or
// what may follow a value. Finished values wait as plain records on a value stack; when a
// container closes, its children's records are copied side by side into the arena, so that
// every container's members or elements are contiguous.
#include "halvo/json/json_cost.h"
#include "json_parse.h"
#include "json_parse_numbers.h"
#include "json_parse_strings.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace halvo::json::detail::parse {
namespace {

template <Ws Mode>
inline void Parser<Mode>::describeFailure(halvo::json::TJSONParseError& e) const {
    e.offset = static_cast<std::size_t>(FP - FBegin);
    e.line = 1;
    const std::uint8_t* lineStart = FBegin;
    for (const std::uint8_t* p = FBegin; p < FP; ++p)
        if (*p == '\n') {
            ++e.line;
            lineStart = p + 1;
        }
    e.column = static_cast<std::size_t>(FP - lineStart) + 1;
    switch (FLast) {
    case Step::MemberName:
        e.expected = "a member name and ':'";
        break;
    case Step::AfterValue:
        e.expected = FFrames.empty()         ? "the end of the text"
                     : FFrames.back().object ? "',' or '}'"
                                             : "',' or ']'";
        break;
    default:
        e.expected = FP < FEnd && (*FP == '[' || *FP == '{') && FFrames.size() >= FMaxDepth
                         ? "no deeper nesting"
                         : "a value";
    }
}

template <Ws Mode> inline std::unique_ptr<TJSONValue> Parser<Mode>::run() {
    // Most texts need a few bytes of records and UTF-16 per byte; the arena grows past that.
    const std::size_t size = static_cast<std::size_t>(FEnd - FP);
    FArena.reset(JsonArena::Create(size * 4 + 64));
    FStack.reserveForText(size);
    FFrames.reserve(16);
    if (!parse())
        return nullptr;
    FRoot.flags |= kFlagRoot;
    void* record = FArena->rootRecord();
    std::memcpy(record, &FRoot, sizeof FRoot);
    FArena.release();
    return std::unique_ptr<TJSONValue>(ValueAccess::valueAt(record));
}

template <Ws Mode> inline bool Parser<Mode>::parse() {
    skipWs();
    Step step = Step::Value;
    while (true) {
        if (step != Step::Failed)
            FLast = step;
        switch (step) {
        case Step::Value:
            step = value();
            break;
        case Step::MemberName:
            step = memberName();
            break;
        case Step::AfterValue:
            step = afterValue();
            break;
        case Step::Done:
            return true;
        case Step::Failed:
            return false;
        }
    }
}

template <Ws Mode> inline Step Parser<Mode>::value() {
    if (FP == FEnd)
        return Step::Failed;
    switch (*FP) {
    case '{':
        return open(true);
    case '[':
        return open(false);
    case '"': {
        ++FP;
        ValueRep r;
        return parseString(r) ? finished(r) : Step::Failed;
    }
    case 't':
        return literal("true", 4) ? finished({TJSONKind::True, 0, 0, 0, {nullptr}}) : Step::Failed;
    case 'f':
        return literal("false", 5) ? finished({TJSONKind::False, 0, 0, 0, {nullptr}})
                                   : Step::Failed;
    case 'n':
        return literal("null", 4) ? finished({TJSONKind::Null, 0, 0, 0, {nullptr}}) : Step::Failed;
    default: {
        ValueRep r;
        return parseNumber(r) ? finished(r) : Step::Failed;
    }
    }
}

// The nesting depth of a document is decided here and nowhere else: a container opened at
// TJSONParseOptions::maxDepth open containers is refused ("no deeper nesting"), an empty one as
// well; the root container is depth 1. The default, kJSONDefaultMaxDepth (10000), is the
// window's; halvo-query lifts the limit. Nothing that reads the model afterwards recurses once
// per level (its walks, json_walk.h and json_rows.h, the finds and a query's descendant segments
// keep their open containers on stacks of their own), so whatever depth the parse lets through
// costs memory, never call depth.
template <Ws Mode> inline Step Parser<Mode>::open(bool object) {
    if (FFrames.size() >= FMaxDepth)
        return Step::Failed;
    ++FP;
    skipWs();
    if (atByte(object ? '}' : ']')) {
        ++FP;
        return finished({object ? TJSONKind::Object : TJSONKind::Array, 0, 0, 0, {nullptr}});
    }
    FFrames.push_back({FStack.size(), object});
    return object ? Step::MemberName : Step::Value;
}

template <Ws Mode> inline Step Parser<Mode>::memberName() {
    if (!atByte('"'))
        return Step::Failed;
    ++FP;
    ValueRep name;
    if (!parseString(name))
        return Step::Failed;
    FStack.push({}); // the value, filled in when it is parsed
    FStack.push(name);
    skipWs();
    if (!atByte(':'))
        return Step::Failed;
    ++FP;
    skipWs();
    return Step::Value;
}

template <Ws Mode> inline Step Parser<Mode>::afterValue() {
    skipWs();
    if (FFrames.empty())
        return FP == FEnd ? Step::Done : Step::Failed;
    if (FP == FEnd)
        return Step::Failed;
    const bool object = FFrames.back().object;
    if (*FP == ',') {
        ++FP;
        skipWs();
        return object ? Step::MemberName : Step::Value;
    }
    if (*FP == (object ? '}' : ']')) {
        ++FP;
        return close() ? Step::AfterValue : Step::Failed;
    }
    return Step::Failed;
}

template <Ws Mode> inline bool Parser<Mode>::close() {
    const Frame f = FFrames.back();
    FFrames.pop_back();
    const std::size_t records = FStack.size() - f.base;
    const std::size_t count = f.object ? records / 2 : records;
    if (count > kMaxCount)
        return false;
    void* mem = nullptr;
    if (FFrames.empty() && f.base == 0 && records != 0 && FStack.holdsMostOfItsPages()) {
        mem = FStack.data();
        FStack.handTo(*FArena);
    } else {
        mem = FArena->allocate(records * kValueRecordSize);
        std::memcpy(mem, FStack.data() + f.base, records * kValueRecordSize);
        FStack.shrinkTo(f.base);
    }
    emit({f.object ? TJSONKind::Object : TJSONKind::Array,
          0,
          0,
          static_cast<std::uint32_t>(count),
          {mem}});
    return true;
}

template <Ws Mode>
std::unique_ptr<TJSONValue> parseWith(const std::uint8_t* begin, const std::uint8_t* end,
                                      const halvo::json::TJSONParseOptions& options,
                                      halvo::json::TJSONParseReport* report) {
    Parser<Mode> parser(begin, end, options.maxDepth);
    std::unique_ptr<TJSONValue> value = parser.run();
    if (report) {
        report->skippedWhitespace = parser.skippedWhitespace();
        report->skippedBeyondRfc = parser.skippedBeyondRfc();
    }
    if (!value && options.error)
        parser.describeFailure(*options.error);
    return value;
}

} // namespace
} // namespace halvo::json::detail::parse

using halvo::json::detail::parse::parseWith;
using halvo::json::detail::parse::Ws;

std::unique_ptr<TJSONValue>
TJSONObject::ParseJSONValue(const std::uint8_t* data, std::size_t size, std::size_t offset,
                            const halvo::json::TJSONParseOptions& options,
                            halvo::json::TJSONParseReport* report) noexcept {
    if (report)
        *report = {};
    if (offset > size || (data == nullptr && size != 0))
        return nullptr;
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* begin = data ? data + offset : &kEmpty;
    const std::uint8_t* end = data ? data + size : &kEmpty;
    if (options.memoryBudget != UINT64_MAX &&
        halvo::json::mayExceedBudget(static_cast<std::uint64_t>(end - begin),
                                     options.memoryBudget)) {
        const halvo::json::TJSONModelCost cost = halvo::json::estimateModelCost(
            {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)});
        if (report)
            report->cost = cost;
        if (cost.peakBytes > options.memoryBudget) {
            if (report)
                report->overBudget = true;
            if (options.error)
                *options.error = {0, 1, 1, "a text whose model fits in the memory budget"};
            return nullptr;
        }
    }
    try {
        if (options.skipDocumentWhitespace)
            return parseWith<Ws::Document>(begin, end, options, report);
        if (options.allowWhitespace)
            return parseWith<Ws::Rfc>(begin, end, options, report);
        return parseWith<Ws::None>(begin, end, options, report);
    } catch (const std::exception&) {
        // Out of memory (or a container too large for the stack): the text is refused like any
        // other text that cannot be read.
        if (options.error)
            *options.error = {0, 1, 1, "memory for the parse"};
        return nullptr;
    }
}

std::unique_ptr<TJSONValue>
TJSONObject::ParseJSONValue(std::string_view text, const halvo::json::TJSONParseOptions& options,
                            halvo::json::TJSONParseReport* report) noexcept {
    return ParseJSONValue(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0,
                          options, report);
}
