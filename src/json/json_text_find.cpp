#include "halvo/json/json_text_find.h"

#include "halvo/text/ascii.h"
#include "json_text_find_internal.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace halvo::json {
namespace {

// The Arabic block has no case: only the letter and digit forms people type either way.
constexpr char16_t arabicFolded(char16_t c) noexcept {
    if (c == 0x064A)
        return 0x06CC; // Arabic yeh -> Persian yeh
    if (c == 0x0643)
        return 0x06A9; // Arabic kaf -> keheh
    if (c >= 0x0660 && c <= 0x0669)
        return static_cast<char16_t>(u'0' + (c - 0x0660));
    if (c >= 0x06F0 && c <= 0x06F9)
        return static_cast<char16_t>(u'0' + (c - 0x06F0));
    return c;
}

void appendFolded(std::u16string_view text, std::u16string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out += text::asciiLower(c);
            continue;
        }
        if (c >= 0x0600 && c <= 0x06FF) {
            out += arabicFolded(c);
            continue;
        }
        // Everything else through ICU's full folding, one code point at a time (full folding
        // needs no context under the default options); a lone surrogate stays as it is.
        std::size_t units = 1;
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
            units = 2;
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(folded, 8, reinterpret_cast<const UChar*>(text.data() + i),
                          static_cast<int32_t>(units), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status))
            out.append(text.substr(i, units));
        else
            for (int32_t k = 0; k < length; ++k)
                out += static_cast<char16_t>(folded[k]);
        i += units - 1;
    }
}

