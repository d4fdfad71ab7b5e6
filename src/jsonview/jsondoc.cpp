#include "jsondoc.h"
TJSONDocument::TJSONDocument(QObject* AOwner) : QObject(AOwner) {}
TJSONDocument::~TJSONDocument() = default;
void TJSONDocument::setJsonText(const QString& S) { FJsonText = S; }
void TJSONDocument::setRootValue(TJSONValue* V) { FRootValue.reset(V); }
bool TJSONDocument::ProcessJsonText() { return false; }
std::int32_t TJSONDocument::EstimatedByteSize() const { return 0; }
bool TJSONDocument::IsSimpleJsonValue(const TJSONValue*) { return false; }
QString TJSONDocument::UnQuote(const QString& s) { return s; }
QString TJSONDocument::StripNonJson(const QString& s) { return s; }
void TJSONDocument::DoChange() {}
void TJSONDocument::FreeRootValue() {}
