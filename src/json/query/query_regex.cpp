// The translation reads the pattern once, left to right, keeping only the depth of open groups
// and whether the last thing read can take a quantifier, so that a hostile pattern costs no
// call depth. Every literal character goes out as \x{...}: ICU gives meaning to characters
// (& - $ ^ and others inside and outside sets) that I-Regexp takes literally.
#include "query_regex.h"

#include <cstdio>

namespace halvo::json::query {

namespace {

class Translator {
public:
    Translator(Text pattern, std::u16string& out) : FIn(pattern), FOut(out) {}

    bool run() {
        FOut.clear();
        int depth = 0;
        bool quantifiable = false;
        while (FI < FIn.size()) {
            const char32_t c = next();
            switch (c) {
            case '(':
                if (++depth > kMaxRegexNesting)
                    return false;
                FOut += u"(?:";
                quantifiable = false;
                break;
            case ')':
                if (depth == 0)
                    return false;
                --depth;
                FOut += u')';
                quantifiable = true;
                break;
            case '|':
                FOut += u'|';
                quantifiable = false;
                break;
            case '*':
            case '+':
            case '?':
                if (!quantifiable)
                    return false;
                FOut += static_cast<char16_t>(c);
                quantifiable = false;
                break;
            case '{':
                if (!quantifiable || !rangeQuantifier())
                    return false;
                quantifiable = false;
                break;
            case '^':
                // Anchors, as the mappings of RFC 9485 section 5 leave them (see the header):
                // the start and the very end of the subject, whatever line ends it holds.
                FOut += u"\\A";
                quantifiable = false;
                break;
            case '$':
                FOut += u"\\z";
                quantifiable = false;
                break;
            case '.':
                // Any character but the two line ends (RFC 9485 section 5.3).
                FOut += u"[^\\n\\r]";
                quantifiable = true;
                break;
            case '[':
                if (!charClass())
                    return false;
                quantifiable = true;
                break;
            case '\\':
                if (!escapeOutside())
                    return false;
                quantifiable = true;
                break;
            case ']':
            case '}':
                return false;
            default:
                if (isHighSurrogate(c) || isLowSurrogate(c))
                    return false;
                literal(c);
                quantifiable = true;
                break;
            }
        }
        return depth == 0;
    }

private:
    bool atEnd() const { return FI >= FIn.size(); }
    char32_t next() { return nextCodePoint(FIn, FI); }
    char32_t peek() const {
        std::size_t i = FI;
        return nextCodePoint(FIn, i);
    }

    void literal(char32_t c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
        for (const char* p = buf; *p; ++p)
            FOut += static_cast<char16_t>(*p);
    }

    // After '{': QuantExact [ "," [ QuantExact ] ] "}".
    bool rangeQuantifier() {
        FOut += u'{';
        if (!digits())
            return false;
        if (!atEnd() && peek() == ',') {
            next();
            FOut += u',';
            if (!atEnd() && peek() != '}' && !digits())
                return false;
        }
        if (atEnd() || next() != '}')
            return false;
        FOut += u'}';
        return true;
    }

    bool digits() {
        bool any = false;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            FOut += static_cast<char16_t>(next());
            any = true;
        }
        return any;
    }

    // After '\p' or '\P': "{" IsCategory "}".
    bool category(bool complement) {
        if (atEnd() || next() != '{' || atEnd())
            return false;
        const char32_t major = next();
        const char16_t* minors = nullptr;
        switch (major) {
        case 'L':
            minors = u"lmotu";
            break;
        case 'M':
            minors = u"cen";
            break;
        case 'N':
            minors = u"dlo";
            break;
        case 'P':
            minors = u"cdefios";
            break;
        case 'Z':
            minors = u"lps";
            break;
        case 'S':
            minors = u"ckmo";
            break;
        case 'C':
            minors = u"cfno";
            break;
        default:
            return false;
        }
        FOut += complement ? u"\\P{" : u"\\p{";
        FOut += static_cast<char16_t>(major);
        if (atEnd())
            return false;
        char32_t c = next();
        if (c != '}') {
            if (std::u16string_view(minors).find(static_cast<char16_t>(c)) ==
                std::u16string_view::npos)
                return false;
            FOut += static_cast<char16_t>(c);
            if (atEnd() || next() != '}')
                return false;
        }
        FOut += u'}';
        return true;
    }

    // The character a SingleCharEsc stands for (after the backslash), or 0 when C is none.
    static char32_t singleCharEscape(char32_t c) {
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '.':
        case '?':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '{':
        case '|':
        case '}':
            return c;
        default:
            return 0;
        }
    }

