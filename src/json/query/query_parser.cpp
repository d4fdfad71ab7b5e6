// The query's text is read by recursive descent over its characters (decoded first, so that
// positions count characters). Every construct that nests (brackets, filters, parentheses,
// function arguments) passes through one counter, so the call depth stays bounded by
// kMaxQueryNesting; segments follow one another in a loop, so ten thousand of them cost no
// depth. Type rules (RFC 9535 section 2.4.3) are checked as each expression is built, and an
// ill-typed expression is an error at the place where it starts.
#include "query_ast.h"
#include "query_parse.h"

#include <limits>

namespace halvo::json::query {

namespace {

// Single-use reader with one cursor, FI, shared by its methods. A parse method starts with FI on
// the first character of its construct and leaves it just past the last. FI moves back only over
// blanks that turned out not to belong to the construct. Errors leave as exceptions through fail()
// and are turned into a QueryError in compileText.
class Parser {
public:
    Parser(std::u32string_view in, JsonQueryImpl& q) : FIn(in), FQ(q) {}

    // Blanks around the query are errors: ' $' fails at once, and for '$.a ' parsePath hands the
    // trailing blank back, so that the test after it finds text left over and names whitespace as
    // the reason.
    void run() {
        if (atEnd() || peek() != '$')
            fail(FI, "expected '$'");
        ++FI;
        FQ.main = parsePath(true);
        if (!atEnd())
            fail(FI, isBlank(peek()) ? "unexpected whitespace" : "expected '.', '..' or '['");
    }

private:
    bool atEnd() const { return FI >= FIn.size(); }
    // Yields 0 past the end, so callers may compare the result with a character without testing
    // atEnd() first. A 0 alone does not prove the end, since the text may hold U+0000; atEnd()
    // decides that.
    char32_t peek(std::size_t ahead = 0) const {
        return FI + ahead < FIn.size() ? FIn[FI + ahead] : 0;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(peek()))
            ++FI;
    }
    void expect(char32_t c, const char* reason) {
        if (atEnd() || peek() != c)
            fail(FI, reason);
        ++FI;
    }
    // Counts first and tests after, so exactly kMaxQueryNesting open constructs are accepted. A
    // bracket and the filter in it count separately: '$[?(@.a)]' reaches depth 3. When fail()
    // throws, the matching leave() is skipped, which does no harm because the whole parse ends
    // there.
    void enter() {
        if (++FDepth > kMaxQueryNesting)
            fail(FI, "nested too deeply");
    }
    void leave() { --FDepth; }

    // After $ or @: *(S segment). Whitespace is taken only when a segment follows it.
    std::uint32_t parsePath(bool absolute) {
        Path path;
        path.absolute = absolute;
        while (true) {
            const std::size_t save = FI;
            skipBlanks();
            if (atEnd() || (peek() != '.' && peek() != '[')) {
                // The blanks go back because the caller has to judge them: after the main path
                // they are an error, inside a filter they may stand before an operator.
                FI = save;
                break;
            }
            Segment seg = parseSegment();
            // One segment that could yield more than one node ends singularity for the whole path:
            // '..', several selectors, a wildcard, a slice or a filter. '$.a[0]' stays singular,
            // "$['a','b']" does not.
            if (seg.descendant || seg.selectors.size() != 1 ||
                (seg.selectors[0].kind != Selector::Kind::Name &&
                 seg.selectors[0].kind != Selector::Kind::Index))
                path.singular = false;
            path.segments.push_back(std::move(seg));
        }
        FQ.paths.push_back(std::move(path));
        return static_cast<std::uint32_t>(FQ.paths.size() - 1);
    }

    // Expects FI on '.' or '[', which parsePath has checked. No blanks are skipped after the dots,
    // so '$. a' is an error while '$ .a' is accepted.
    Segment parseSegment() {
        Segment seg;
        if (peek() == '[') {
            parseBracketed(seg);
            return seg;
        }
        ++FI; // '.'
        if (peek() == '.') {
            ++FI;
            seg.descendant = true;
            if (peek() == '[') {
                parseBracketed(seg);
                return seg;
            }
            if (!shorthand(seg))
                fail(FI, "expected a name, '*' or '[' after '..'");
            return seg;
        }
        if (!shorthand(seg))
            fail(FI, "expected a name or '*' after '.'");
        return seg;
    }

