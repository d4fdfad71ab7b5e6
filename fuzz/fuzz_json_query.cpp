// JSONPath queries from arbitrary bytes: the first line is the query, the rest a document
// (parsed with RFC 8259 whitespace; when it does not parse, a small fixed document stands in).
// Whatever compiles is evaluated with paths. Properties checked on the way:
//   - the query compiles from UTF-8 exactly when it compiles from the same text in UTF-16, and a
//     refusal names the same position;
//   - an evaluation that ends well gives at most the nodes the limit allows, each with a path
//     that starts with "$".
#include "halvo/json/json_query.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unicode/ustring.h>

namespace {

constexpr std::string_view kFixed =
    R"({"store":{"book":[{"category":"reference","author":"Nigel Rees","price":8.95},)"
    R"({"category":"fiction","title":"Moby Dick","isbn":"0-553-21311-3","price":8.99}],)"
    R"("bicycle":{"color":"red","price":399}},"a":[1,[2,[3]],{"b":null,"b":true}],"":"e"})";

// The UTF-16 form of well-formed UTF-8, or false.
bool toUtf16(std::string_view utf8, std::u16string& out) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(length));
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length, nullptr, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    return U_SUCCESS(status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view query = input.substr(0, lineEnd);
    const std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    halvo::json::QueryError error8;
    const halvo::json::JsonQuery compiled = halvo::json::JsonQuery::compile(query, error8);
    std::u16string query16;
    if (toUtf16(query, query16)) {
        halvo::json::QueryError error16;
        const halvo::json::JsonQuery compiled16 = halvo::json::JsonQuery::compile(query16, error16);
        if (compiled.valid() != compiled16.valid())
            __builtin_trap();
        if (!compiled.valid() && error8.position != error16.position)
            __builtin_trap();
    }
    if (!compiled.valid())
        return 0;

    halvo::json::TJSONParseOptions options;
    options.allowWhitespace = true;
    auto document = TJSONObject::ParseJSONValue(rest, options);
    if (!document)
        document = TJSONObject::ParseJSONValue(kFixed, options);
    halvo::json::EvalOptions eval;
    eval.wantPaths = true;
    eval.maxNodes = 1 << 16;
    // A query may cost the square of the document (a filter with a query of its own on every
    // node): the whole evaluation is bounded, so that no input makes a slow unit of its own.
    eval.maxVisits = 1 << 22;
    eval.timeLimit = std::chrono::milliseconds(2000);
    const halvo::json::EvalResult result = compiled.evaluate(*document, eval);
    if (result.status != halvo::json::EvalStatus::Ok)
        return 0;
    if (result.nodes.size() > eval.maxNodes)
        __builtin_trap();
    for (std::size_t i = 0; i < result.nodes.size(); ++i) {
        const std::u16string path = result.nodes.path(i);
        if (path.empty() || path[0] != u'$')
            __builtin_trap();
    }
    return 0;
}