    bool escapeOutside() {
        if (atEnd())
            return false;
        const char32_t c = next();
        if (c == 'p' || c == 'P')
            return category(c == 'P');
        const char32_t ch = singleCharEscape(c);
        if (ch == 0)
            return false;
        literal(ch);
        return true;
    }

    // One CCchar, or 0 (with Ok false when it is not one). A class escape \p or \P is left
    // for the caller.
    char32_t classChar(bool& ok) {
        ok = false;
        if (atEnd())
            return 0;
        const char32_t c = next();
        if (c == '\\') {
            if (atEnd())
                return 0;
            const char32_t ch = singleCharEscape(next());
            ok = ch != 0;
            return ch;
        }
        if (c == '-' || c == '[' || c == ']' || isHighSurrogate(c) || isLowSurrogate(c))
            return 0;
        ok = true;
        return c;
    }

    // After '['.
    bool charClass() {
        FOut += u'[';
        if (!atEnd() && peek() == '^') {
            next();
            FOut += u'^';
        }
        bool first = true;
        while (true) {
            if (atEnd())
                return false;
            const char32_t c = peek();
            if (c == ']') {
                if (first)
                    return false;
                next();
                break;
            }
            if (c == '-') {
                // Literal only first, or last before ']'.
                next();
                if (!first && (atEnd() || peek() != ']'))
                    return false;
                literal('-');
                first = false;
                continue;
            }
            first = false;
            if (c == '\\' && FI + 1 < FIn.size() && (FIn[FI + 1] == 'p' || FIn[FI + 1] == 'P')) {
                next();
                if (!category(next() == 'P'))
                    return false;
                continue;
            }
            bool ok;
            const char32_t from = classChar(ok);
            if (!ok)
                return false;
            literal(from);
            // A range, unless the '-' is the last thing before ']'.
            if (!atEnd() && peek() == '-' && FI + 1 < FIn.size() && FIn[FI + 1] != ']') {
                next();
                const char32_t to = classChar(ok);
                if (!ok || to < from)
                    return false;
                FOut += u'-';
                literal(to);
            }
        }
        FOut += u']';
        return true;
    }

    Text FIn;
    std::u16string& FOut;
    std::size_t FI = 0;
};

} // namespace

bool translateIRegexp(Text pattern, std::u16string& icu) {
    return Translator(pattern, icu).run();
}

std::unique_ptr<CompiledRegex> compileIRegexp(Text pattern) {
    auto compiled = std::make_unique<CompiledRegex>();
    std::u16string icuText;
    if (!translateIRegexp(pattern, icuText))
        return compiled;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    const icu::UnicodeString source(false, icuText.data(), static_cast<int32_t>(icuText.size()));
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(source, 0, where, status));
    if (U_SUCCESS(status))
        compiled->pattern = std::move(p);
    return compiled;
}

namespace {

// ICU calls this every few thousand steps of its engine (each unit of its time limit).
UBool U_CALLCONV keepMatching(const void* context, int32_t) {
    return !static_cast<Budget*>(const_cast<void*>(context))->spent();
}

} // namespace

RegexOutcome RegexRunner::run(const icu::RegexPattern& pattern, Text subject, bool whole,
                              Budget* budget) {
    UErrorCode status = U_ZERO_ERROR;
    if (FFor != &pattern || !FMatcher) {
        FMatcher.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !FMatcher) {
            FMatcher.reset();
            return RegexOutcome::NoMatch;
        }
        FMatcher->setTimeLimit(kRegexTimeLimit, status);
        FMatcher->setStackLimit(kRegexStackLimit, status);
        if (budget)
            FMatcher->setMatchCallback(keepMatching, budget, status);
        FFor = &pattern;
    }
    UText local = UTEXT_INITIALIZER;
    openText(&local, subject, &status);
    FMatcher->reset(&local);
    const bool found = whole ? FMatcher->matches(status) : FMatcher->find(status);
    // The matcher keeps no reference to the text once it is reset to something else; let go of
    // it now so that it cannot outlive Subject.
    const UErrorCode result = status;
    status = U_ZERO_ERROR;
    FMatcher->reset(FEmpty);
    utext_close(&local);
    if (result == U_REGEX_STOPPED_BY_CALLER)
        return RegexOutcome::BudgetSpent;
    if (result == U_REGEX_TIME_OUT || result == U_REGEX_STACK_OVERFLOW)
        return RegexOutcome::TooCostly;
    if (U_FAILURE(result))
        return RegexOutcome::NoMatch;
    return found ? RegexOutcome::Match : RegexOutcome::NoMatch;
}

} // namespace halvo::json::query