    // Reads '*' or an unquoted name. On false nothing has been consumed or added to the segment,
    // so the caller's error points at the offending character.
    bool shorthand(Segment& seg) {
        if (atEnd())
            return false;
        if (peek() == '*') {
            ++FI;
            seg.selectors.push_back({Selector::Kind::Wildcard});
            return true;
        }
        if (!isNameFirst(peek()))
            return false;
        Selector s{Selector::Kind::Name};
        while (!atEnd() && isNameChar(peek()))
            appendCodePoint(s.name, FIn[FI++]);
        seg.selectors.push_back(std::move(s));
        return true;
    }

    // At least one selector is required, and another after each comma: '[]' and '[1,]' both fail
    // in parseSelector, which meets the ']' where a selector should start.
    void parseBracketed(Segment& seg) {
        enter();
        ++FI; // '['
        skipBlanks();
        seg.selectors.push_back(parseSelector());
        while (true) {
            skipBlanks();
            if (atEnd())
                fail(FI, "expected ']'");
            if (peek() == ']') {
                ++FI;
                break;
            }
            if (peek() != ',')
                fail(FI, "expected ',' or ']'");
            ++FI;
            skipBlanks();
            seg.selectors.push_back(parseSelector());
        }
        leave();
    }

    Selector parseSelector() {
        const char32_t c = peek();
        if (c == '\'' || c == '"') {
            Selector s{Selector::Kind::Name};
            s.name = parseString();
            return s;
        }
        if (c == '*') {
            ++FI;
            return {Selector::Kind::Wildcard};
        }
        // The filter counts as a level of its own, since its expression can hold paths with
        // further brackets and filters, and so recurse back to here.
        if (c == '?') {
            enter();
            ++FI;
            skipBlanks();
            Selector s{Selector::Kind::Filter};
            s.filter = parseLogical();
            leave();
            return s;
        }
        if (c == '-' || isDigit(c) || c == ':')
            return parseIndexOrSlice();
        fail(FI,
             atEnd() ? "expected a selector before the end of the query" : "expected a selector");
    }

    bool atInt() const { return !atEnd() && (peek() == '-' || isDigit(peek())); }

    // int = "0" / ["-"] DIGIT1 *DIGIT, within +-(2^53-1).
    std::int64_t parseInt() { return readIntLiteral(FIn, FI); }

    // Starts out as an index and becomes a slice when a ':' follows. The first number is stored in
    // index in both cases and serves as the slice's start. '[1:5:2]' gives index 1, end 5, step 2;
    // '[::-1]' sets hasStep alone, with step -1, and leaves the other two flags unset.
    Selector parseIndexOrSlice() {
        Selector s{Selector::Kind::Index};
        if (atInt()) {
            s.index = parseInt();
            s.hasStart = true;
            const std::size_t save = FI;
            skipBlanks();
            if (peek() != ':') {
                // A plain index: the blanks are handed back and parseBracketed skips them again
                // before it looks for ',' or ']'.
                FI = save;
                return s;
            }
        }
        s.kind = Selector::Kind::Slice;
        ++FI; // ':'
        skipBlanks();
        if (atInt()) {
            s.end = parseInt();
            s.hasEnd = true;
            skipBlanks();
        }
        if (peek() == ':') {
            ++FI;
            skipBlanks();
            if (atInt()) {
                s.step = parseInt();
                s.hasStep = true;
            }
        }
        return s;
    }

    OwnedText parseString() { return readStringLiteral(FIn, FI); }

    // --- expressions

    std::uint32_t add(Expr e) {
        // Nodes refer to one another by index, which stays valid while exprs grows. A reference
        // from at() should not be held across a call that may add an expression.
        FQ.exprs.push_back(std::move(e));
        return static_cast<std::uint32_t>(FQ.exprs.size() - 1);
    }
    Expr& at(std::uint32_t i) { return FQ.exprs[i]; }

