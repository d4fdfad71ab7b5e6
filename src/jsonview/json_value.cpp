#include "json_value.h"
std::u16string TJSONValue::ToString() const { return {}; }
std::int32_t TJSONValue::EstimatedByteSize() const noexcept { return 0; }
void TJSONValue::operator delete(TJSONValue*, std::destroying_delete_t) noexcept {}
std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const std::uint8_t*, std::size_t, std::size_t, const TJSONParseOptions&) noexcept { return nullptr; }
std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(std::string_view, const TJSONParseOptions&) noexcept { return nullptr; }
