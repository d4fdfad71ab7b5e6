#include "rates/lkjson.h"

#include <QByteArray>

#include <limits>
#include <string_view>

namespace {

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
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

} // namespace

TlkJSONbase::~TlkJSONbase() = default;

std::unique_ptr<TlkJSONbase> TlkJSONbase::wrap(const TJSONValue& value) {
    switch (value.Kind()) {
    case TJSONKind::Object:
        return std::unique_ptr<TlkJSONbase>(new TlkJSONobject(value));
    case TJSONKind::Array:
        return std::unique_ptr<TlkJSONbase>(new TlkJSONlist(value));
    case TJSONKind::String:
        return std::unique_ptr<TlkJSONbase>(new TlkJSONstring(value));
    case TJSONKind::Number:
        return std::unique_ptr<TlkJSONbase>(new TlkJSONnumber(value));
    case TJSONKind::True:
    case TJSONKind::False:
        return std::unique_ptr<TlkJSONbase>(new TlkJSONboolean(value));
    case TJSONKind::Null:
        break;
    }
    return std::unique_ptr<TlkJSONbase>(new TlkJSONnull(value));
}

int TlkJSONobject::Count() const noexcept {
    return FValue->AsObject()->Size();
}

const TJSONValue* TlkJSONobject::memberValue(const QString& name) const {
    return FValue->AsObject()->GetValue(viewOf(name));
}

std::int32_t TlkJSONobject::getInt(const QString& name) const {
    const TJSONValue* value = memberValue(name);
    if (!value)
        return 0;
    if (value->Kind() != TJSONKind::Number)
        throw EInvalidCast();
    return integerPartOf(value->AsNumber()->Value());
}

QString TlkJSONobject::getString(const QString& name) const {
    const TJSONValue* value = memberValue(name);
    if (!value)
        return {};
    // A number keeps its literal text, but it is not a string member: it does not convert.
    if (value->Kind() != TJSONKind::String)
        throw EInvalidCast();
    return toQString(value->AsString()->Value());
}

TlkJSONbase* TlkJSONobject::OldGetField(const QString& name) const {
    const TJSONObject& object = *FValue->AsObject();
    const std::u16string_view wanted = viewOf(name);
    for (int position = 0; position < object.Size(); ++position) {
        const TJSONPair& member = *object.Get(position);
        if (member.JsonString()->Value() != wanted)
            continue;
        if (FMembers.empty())
            FMembers.resize(static_cast<std::size_t>(object.Size()));
        std::unique_ptr<TlkJSONbase>& view = FMembers[static_cast<std::size_t>(position)];
        if (!view)
            view = wrap(*member.JsonValue());
        return view.get();
    }
    return nullptr;
}

int TlkJSONlist::Count() const noexcept {
    return FValue->AsArray()->Size();
}

TlkJSONbase* TlkJSONlist::GetChild(int index) const {
    const TJSONArray& array = *FValue->AsArray();
    if (index < 0 || index >= array.Size())
        return nullptr;
    if (FElements.empty())
        FElements.resize(static_cast<std::size_t>(array.Size()));
    std::unique_ptr<TlkJSONbase>& view = FElements[static_cast<std::size_t>(index)];
    if (!view)
        view = wrap(*array.Get(index));
    return view.get();
}

QString TlkJSONstring::Value() const {
    return toQString(FValue->AsString()->Value());
}

QString TlkJSONnumber::Value() const {
    return toQString(FValue->AsNumber()->Value());
}

std::int32_t TlkJSONnumber::IntegerPart() const noexcept {
    return integerPartOf(FValue->AsNumber()->Value());
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseText(const QString& text) noexcept {
    try {
        // The value model reads UTF-8; a lone surrogate in the text is replaced on the way.
        const QByteArray utf8 = text.toUtf8();
        TJSONParseOptions options;
        options.AllowWhitespace = true;
        std::unique_ptr<TJSONValue> tree =
            TJSONObject::ParseJSONValue(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                                        static_cast<std::size_t>(utf8.size()), 0, options);
        if (!tree)
            return nullptr;
        std::unique_ptr<TlkJSONbase> root = TlkJSONbase::wrap(*tree);
        root->FTree = std::move(tree);
        return root;
    } catch (const std::bad_alloc&) {
        return nullptr; // a reply too large for memory reads as one that does not parse
    }
}
