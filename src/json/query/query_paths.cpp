// Normalized paths of the nodes a query selected (RFC 9535 section 2.7): each step from the
// root as a bracketed index or a name in single quotes, escaped as that section says.
#include "query_ast.h"

#include <charconv>

namespace halvo::json {

namespace query {

namespace {

void appendEscapedName(std::u16string& out, Text name) {
    static const char16_t kHex[] = u"0123456789abcdef";
    for (const Unit u : name) {
        switch (u) {
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\'':
            out += u"\\'";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        default:
            if (u < 0x20) {
                out += u"\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += u;
            }
        }
    }
}

} // namespace

} // namespace query

std::u16string NodeList::path(std::size_t i) const {
    std::u16string out = u"$";
    if (FSteps.empty())
        return out;
    std::vector<std::uint32_t> chain;
    for (std::uint32_t s = FNodes[i].step; s != 0; s = FSteps[s].parent)
        chain.push_back(s);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Step& step = FSteps[*it];
        if (step.member) {
            out += u"['";
            query::appendEscapedName(out, query::memberName(*step.member));
            out += u"']";
        } else {
            char buf[16];
            const auto r = std::to_chars(buf, buf + sizeof buf, step.index);
            out += u'[';
            for (const char* p = buf; p != r.ptr; ++p)
                out += static_cast<char16_t>(*p);
            out += u']';
        }
    }
    return out;
}

} // namespace halvo::json
