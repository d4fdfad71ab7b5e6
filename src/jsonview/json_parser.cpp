// The parse: one pass over the bytes with an explicit stack of open containers, so that its
// call depth does not grow with the nesting of the text. A loop takes one step at a time, each
// step naming the next: a value (or the opening of a container), a member's name and colon, or
// what may follow a value. Finished values wait as plain records on a value stack; when a
// container closes, its children's records are copied side by side into the arena, so that
// every container's members or elements are contiguous.
#include "json_access.h"
#include "json_arena.h"
#include "json_large_alloc.h"
#include "json_utf8.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace jsonview_detail;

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
        : p_(begin), end_(end), maxDepth_(maxDepth) {}

    std::unique_ptr<TJSONValue> run() {
        // Most texts need a few bytes of records and UTF-16 per byte; the arena grows past that.
        const std::size_t size = static_cast<std::size_t>(end_ - p_);
        arena_.reset(JsonArena::Create(size * 4 + 64));
        stack_.reserve(64);
        frames_.reserve(16);
        if (!parse())
            return nullptr;
        root_.flags = kFlagRoot;
        void* record = arena_->RootRecord();
        std::memcpy(record, &root_, sizeof root_);
        arena_.release();
        return std::unique_ptr<TJSONValue>(ValueAccess::ValueAt(record));
    }

