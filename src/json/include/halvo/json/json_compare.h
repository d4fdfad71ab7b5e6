// What changed between two replies: the earlier one as the bytes it arrived as, the later one as
// its model. The earlier reply's model is gone by the time the later one is built (two models
// at once would double the peak), so the comparison reads the earlier bytes with a scanner of
// its own while it walks the later model, both in document order.
//
// How values are matched:
// - members by name: in order while both objects list the same names (the common case), by an
//   index of the earlier object's remaining names once they part; the n-th member of a name
//   meets the n-th member of that name;
// - elements by position, except in an array of objects that carry a key: the first of "slug",
//   "id", "symbol" and "code" that every element of the later array has (all but one in twenty
//   may lack it, so a short array needs it in every element) as a string or a number, unique
//   among them. Such elements meet the earlier element with the same key (the first of that
//   key there), so that one element new at the top marks that element only; elements without
//   the key meet those without it, in order.
// - scalars by kind and content: a string by its decoded characters (an escape is the character
//   it spells, so "\u00e9" and "é" are equal), a number by its literal as written ("1.0" and "1"
//   differ: the service writes literals and the tree shows them, so they compare as it shows
//   them), true, false and null by kind. A value of another kind than before has changed (a
//   number that became a string, an object that became an array), and what lies below a
//   container that was something else is new with it.
//
// A row is a value of the later reply by its place in document order (depth first, the root 0),
// the order walkJsonRows makes rows in (a tree index's id is the row plus one). Only what changed
// is kept: a mark per changed or added row, what a changed value was, and the removed members and
// elements with their paths, so the result grows with the changes, not with the reply, and it
// stops growing at a bound (TJSONCompareOptions::maxKeptBytes): a reply whose every value moved
// is counted, not listed.
//
// Error contract: compareReplies never throws except std::bad_alloc. Earlier bytes that are not
// a JSON text (they were accepted once, so this means they were damaged) give a result whose
// status says so, with nothing marked; the scanner never reads outside them. listChanges and
// the texts throw std::bad_alloc only.
#pragma once

#include "halvo/json/json_value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json {

// The largest reply, earlier or later, that is compared: 64 MiB. The comparison keeps the
// earlier reply's bytes until the next call, once its size again on top of the later reply's
// model; above this the memory goal of a large reply (a model of at most four times its size)
// has no room for them, and the caller says the reply is too large to compare instead.
inline constexpr std::size_t kJSONCompareMaxBytes = std::size_t{64} << 20;

// Whether a reply of this many bytes is over kJSONCompareMaxBytes, for the caller that must say
// so before it keeps the bytes.
constexpr bool isTooLargeToCompare(std::size_t replyBytes) noexcept {
    return replyBytes > kJSONCompareMaxBytes;
}

// What any comparison may keep, however small the reply: a small reply's changes are few bytes
// each, but more than the reply's own.
inline constexpr std::size_t kJSONCompareMinKeptBytes = std::size_t{1} << 20;

struct TJSONCompareOptions {
    // The earlier reply's size above which nothing is compared (status TooLarge).
    std::size_t maxBytes = kJSONCompareMaxBytes;
    // The most memory the result may keep (marks, earlier values, removed paths), in bytes;
    // 0: the earlier reply's size, but at least kJSONCompareMinKeptBytes, so that comparing a
    // large reply never keeps more than the reply itself took. Past it the changes are only
    // counted (status TooManyChanges).
    std::size_t maxKeptBytes = 0;
};

enum class TJSONCompareStatus : std::uint8_t {
    Compared,
    TooLarge,          // the earlier reply is over maxBytes: nothing compared
    EarlierUnreadable, // the earlier bytes are no JSON text: nothing marked
    // More changed than the result may keep (maxKeptBytes): the counts are whole, nothing is
    // marked or listed.
    TooManyChanges,
};

enum class TJSONChangeKind : std::uint8_t {
    Changed, // the value (or its kind) differs from the earlier one
    Added,   // a member or element the earlier reply did not have
};

// What a row shows of a change, as asked of one row.
enum class TJSONRowMark : std::uint8_t {
    None,
    Changed,
    Added,
    // Below an added row, or below a container that was another kind of value before: new with
    // it, not marked on its own.
    WithinAdded,
};

