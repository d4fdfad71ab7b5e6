// TJSONDocument: text assignment, parse and root ownership, and the change event.
#include "jsondoc.h"

#include "json_utf8.h"

TJSONDocument::TJSONDocument(QObject* AOwner) : QObject(AOwner) {}

// The root goes with the document; destruction reports no change.
TJSONDocument::~TJSONDocument() = default;

void TJSONDocument::setJsonText(const QString& S) {
    if (S == FJsonText)
        return;
    FreeRootValue();
    FJsonText = S;
    if (!S.isEmpty())
        ProcessJsonText();
}

void TJSONDocument::setRootValue(TJSONValue* V) {
    if (V == FRootValue.get())
        return;
    FreeRootValue();
    FRootValue.reset(V);
    if (V) {
        const std::u16string text = V->ToString();
        FJsonText = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }
    DoChange();
}

bool TJSONDocument::ProcessJsonText() {
    FreeRootValue();
    const QString stripped = StripNonJson(FJsonText);
    // Our code page is UTF-8, so every character survives the trip to bytes; a lone surrogate,
    // which UTF-8 cannot carry, arrives as U+FFFD.
    const std::string bytes = jsonview_detail::EncodeUtf8(
        {reinterpret_cast<const char16_t*>(stripped.utf16()),
         static_cast<std::size_t>(stripped.size())});
    FRootValue = TJSONObject::ParseJSONValue(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size(), 0);
    const bool active = IsActive();
    DoChange();
    return active;
}

std::int32_t TJSONDocument::EstimatedByteSize() const {
    return FRootValue ? FRootValue->EstimatedByteSize() : 0;
}

bool TJSONDocument::IsSimpleJsonValue(const TJSONValue* v) {
    if (!v)
        return false;
    switch (v->Kind()) {
    case TJSONKind::Number:
    case TJSONKind::String:
    case TJSONKind::True:
    case TJSONKind::False:
    case TJSONKind::Null:
        return true;
    default:
        return false;
    }
}

void TJSONDocument::DoChange() {
    if (FOnChange)
        FOnChange(this);
    Q_EMIT changed();
}

void TJSONDocument::FreeRootValue() { FRootValue.reset(); }
