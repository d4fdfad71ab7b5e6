// The parse: one pass over the bytes with an explicit stack of open containers, so that its
// call depth does not grow with the nesting of the text. A loop takes one step at a time, each
// step naming the next: a value (or the opening of a container), a member's name and colon, or
// what may follow a value. Finished values wait as plain records on a value stack; when a
// container closes, its children's records are copied side by side into the arena, so that
// every container's members or elements are contiguous.
#include "halvo/json/json_cost.h"
#include "halvo/memory/large_memory.h"
#include "halvo/text/json_whitespace.h"
#include "halvo/text/utf.h"
#include "json_access.h"
#include "json_arena.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>

using halvo::json::TJSONKind;
#endif

using namespace halvo::json::detail;

namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Which whitespace may stand outside strings: none, RFC 8259's between tokens, or the window's
// document's anywhere (see TJSONParseOptions::skipDocumentWhitespace).
enum class Ws : std::uint8_t { None, Rfc, Document };

bool isNumberByte(std::uint8_t c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The first byte at or after P that ends a plain run inside a string: a quote, a backslash or a
// byte of a multi-byte character. End when there is none.
const std::uint8_t* scanPlainRun(const std::uint8_t* p, const std::uint8_t* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        // The sign bit of a byte of v marks a non-ASCII byte.
        const int mask = _mm_movemask_epi8(_mm_or_si128(hit, v));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p < 0x80)
        ++p;
    return p;
}