    bool isValueType(std::uint32_t i) const { return query::isValueType(FQ, FQ.exprs[i]); }
    bool isNodesType(std::uint32_t i) const { return query::isNodesType(FQ.exprs[i]); }
    void requireLogical(std::uint32_t i) const { query::requireLogical(FQ.exprs[i]); }
    void requireComparable(std::uint32_t i) const { query::requireComparable(FQ, FQ.exprs[i]); }

    // parseOr leaves an expression without '||' unchecked, so the test that a filter is logical as
    // a whole is made here.
    std::uint32_t parseLogical() {
        const std::uint32_t e = parseOr();
        requireLogical(e);
        return e;
    }

    // With no '||' the operand is returned as it is, without a type check, because function
    // arguments come through here too and may be plain values, as in length('ab').
    std::uint32_t parseOr() {
        std::uint32_t first = parseAnd();
        std::uint32_t result = kNone;
        while (true) {
            const std::size_t save = FI;
            skipBlanks();
            if (peek() != '|' || peek(1) != '|') {
                FI = save;
                break;
            }
            // The node is made at the first '||' and later operands join it, so 'a || b || c' is
            // one Or with three operands and a long chain adds no depth. For '@.a || @.b' the
            // operands are exprs[0] and exprs[2] and the Or is exprs[1], so a child may have a
            // higher index than its parent.
            if (result == kNone) {
                requireLogical(first);
                Expr e{Expr::Kind::Or};
                e.position = at(first).position;
                e.operands.push_back(first);
                result = add(std::move(e));
            }
            FI += 2;
            skipBlanks();
            const std::uint32_t next = parseAnd();
            requireLogical(next);
            // Looked up again by index, since parseAnd has added expressions since the node was
            // made.
            at(result).operands.push_back(next);
        }
        return result == kNone ? first : result;
    }

    // Works as parseOr does, one level down, which makes '&&' bind tighter: 'a || b && c' becomes
    // an Or of a and an And of b and c.
    std::uint32_t parseAnd() {
        std::uint32_t first = parseBasic();
        std::uint32_t result = kNone;
        while (true) {
            const std::size_t save = FI;
            skipBlanks();
            if (peek() != '&' || peek(1) != '&') {
                FI = save;
                break;
            }
            if (result == kNone) {
                requireLogical(first);
                Expr e{Expr::Kind::And};
                e.position = at(first).position;
                e.operands.push_back(first);
                result = add(std::move(e));
            }
            FI += 2;
            skipBlanks();
            const std::uint32_t next = parseBasic();
            requireLogical(next);
            at(result).operands.push_back(next);
        }
        return result == kNone ? first : result;
    }

    // Parentheses make no node of their own; the inner expression is returned with a flag set. Its
    // content must be logical even when it is a single operand.
    std::uint32_t parseParen() {
        enter();
        ++FI; // '('
        skipBlanks();
        const std::uint32_t inner = parseOr();
        requireLogical(inner);
        skipBlanks();
        expect(')', "expected ')'");
        leave();
        at(inner).parenthesized = true;
        return inner;
    }

    // Reads a negation, a parenthesis, a comparison or a lone primary. '!' takes just the primary
    // or parenthesis after it, so in '!@.a == 1' the '==' is left unread and the caller rejects
    // it. '!!' is refused as well, as parsePrimary does not accept a '!', so negations cannot
    // recurse without a counted parenthesis between them.
    std::uint32_t parseBasic() {
        const std::size_t start = FI;
        if (peek() == '!') {
            ++FI;
            skipBlanks();
            std::uint32_t operand;
            if (peek() == '(') {
                operand = parseParen();
            } else {
                operand = parsePrimary();
                const Expr& o = at(operand);
                if (o.kind == Expr::Kind::Literal)
                    fail(o.position, "'!' takes a query, a function or a parenthesis");
                requireLogical(operand);
            }
            Expr e{Expr::Kind::Not};
            e.position = static_cast<std::uint32_t>(start);
            e.operands.push_back(operand);
            return add(std::move(e));
        }
        // No comparison is looked for after a parenthesis, so '(@.a) == 1' fails at the '=='.
        if (peek() == '(')
            return parseParen();
        const std::uint32_t left = parsePrimary();
        const std::size_t save = FI;
        skipBlanks();
        CompareOp op;
        const std::size_t opAt = FI;
        if (!comparisonOp(op)) {
            // A lone primary may be an existence test or a function argument, so it goes back
            // without a type check and with the blanks after it unread.
            FI = save;
            return left;
        }
        requireComparable(left);
        skipBlanks();
        if (atEnd())
            fail(FI, "expected something to compare with");
        // Caught here for a clearer reason than the general one parsePrimary would give.
        if (peek() == '(' || peek() == '!')
            fail(FI, "a logical expression cannot be compared");
        const std::uint32_t right = parsePrimary();
        requireComparable(right);
        Expr e{Expr::Kind::Compare};
        e.op = op;
        // A comparison's position is that of its operator, not of its left side; later type errors
        // about it point there.
        e.position = static_cast<std::uint32_t>(opAt);
        e.operands = {left, right};
        return add(std::move(e));
    }

