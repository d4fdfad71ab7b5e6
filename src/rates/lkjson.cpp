#include "halvo/rates/lkjson.h"

#include "halvo/memory/large_memory.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/utf.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

using halvo::json::TJSONKind;

namespace {

using halvo::rates::TlkJSONbase;
using halvo::rates::TlkJSONboolean;
using halvo::rates::TlkJSONnull;
using halvo::rates::TlkJSONnumber;
using halvo::rates::TlkJSONstring;
using halvo::rates::TlkJSONtree;

std::u16string_view viewOf(const QString& text) {
    return halvo::text::unitsOf(text);
}

QString toQString(std::u16string_view text) {
    return halvo::text::qStringFromUnits(text);
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The integer part, toward zero, of a JSON number literal (-?int(.frac)?([eE][+-]?digits)?),
// clamped to the int32 range. Works on the digits as text, so that no literal however long or
// however large its exponent overflows on the way.
std::int32_t integerPartOf(std::u16string_view literal) {
    std::size_t at = 0;
    const bool negative = at < literal.size() && literal[at] == u'-';
    if (negative)
        ++at;
    std::u16string digits;
    while (at < literal.size() && isDigit(literal[at]))
        digits += literal[at++];
    std::int64_t shift = 0; // power of ten that the digits are scaled by
    if (at < literal.size() && literal[at] == u'.') {
        ++at;
        while (at < literal.size() && isDigit(literal[at])) {
            digits += literal[at++];
            --shift;
        }
    }
    if (at < literal.size() && (literal[at] == u'e' || literal[at] == u'E')) {
        ++at;
        const bool negativeExponent = at < literal.size() && literal[at] == u'-';
        if (at < literal.size() && (literal[at] == u'-' || literal[at] == u'+'))
            ++at;
        // Saturate well below the int64 limits: past a billion the result is 0 or clamped anyway.
        constexpr std::int64_t kExponentCap = 1'000'000'000;
        std::int64_t exponent = 0;
        while (at < literal.size() && isDigit(literal[at])) {
            exponent = std::min(kExponentCap, exponent * 10 + (literal[at++] - u'0'));
        }
        shift += negativeExponent ? -exponent : exponent;
    }

    const std::size_t firstNonZero = digits.find_first_not_of(u'0');
    if (firstNonZero == std::u16string::npos)
        return 0;
    digits.erase(0, firstNonZero);

    // Number of digits before the decimal point once the shift is applied.
    const std::int64_t integerDigits = static_cast<std::int64_t>(digits.size()) + shift;
    if (integerDigits <= 0)
        return 0;
    const auto clamped = [negative] {
        return negative ? std::numeric_limits<std::int32_t>::min()
                        : std::numeric_limits<std::int32_t>::max();
    };
    if (integerDigits > 10) // 2147483647 has ten digits
        return clamped();
    std::int64_t magnitude = 0;
    for (std::int64_t i = 0; i < integerDigits; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        magnitude = magnitude * 10 + (index < digits.size() ? digits[index] - u'0' : 0);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        return clamped();
    return static_cast<std::int32_t>(value);
}

// Every view of a container's children takes one slot of this size, whatever its class.
constexpr std::size_t kSlotBytes =
    std::max({sizeof(TlkJSONobject), sizeof(TlkJSONlist), sizeof(TlkJSONstring),
              sizeof(TlkJSONnumber), sizeof(TlkJSONboolean), sizeof(TlkJSONnull)});
constexpr std::size_t kViewAlignment =
    std::max({alignof(TlkJSONobject), alignof(TlkJSONlist), alignof(TlkJSONstring),
              alignof(TlkJSONnumber), alignof(TlkJSONboolean), alignof(TlkJSONnull)});
// Slots side by side keep every view aligned; the buffers themselves are aligned for any type.
static_assert(kSlotBytes % kViewAlignment == 0 && kViewAlignment <= alignof(std::max_align_t));

// A buffer from allocateLarge, released on every path.
class LargeBuffer {
public:
    explicit LargeBuffer(std::size_t bytes)
        : FData(static_cast<std::byte*>(halvo::allocateLarge(bytes))), FBytes(bytes) {}
    ~LargeBuffer() { halvo::freeLarge(FData, FBytes); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    std::byte* data() const { return FData; }

private:
    std::byte* FData;
    std::size_t FBytes;
};

} // namespace

namespace halvo::rates {

// The views of one container's children: one slot per child, made into the child's view on
// first access. The views are never destroyed one by one: they hold nothing that needs it, and
// releasing the slots ends them.
struct TlkJSONviewBlock {
    explicit TlkJSONviewBlock(std::size_t count)
        : slots(count * kSlotBytes), made(std::make_unique<std::uint64_t[]>((count + 63) / 64)) {}

    LargeBuffer slots;
    std::unique_ptr<std::uint64_t[]> made; // bit i: slot i holds a view
};

class TlkJSONtree {
public:
    explicit TlkJSONtree(std::unique_ptr<TJSONValue> owned) : FOwned(std::move(owned)) {}

    TlkJSONviewBlock* makeBlock(int count) {
        return &FBlocks.emplace_back(static_cast<std::size_t>(count));
    }

    TlkJSONbase* viewAt(TlkJSONviewBlock& block, int index, const TJSONValue& value) {
        const auto at = static_cast<std::size_t>(index);
        std::byte* slot = block.slots.data() + at * kSlotBytes;
        std::uint64_t& made = block.made[at / 64];
        const std::uint64_t bit = std::uint64_t{1} << (at % 64);
        if (made & bit)
            return viewIn(slot, value.kind());
        TlkJSONbase* view = makeView(slot, value);
        made |= bit;
        return view;
    }

    static std::unique_ptr<TlkJSONbase> makeRoot(const TJSONValue& value,
                                                 std::unique_ptr<TJSONValue> owned);

private:
    template <class View> class RootView;

    TlkJSONbase* makeView(void* slot, const TJSONValue& value) {
        switch (value.kind()) {
        case TJSONKind::Object:
            return ::new (slot) TlkJSONobject(value, *this);
        case TJSONKind::Array:
            return ::new (slot) TlkJSONlist(value, *this);
        case TJSONKind::String:
            return ::new (slot) TlkJSONstring(value, *this);
        case TJSONKind::Number:
            return ::new (slot) TlkJSONnumber(value, *this);
        case TJSONKind::True:
        case TJSONKind::False:
            return ::new (slot) TlkJSONboolean(value, *this);
        case TJSONKind::Null:
            break;
        }
        return ::new (slot) TlkJSONnull(value, *this);
    }

    static TlkJSONbase* viewIn(std::byte* slot, TJSONKind kind) {
        switch (kind) {
        case TJSONKind::Object:
            return std::launder(reinterpret_cast<TlkJSONobject*>(slot));
        case TJSONKind::Array:
            return std::launder(reinterpret_cast<TlkJSONlist*>(slot));
        case TJSONKind::String:
            return std::launder(reinterpret_cast<TlkJSONstring*>(slot));
        case TJSONKind::Number:
            return std::launder(reinterpret_cast<TlkJSONnumber*>(slot));
        case TJSONKind::True:
        case TJSONKind::False:
            return std::launder(reinterpret_cast<TlkJSONboolean*>(slot));
        case TJSONKind::Null:
            break;
        }
        return std::launder(reinterpret_cast<TlkJSONnull*>(slot));
    }

    std::unique_ptr<TJSONValue> FOwned;   // the parsed tree, when the root owns it
    std::deque<TlkJSONviewBlock> FBlocks; // a deque: blocks stay where they are as it grows
};

// The root: the view of the top-level value that also owns the shared state.
template <class View> class TlkJSONtree::RootView final : public View {
public:
    RootView(const TJSONValue& value, std::unique_ptr<TlkJSONtree> tree)
        : View(value, *tree), FOwnTree(std::move(tree)) {}

private:
    std::unique_ptr<TlkJSONtree> FOwnTree;
};

std::unique_ptr<TlkJSONbase> TlkJSONtree::makeRoot(const TJSONValue& value,
                                                   std::unique_ptr<TJSONValue> owned) {
    auto tree = std::make_unique<TlkJSONtree>(std::move(owned));
    switch (value.kind()) {
    case TJSONKind::Object:
        return std::make_unique<RootView<TlkJSONobject>>(value, std::move(tree));
    case TJSONKind::Array:
        return std::make_unique<RootView<TlkJSONlist>>(value, std::move(tree));
    case TJSONKind::String:
        return std::make_unique<RootView<TlkJSONstring>>(value, std::move(tree));
    case TJSONKind::Number:
        return std::make_unique<RootView<TlkJSONnumber>>(value, std::move(tree));
    case TJSONKind::True:
    case TJSONKind::False:
        return std::make_unique<RootView<TlkJSONboolean>>(value, std::move(tree));
    case TJSONKind::Null:
        break;
    }
    return std::make_unique<RootView<TlkJSONnull>>(value, std::move(tree));
}

TlkJSONbase::~TlkJSONbase() = default;

QString TlkJSONstring::value() const {
    return toQString(FValue->asString()->value());
}

QString TlkJSONnumber::value() const {
    return toQString(FValue->asNumber()->value());
}

std::int32_t TlkJSONnumber::integerPart() const noexcept {
    return integerPartOf(FValue->asNumber()->value());
}

} // namespace halvo::rates

int TlkJSONobject::Count() const noexcept {
    return FValue->asObject()->Size();
}

const TJSONValue* TlkJSONobject::memberValue(const QString& name) const {
    return FValue->asObject()->getValue(viewOf(name));
}

std::int32_t TlkJSONobject::getInt(const QString& name) const {
    const TJSONValue* value = memberValue(name);
    if (!value)
        return 0;
    if (value->kind() != TJSONKind::Number)
        throw EInvalidCast();
    return integerPartOf(value->asNumber()->value());
}

QString TlkJSONobject::getString(const QString& name) const {
    return getStringView(name).toString();
}

QStringView TlkJSONobject::getStringView(const QString& name) const {
    const TJSONValue* value = memberValue(name);
    if (!value)
        return {};
    // A number keeps its literal text, but it is not a string member: it does not convert.
    if (value->kind() != TJSONKind::String)
        throw EInvalidCast();
    const std::u16string_view text = value->asString()->value();
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

TlkJSONbase* TlkJSONobject::OldGetField(const QString& name) const {
    const TJSONObject& object = *FValue->asObject();
    const std::u16string_view wanted = viewOf(name);
    for (int position = 0; position < object.Size(); ++position) {
        const TJSONPair& member = *object.Get(position);
        if (member.JsonString()->value() != wanted)
            continue;
        if (!FMembers)
            FMembers = FTree->makeBlock(object.Size());
        return FTree->viewAt(*FMembers, position, *member.JsonValue());
    }
    return nullptr;
}

int TlkJSONlist::Count() const noexcept {
    return FValue->asArray()->Size();
}

TlkJSONbase* TlkJSONlist::GetChild(int index) const {
    const TJSONArray& array = *FValue->asArray();
    if (index < 0 || index >= array.Size())
        return nullptr;
    if (!FElements)
        FElements = FTree->makeBlock(array.Size());
    return FTree->viewAt(*FElements, index, *array.Get(index));
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseText(const QString& text) noexcept {
    try {
        // The value model reads UTF-8; a lone surrogate in the text becomes U+FFFD on the way.
        const std::u16string_view units = viewOf(text);
        const LargeBuffer utf8(std::max<std::size_t>(halvo::text::utf8Capacity(units), 1));
        const std::size_t length =
            halvo::text::utf16ToUtf8(units, reinterpret_cast<char*>(utf8.data()));
        return parseUtf8({reinterpret_cast<const char*>(utf8.data()), length});
    } catch (const std::bad_alloc&) {
        return nullptr; // a reply too large for memory reads as one that does not parse
    }
}

std::unique_ptr<TlkJSONbase> TlkJSON::parseUtf8(std::string_view text,
                                                std::uint64_t memoryBudget) noexcept {
    try {
        halvo::json::TJSONParseOptions options;
        options.allowWhitespace = true;
        options.memoryBudget = memoryBudget;
        std::unique_ptr<TJSONValue> tree = TJSONObject::ParseJSONValue(text, options);
        if (!tree)
            return nullptr;
        const TJSONValue& root = *tree;
        return TlkJSONtree::makeRoot(root, std::move(tree));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TlkJSONbase> TlkJSON::wrap(const TJSONValue& root) {
    return TlkJSONtree::makeRoot(root, nullptr);
}
