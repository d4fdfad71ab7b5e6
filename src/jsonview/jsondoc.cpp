// TJSONDocument: text assignment, parse and root ownership, and the change event.
#include "halvo/jsonview/jsondoc.h"

#include "halvo/text/qt_units.h"

#include "json_walk.h"
#include "jsondoc_text.h"

TJSONDocument::TJSONDocument(QObject* AOwner) : QObject(AOwner) {}

// The root goes with the document; destruction reports no change.
TJSONDocument::~TJSONDocument() = default;

void TJSONDocument::setJsonText(const QString& s) {
    if (s == FJsonText)
        return;
    FreeRootValue();
    FJsonText = s;
    if (!s.isEmpty())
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
    }
    DoChange();
}

std::unique_ptr<TJSONValue> TJSONDocument::assignParsed(const QString& s,
                                                        std::unique_ptr<TJSONValue> parsed) {
    if (s == FJsonText)
        return parsed;
    FreeRootValue();
    FJsonText = s;
    if (s.isEmpty())
        return parsed;
    FRootValue = std::move(parsed);
    DoChange();
    return nullptr;
}

std::unique_ptr<TJSONValue> TJSONDocument::parseDocumentText(const QString& s,
                                                             bool* strippedNothing) {
    // Whitespace removal and the conversion to bytes in one pass. Our code page is UTF-8, so
    // every character survives the trip; a lone surrogate, which UTF-8 cannot carry, arrives
    // as U+FFFD.
    qsizetype kept = 0;
    const halvo::jsonview::detail::Utf8Bytes bytes =
        halvo::jsonview::detail::stripNonJsonToUtf8(s, &kept);
    if (strippedNothing)
        *strippedNothing = kept == s.size();
    return TJSONObject::ParseJSONValue(bytes.Data(), bytes.Size(), 0);
}

bool TJSONDocument::ProcessJsonText() {
    FreeRootValue();
    FRootValue = parseDocumentText(FJsonText);
    const bool active = IsActive();
    DoChange();
    return active;
}

std::int32_t TJSONDocument::EstimatedByteSize() const {
    return FRootValue ? FRootValue->EstimatedByteSize() : 0;
}

bool TJSONDocument::IsSimpleJsonValue(const TJSONValue* v) {
    // The tree view's builder asks the model the same question; one answer keeps them agreed.
    return v && halvo::json::detail::isScalar(halvo::json::detail::ValueAccess::rep(*v));
}

void TJSONDocument::DoChange() {
    if (FOnChange)
        FOnChange(this);
    Q_EMIT changed();
}

void TJSONDocument::FreeRootValue() {
    FRootValue.reset();
}