private:
    void skipWs() {
        if constexpr (AllowWs) {
            while (p_ < end_ && isWs(*p_))
                ++p_;
        }
    }

    bool atByte(std::uint8_t c) const { return p_ < end_ && *p_ == c; }

    // A finished value goes where its container wants it: as the root, as the value half of the
    // member opened last, or after the elements so far.
    void emit(const ValueRep& r) {
        if (frames_.empty())
            root_ = r;
        else if (frames_.back().object)
            stack_[stack_.size() - 2] = r;
        else
            stack_.push_back(r);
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
        if (p_ == end_)
            return Step::Failed;
        switch (*p_) {
        case '{':
            return open(true);
        case '[':
            return open(false);
        case '"': {
            ++p_;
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
        if (frames_.size() >= maxDepth_)
            return Step::Failed;
        ++p_;
        skipWs();
        if (atByte(object ? '}' : ']')) {
            ++p_;
            return finished({object ? TJSONKind::Object : TJSONKind::Array, 0, 0, 0, nullptr});
        }
        frames_.push_back({stack_.size(), object});
        return object ? Step::MemberName : Step::Value;
    }

    Step memberName() {
        if (!atByte('"'))
            return Step::Failed;
        ++p_;
        ValueRep name;
        if (!parseString(name))
            return Step::Failed;
        stack_.push_back({}); // the value, filled in when it is parsed
        stack_.push_back(name);
        skipWs();
        if (!atByte(':'))
            return Step::Failed;
        ++p_;
        skipWs();
        return Step::Value;
    }

    Step afterValue() {
        skipWs();
        if (frames_.empty())
            return p_ == end_ ? Step::Done : Step::Failed;
        if (p_ == end_)
            return Step::Failed;
        const bool object = frames_.back().object;
        if (*p_ == ',') {
            ++p_;
            skipWs();
            return object ? Step::MemberName : Step::Value;
        }
        if (*p_ == (object ? '}' : ']')) {
            ++p_;
            return close() ? Step::AfterValue : Step::Failed;
        }
        return Step::Failed;
    }

    bool close() {
        const Frame f = frames_.back();
        frames_.pop_back();
        const std::size_t records = stack_.size() - f.base;
        const std::size_t count = f.object ? records / 2 : records;
        if (count > kMaxCount)
            return false;
        void* mem = arena_->Allocate(records * kValueRecordSize);
        std::memcpy(mem, stack_.data() + f.base, records * kValueRecordSize);
        stack_.resize(f.base);
        emit({f.object ? TJSONKind::Object : TJSONKind::Array, 0, 0,
              static_cast<std::uint32_t>(count), mem});
        return true;
    }

    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    bool finishText(TJSONKind kind, const std::uint8_t* s, std::size_t n, ValueRep& out) {
        if (n > kMaxCount)
            return false;
        auto* dst = static_cast<char16_t*>(arena_->Allocate(n * sizeof(char16_t)));
        widen(dst, s, n);
        out = {kind, 0, 0, static_cast<std::uint32_t>(n), dst};
        return true;
    }

    bool parseNumber(ValueRep& out) {
        const std::uint8_t* s = p_;
        if (*p_ == '-')
            ++p_;
        if (p_ == end_)
            return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        } else {
            return false;
        }
        if (atByte('.')) {
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        }
        return finishText(TJSONKind::Number, s, static_cast<std::size_t>(p_ - s), out);
    }

    // P_ stands after the opening quote.
    bool parseString(ValueRep& out) {
        const std::uint8_t* run = p_;
        const std::uint8_t* q = scanPlainRun(p_, end_);
        if (q == end_)
            return false;
        if (*q == '"') { // the common case: plain ASCII, nothing to decode
            p_ = q + 1;
            return finishText(TJSONKind::String, run, static_cast<std::size_t>(q - run), out);
        }
        scratch_.clear();
        while (true) {
            const std::size_t old = scratch_.size();
            scratch_.resize(old + static_cast<std::size_t>(q - run));
            widen(scratch_.data() + old, run, static_cast<std::size_t>(q - run));
            p_ = q;
            if (p_ == end_)
                return false;
            const std::uint8_t c = *p_;
            if (c == '"') {
                ++p_;
                break;
            }
            if (c == '\\') {
                if (!parseEscape())
                    return false;
            } else {
                AppendUtf16(scratch_, DecodeUtf8Char(p_, end_));
            }
            run = p_;
            q = scanPlainRun(p_, end_);
        }
        const std::size_t n = scratch_.size();
        if (n > kMaxCount)
            return false;
        auto* dst = static_cast<char16_t*>(arena_->Allocate(n * sizeof(char16_t)));
        if (n != 0)
            std::memcpy(dst, scratch_.data(), n * sizeof(char16_t));
        out = {TJSONKind::String, 0, 0, static_cast<std::uint32_t>(n), dst};
        return true;
    }

    // P_ stands on the backslash.
    bool parseEscape() {
        ++p_;
        if (p_ == end_)
            return false;
        char16_t unit;
        switch (*p_++) {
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
            if (end_ - p_ < 4)
                return false;
            unsigned v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hexValue(p_[i]);
                if (h < 0)
                    return false;
                v = (v << 4) | static_cast<unsigned>(h);
            }
            p_ += 4;
            // The unit as spelled: a surrogate stays a unit of its own, paired or not.
            unit = static_cast<char16_t>(v);
            break;
        }
        default:
            return false;
        }
        scratch_ += unit;
        return true;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::size_t maxDepth_;
    ValueRep root_{};
    ArenaPtr arena_;
    std::vector<ValueRep, LargeAllocator<ValueRep>> stack_;
    std::vector<Frame> frames_;
    std::u16string scratch_;
};

} // namespace

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const std::uint8_t* Data, std::size_t Size,
                                                        std::size_t Offset,
                                                        const TJSONParseOptions& Options) noexcept {
    if (Offset > Size || (Data == nullptr && Size != 0))
        return nullptr;
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* begin = Data ? Data + Offset : &kEmpty;
    const std::uint8_t* end = Data ? Data + Size : &kEmpty;
    try {
        if (Options.AllowWhitespace)
            return Parser<true>(begin, end, Options.MaxDepth).run();
        return Parser<false>(begin, end, Options.MaxDepth).run();
    } catch (const std::exception&) {
        // Out of memory (or a container too large for the stack): the text is refused like any
        // other text that cannot be read.
        return nullptr;
    }
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(std::string_view Text,
                                                        const TJSONParseOptions& Options) noexcept {
    return ParseJSONValue(reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size(), 0,
                          Options);
}
