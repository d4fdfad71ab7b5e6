// The parse: one pass over the bytes with an explicit stack of open containers, so that its
// call depth does not grow with the nesting of the text. A loop takes one step at a time, each
// step naming the next: a value (or the opening of a container), a member's name and colon, or
// what may follow a value. Finished values wait as plain records on a value stack; when a
// container closes, its children's records are copied side by side into the arena, so that
// every container's members or elements are contiguous.
#include "halvo/memory/large_memory.h"
#include "json_access.h"
#include "json_arena.h"
#include "json_utf8.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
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

bool isWs(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

enum class Step : std::uint8_t {
    Value,      // a value, or the opening of a container
    MemberName, // a member's name and its colon
    AfterValue, // a comma, the end of the open container, or the end of the text
    Done,       // exactly one value and nothing after it
    Failed,
};

template <bool AllowWs> class Parser {
public:
    Parser(const std::uint8_t* begin, const std::uint8_t* end, std::size_t maxDepth)
        : FP(begin), FEnd(end), FMaxDepth(maxDepth) {}

    std::unique_ptr<TJSONValue> run() {
        // Most texts need a few bytes of records and UTF-16 per byte; the arena grows past that.
        const std::size_t size = static_cast<std::size_t>(FEnd - FP);
        FArena.reset(JsonArena::Create(size * 4 + 64));
        FStack.reserve(64);
        FFrames.reserve(16);
        if (!parse())
            return nullptr;
        FRoot.flags = kFlagRoot;
        void* record = FArena->rootRecord();
        std::memcpy(record, &FRoot, sizeof FRoot);
        FArena.release();
        return std::unique_ptr<TJSONValue>(ValueAccess::valueAt(record));
    }

private:
    void skipWs() {
        if constexpr (AllowWs) {
            while (FP < FEnd && isWs(*FP))
                ++FP;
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
            FStack.push_back(r);
    }

    bool parse() {
        skipWs();
        Step step = Step::Value;
        while (true) {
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
            return literal("true", 4) ? finished({TJSONKind::True, 0, 0, 0, nullptr})
                                      : Step::Failed;
        case 'f':
            return literal("false", 5) ? finished({TJSONKind::False, 0, 0, 0, nullptr})
                                       : Step::Failed;
        case 'n':
            return literal("null", 4) ? finished({TJSONKind::Null, 0, 0, 0, nullptr})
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
            return finished({object ? TJSONKind::Object : TJSONKind::Array, 0, 0, 0, nullptr});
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
        FStack.push_back({}); // the value, filled in when it is parsed
        FStack.push_back(name);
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
        void* mem = FArena->allocate(records * kValueRecordSize);
        std::memcpy(mem, FStack.data() + f.base, records * kValueRecordSize);
        FStack.resize(f.base);
        emit({f.object ? TJSONKind::Object : TJSONKind::Array, 0, 0,
              static_cast<std::uint32_t>(count), mem});
        return true;
    }

    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(FEnd - FP) < n || std::memcmp(FP, word, n) != 0)
            return false;
        FP += n;
        return true;
    }

    bool finishText(TJSONKind kind, const std::uint8_t* s, std::size_t n, ValueRep& out) {
        if (n > kMaxCount)
            return false;
        auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
        widen(dst, s, n);
        out = {kind, 0, 0, static_cast<std::uint32_t>(n), dst};
        return true;
    }

    bool parseNumber(ValueRep& out) {
        const std::uint8_t* s = FP;
        if (*FP == '-')
            ++FP;
        if (FP == FEnd)
            return false;
        if (*FP == '0') {
            ++FP;
        } else if (*FP >= '1' && *FP <= '9') {
            while (FP < FEnd && isDigit(*FP))
                ++FP;
        } else {
            return false;
        }
        if (atByte('.')) {
            ++FP;
            if (FP == FEnd || !isDigit(*FP))
                return false;
            while (FP < FEnd && isDigit(*FP))
                ++FP;
        }
        if (FP < FEnd && (*FP == 'e' || *FP == 'E')) {
            ++FP;
            if (FP < FEnd && (*FP == '+' || *FP == '-'))
                ++FP;
            if (FP == FEnd || !isDigit(*FP))
                return false;
            while (FP < FEnd && isDigit(*FP))
                ++FP;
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
                appendUtf16(FScratch, decodeUtf8Char(FP, FEnd));
            }
            run = FP;
            q = scanPlainRun(FP, FEnd);
        }
        const std::size_t n = FScratch.size();
        if (n > kMaxCount)
            return false;
        auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
        if (n != 0)
            std::memcpy(dst, FScratch.data(), n * sizeof(char16_t));
        out = {TJSONKind::String, 0, 0, static_cast<std::uint32_t>(n), dst};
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
    std::vector<ValueRep, halvo::LargeAllocator<ValueRep, halvo::kParseLargeFromBytes>> FStack;
    std::vector<Frame> FFrames;
    std::u16string FScratch;
};

} // namespace

std::unique_ptr<TJSONValue>
TJSONObject::ParseJSONValue(const std::uint8_t* data, std::size_t size, std::size_t offset,
                            const halvo::json::TJSONParseOptions& options) noexcept {
    if (offset > size || (data == nullptr && size != 0))
        return nullptr;
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* begin = data ? data + offset : &kEmpty;
    const std::uint8_t* end = data ? data + size : &kEmpty;
    try {
        if (options.allowWhitespace)
            return Parser<true>(begin, end, options.maxDepth).run();
        return Parser<false>(begin, end, options.maxDepth).run();
    } catch (const std::exception&) {
        // Out of memory (or a container too large for the stack): the text is refused like any
        // other text that cannot be read.
        return nullptr;
    }
}

std::unique_ptr<TJSONValue>
TJSONObject::ParseJSONValue(std::string_view text,
                            const halvo::json::TJSONParseOptions& options) noexcept {
    return ParseJSONValue(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0,
                          options);
}
