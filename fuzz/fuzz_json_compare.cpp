// The comparison of an earlier reply's bytes with a later reply's model, over arbitrary earlier
// bytes (most of them no JSON at all) and a fixed later reply that has every way of matching in
// it: members in order and out of it, duplicate names, an array keyed by slug, one by position,
// escapes, Persian text. Checked on the way:
//   - whatever the bytes, the result is whole: marks ascending, none inside another's rows, every
//     row and every earlier value's bytes within bounds, the lines as many as the changes;
//   - bytes that parse (with the document's whitespace, as the window reads a reply) compared
//     with their own model have not changed, and compared as the earlier reply with the fixed
//     one's model give a whole result too.
#include "halvo/json/json_compare.h"
#include "halvo/json/json_rows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view kLater =
    R"({"total":3,"items":[{"slug":"gbp","title":"\u067e\u0648\u0646\u062f","p":"1,200"},)"
    R"({"slug":"usd","title":"دلار","p":"589,500","ch":{"v":-1.5,"d":null}},)"
    R"({"slug":"eur","p":"610,000","tags":["a",true]}],"rows":[[1,2],[3,"x"],{}],)"
    R"("a":1,"a":{"b":[]},"z":false,"caf\u00e9":"\"q\""})";

halvo::json::TJSONParseOptions documentOptions() {
    halvo::json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true;
    return options;
}

void checkWhole(const halvo::json::TJSONChanges& changes, const TJSONValue& later,
                std::size_t earlierSize) {
    const std::size_t rows = halvo::json::countJsonRows(later);
    std::uint64_t end = 0;
    for (const auto& mark : changes.marks()) {
        if (mark.row < end || mark.rows == 0 || mark.row + std::uint64_t{mark.rows} > rows)
            __builtin_trap();
        end = mark.row + std::uint64_t{mark.rows};
        if (mark.kind == halvo::json::TJSONChangeKind::Changed) {
            const auto was = changes.earlier(mark.earlier);
            if (was.offset + was.length > earlierSize)
                __builtin_trap();
            (void)halvo::json::earlierValueText(was);
        }
        if (changes.markOf(mark.row) == halvo::json::TJSONRowMark::None)
            __builtin_trap();
    }
    for (const auto& removed : changes.removed()) {
        const auto was = changes.earlier(removed.earlier);
        if (was.offset + was.length > earlierSize || removed.beforeRow > rows ||
            removed.path.empty() || removed.path[0] != u'$')
            __builtin_trap();
    }
    const auto lines = halvo::json::listChanges(changes, later);
    const std::size_t expected = changes.status() == halvo::json::TJSONCompareStatus::Compared
                                     ? changes.marks().size() + changes.removed().size()
                                     : 0;
    if (lines.size() != expected)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<TJSONValue> kLaterValue =
        TJSONObject::ParseJSONValue(kLater, documentOptions());
    if (!kLaterValue)
        __builtin_trap();
    const std::string_view earlier(reinterpret_cast<const char*>(data), size);
    checkWhole(halvo::json::compareReplies(earlier, *kLaterValue), *kLaterValue, size);

    const auto own = TJSONObject::ParseJSONValue(earlier, documentOptions());
    if (own) {
        const auto same = halvo::json::compareReplies(earlier, *own);
        if (same.status() != halvo::json::TJSONCompareStatus::Compared || !same.empty())
            __builtin_trap();
        checkWhole(halvo::json::compareReplies(kLater, *own), *own, kLater.size());
    }
    return 0;
}