// An earlier value, as much as is needed to say what it was.
struct TJSONEarlierValue {
    TJSONKind kind;
    // A string's decoded characters, a number's literal, the word of true, false or null;
    // nothing for a container.
    std::u16string_view chars;
    // The members or elements of a container; 0 for a scalar.
    std::uint32_t count;
    // Where the value lies in the earlier bytes (from its first byte to just past its last).
    std::size_t offset;
    std::size_t length;
};

struct TJSONChangeMark {
    std::uint32_t row;
    // The rows of the value's subtree, its own included: 1 for a scalar.
    std::uint32_t rows;
    TJSONChangeKind kind;
    // Changed: the earlier value, an index for TJSONChanges::earlier().
    std::uint32_t earlier;
};

struct TJSONRemoved {
    // The normalized path (RFC 9535, 2.7) of the value in the earlier reply, with its earlier
    // index where it was an element.
    std::u16string path;
    // The row of the later container it is missing from.
    std::uint32_t parentRow;
    // The rows of the later reply that come before the place it was removed from: listed among
    // the other changes, it goes after them.
    std::uint32_t beforeRow;
    std::uint32_t earlier; // index for TJSONChanges::earlier()
};

class TJSONChanges {
public:
    TJSONCompareStatus status() const noexcept { return FStatus; }

    std::size_t changedCount() const noexcept { return FChanged; }
    std::size_t addedCount() const noexcept { return FAdded; }
    std::size_t removedCount() const noexcept { return FRemovedCount; }
    bool empty() const noexcept { return FChanged == 0 && FAdded == 0 && FRemovedCount == 0; }
    // The memory the result keeps, in bytes (what maxKeptBytes bounds).
    std::size_t keptBytes() const noexcept;

    // The mark of a row, by a binary search over the marks.
    TJSONRowMark markOf(std::uint32_t row) const noexcept;
    // The mark at exactly this row, or nullptr.
    const TJSONChangeMark* findMark(std::uint32_t row) const noexcept;

    // Every mark by row, ascending; no mark lies within another's rows.
    std::span<const TJSONChangeMark> marks() const noexcept { return FMarks; }
    // The removed members and elements, in the order the later reply's walk met their places.
    std::span<const TJSONRemoved> removed() const noexcept { return FRemoved; }
    TJSONEarlierValue earlier(std::uint32_t i) const noexcept;

private:
    struct Earlier {
        TJSONKind kind;
        std::uint32_t count;
        std::size_t charsAt;
        std::size_t charsLength;
        std::size_t offset;
        std::size_t length;
    };

    TJSONCompareStatus FStatus = TJSONCompareStatus::Compared;
    std::size_t FChanged = 0;
    std::size_t FAdded = 0;
    std::size_t FRemovedCount = 0;
    std::vector<TJSONChangeMark> FMarks;
    std::vector<TJSONRemoved> FRemoved;
    std::vector<Earlier> FEarlier;
    std::u16string FChars; // the characters of every kept earlier value, one after another

    friend class TJSONChangesBuilder;
};

// Compares the earlier reply's bytes (the JSON text as it was received and accepted: the
// document's whitespace may stand outside strings) with the later reply's model.
TJSONChanges compareReplies(std::string_view earlierUtf8, const TJSONValue& later,
                            const TJSONCompareOptions& options = {});

// An earlier value as the tree shows a value: a string between double quotes, a number as its
// literal, true, false, null, and a container as its brackets and count ("{} (3)").
std::u16string earlierValueText(const TJSONEarlierValue& value);

enum class TJSONChangeLineKind : std::uint8_t { Changed, Added, Removed };

// One change as a line of a list: its path (normalized, RFC 9535), what it was and what it is,
// each as the tree shows a value (earlierValueText); the earlier text is empty for an added
// value, the later one for a removed value.
struct TJSONChangeLine {
    TJSONChangeLineKind kind;
    std::u16string path;
    std::u16string earlier;
    std::u16string later;
};

// Every change of a comparison with later, the reply it was made with, in document order: the
// changed and added values by their later paths, a removed one by its earlier path after the
// rows before its place.
std::vector<TJSONChangeLine> listChanges(const TJSONChanges& changes, const TJSONValue& later);

} // namespace halvo::json
