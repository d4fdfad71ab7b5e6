#include "structured_field.h"

#include "http_token.h"

namespace halvo::net {
namespace {

class SfReader {
public:
    explicit SfReader(std::string_view text) : FText(text) {}

    // A List (section 4.2.1), or a Dictionary (4.2.2) when dictionary is set.
    std::optional<std::vector<SfItem>> members(bool dictionary) {
        std::vector<SfItem> items;
        skipSpaces();
        while (!FText.empty()) {
            std::optional<SfItem> item = dictionary ? member() : this->item();
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
            skipOws();
            if (FText.empty()) {
                return items;
            }
            if (!take(',')) {
                return std::nullopt;
            }
            skipOws();
            if (FText.empty()) {
                return std::nullopt; // a trailing comma
            }
        }
        return items.empty() ? std::nullopt : std::optional(std::move(items));
    }

private:
    bool take(char c) {
        if (FText.empty() || FText.front() != c) {
            return false;
        }
        FText.remove_prefix(1);
        return true;
    }
    void skipSpaces() {
        while (take(' ')) {
        }
    }
    void skipOws() {
        while (take(' ') || take('\t')) {
        }
    }

    std::optional<SfItem> member() {
        std::optional<std::string> name = key();
        if (!name) {
            return std::nullopt;
        }
        SfItem item;
        if (take('=')) {
            std::optional<SfItem> value = this->item();
            if (!value) {
                return std::nullopt;
            }
            item = std::move(*value);
        } else if (!parameters(item)) { // a bare key is Boolean true
            return std::nullopt;
        }
        item.key = std::move(*name);
        return item;
    }

    std::optional<SfItem> item() {
        SfItem item;
        std::optional<SfValue> value = bareItem();
        if (!value || !parameters(item)) {
            return std::nullopt;
        }
        item.value = std::move(*value);
        return item;
    }

    bool parameters(SfItem& item) {
        while (take(';')) {
            skipSpaces();
            std::optional<std::string> name = key();
            if (!name) {
                return false;
            }
            SfValue value; // Boolean true when there is no value
            if (take('=')) {
                std::optional<SfValue> given = bareItem();
                if (!given) {
                    return false;
                }
                value = std::move(*given);
            }
            item.parameters.emplace_back(std::move(*name), std::move(value));
        }
        return true;
    }

    std::optional<std::string> key() {
        const auto lcalpha = [](char c) { return c >= 'a' && c <= 'z'; };
        if (FText.empty() || !(lcalpha(FText.front()) || FText.front() == '*')) {
            return std::nullopt;
        }
        std::size_t end = 1;
        while (end < FText.size() &&
               (lcalpha(FText[end]) || (FText[end] >= '0' && FText[end] <= '9') ||
                std::string_view("_-.*").find(FText[end]) != std::string_view::npos)) {
            ++end;
        }
        std::string name(FText.substr(0, end));
        FText.remove_prefix(end);
        return name;
    }

    std::optional<SfValue> bareItem() {
        if (FText.empty()) {
            return std::nullopt;
        }
        const char c = FText.front();
        if (c == '-' || (c >= '0' && c <= '9')) {
            return number();
        }
        if (c == '"') {
            return string();
        }
        if (c == '*' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return token();
        }
        if (c == '?') {
            FText.remove_prefix(1);
            return take('0') || take('1') ? std::optional(SfValue{}) : std::nullopt;
        }
        if (c == ':') {
            return byteSequence();
        }
        return std::nullopt;
    }

    // An Integer has at most 15 digits, a Decimal at most 12 before its point and 3 after.
    std::optional<SfValue> number() {
        const bool negative = take('-');
        std::size_t digits = 0;
        while (digits < FText.size() && FText[digits] >= '0' && FText[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > 15) {
            return std::nullopt;
        }
        SfValue value;
        for (const char c : FText.substr(0, digits)) {
            value.integer = value.integer * 10 + (c - '0'); // 15 digits fit
        }
        FText.remove_prefix(digits);
        if (take('.')) {
            std::size_t fraction = 0;
            while (fraction < FText.size() && FText[fraction] >= '0' && FText[fraction] <= '9') {
                ++fraction;
            }
            if (digits > 12 || fraction == 0 || fraction > 3) {
                return std::nullopt;
            }
            FText.remove_prefix(fraction);
            return SfValue{}; // a Decimal: no RateLimit figure is one
        }
        value.kind = SfValue::Kind::Integer;
        value.integer = negative ? -value.integer : value.integer;
        return value;
    }

    std::optional<SfValue> string() {
        FText.remove_prefix(1);
        SfValue value;
        value.kind = SfValue::Kind::String;
        while (!FText.empty()) {
            char c = FText.front();
            FText.remove_prefix(1);
            if (c == '"') {
                return value;
            }
            if (c == '\\') {
                if (FText.empty() || (FText.front() != '"' && FText.front() != '\\')) {
                    return std::nullopt;
                }
                c = FText.front();
                FText.remove_prefix(1);
            } else if (c < 0x20 || c > 0x7E) {
                return std::nullopt;
            }
            value.text += c;
        }
        return std::nullopt; // no closing quote
    }

    std::optional<SfValue> token() {
        std::size_t end = 1;
        while (end < FText.size() &&
               (isTokenChar(FText[end]) || FText[end] == ':' || FText[end] == '/')) {
            ++end;
        }
        SfValue value;
        value.kind = SfValue::Kind::Token;
        value.text = std::string(FText.substr(0, end));
        FText.remove_prefix(end);
        return value;
    }

    std::optional<SfValue> byteSequence() {
        FText.remove_prefix(1);
        const std::size_t end = FText.find(':');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        for (const char c : FText.substr(0, end)) {
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!alnum && c != '+' && c != '/' && c != '=') {
                return std::nullopt;
            }
        }
        FText.remove_prefix(end + 1);
        return SfValue{};
    }

    std::string_view FText;
};

} // namespace

std::optional<std::vector<SfItem>> sfList(std::string_view value) {
    return SfReader(value).members(false);
}

std::optional<std::vector<SfItem>> sfDictionary(std::string_view value) {
    return SfReader(value).members(true);
}

std::optional<std::uint64_t> countOf(const SfValue& value) {
    if (value.kind != SfValue::Kind::Integer || value.integer < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value.integer);
}

std::optional<std::uint64_t> parameterOf(const SfItem& item, std::string_view name) {
    for (auto it = item.parameters.rbegin(); it != item.parameters.rend(); ++it) {
        if (it->first == name) {
            return countOf(it->second); // the last of a repeated key wins (section 4.2.3.2)
        }
    }
    return std::nullopt;
}

} // namespace halvo::net
