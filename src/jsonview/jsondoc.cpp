// TJSONDocument: text assignment, parse and root ownership, and the change event.
#include "halvo/jsonview/jsondoc.h"

#include "halvo/json/json_node_text.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/utf.h"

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
        return halvo::text::decodesTo(utf8, halvo::text::unitsOf(FJsonText));
    return halvo::text::decodeAlike(*FJsonUtf8, utf8);
}

void TJSONDocument::setJsonText(const QString& s) {
    // Compared with the bytes, when the text is held as bytes only, rather than made for it.
    if (FTextMade ? s == FJsonText : halvo::text::decodesTo(*FJsonUtf8, halvo::text::unitsOf(s)))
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
