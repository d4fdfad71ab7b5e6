// The floor a JSON reader is measured against: simdjson's DOM parse of a reply read from stdin,
// then one walk over every value that reads every string's bytes and every number, so that the
// parse cannot be cut short or its results left unread. What it prints (a count and a checksum)
// matters only in that it depends on every value. Exit status 1 when the input is not JSON.
//
//   curl -s URL | simdjson_walk
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Walk {
    std::uint64_t values = 0;
    std::uint64_t sum = 0;

    void text(std::string_view s) {
        // Every byte, not only the length: a string the walker does not read need not be copied.
        for (const char c : s)
            sum = sum * 31 + static_cast<unsigned char>(c);
    }

    void number(double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        sum ^= bits + 0x9e3779b97f4a7c15ull + (sum << 6) + (sum >> 2);
    }

    void visit(simdjson::dom::element e) {
        ++values;
        switch (e.type()) {
        case simdjson::dom::element_type::ARRAY:
            for (const simdjson::dom::element child : simdjson::dom::array(e))
                visit(child);
            break;
        case simdjson::dom::element_type::OBJECT:
            for (const simdjson::dom::key_value_pair field : simdjson::dom::object(e)) {
                text(field.key);
                visit(field.value);
            }
            break;
        case simdjson::dom::element_type::STRING:
            text(std::string_view(e));
            break;
        case simdjson::dom::element_type::INT64:
            number(static_cast<double>(std::int64_t(e)));
            break;
        case simdjson::dom::element_type::UINT64:
            number(static_cast<double>(std::uint64_t(e)));
            break;
        case simdjson::dom::element_type::DOUBLE:
            number(double(e));
            break;
        case simdjson::dom::element_type::BOOL:
            sum += bool(e) ? 1 : 2;
            break;
        case simdjson::dom::element_type::NULL_VALUE:
            sum += 3;
            break;
        }
    }
};

} // namespace

int main() {
    // Read as a program reading a reply would, into one growing buffer; simdjson may read up
    // to SIMDJSON_PADDING bytes past the end in whole vectors, so the buffer has that much room
    // beyond the text and is parsed where it is, not copied.
    std::string input;
    for (;;) {
        const std::size_t at = input.size();
        input.resize(at + (std::size_t{1} << 20));
        const std::size_t got = std::fread(input.data() + at, 1, input.size() - at, stdin);
        input.resize(at + got);
        if (got == 0)
            break;
    }
    input.reserve(input.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto error = parser.parse(input.data(), input.size(), false).get(root)) {
        std::fprintf(stderr, "simdjson_walk: %s\n", simdjson::error_message(error));
        return 1;
    }
    Walk walk;
    walk.visit(root);
    std::printf("%llu values, checksum %016llx\n", static_cast<unsigned long long>(walk.values),
                static_cast<unsigned long long>(walk.sum));
    return 0;
}