bool isAscii(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Needle folded and all ASCII, text all ASCII: a search that folds as it compares.
bool asciiFoundIn(std::u16string_view needle, std::u16string_view text) noexcept {
    if (needle.size() > text.size())
        return false;
    const char16_t first = needle.front();
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (text::asciiLower(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < needle.size() && text::asciiLower(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

std::u16string_view scalarText(const TJSONValue& value) noexcept {
    switch (value.kind()) {
    case TJSONKind::String:
    case TJSONKind::Number:
        return value.asString()->value();
    case TJSONKind::True:
        return u"true";
    case TJSONKind::False:
        return u"false";
    case TJSONKind::Null:
        return u"null";
    default:
        return {};
    }
}

bool isContainer(const TJSONValue& value) noexcept {
    return value.kind() == TJSONKind::Object || value.kind() == TJSONKind::Array;
}

} // namespace

std::u16string foldForFind(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    appendFolded(text, out);
    return out;
}

TTextNeedle::TTextNeedle(std::u16string_view typed)
    : FFolded(foldForFind(typed)), FAscii(isAscii(FFolded)) {}

bool TTextNeedle::foundIn(std::u16string_view text) const {
    if (FFolded.empty())
        return false;
    if (isAscii(text)) {
        // Folding never turns ASCII into anything else, so such text cannot hold a needle with
        // other characters.
        return FAscii && asciiFoundIn(FFolded, text);
    }
    thread_local std::u16string folded;
    folded.clear();
    appendFolded(text, folded);
    return folded.find(FFolded) != std::u16string::npos;
}

namespace {

// Every place under root in document order, without recursion: documents nest far deeper than
// the call stack reaches. Visit returns false to end the walk; so does stop, checked every few
// thousand places.
template <class Visit>
bool walkPlaces(const TJSONValue& root, const std::atomic<bool>* stop, Visit visit) {
    // Open containers and the next child of each: documents nest far deeper than the call stack
    // reaches.
    struct Open {
        const TJSONValue* container;
        int next;
    };
    std::vector<Open> open;
    std::size_t visited = 0;
    std::size_t order = 0;
    if (!visit({&root, nullptr, order}))
        return false;
    if (isContainer(root))
        open.push_back({&root, 0});
    while (!open.empty()) {
        if (stop && (++visited & 0xFFF) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        Open& top = open.back();
        TJSONPlace place;
        if (const TJSONObject* object = top.container->asObject()) {
            if (top.next == object->Size()) {
                open.pop_back();
                continue;
            }
            place.member = object->Get(top.next++);
            place.value = place.member->JsonValue();
        } else {
            const TJSONArray* array = top.container->asArray();
            if (top.next == array->Size()) {
                open.pop_back();
                continue;
            }
            place.value = array->Get(top.next++);
        }
        place.order = ++order;
        if (!visit(place))
            return false;
        if (isContainer(*place.value))
            open.push_back({place.value, 0});
    }
    return true;
}

} // namespace

bool findText(const TJSONValue& root, const TTextNeedle& needle, TTextFindVisitor& visitor,
              const std::atomic<bool>* stop) {
    if (needle.empty())
        return true;
    return walkPlaces(root, stop, [&](const TJSONPlace& place) {
        const bool hit = (place.member && needle.foundIn(place.member->JsonString()->value())) ||
                         (!isContainer(*place.value) && needle.foundIn(scalarText(*place.value)));
        return !hit || visitor.found(place);
    });
}

namespace {

std::uintptr_t addressOf(const TJSONValue* value) {
    return reinterpret_cast<std::uintptr_t>(value);
}

// The wanted records as a bit each in a map of the address range [lo, hi] they span.
class AddressMap {
public:
    AddressMap(const std::vector<const TJSONValue*>& values, std::uintptr_t lo, std::uintptr_t hi,
               std::size_t span)
        : FLo(lo), FHi(hi), FMap(span / 64 + 1, 0) {
        for (const TJSONValue* value : values) {
            const std::size_t bit = (addressOf(value) - FLo) / 8;
            std::uint64_t& word = FMap[bit >> 6];
            const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
            FDistinct += (word & mask) == 0;
            word |= mask;
        }
    }
    std::size_t distinct() const { return FDistinct; }
    bool contains(const TJSONValue* value) const {
        const std::uintptr_t address = addressOf(value);
        if (address < FLo || address > FHi)
            return false;
        const std::size_t bit = (address - FLo) / 8;
        return (FMap[bit >> 6] >> (bit & 63) & 1) != 0;
    }

private:
    std::uintptr_t FLo;
    std::uintptr_t FHi;
    std::vector<std::uint64_t> FMap;
    std::size_t FDistinct = 0;
};

// The wanted records in an open-addressed table, for a range too wide for a map.
class AddressTable {
public:
    explicit AddressTable(const std::vector<const TJSONValue*>& values) {
        std::size_t slots = 16;
        while (slots < 2 * values.size())
            slots *= 2;
        FTable.assign(slots, nullptr);
        for (const TJSONValue* value : values) {
            for (std::size_t i = slotOf(value);; i = next(i)) {
                if (FTable[i] == value)
                    break;
                if (FTable[i] == nullptr) {
                    FTable[i] = value;
                    ++FDistinct;
                    break;
                }
            }
        }
    }
    std::size_t distinct() const { return FDistinct; }
    bool contains(const TJSONValue* value) const {
        for (std::size_t i = slotOf(value);; i = next(i)) {
            if (FTable[i] == value)
                return true;
            if (FTable[i] == nullptr)
                return false;
        }
    }

private:
    std::size_t slotOf(const TJSONValue* value) const {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value) >> 3);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9u;
        return static_cast<std::size_t>(h ^ (h >> 32)) & (FTable.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (FTable.size() - 1); }

    std::vector<const TJSONValue*> FTable;
    std::size_t FDistinct = 0;
};

// The orders of the places whose values the set holds, in document order, the walk ending once
// all distinct ones are found.
template <class Set>
std::vector<std::uint32_t> ordersIn(const TJSONValue& root, const Set& wanted,
                                    const std::atomic<bool>* stop) {
    std::vector<std::uint32_t> orders;
    orders.reserve(wanted.distinct());
    walkPlaces(root, stop, [&](const TJSONPlace& place) {
        if (wanted.contains(place.value)) {
            orders.push_back(static_cast<std::uint32_t>(place.order));
            if (orders.size() == wanted.distinct())
                return false;
        }
        return true;
    });
    return orders;
}

} // namespace

std::vector<std::uint32_t> orderOfValues(const TJSONValue& root,
                                         const std::vector<const TJSONValue*>& values,
                                         const std::atomic<bool>* stop) {
    return detail::orderOfValues(root, values, stop, std::size_t{32} << 20);
}

std::vector<std::uint32_t> detail::orderOfValues(const TJSONValue& root,
                                                 const std::vector<const TJSONValue*>& values,
                                                 const std::atomic<bool>* stop,
                                                 std::size_t mostMapBytes) {
    if (values.empty())
        return {};
    // Records are 8-byte aligned and lie in the few large blocks of one arena, so the wanted
    // ones are a bit each in a map of the address range they span: one exact test per place,
    // no hashing, and a map far smaller than the model. Should the range be too wide for that
    // (blocks mapped far apart), an open-addressed table of the records serves instead.
    std::uintptr_t lo = addressOf(values.front());
    std::uintptr_t hi = lo;
    for (const TJSONValue* value : values) {
        lo = std::min(lo, addressOf(value));
        hi = std::max(hi, addressOf(value));
    }
    const std::size_t span = (hi - lo) / 8 + 1;
    if (span / 8 <= mostMapBytes)
        return ordersIn(root, AddressMap(values, lo, hi, span), stop);
    return ordersIn(root, AddressTable(values), stop);
}

} // namespace halvo::json
