// Normalized paths of the nodes a query selected (RFC 9535 section 2.7): each step from the
// root as a bracketed index or a name in single quotes, written by the one path writer
// (json_text_out.h) in its normalized style.
#include "json_text_out.h"
#include "query_ast.h"

#include <vector>

namespace halvo::json {

std::u16string NodeList::path(std::size_t i) const {
    std::u16string out = u"$";
    if (FSteps.empty())
        return out;
    std::vector<std::uint32_t> chain;
    for (std::uint32_t s = FNodes[i].step; s != 0; s = FSteps[s].parent)
        chain.push_back(s);
    detail::StringSink sink{out};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Step& step = FSteps[*it];
        if (step.member)
            detail::putPathMember(sink, query::memberName(*step.member),
                                  detail::PathStyle::Normalized);
        else
            detail::putPathIndex(sink, step.index);
    }
    return out;
}

} // namespace halvo::json