    // Two-character operators are tried before '<' and '>', otherwise '<=' would be read as '<'
    // with a stray '='. On false neither FI nor op has changed.
    bool comparisonOp(CompareOp& op) {
        const char32_t a = peek(), b = peek(1);
        if (a == '=' && b == '=')
            op = CompareOp::Eq;
        else if (a == '!' && b == '=')
            op = CompareOp::Ne;
        else if (a == '<' && b == '=')
            op = CompareOp::Le;
        else if (a == '>' && b == '=')
            op = CompareOp::Ge;
        else if (a == '<' || a == '>') {
            op = a == '<' ? CompareOp::Lt : CompareOp::Gt;
            ++FI;
            return true;
        } else
            return false;
        FI += 2;
        return true;
    }

    // A query, a literal or a function call.
    std::uint32_t parsePrimary() {
        const std::size_t start = FI;
        const char32_t c = peek();
        if (c == '@' || c == '$') {
            ++FI;
            Expr e{Expr::Kind::Query};
            e.position = static_cast<std::uint32_t>(start);
            e.path = parsePath(c == '$');
            return add(std::move(e));
        }
        if (c == '\'' || c == '"') {
            Expr e{Expr::Kind::Literal};
            e.position = static_cast<std::uint32_t>(start);
            e.literal = LiteralKind::String;
            e.text = parseString();
            return add(std::move(e));
        }
        if (c == '-' || isDigit(c))
            return parseNumber();
        if (isLower(c)) {
            while (!atEnd() && (isLower(peek()) || isDigit(peek()) || peek() == '_'))
                ++FI;
            // A view into FIn, so it stays valid while parseCall reads the arguments.
            const std::u32string_view word = FIn.substr(start, FI - start);
            // The '(' must touch the name: in 'length (@.a)' the word is taken for a literal and
            // refused.
            if (peek() == '(')
                return parseCall(start, word);
            Expr e{Expr::Kind::Literal};
            e.position = static_cast<std::uint32_t>(start);
            if (word == U"true")
                e.literal = LiteralKind::True;
            else if (word == U"false")
                e.literal = LiteralKind::False;
            else if (word == U"null")
                e.literal = LiteralKind::Null;
            else
                fail(start, "expected a query, a literal or a function");
            return add(std::move(e));
        }
        if (atEnd())
            fail(FI, "expected an expression before the end of the query");
        fail(FI, "expected a query, a literal or a function");
    }

    // number = (int / "-0") [ frac ] [ exp ]
    std::uint32_t parseNumber() {
        const std::size_t start = FI;
        scanNumberLiteral(FIn, FI);
        Expr e{Expr::Kind::Literal};
        e.position = static_cast<std::uint32_t>(start);
        e.literal = LiteralKind::Number;
        // The number is kept as written, not converted. Its characters are ASCII, so each fits one
        // Unit.
        for (std::size_t i = start; i < FI; ++i)
            e.text += static_cast<Unit>(FIn[i]);
        return add(std::move(e));
    }

