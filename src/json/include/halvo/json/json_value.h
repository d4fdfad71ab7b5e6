// JSON value model: the seven kinds of value, object members, their text forms and size
// estimates, and the strict parse that builds them from bytes.
//
// A parsed tree lives in one arena owned by its root value: the values are small records laid
// out contiguously (an object's members and an array's elements side by side) and every string
// is UTF-16 text in arena memory. Deleting the root (through the std::unique_ptr that the parse
// returns) releases the whole tree at once, however deep it is. Only a root may be deleted; the
// values below it belong to it.
//
// Error contract: the parse never throws (malformed input, too deep nesting and exhausted memory
// all give an empty pointer). The queries never throw, except ToString, which may throw
// std::bad_alloc or std::length_error when its result does not fit in memory.
#pragma once

#include "halvo/json/json_cost.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

class TJSONValue;
class TJSONObject;
class TJSONArray;
class TJSONString;
class TJSONNumber;
class TJSONPair;

namespace halvo::json {

// The kind of a value, so that callers can branch without casts.
enum class TJSONKind : std::uint8_t { Object, Array, String, Number, True, False, Null };

// The deepest nesting that parses by default (TJSONParseOptions::maxDepth). What the depth is
// and why nothing after the parse needs a limit of its own: json_parser.cpp, Parser::open, the
// one place where it is decided.
inline constexpr std::size_t kJSONDefaultMaxDepth = 10000;

struct TJSONParseError {
    std::size_t offset = 0; // bytes from the start of the text
    std::size_t line = 1;   // 1-based; lines end at line feeds
    std::size_t column = 1; // 1-based, in bytes
    const char* expected = "";
};

struct TJSONParseOptions {
    // false: no byte may stand between tokens or around the value.
    // true: RFC 8259 whitespace (space, tab, line feed, carriage return) may.
    bool allowWhitespace = false;
    // true: the wider whitespace of the window's JSON document, taken before allowWhitespace:
    // U+0009..U+000D, U+0020, U+0085, U+00A0 and the Unicode space separators (U+1680,
    // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) are skipped anywhere outside
    // strings, inside a literal or a number as well ("1 2" reads as the number 12, "t rue" as
    // true, a number's text keeps none of it), exactly as if they had been removed first.
    bool skipDocumentWhitespace = false;
    // The deepest nesting of objects and arrays that parses; a root container is depth 1.
    std::size_t maxDepth = kJSONDefaultMaxDepth;
    // When set, a parse that gives nullptr says here where it stopped and what it wanted.
    TJSONParseError* error = nullptr;
    // The most memory the parse may take, in bytes (see estimateModelCost): a text whose peak
    // would pass it is refused before anything is built, as overBudget in the report.
    std::uint64_t memoryBudget = UINT64_MAX;
};

// What a parse tells besides its value.
struct TJSONParseReport {
    // Whitespace stood somewhere outside strings (and the options let it).
    bool skippedWhitespace = false;
    // Some of it only skipDocumentWhitespace lets stand there: a character other than RFC
    // 8259's four, or whitespace inside a number or a literal. Without it, allowWhitespace
    // alone reads the text as the same value.
    bool skippedBeyondRfc = false;
    // The text was refused unread: its model would need more than the memory budget.
    bool overBudget = false;
    // What the text was estimated to cost; counted only when the budget called for it.
    TJSONModelCost cost;
};

} // namespace halvo::json

namespace halvo::json::detail {
// The layout shared by every value record. Plain data so that records can be moved between the
// parse stack and the arena with memcpy.
struct ValueRep {
    halvo::json::TJSONKind kind;
    std::uint8_t flags;
    std::uint16_t reserved;
    std::uint32_t count; // string length in UTF-16 units, or number of members / elements
    union {
        const void* data; // UTF-16 text, TJSONPair array or value-record array
        // The text itself when it has at most kInlineUnits units (flag kFlagInlineText): a
        // one-digit number or a short member name then costs its record only, where a text of
        // its own would take 8 bytes more (the arena rounds to 8), half again as much.
        char16_t units[4];
    };
};
inline constexpr std::size_t kValueRecordSize = 16;
inline constexpr std::uint8_t kFlagInlineText = 2;
inline constexpr std::uint32_t kInlineUnits = 4;

// A string's or a number's text. An inline text lies in the record, so the view lasts as long as
// the record, as every text of the model lasts as long as its tree.
inline std::u16string_view textOf(const ValueRep& r) noexcept {
    if (r.flags & kFlagInlineText)
        return {r.units, r.count};
    return {static_cast<const char16_t*>(r.data), r.count};
}
class ValueAccess;
} // namespace halvo::json::detail

