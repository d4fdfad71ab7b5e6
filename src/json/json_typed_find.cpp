#include "halvo/json/json_typed_find.h"

#include "halvo/json/json_query.h"
#include "halvo/json/json_text_find.h"

namespace halvo::json {

namespace {

void findQuery(const TJSONValue& root, std::u16string_view query, const std::atomic<bool>& stop,
               TTypedFindResult& result) {
    QueryError error;
    const JsonQuery compiled = JsonQuery::compile(query, error);
    if (!compiled.valid()) {
        // "at 7: expected ']'": where the query went wrong, shown in the count's place.
        result.error = error.message();
        return;
    }
    EvalOptions options;
    options.stop = &stop;
    options.timeLimit = kTypedFindQueryTimeLimit;
    const EvalResult evaluated = compiled.evaluate(root, options);
    if (evaluated.status == EvalStatus::Stopped)
        return; // a newer find took over: this outcome is never shown
    if (evaluated.status != EvalStatus::Ok) {
        result.error = evaluated.message;
        return;
    }
    // A nodelist is in the query's order with duplicates kept; rows are in document order, once.
    std::vector<const TJSONValue*> values;
    values.reserve(evaluated.nodes.size());
    for (std::size_t i = 0; i < evaluated.nodes.size(); ++i)
        values.push_back(&evaluated.nodes.value(i));
    result.matches = orderOfValues(root, values, &stop);
}

void findPlainText(const TJSONValue& root, std::u16string_view text, const std::atomic<bool>& stop,
                   TTypedFindResult& result) {
    class Collect final : public TTextFindVisitor {
    public:
        explicit Collect(std::vector<std::uint32_t>& out) : FOut(out) {}
        bool found(const TJSONPlace& place) override {
            FOut.push_back(static_cast<std::uint32_t>(place.order));
            return true;
        }

    private:
        std::vector<std::uint32_t>& FOut;
    } collect(result.matches);
    const TTextNeedle needle(text);
    findText(root, needle, collect, &stop);
}

} // namespace

void findTyped(const TJSONValue& root, std::u16string_view text, const std::atomic<bool>& stop,
               TTypedFindResult& result) {
    if (!text.empty() && text.front() == u'$')
        findQuery(root, text, stop, result);
    else
        findPlainText(root, text, stop, result);
}

} // namespace halvo::json