void widen(char16_t* dst, const std::uint8_t* src, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct ArenaDeleter {
    void operator()(JsonArena* a) const noexcept { JsonArena::Destroy(a); }
};
using ArenaPtr = std::unique_ptr<JsonArena, ArenaDeleter>;

struct Frame {
    std::size_t base; // first record of this container on the value stack
    bool object;
};

// The records of the open containers' children. A text of S bytes can hold at most S / 2 + 2
// of them at once (a value and its comma take two bytes, a name and its colon three), so the
// stack takes room for that many at the start: pages are only used once written, and the
// stack never has to grow, which would copy all it holds into a buffer twice its size while
// the old one is still there (three times what it holds, for a moment). Where that room is not
// to be had it grows as usual. When the root container closes holding most of what the stack
// ever held (a long array of numbers, say), its records stay where they are and the arena
// takes the buffer, instead of a second copy of them beside the first.
class RecordStack {
public:
    RecordStack() = default;
    RecordStack(const RecordStack&) = delete;
    RecordStack& operator=(const RecordStack&) = delete;
    ~RecordStack() {
        halvo::freeLarge(FData, FCapacity * kValueRecordSize, halvo::kParseLargeFromBytes);
    }

    void reserveForText(std::size_t textBytes) {
        try {
            grow(textBytes / 2 + 2);
        } catch (const std::bad_alloc&) {
            grow(64); // room for the bound is not to be had: grow as the text needs
        }
    }

    std::size_t size() const { return FSize; }
    ValueRep* data() { return FData; }
    ValueRep& operator[](std::size_t i) { return FData[i]; }
    void push(const ValueRep& r) {
        if (FSize == FCapacity)
            grow(FCapacity * 2);
        FData[FSize++] = r;
        if (FSize > FMostHeld)
            FMostHeld = FSize;
    }
    void shrinkTo(std::size_t size) { FSize = size; }

    // Whether the records from 0 to size() are most of what the buffer's written pages hold.
    bool holdsMostOfItsPages() const { return FSize * 4 >= FMostHeld * 3; }
    // Hands the buffer to the arena, which frees it; the stack is empty afterwards.
    void handTo(JsonArena& arena) {
        arena.adopt(FData, FCapacity * kValueRecordSize);
        FData = nullptr;
        FCapacity = 0;
        FSize = 0;
        FMostHeld = 0;
    }

private:
    void grow(std::size_t capacity) {
        if (capacity <= FCapacity)
            return;
        if (capacity > std::numeric_limits<std::size_t>::max() / kValueRecordSize)
            throw std::bad_alloc();
        auto* data = static_cast<ValueRep*>(
            halvo::allocateLarge(capacity * kValueRecordSize, halvo::kParseLargeFromBytes));
        if (FSize != 0)
            std::memcpy(data, FData, FSize * kValueRecordSize);
        halvo::freeLarge(FData, FCapacity * kValueRecordSize, halvo::kParseLargeFromBytes);
        FData = data;
        FCapacity = capacity;
    }

    ValueRep* FData = nullptr;
    std::size_t FCapacity = 0;
    std::size_t FSize = 0;
    std::size_t FMostHeld = 0;
};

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
    void describeFailure(halvo::json::TJSONParseError& e) const {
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

    bool skippedWhitespace() const { return FSkipped; }
    bool skippedBeyondRfc() const { return FBeyondRfc; }

    std::unique_ptr<TJSONValue> run() {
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

    bool parse() {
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

    Step finished(const ValueRep& r) {
        emit(r);
        return Step::AfterValue;
    }

    Step value() {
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
            return literal("true", 4) ? finished({TJSONKind::True, 0, 0, 0, {nullptr}})
                                      : Step::Failed;
        case 'f':
            return literal("false", 5) ? finished({TJSONKind::False, 0, 0, 0, {nullptr}})
                                       : Step::Failed;
        case 'n':
            return literal("null", 4) ? finished({TJSONKind::Null, 0, 0, 0, {nullptr}})
                                      : Step::Failed;
        default: {
            ValueRep r;
            return parseNumber(r) ? finished(r) : Step::Failed;
        }
        }
    }

    // P_ stands on the opening bracket. The depth counts the container being opened, so an
    // empty one is refused past the limit as well.
    Step open(bool object) {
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

    Step memberName() {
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

    Step afterValue() {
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

    bool close() {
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

    bool literal(const char* word, std::size_t n) {
        if constexpr (Mode == Ws::Document) {
            for (std::size_t i = 0; i < n; ++i) {
                if (FP == FEnd || *FP != static_cast<std::uint8_t>(word[i]))
                    return false;
                // Whitespace after the last letter is the next step's to skip.
                if (i + 1 < n) {
                    const std::uint8_t* const past = FP + 1;
                    next();
                    FBeyondRfc |= FP != past;
                } else {
                    ++FP;
                }
            }
            return true;
        }
        if (static_cast<std::size_t>(FEnd - FP) < n || std::memcmp(FP, word, n) != 0)
            return false;
        FP += n;
        return true;
    }

    bool finishText(TJSONKind kind, const std::uint8_t* s, std::size_t n, ValueRep& out) {
        if (n > kMaxCount)
            return false;
        if (n <= kInlineUnits) {
            out = {kind, kFlagInlineText, 0, static_cast<std::uint32_t>(n), {nullptr}};
            widen(out.units, s, n);
            return true;
        }
        auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
        widen(dst, s, n);
        out = {kind, 0, 0, static_cast<std::uint32_t>(n), {dst}};
        return true;
    }

    bool parseNumber(ValueRep& out) {
        const std::uint8_t* s = FP;
        FInsideSkipped = false;
        if (*FP == '-')
            next();
        if (FP == FEnd)
            return false;
        if (*FP == '0') {
            next();
        } else if (*FP >= '1' && *FP <= '9') {
            digits();
        } else {
            return false;
        }
        if (atByte('.')) {
            next();
            if (FP == FEnd || !isDigit(*FP))
                return false;
            digits();
        }
        if (FP < FEnd && (*FP == 'e' || *FP == 'E')) {
            next();
            if (FP < FEnd && (*FP == '+' || *FP == '-'))
                next();
            if (FP == FEnd || !isDigit(*FP))
                return false;
            digits();
        }
        if constexpr (Mode == Ws::Document) {
            // The number's own bytes, without the whitespace between and after them.
            if (FInsideSkipped) {
                FNumber.clear();
                bool gap = false; // whitespace after some of the number's bytes
                for (const std::uint8_t* b = s; b < FP; ++b) {
                    if (isNumberByte(*b)) {
                        FNumber += static_cast<char>(*b);
                        // Whitespace that only follows the number stands between tokens.
                        FBeyondRfc |= gap;
                    } else {
                        gap = true;
                    }
                }
                return finishText(TJSONKind::Number,
                                  reinterpret_cast<const std::uint8_t*>(FNumber.data()),
                                  FNumber.size(), out);
            }
        }
        return finishText(TJSONKind::Number, s, static_cast<std::size_t>(FP - s), out);
    }

    // P_ stands after the opening quote.
    bool parseString(ValueRep& out) {
        const std::uint8_t* run = FP;
        const std::uint8_t* q = scanPlainRun(FP, FEnd);
        if (q == FEnd)
            return false;
        if (*q == '"') { // the common case: plain ASCII, nothing to decode
            FP = q + 1;
            return finishText(TJSONKind::String, run, static_cast<std::size_t>(q - run), out);
        }
        FScratch.clear();
        while (true) {
            const std::size_t old = FScratch.size();
            FScratch.resize(old + static_cast<std::size_t>(q - run));
            widen(FScratch.data() + old, run, static_cast<std::size_t>(q - run));
            FP = q;
            if (FP == FEnd)
                return false;
            const std::uint8_t c = *FP;
            if (c == '"') {
                ++FP;
                break;
            }
            if (c == '\\') {
                if (!parseEscape())
                    return false;
            } else {
                halvo::text::appendUtf16(FScratch, halvo::text::decodeUtf8Char(FP, FEnd));
            }
            run = FP;
            q = scanPlainRun(FP, FEnd);
        }
        const std::size_t n = FScratch.size();
        if (n > kMaxCount)
            return false;
        if (n <= kInlineUnits) {
            out = {TJSONKind::String, kFlagInlineText, 0, static_cast<std::uint32_t>(n), {nullptr}};
            std::copy_n(FScratch.data(), n, out.units);
            return true;
        }
        auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
        if (n != 0)
            std::memcpy(dst, FScratch.data(), n * sizeof(char16_t));
        out = {TJSONKind::String, 0, 0, static_cast<std::uint32_t>(n), {dst}};
        return true;
    }

    // P_ stands on the backslash.
    bool parseEscape() {
        ++FP;
        if (FP == FEnd)
            return false;
        char16_t unit;
        switch (*FP++) {
        case '"':
            unit = u'"';
            break;
        case '\\':
            unit = u'\\';
            break;
        case '/':
            unit = u'/';
            break;
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            if (FEnd - FP < 4)
                return false;
            unsigned v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hexValue(FP[i]);
                if (h < 0)
                    return false;
                v = (v << 4) | static_cast<unsigned>(h);
            }
            FP += 4;
            // The unit as spelled: a surrogate stays a unit of its own, paired or not.
            unit = static_cast<char16_t>(v);
            break;
        }
        default:
            return false;
        }
        FScratch += unit;
        return true;
    }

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
