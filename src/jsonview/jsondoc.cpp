// TJSONDocument: text assignment, parse and root ownership, and the change event.
#include "halvo/jsonview/jsondoc.h"

#include "halvo/json/json_node_text.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/utf.h"

#include <algorithm>

namespace {

// Whether Utf8 decodes to exactly the units of Text, without making its UTF-16.
bool equalsUtf8(const QString& text, std::string_view utf8) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto* const end = p + utf8.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const unitsEnd = units + text.size();
    while (p < end) {
        char16_t decoded[2];
        const char16_t* const decodedEnd =
            *p < 0x80 ? (decoded[0] = *p++, decoded + 1)
                      : halvo::text::putUtf16(decoded, halvo::text::decodeUtf8Char(p, end));
        for (const char16_t* d = decoded; d < decodedEnd; ++d)
            if (units == unitsEnd || *units++ != *d)
                return false;
    }
    return units == unitsEnd;
}

bool isTrailByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The units of the text Utf8 decodes to, one character at a time.
class Utf16Reader {
public:
    explicit Utf16Reader(std::string_view utf8)
        : FP(reinterpret_cast<const std::uint8_t*>(utf8.data())), FEnd(FP + utf8.size()) {}
    bool atEnd() const { return FAt == FCount && FP == FEnd; }
    char16_t next() {
        if (FAt == FCount) {
            FAt = 0;
            FCount = *FP < 0x80
                         ? (FUnits[0] = *FP++, 1)
                         : static_cast<int>(halvo::text::putUtf16(
                                                FUnits, halvo::text::decodeUtf8Char(FP, FEnd)) -
                                            FUnits);
        }
        return FUnits[FAt++];
    }

private:
    const std::uint8_t* FP;
    const std::uint8_t* FEnd;
    char16_t FUnits[2] = {};
    int FAt = 0;
    int FCount = 0;
};

// Whether two byte strings decode to the same text. Up to their first different byte they read
// alike; from the start of the character there on, they are decoded and compared. A cut before
// a byte that is no trail byte in either reads both prefixes as the whole texts read them, since
// an ill-formed sequence never reaches past such a byte, and more than three trail bytes in a
// row are each ill-formed on their own.
bool sameTextUtf8(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    const auto first = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
        a.begin());
    if (first == a.size() && first == b.size())
        return true;
    std::size_t at = first;
    const auto trailAt = [&](std::size_t i) {
        return (i < a.size() && isTrailByte(a[i])) || (i < b.size() && isTrailByte(b[i]));
    };
    while (at > 0 && first - at < 4 && trailAt(at))
        --at;
    if (at > 0 && trailAt(at))
        at = first; // four trail bytes in a row: the one at `first` starts afresh
    Utf16Reader left(a.substr(at));
    Utf16Reader right(b.substr(at));
    while (!left.atEnd() && !right.atEnd())
        if (left.next() != right.next())
            return false;
    return left.atEnd() && right.atEnd();
}

} // namespace

TJSONDocument::TJSONDocument(QObject* AOwner) : QObject(AOwner) {}

// The root goes with the document; destruction reports no change.
TJSONDocument::~TJSONDocument() = default;

QString TJSONDocument::JsonText() const {
    if (!FTextMade) {
        FJsonText = halvo::text::qStringFromUtf8(*FJsonUtf8);
        FTextMade = true;
    }
    return FJsonText;
}

bool TJSONDocument::isCurrentText(std::string_view utf8) const {
    if (!FJsonUtf8)
        return equalsUtf8(FJsonText, utf8);
    return sameTextUtf8(*FJsonUtf8, utf8);
}

void TJSONDocument::setJsonText(const QString& s) {
    // Compared with the bytes, when the text is held as bytes only, rather than made for it.
    if (FTextMade ? s == FJsonText : equalsUtf8(s, *FJsonUtf8))
        return;
    FreeRootValue();
    FJsonText = s;
    FTextMade = true;
    FJsonUtf8.reset();
    if (!s.isEmpty())
        ProcessJsonText();
}

void TJSONDocument::setJsonUtf8(std::shared_ptr<const std::string> utf8) {
    if (!utf8)
        utf8 = std::make_shared<const std::string>();
    if (isCurrentText(*utf8))
        return;
    FreeRootValue();
    FJsonUtf8 = std::move(utf8);
    FJsonText = QString();
    FTextMade = FJsonUtf8->empty();
    if (!FJsonUtf8->empty())
        ProcessJsonText();
}

void TJSONDocument::setRootValue(TJSONValue* v) {
    if (v == FRootValue.get())
        return;
    FreeRootValue();
    // A root value is released through its own deleter, which frees its arena.
    FRootValue = std::shared_ptr<TJSONValue>(std::unique_ptr<TJSONValue>(v));
    if (v) {
        const std::u16string text = v->ToString();
        FJsonText = halvo::text::qStringFromUnits(text);
        FTextMade = true;
        FJsonUtf8.reset();
    }
    DoChange();
}

std::unique_ptr<TJSONValue> TJSONDocument::assignUtf8(std::shared_ptr<const std::string> utf8,
                                                      std::unique_ptr<TJSONValue> parsed) {
    if (!utf8)
        utf8 = std::make_shared<const std::string>();
    if (isCurrentText(*utf8))
        return parsed;
    FreeRootValue();
    FJsonUtf8 = std::move(utf8);
    FJsonText = QString();
    FTextMade = FJsonUtf8->empty();
    if (FJsonUtf8->empty())
        return parsed;
    FRootValue = std::move(parsed);
    DoChange();
    return nullptr;
}

std::unique_ptr<TJSONValue> TJSONDocument::parseDocumentUtf8(std::string_view utf8,
                                                             bool* strippedNothing) {
    // The whitespace that StripNonJson removes is skipped by the parse itself: no stripped copy.
    halvo::json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true;
    halvo::json::TJSONParseReport report;
    std::unique_ptr<TJSONValue> value = TJSONObject::ParseJSONValue(utf8, options, &report);
    if (strippedNothing)
        *strippedNothing = !report.skippedWhitespace;
    return value;
}

std::unique_ptr<TJSONValue> TJSONDocument::parseDocumentText(const QString& s,
                                                             bool* strippedNothing) {
    // Our code page is UTF-8, so every character survives the trip; a lone surrogate, which
    // UTF-8 cannot carry, arrives as U+FFFD. Outside strings no surrogate parses, paired or not.
    return parseDocumentUtf8(halvo::text::utf8FromQString(s), strippedNothing);
}

bool TJSONDocument::ProcessJsonText() {
    FreeRootValue();
    FRootValue = FJsonUtf8 ? parseDocumentUtf8(*FJsonUtf8) : parseDocumentText(FJsonText);
    const bool active = IsActive();
    DoChange();
    return active;
}

std::int32_t TJSONDocument::EstimatedByteSize() const {
    return FRootValue ? FRootValue->EstimatedByteSize() : 0;
}

bool TJSONDocument::IsSimpleJsonValue(const TJSONValue* v) {
    // The tree's rows are made by the same rule; one answer keeps them agreed.
    return v && halvo::json::isScalarValue(*v);
}

void TJSONDocument::DoChange() {
    if (FOnChange)
        FOnChange(this);
    Q_EMIT changed();
}

void TJSONDocument::FreeRootValue() {
    FRootValue.reset();
}
