// The parse's one pass (see json_parser.cpp): its cursor over the bytes, its whitespace modes and
// the steps it takes. Private to the parse; its steps are defined by idea in json_parser.cpp (the
// driver and the containers), json_parse_numbers.h (numbers and literals) and
// json_parse_strings.h (strings and their escapes), all in the one translation unit of
// json_parser.cpp, so that the steps inline into the loop as one file's would.
#pragma once

#include "halvo/text/json_whitespace.h"
#include "json_access.h"
#include "json_parse_stack.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvo::json::detail::parse {
// One translation unit includes these (json_parser.cpp): its names stay its own, as they
// were in one file, so that the compiler may inline a step into its only caller.
namespace {

inline bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Which whitespace may stand outside strings: none, RFC 8259's between tokens, or the window's
// document's anywhere (see TJSONParseOptions::skipDocumentWhitespace).
enum class Ws : std::uint8_t { None, Rfc, Document };

enum class Step : std::uint8_t {
    Value,      // a value, or the opening of a container
    MemberName, // a member's name and its colon
    AfterValue, // a comma, the end of the open container, or the end of the text
    Done,       // exactly one value and nothing after it
    Failed,
};

template <Ws Mode> class Parser {
public:
    Parser(const std::uint8_t* begin, const std::uint8_t* end, std::size_t maxDepth)
        : FP(begin), FEnd(end), FMaxDepth(maxDepth), FBegin(begin) {}

    // After a failed run: where it stopped and what the step it was taking wanted there.
    void describeFailure(halvo::json::TJSONParseError& e) const;

    bool skippedWhitespace() const { return FSkipped; }
    bool skippedBeyondRfc() const { return FBeyondRfc; }

    std::unique_ptr<TJSONValue> run();

private:
    // Whether any whitespace was skipped.
    bool skipWs() {
        // Most places hold none: one comparison says so.
        if constexpr (Mode == Ws::None)
            return false;
        if (FP == FEnd ||
            (Mode == Ws::Rfc ? *FP > 0x20 : !halvo::text::mayStartDocumentWhitespace(*FP)))
            return false;
        const std::uint8_t* const from = FP;
        if constexpr (Mode == Ws::Rfc) {
            while (FP < FEnd && halvo::text::isJsonWhitespace(*FP))
                ++FP;
        } else if constexpr (Mode == Ws::Document) {
            while (FP < FEnd) {
                const std::size_t n = halvo::text::documentWhitespaceLength(FP, FEnd);
                if (n == 0)
                    break;
                FBeyondRfc |= n != 1 || !halvo::text::isJsonWhitespace(*FP);
                FP += n;
            }
        }
        const bool skipped = FP != from;
        FSkipped |= skipped;
        return skipped;
    }

    // Past the byte P_ stands on, inside a literal or a number: the document's whitespace may
    // stand there too.
    void next() {
        ++FP;
        if constexpr (Mode == Ws::Document)
            FInsideSkipped |= skipWs();
    }

    // Past a run of digits, and in the document's mode past whitespace and digits after it.
    void digits() {
        while (true) {
            while (FP < FEnd && isDigit(*FP))
                ++FP;
            if constexpr (Mode != Ws::Document)
                return;
            if (!skipWs())
                return;
            FInsideSkipped = true;
            if (FP == FEnd || !isDigit(*FP))
                return;
        }
    }

    bool atByte(std::uint8_t c) const { return FP < FEnd && *FP == c; }

    // A finished value goes where its container wants it: as the root, as the value half of the
    // member opened last, or after the elements so far.
    void emit(const ValueRep& r) {
        if (FFrames.empty())
            FRoot = r;
        else if (FFrames.back().object)
            FStack[FStack.size() - 2] = r;
        else
            FStack.push(r);
    }

    bool parse();

    Step finished(const ValueRep& r) {
        emit(r);
        return Step::AfterValue;
    }

    Step value();

    // P_ stands on the opening bracket. Where the nesting depth is decided (see its definition).
    Step open(bool object);

    Step memberName();

    Step afterValue();

    bool close();

    bool literal(const char* word, std::size_t n);

    bool finishText(TJSONKind kind, const std::uint8_t* s, std::size_t n, ValueRep& out);

    bool parseNumber(ValueRep& out);

    // P_ stands after the opening quote.
    bool parseString(ValueRep& out);

    // P_ stands on the backslash.
    bool parseEscape();

    const std::uint8_t* FP;
    const std::uint8_t* FEnd;
    std::size_t FMaxDepth;
    ValueRep FRoot{};
    ArenaPtr FArena;
    RecordStack FStack;
    std::vector<Frame> FFrames;
    std::u16string FScratch;
    std::string FNumber;
    bool FSkipped = false;
    bool FInsideSkipped = false; // whitespace inside the number being read
    // Whitespace skipped that RFC 8259 does not let stand there: other than space, tab, line
    // feed and carriage return, or inside a number or a literal.
    bool FBeyondRfc = false;
    const std::uint8_t* FBegin;
    Step FLast = Step::Value;
};

} // namespace
} // namespace halvo::json::detail::parse
