// The reply view's find: every place a query stands in a reply's UTF-8 bytes, letters A..Z
// matched in either case and every other byte exactly, and where the current one is in the
// memo's units (UTF-16, each line break one unit, each ill-formed sequence one U+FFFD: the
// memo's own reading). Matches may overlap ("aa" stands twice in "aaa"). It keeps no list of
// places, only the count and the current one, so a find over a 200 MB reply costs no memory;
// moving on counts the units between the old place and the new. Plain C++; nothing here
// throws except on allocation failure.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace halvo::widgets {

class TReplyFind {
public:
    // The text searched, kept shared; forgets the query.
    void setText(std::shared_ptr<const std::string> text);
    // Counts the places of query (UTF-8); the current one is none until next or previous.
    void setQuery(std::string_view query);
    const std::string& query() const { return FQuery; }

    std::size_t count() const { return FCount; }
    // 1-based; 0 while there is no current place.
    std::size_t ordinal() const { return FOrdinal; }
    // To the place after (before) the current one, from the last (first) round to the first
    // (last); false when there is none.
    bool next();
    bool previous();

    // The current place in bytes of the text and in the memo's units.
    std::size_t byteOffset() const { return FByte; }
    std::size_t unitOffset() const { return FUnit; }
    std::size_t unitLength() const;

private:
    bool matchesAt(std::size_t at) const;
    std::size_t findFrom(std::size_t from) const;
    std::size_t findBefore(std::size_t before) const;
    void moveTo(std::size_t byte);

    std::shared_ptr<const std::string> FText;
    std::string FQuery; // A..Z lowered
    std::size_t FCount = 0;
    std::size_t FOrdinal = 0;
    // The current place, or 0 and 0 before the first move.
    std::size_t FByte = 0;
    std::size_t FUnit = 0;
};

// The memo's units of text's bytes [from, to), both at character starts: a character above
// U+FFFF makes two, CR LF one, every other character or ill-formed sequence one.
std::size_t replyUnits(std::string_view text, std::size_t from, std::size_t to);

} // namespace halvo::widgets