// Common base of values and object members.
class TJSONAncestor {
public:
    TJSONAncestor(const TJSONAncestor&) = delete;
    TJSONAncestor& operator=(const TJSONAncestor&) = delete;
    ~TJSONAncestor() = default;

protected:
    TJSONAncestor() = default;
};

class TJSONValue : public TJSONAncestor {
public:
    halvo::json::TJSONKind kind() const noexcept { return FRep.kind; }

    // The compact text form: no whitespace between tokens, string contents not escaped again.
    std::u16string ToString() const;
    // Size estimate; saturates at INT32_MAX when the exact sum does not fit.
    std::int32_t EstimatedByteSize() const noexcept;

    // Kind-checked views: nullptr when the value is of another kind. asString also accepts a
    // number, since a number is a string that keeps its literal text.
    const TJSONObject* asObject() const noexcept;
    TJSONObject* asObject() noexcept;
    const TJSONArray* asArray() const noexcept;
    TJSONArray* asArray() noexcept;
    const TJSONString* asString() const noexcept;
    TJSONString* asString() noexcept;
    const TJSONNumber* asNumber() const noexcept;
    TJSONNumber* asNumber() noexcept;

    // Deleting a root releases its arena and with it the whole tree. Deleting a value that is
    // not a root does nothing (and asserts in debug builds): it belongs to its root.
    void operator delete(TJSONValue* p, std::destroying_delete_t) noexcept;

protected:
    TJSONValue() = default;

    halvo::json::detail::ValueRep FRep;

    friend class halvo::json::detail::ValueAccess;
};

class TJSONString : public TJSONValue {
public:
    // The decoded characters (for a number: its literal text).
    std::u16string_view value() const noexcept { return halvo::json::detail::textOf(FRep); }

protected:
    TJSONString() = default;
};

class TJSONNumber : public TJSONString {
protected:
    TJSONNumber() = default;
};

class TJSONTrue : public TJSONValue {
protected:
    TJSONTrue() = default;
};

class TJSONFalse : public TJSONValue {
protected:
    TJSONFalse() = default;
};

class TJSONNull : public TJSONValue {
protected:
    TJSONNull() = default;
};

// One object member: a name and a value, stored inline.
class TJSONPair : public TJSONAncestor {
public:
    const TJSONString* JsonString() const noexcept;
    TJSONString* JsonString() noexcept;
    const TJSONValue* JsonValue() const noexcept;
    TJSONValue* JsonValue() noexcept;

    std::u16string ToString() const;
    std::int32_t EstimatedByteSize() const noexcept;

protected:
    TJSONPair() = default;

private:
    // Value first: an empty base of the same type as the first member would cost padding.
    alignas(8) std::byte FValue[halvo::json::detail::kValueRecordSize];
    alignas(8) std::byte FName[halvo::json::detail::kValueRecordSize];

    friend class halvo::json::detail::ValueAccess;
};

class TJSONArray : public TJSONValue {
public:
    int Size() const noexcept { return static_cast<int>(FRep.count); }
    // Element I, counted from 0; nullptr when I is out of range.
    const TJSONValue* Get(int i) const noexcept;
    TJSONValue* Get(int i) noexcept;

protected:
    TJSONArray() = default;
};

class TJSONObject : public TJSONValue {
public:
    int Size() const noexcept { return static_cast<int>(FRep.count); }
    // Member I, counted from 0, in the order of the text; nullptr when I is out of range.
    const TJSONPair* Get(int i) const noexcept;
    TJSONPair* Get(int i) noexcept;
    // The value of the first member with this name, or nullptr.
    const TJSONValue* getValue(std::u16string_view name) const noexcept;

    // Parses the bytes Data[Offset, Size) as exactly one JSON value. String contents are read
    // as UTF-8 (each ill-formed subsequence becomes U+FFFD); escapes give the unit they spell.
    // Returns nullptr on anything else.
    static std::unique_ptr<TJSONValue>
    ParseJSONValue(const std::uint8_t* data, std::size_t size, std::size_t offset,
                   const halvo::json::TJSONParseOptions& options = {},
                   halvo::json::TJSONParseReport* report = nullptr) noexcept;
    static std::unique_ptr<TJSONValue>
    ParseJSONValue(std::string_view text, const halvo::json::TJSONParseOptions& options = {},
                   halvo::json::TJSONParseReport* report = nullptr) noexcept;

protected:
    TJSONObject() = default;
};

static_assert(sizeof(TJSONValue) == halvo::json::detail::kValueRecordSize);
static_assert(sizeof(TJSONPair) == 2 * halvo::json::detail::kValueRecordSize);