    // Arguments are read first and checked afterwards: their count, reported at the function's
    // name, then each one's type, reported at the argument. count and value need a query; the
    // others need values.
    std::uint32_t parseCall(std::size_t start, std::u32string_view word) {
        Function f;
        if (word == U"length")
            f = Function::Length;
        else if (word == U"count")
            f = Function::Count;
        else if (word == U"match")
            f = Function::Match;
        else if (word == U"search")
            f = Function::Search;
        else if (word == U"value")
            f = Function::Value;
        else {
            // Narrowing loses nothing: parsePrimary lets only lower-case letters, digits and '_'
            // into the word.
            std::string name(word.begin(), word.end());
            fail(start, "unknown function '" + name + "'");
        }
        enter();
        ++FI; // '('
        skipBlanks();
        std::vector<std::uint32_t> args;
        if (peek() != ')') {
            while (true) {
                // After a comma another argument must follow; in 'count(@.a,)' parsePrimary meets
                // the ')' and fails.
                args.push_back(parseOr());
                skipBlanks();
                if (peek() == ',') {
                    ++FI;
                    skipBlanks();
                    continue;
                }
                if (peek() == ')')
                    break;
                fail(FI, "expected ',' or ')'");
            }
        }
        ++FI; // ')'
        leave();
        const std::string name = std::string(functionName(f)) + "()";
        const std::size_t arity = (f == Function::Match || f == Function::Search) ? 2 : 1;
        if (args.size() != arity)
            fail(start, name + (arity == 1 ? " takes 1 argument" : " takes 2 arguments"));
        for (std::size_t i = 0; i < args.size(); ++i) {
            const bool nodes = f == Function::Count || f == Function::Value;
            const bool ok = nodes ? isNodesType(args[i]) : isValueType(args[i]);
            if (!ok)
                fail(at(args[i]).position,
                     "argument " + std::to_string(i + 1) + " of " + name +
                         (nodes ? " must be a query" : " must be a value or a singular query"));
        }
        Expr e{Expr::Kind::Call};
        e.function = f;
        e.position = static_cast<std::uint32_t>(start);
        e.operands = std::move(args);
        // Two arguments mean match or search. A pattern given as a string literal is compiled
        // once, here. One that is not I-Regexp is no parse error: compileIRegexp returns an object
        // whose pattern is null, and its index is stored all the same. Any other pattern depends
        // on the data, so regex keeps its default.
        if (arity == 2) {
            const Expr& pattern = at(e.operands[1]);
            if (pattern.kind == Expr::Kind::Literal && pattern.literal == LiteralKind::String) {
                FQ.regexes.push_back(compileIRegexp(pattern.text));
                e.regex = static_cast<std::uint32_t>(FQ.regexes.size() - 1);
            }
        }
        return add(std::move(e));
    }

    // Not owned: the characters live in compileText and must outlast the parser.
    std::u32string_view FIn;
    JsonQueryImpl& FQ;
    std::size_t FI = 0;
    std::size_t FDepth = 0;
};

} // namespace

// Returns the finished query, or null with error filled in. Reported positions count from 1 while
// the parser's count from 0, so a query that lacks its '$' is reported at 1. When run() throws,
// impl is destroyed with whatever was built, so no partial query gets out.
template <class Input> std::unique_ptr<JsonQuery::Impl> compileText(Input text, QueryError& error) {
    try {
        std::u32string chars;
        std::size_t bad = 0;
        if (!decode(text, chars, bad)) {
            error = {bad + 1, "not well-formed Unicode text"};
            return nullptr;
        }
        auto impl = std::make_unique<JsonQuery::Impl>();
        Parser(chars, *impl).run();
        // Clears what an earlier failed call may have left in the caller's error.
        error = {};
        return impl;
    } catch (const ParseFailure& f) {
        error = {f.at + 1, f.reason};
    } catch (const std::exception&) {
        // Only allocation can fail here.
        error = {1, "out of memory"};
    }
    return nullptr;
}

// The template's body is visible in this source file alone, so the two text types callers may use
// are instantiated here; another type would fail to link.
template std::unique_ptr<JsonQuery::Impl> compileText(std::string_view, QueryError&);
template std::unique_ptr<JsonQuery::Impl> compileText(std::u16string_view, QueryError&);

} // namespace halvo::json::query
