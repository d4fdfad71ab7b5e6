/*
 * Tests the JSONPath query engine for three things: what a query selects, which queries fail to
 * compile and with what message, and how an evaluation ends at a limit or a stop flag. Table tests
 * go through runTable, which parses one document, lets select compile and run each query, and
 * compares nodelist text and normalized paths in order. Tests of limits, threads and stopping call
 * compile and evaluate directly, because they need their own EvalOptions and look at the status
 * and message. Where a second thread sets a flag, it is joined before any expectation, since it
 * refers to locals of the test.
 */
#include "halvo/json/json_query.h"

#include "halvo/text/utf.h"
#include "query/query_text_out.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using halvo::json::EvalOptions;
using halvo::json::EvalResult;
using halvo::json::EvalStatus;
using halvo::json::JsonQuery;
using halvo::json::QueryError;

// The documents here are written as people write them, with whitespace, and nest deep.
std::unique_ptr<TJSONValue> parse(std::string_view json, std::size_t maxDepth = 10000) {
    // The default depth equals the nesting of the ten-thousand-level array used further down, so a
    // deeper document has to pass its own limit. A document that does not parse gives a null
    // pointer, which is why several callers assert the root before they dereference it.
    return halvo::test::parse(json, {.allowWhitespace = true, .maxDepth = maxDepth});
}

// Normalized paths come out of the nodelist as UTF-16, while the expected paths are UTF-8
// literals, so they are converted before the comparison.
std::string utf8(std::u16string_view s) {
    return halvo::text::utf16ToUtf8(s);
}

// One entry in paths belongs to each element of the array in values, in nodelist order. Neither
// side is sorted or freed of duplicates, so a comparison also checks the order of selection and
// repeated nodes.
struct Selected {
    std::string values; // the nodelist as a compact JSON array
    std::vector<std::string> paths;
};

// Runs Query on Json; a query that does not compile or an evaluation that fails is a test
// failure, and gives values "error".
Selected select(std::string_view query, const TJSONValue& root) {
    QueryError error;
    const JsonQuery q = JsonQuery::compile(query, error);
    // This is EXPECT rather than ASSERT because gtest's fatal assertions return without a value
    // and need a void function. The early return below takes that role.
    EXPECT_TRUE(q.valid()) << query << ": " << error.message();
    // The text "error" is not a JSON array, so it cannot equal an expected nodelist and the
    // caller's own comparison fails as well.
    if (!q.valid())
        return {"error", {}};
    EvalOptions options;
    // Paths are opt-in for an evaluation, and the loop below reads one for every node.
    options.wantPaths = true;
    const EvalResult r = q.evaluate(root, options);
    // A status other than Ok is recorded together with the evaluator's message, but does not leave
    // the function: the loop still runs over the nodes the result holds.
    EXPECT_EQ(r.status, EvalStatus::Ok) << r.message;
    Selected s{"[", {}};
    // The comma goes before every node but the first, so an empty nodelist gives "[]" and the
    // nodes 1 and 2 give "[1,2]". appendJsonText adds to the string it is given, which lets the
    // array grow in place.
    for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        if (i > 0)
            s.values += ',';
        halvo::json::appendJsonText(s.values, r.nodes.value(i));
        s.paths.push_back(utf8(r.nodes.path(i)));
    }
    s.values += ']';
    return s;
}

// The values member is a bare pointer, so the text behind it has to live until runTable returns.
// Literals do, and so do temporaries built inside the call expression.
struct QueryCase {
    const char* query;
    const char* values;
    std::vector<std::string> paths;
};

// The document is parsed once and shared by all its cases, so a query that changed it would
// disturb the cases after it. The function returns void so that ASSERT_TRUE can leave it; that
// ends this table but not the calling test, which goes on with its next runTable.
void runTable(const char* json, const std::vector<QueryCase>& cases) {
    const auto root = parse(json);
    ASSERT_TRUE(root);
    for (const QueryCase& c : cases) {
        // Puts the query text into the report of any failure below, including those raised inside
        // select; without it a failed row could not be told from its neighbours.
        SCOPED_TRACE(c.query);
        const Selected s = select(c.query, *root);
        EXPECT_EQ(s.values, c.values);
        EXPECT_EQ(s.paths, c.paths);
    }
}

// RFC 9535 section 1.5.
const char kBookstore[] = R"({ "store": {
    "book": [
      { "category": "reference", "author": "Nigel Rees",
        "title": "Sayings of the Century", "price": 8.95 },
      { "category": "fiction", "author": "Evelyn Waugh",
        "title": "Sword of Honour", "price": 12.99 },
      { "category": "fiction", "author": "Herman Melville",
        "title": "Moby Dick", "isbn": "0-553-21311-3", "price": 8.99 },
      { "category": "fiction", "author": "J. R. R. Tolkien",
        "title": "The Lord of the Rings", "isbn": "0-395-19395-8", "price": 22.99 }
    ],
    "bicycle": { "color": "red", "price": 399 }
  }
})";

TEST(JsonQueryRfc, BookstoreOverview) {
    // The expected text keeps the members in document order and the numbers as they are spelled in
    // the document, with whitespace dropped. Reordering the members of kBookstore would therefore
    // break these strings.
    const std::string b0 =
        R"({"category":"reference","author":"Nigel Rees","title":"Sayings of the Century","price":8.95})";
    const std::string b1 =
        R"({"category":"fiction","author":"Evelyn Waugh","title":"Sword of Honour","price":12.99})";
    const std::string b2 =
        R"({"category":"fiction","author":"Herman Melville","title":"Moby Dick","isbn":"0-553-21311-3","price":8.99})";
    const std::string b3 =
        R"({"category":"fiction","author":"J. R. R. Tolkien","title":"The Lord of the Rings","isbn":"0-395-19395-8","price":22.99})";
    const std::string authors =
        R"(["Nigel Rees","Evelyn Waugh","Herman Melville","J. R. R. Tolkien"])";
    // Shared by two queries, `$.store.book[*].author` and `$..author`, which reach the same four
    // nodes by different routes and must give them in the same order.
    const std::vector<std::string> authorPaths = {
        "$['store']['book'][0]['author']", "$['store']['book'][1]['author']",
        "$['store']['book'][2]['author']", "$['store']['book'][3]['author']"};
    // This is the book array itself, brackets included. A nodelist that holds it needs a second
    // pair of brackets around it, as in the store string below.
    const std::string books = "[" + b0 + "," + b1 + "," + b2 + "," + b3 + "]";
    const std::string bicycle = R"({"color":"red","price":399})";
    const std::vector<std::string> bookPaths = {"$['store']['book'][0]", "$['store']['book'][1]",
                                                "$['store']['book'][2]", "$['store']['book'][3]"};
    const std::string bookArray = "[" + books + "]";
    const std::string store = "[" + books + "," + bicycle + "]";
    // The strings made with + and c_str() in this table are temporaries. They live until the end
    // of the full expression, which is this whole call, so the pointers stay valid while runTable
    // reads them. Moving the table into a variable of its own would leave them dangling.
    runTable(
        kBookstore,
        {
            {"$.store.book[*].author", authors.c_str(), authorPaths},
            {"$..author", authors.c_str(), authorPaths},
            {"$.store.*", store.c_str(), {"$['store']['book']", "$['store']['bicycle']"}},
            {"$.store..price",
             "[8.95,12.99,8.99,22.99,399]",
             {"$['store']['book'][0]['price']", "$['store']['book'][1]['price']",
              "$['store']['book'][2]['price']", "$['store']['book'][3]['price']",
              "$['store']['bicycle']['price']"}},
            {"$..book[2]", ("[" + b2 + "]").c_str(), {"$['store']['book'][2]"}},
            {"$..book[2].author", R"(["Herman Melville"])", {"$['store']['book'][2]['author']"}},
            {"$..book[2].publisher", "[]", {}},
            {"$..book[-1]", ("[" + b3 + "]").c_str(), {"$['store']['book'][3]"}},
            {"$..book[0,1]", ("[" + b0 + "," + b1 + "]").c_str(), {bookPaths[0], bookPaths[1]}},
            {"$..book[:2]", ("[" + b0 + "," + b1 + "]").c_str(), {bookPaths[0], bookPaths[1]}},
            {"$..book[?@.isbn]", ("[" + b2 + "," + b3 + "]").c_str(), {bookPaths[2], bookPaths[3]}},
            {"$..book[?@.price<10]",
             ("[" + b0 + "," + b2 + "]").c_str(),
             {bookPaths[0], bookPaths[2]}},
        });
}

// `$..*` lists every member value and element; RFC 9535 leaves the order of siblings' subtrees
// open, ours is each node before its children.
TEST(JsonQueryRfc, BookstoreEverything) {
    const auto root = parse(kBookstore);
    const Selected s = select("$..*", *root);
    // The 27 nodes are store (1), book and bicycle (2), the four books (4), their members (4 + 4 +
    // 5 + 5 = 18) and the bicycle's color and price (2).
    EXPECT_EQ(s.paths.size(), 27u);
    EXPECT_EQ(s.paths[0], "$['store']");
    EXPECT_EQ(s.paths[1], "$['store']['book']");
    EXPECT_EQ(s.paths[2], "$['store']['bicycle']");
    EXPECT_EQ(s.paths[3], "$['store']['book'][0]");
    // The bicycle comes right after the book array at index 2, yet its members come last: a node's
    // children are listed together, and the whole subtree of book is walked before that of
    // bicycle.
    EXPECT_EQ(s.paths.back(), "$['store']['bicycle']['price']");
}

// RFC 9535 sections 2.2.3, 2.3.1.3, 2.3.2.3, 2.3.3.3, 2.3.4.3 and 2.5.1.3.
TEST(JsonQueryRfc, Selectors) {
    runTable(R"({"k": "v"})", {{"$", R"([{"k":"v"}])", {"$"}}});
    // Names with blanks, dots or quotes are reachable only in brackets. Either quote style works
    // in the query, but the normalized path is written with single quotes, so the name ' comes
    // back as \'.
    runTable(R"({ "o": {"j j": {"k.k": 3}}, "'": {"@": 2} })",
             {
                 {"$.o['j j']", R"([{"k.k":3}])", {"$['o']['j j']"}},
                 {"$.o['j j']['k.k']", "[3]", {"$['o']['j j']['k.k']"}},
                 {R"($.o["j j"]["k.k"])", "[3]", {"$['o']['j j']['k.k']"}},
                 {R"($["'"]["@"])", "[2]", {R"($['\'']['@'])"}},
             });
    // Two wildcards in one bracket run one after the other over all children, which gives 1,2,1,2
    // and not 1,1,2,2. Nodes chosen twice stay in the list twice.
    runTable(R"({ "o": {"j": 1, "k": 2}, "a": [5, 3] })",
             {
                 {"$[*]", R"([{"j":1,"k":2},[5,3]])", {"$['o']", "$['a']"}},
                 {"$.o[*]", "[1,2]", {"$['o']['j']", "$['o']['k']"}},
                 {"$.o[*, *]",
                  "[1,2,1,2]",
                  {"$['o']['j']", "$['o']['k']", "$['o']['j']", "$['o']['k']"}},
                 {"$.a[*]", "[5,3]", {"$['a'][0]", "$['a'][1]"}},
             });
    // A negative index counts from the end: with two elements, -2 becomes 0, and the path shows
    // that resolved index. -3 becomes -1, which lies outside the array and selects nothing, just
    // as 2 does; neither is an error.
    runTable(R"(["a","b"])", {
                                 {"$[1]", R"(["b"])", {"$[1]"}},
                                 {"$[-2]", R"(["a"])", {"$[0]"}},
                                 {"$[2]", "[]", {}},
                                 {"$[-3]", "[]", {}},
                             });
    // The end of a slice is exclusive in both directions. `[5:1:-2]` visits 5 and 3 and stops
    // before 1, which gives "f" and "d". With several selectors in a bracket the result follows
    // the order of the selectors, not that of the array.
    runTable(R"(["a", "b", "c", "d", "e", "f", "g"])",
             {
                 {"$[1:3]", R"(["b","c"])", {"$[1]", "$[2]"}},
                 {"$[5:]", R"(["f","g"])", {"$[5]", "$[6]"}},
                 {"$[1:5:2]", R"(["b","d"])", {"$[1]", "$[3]"}},
                 {"$[5:1:-2]", R"(["f","d"])", {"$[5]", "$[3]"}},
                 // Section 2.5.1.3: child segments with several selectors.
                 {"$[0, 3]", R"(["a","d"])", {"$[0]", "$[3]"}},
                 {"$[0:2, 5]", R"(["a","b","f"])", {"$[0]", "$[1]", "$[5]"}},
                 {"$[0, 0]", R"(["a","a"])", {"$[0]", "$[0]"}},
                 {"$[::-1]",
                  R"(["g","f","e","d","c","b","a"])",
                  {"$[6]", "$[5]", "$[4]", "$[3]", "$[2]", "$[1]", "$[0]"}},
             });
}

// The normative edge cases of section 2.3.4.2: defaults, clamping, zero and negative steps.
TEST(JsonQueryRfc, SliceBounds) {
    // Negative bounds have the length 5 added and are then clamped. In `[-9:2]` the start becomes
    // -4 and then 0; in `[99:-99:-1]` the start becomes 4 and the end -1, so index 0 is still
    // reached. The steps of 9007199254740991 check that adding a huge step to an index ends the
    // slice instead of wrapping round.
    runTable("[0,1,2,3,4]",
             {
                 {"$[:]", "[0,1,2,3,4]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                 {"$[::]", "[0,1,2,3,4]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                 {"$[1:1]", "[]", {}},
                 {"$[3:1]", "[]", {}},
                 {"$[::0]", "[]", {}},
                 {"$[-2:]", "[3,4]", {"$[3]", "$[4]"}},
                 {"$[-9:2]", "[0,1]", {"$[0]", "$[1]"}},
                 {"$[2:99]", "[2,3,4]", {"$[2]", "$[3]", "$[4]"}},
                 {"$[::-2]", "[4,2,0]", {"$[4]", "$[2]", "$[0]"}},
                 {"$[99:-99:-1]", "[4,3,2,1,0]", {"$[4]", "$[3]", "$[2]", "$[1]", "$[0]"}},
                 {"$[:-4:-1]", "[4,3,2]", {"$[4]", "$[3]", "$[2]"}},
                 {"$[-1:-3:-1]", "[4,3]", {"$[4]", "$[3]"}},
                 {"$[::9007199254740991]", "[0]", {"$[0]"}},
                 {"$[-9007199254740991:9007199254740991]",
                  "[0,1,2,3,4]",
                  {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                 {"$[0:5:-9007199254740991]", "[]", {}},
             });
    // Slices apply to arrays alone, so on an object `[0:1]` selects nothing. A start equal to the
    // length is an empty slice, not an error.
    runTable(R"({"a":[1]})", {{"$[0:1]", "[]", {}}, {"$.a[1:]", "[]", {}}});
}

// RFC 9535 section 2.3.5.3.
TEST(JsonQueryRfc, Filters) {
    // A bare query in a filter asks whether a node exists, whatever its value: `?@.b` accepts
    // {"b": {}}. In `@.b == $.x` the right side is absent, so the comparison holds for the six
    // numbers, where @.b is absent too, and fails for the objects that have a b.
    runTable(
        R"({
  "a": [3, 5, 1, 2, 4, 6, {"b": "j"}, {"b": "k"}, {"b": {}}, {"b": "kilo"}],
  "o": {"p": 1, "q": 2, "r": 3, "s": 5, "t": {"u": 6}},
  "e": "f"
})",
        {
            {"$.a[?@.b == 'kilo']", R"([{"b":"kilo"}])", {"$['a'][9]"}},
            {"$.a[?(@.b == 'kilo')]", R"([{"b":"kilo"}])", {"$['a'][9]"}},
            {"$.a[?@>3.5]", "[5,4,6]", {"$['a'][1]", "$['a'][4]", "$['a'][5]"}},
            {"$.a[?@.b]",
             R"([{"b":"j"},{"b":"k"},{"b":{}},{"b":"kilo"}])",
             {"$['a'][6]", "$['a'][7]", "$['a'][8]", "$['a'][9]"}},
            {"$[?@.*]",
             R"([[3,5,1,2,4,6,{"b":"j"},{"b":"k"},{"b":{}},{"b":"kilo"}],{"p":1,"q":2,"r":3,"s":5,"t":{"u":6}}])",
             {"$['a']", "$['o']"}},
            {"$[?@[?@.b]]",
             R"([[3,5,1,2,4,6,{"b":"j"},{"b":"k"},{"b":{}},{"b":"kilo"}]])",
             {"$['a']"}},
            {"$.o[?@<3, ?@<3]",
             "[1,2,1,2]",
             {"$['o']['p']", "$['o']['q']", "$['o']['p']", "$['o']['q']"}},
            {R"($.a[?@<2 || @.b == "k"])", R"([1,{"b":"k"}])", {"$['a'][2]", "$['a'][7]"}},
            {R"($.a[?match(@.b, "[jk]")])", R"([{"b":"j"},{"b":"k"}])", {"$['a'][6]", "$['a'][7]"}},
            {R"($.a[?search(@.b, "[jk]")])",
             R"([{"b":"j"},{"b":"k"},{"b":"kilo"}])",
             {"$['a'][6]", "$['a'][7]", "$['a'][9]"}},
            {"$.o[?@>1 && @<4]", "[2,3]", {"$['o']['q']", "$['o']['r']"}},
            {"$.o[?@.u || @.x]", R"([{"u":6}])", {"$['o']['t']"}},
            {"$.a[?@.b == $.x]",
             "[3,5,1,2,4,6]",
             {"$['a'][0]", "$['a'][1]", "$['a'][2]", "$['a'][3]", "$['a'][4]", "$['a'][5]"}},
            {"$.a[?@ == @]",
             R"([3,5,1,2,4,6,{"b":"j"},{"b":"k"},{"b":{}},{"b":"kilo"}])",
             {"$['a'][0]", "$['a'][1]", "$['a'][2]", "$['a'][3]", "$['a'][4]", "$['a'][5]",
              "$['a'][6]", "$['a'][7]", "$['a'][8]", "$['a'][9]"}},
        });
}

// The comparison table of section 2.3.5.2.2, each comparison tried as a filter on the
// document itself: it selects both members when true, nothing when false.
TEST(JsonQueryRfc, Comparisons) {
    // The comparisons refer to $ or to literals, never to @, so they give the same answer for both
    // members of the root.
    const auto root = parse(R"({"obj": {"x": "y"}, "arr": [2, 3]})");
    struct Case {
        const char* comparison;
        bool result;
    };
    // `<=` holds when either `<` or `==` does. That is why `$.obj <= $.obj` and the comparison of
    // two absent nodes are true although objects and absent nodes have no order, while `1 <=
    // $.arr` fails on both counts.
    const Case cases[] = {
        {"$.absent1 == $.absent2", true},
        {"$.absent1 <= $.absent2", true},
        {"$.absent == 'g'", false},
        {"$.absent1 != $.absent2", false},
        {"$.absent != 'g'", true},
        {"1 <= 2", true},
        {"1 > 2", false},
        {"13 == '13'", false},
        {"'a' <= 'b'", true},
        {"'a' > 'b'", false},
        {"$.obj == $.arr", false},
        {"$.obj != $.arr", true},
        {"$.obj == $.obj", true},
        {"$.obj != $.obj", false},
        {"$.arr == $.arr", true},
        {"$.arr != $.arr", false},
        {"$.obj == 17", false},
        {"$.obj != 17", true},
        {"$.obj <= $.arr", false},
        {"$.obj < $.arr", false},
        {"$.obj <= $.obj", true},
        {"$.arr <= $.arr", true},
        {"1 <= $.arr", false},
        {"1 >= $.arr", false},
        {"1 > $.arr", false},
        {"1 < $.arr", false},
        {"true <= true", true},
        {"true > true", false},
    };
    for (const Case& c : cases) {
        const std::string query = std::string("$[?") + c.comparison + "]";
        SCOPED_TRACE(query);
        // A count of 1 would mean that the answer depended on the member being tested, so it fails
        // the case whichever result is expected.
        EXPECT_EQ(select(query, *root).paths.size(), c.result ? 2u : 0u);
    }
}

// Numbers compare by value, exactly; strings by code point; mixed kinds are never less.
TEST(JsonQueryCompare, NumbersAndStrings) {
    // The root has a single member, so a true comparison selects one node and a false one none.
    const auto root = parse(R"({"x": 0})");
    struct Case {
        const char* comparison;
        bool result;
    };
    // Several pairs collapse when read as doubles: 0.1 and 0.10000000000000001 round to the same
    // value, 1e400 and 1e399 both overflow, and 1e-400 underflows to zero. They pass only if the
    // decimal text is compared exactly. In the string pair, U+10000 starts with the UTF-16 unit
    // D800, which is below FFFF, so comparing by unit would turn the order round.
    const Case cases[] = {
        {"1 == 1.0", true},
        {"1 == 10e-1", true},
        {"100 == 1e2", true},
        {"100 == 1E+2", true},
        {"0 == -0", true},
        {"-0.0 == 0e5", true},
        {"0.1 < 0.10000000000000001", true},
        {"12345678901234567890 == 12345678901234567891", false},
        {"12345678901234567890 < 12345678901234567891", true},
        {"-2 < -1", true},
        {"-1 < -2", false},
        {"-1 < 0", true},
        {"1e400 > 1e399", true},
        {"1e-400 > 0", true},
        {"-1e-400 < 0", true},
        {"$.x == 0.0", true},
        {"$.x < 1", true},
        {"'a' < 'ab'", true},
        {"'\uFFFF' < '\U00010000'", true}, // by code point, not by UTF-16 unit
        {"'b' < 1", false},
        {"null == null", true},
        {"null < null", false},
        {"false == false", true},
        {"false == 0", false},
        {"$.x == $.y", false},
    };
    for (const Case& c : cases) {
        const std::string query = std::string("$[?") + c.comparison + "]";
        SCOPED_TRACE(query);
        EXPECT_EQ(select(query, *root).paths.size(), c.result ? 1u : 0u);
    }
}

// RFC 9535 sections 2.4.4 to 2.4.8, each example on a document made for it.
TEST(JsonQueryRfc, Functions) {
    // length() counts characters in a string, so "abcdé" has 5 although it takes 6 bytes in UTF-8.
    // It counts elements in an array and members in an object, here 1. The number 5 has no length,
    // and comparing that missing result with `>= 5` is false.
    runTable(R"([{"authors": [1,2,3,4,5]}, {"authors": [1]}, {"authors": "abcdé"},
                 {"authors": {"a":1}}, {"authors": 5}])",
             {{"$[?length(@.authors) >= 5]",
               R"([{"authors":[1,2,3,4,5]},{"authors":"abcdé"}])",
               {"$[0]", "$[2]"}}});
    // `@.*.author` finds two nodes in the first element, because c has no author, and one in the
    // second.
    runTable(R"([{"a": {"author": 1}, "b": {"author": 2}, "c": {"x": 3}},
                 {"a": {"author": 1}}])",
             {{"$[?count(@.*.author) >= 2]",
               R"([{"a":{"author":1},"b":{"author":2},"c":{"x":3}}])",
               {"$[0]"}}});
    // The pattern for match covers ten characters, so the eleven of "1974-05-01x" fail it, while
    // search finds "05-01" inside both May dates.
    runTable(R"([{"date": "1974-05-01"}, {"date": "1974-05-01x"}, {"date": "1974-06-01"}])",
             {{R"($[?match(@.date, "1974-05-..")])", R"([{"date":"1974-05-01"}])", {"$[0]"}},
              {R"($[?search(@.date, "05-..")])",
               R"([{"date":"1974-05-01"},{"date":"1974-05-01x"}])",
               {"$[0]", "$[1]"}}});
    runTable(R"([{"author": "Bob"}, {"author": "Rob Roy"}, {"author": "bob"}])",
             {{R"($[?search(@.author, "[BR]ob")])",
               R"([{"author":"Bob"},{"author":"Rob Roy"}])",
               {"$[0]", "$[1]"}}});
    // value() gives a value only for a nodelist of exactly one node. The second element has two
    // colors, so the result is missing and does not equal "red", even though both of them are red.
    runTable(R"([{"x": {"color": "red"}}, {"x": {"color": "red"}, "y": {"color": "red"}},
                 {"color": "blue"}])",
             {{R"($[?value(@..color) == "red"])", R"([{"x":{"color":"red"}}])", {"$[0]"}}});
}

// Section 2.4.9's well-typed examples compile; the ill-typed ones fail where they start.
TEST(JsonQueryRfc, WellTypedness) {
    // Functions nest when the result type fits the parameter: length() gives a value, so it may be
    // the argument of another length(). match() gives a logical result, which can stand alone or
    // be negated. The queries that break these rules are rows of kInvalid.
    for (const char* good :
         {"$[?length(@) < 3]", "$[?count(@.*) == 1]", "$[?match(@.timezone, 'Europe/.*')]",
          "$[?value(@..color) == \"red\"]", "$[?length(length(@)) == 1]",
          "$[?count(@..x) > count($.*)]", "$[?match(@.a, @.b)]", "$[?!match(@.a, 'x')]"}) {
        SCOPED_TRACE(good);
        QueryError error;
        EXPECT_TRUE(JsonQuery::compile(std::string_view(good), error).valid()) << error.message();
    }
}

// Section 2.5.2.3.
TEST(JsonQueryRfc, DescendantSegments) {
    // The bracket is applied to the starting node and to every node below it, each node before its
    // children. For `$.a..[0, 1]` the outer array gives 5 and 3, then the array at index 2 gives
    // its two objects. In `$.o..[*, *]` both wildcards run on o before the walk goes down, hence
    // 1,2,1,2.
    runTable(
        R"({"o": {"j": 1, "k": 2}, "a": [5, 3, [{"j": 4}, {"k": 6}]]})",
        {
            {"$..j", "[1,4]", {"$['o']['j']", "$['a'][2][0]['j']"}},
            {"$..[0]", R"([5,{"j":4}])", {"$['a'][0]", "$['a'][2][0]"}},
            {"$..[*]",
             R"([{"j":1,"k":2},[5,3,[{"j":4},{"k":6}]],1,2,5,3,[{"j":4},{"k":6}],{"j":4},{"k":6},4,6])",
             {"$['o']", "$['a']", "$['o']['j']", "$['o']['k']", "$['a'][0]", "$['a'][1]",
              "$['a'][2]", "$['a'][2][0]", "$['a'][2][1]", "$['a'][2][0]['j']",
              "$['a'][2][1]['k']"}},
            {"$..o", R"([{"j":1,"k":2}])", {"$['o']"}},
            {"$.o..[*, *]",
             "[1,2,1,2]",
             {"$['o']['j']", "$['o']['k']", "$['o']['j']", "$['o']['k']"}},
            {"$.a..[0, 1]",
             R"([5,3,{"j":4},{"k":6}])",
             {"$['a'][0]", "$['a'][1]", "$['a'][2][0]", "$['a'][2][1]"}},
        });
}

// Section 2.6: null is a value like any other.
TEST(JsonQueryRfc, Null) {
    // A null node exists, so `?@` accepts it, but it has no children, so `$.a[0]` and `$.a.d` are
    // empty. An absent member is not null: `@.d==null` is false for {}. After a dot, null is an
    // ordinary name.
    runTable(R"({"a": null, "b": [null], "c": [{}], "null": 1})",
             {
                 {"$.a", "[null]", {"$['a']"}},
                 {"$.a[0]", "[]", {}},
                 {"$.a.d", "[]", {}},
                 {"$.b[0]", "[null]", {"$['b'][0]"}},
                 {"$.b[*]", "[null]", {"$['b'][0]"}},
                 {"$.b[?@]", "[null]", {"$['b'][0]"}},
                 {"$.b[?@==null]", "[null]", {"$['b'][0]"}},
                 {"$.c[?@.d==null]", "[]", {}},
                 {"$.null", "[1]", {"$['null']"}},
             });
}

// Section 2.7, and the escapes it prescribes for member names.
TEST(JsonQueryRfc, NormalizedPaths) {
    runTable(R"({"a": {"b": [0, 1]}, "\u000b": 1, "'\\": 2, "\b\f\n\r\t\u0001\u001f\"é/": 3})",
             {
                 {"$.a", R"([{"b":[0,1]}])", {"$['a']"}},
                 {"$.a.b[1:2]", "[1]", {"$['a']['b'][1]"}},
                 {"$.a.b[-1]", "[1]", {"$['a']['b'][1]"}},
                 {R"($["\u000B"])", "[1]", {R"($['\u000b'])"}},
                 {R"($["\u0061"])", R"([{"b":[0,1]}])", {"$['a']"}},
                 {R"($["'\\"])", "[2]", {R"($['\'\\'])"}},
                 {"$[?@ == 3]", "[3]", {"$['\\b\\f\\n\\r\\t\\u0001\\u001f\"é/']"}},
             });
    runTable("[1,2,3,4,5]", {{"$[-3]", "[3]", {"$[2]"}}});
}

// Our documents keep duplicate member names: a name selector gives each of them, a singular
// query in a filter the first, count() all.
TEST(JsonQueryDuplicates, NamesSelectEveryMemberAndFiltersTheFirst) {
    // Both members named a have the same normalized path, so a path does not identify a single
    // node in such a document. `['a','a']` gives both members for each selector, four nodes in
    // all.
    runTable(R"({"a": 1, "b": 0, "a": 2})",
             {
                 {"$.a", "[1,2]", {"$['a']", "$['a']"}},
                 {"$['a','a']", "[1,2,1,2]", {"$['a']", "$['a']", "$['a']", "$['a']"}},
                 {"$..a", "[1,2]", {"$['a']", "$['a']"}},
             });
    // In the first element the first a is 1, so `@.a == 2` rejects it although its second a is 2.
    // value() sees two nodes and gives nothing, so `== 1` selects neither element. The order of
    // the duplicates counts for equality: 1 then 2 does not equal 2 then 1.
    runTable(R"([{"a": 1, "a": 2}, {"a": 2, "a": 1}])",
             {
                 {"$[?@.a == 2]", R"([{"a":2,"a":1}])", {"$[1]"}},
                 {"$[?@.a]", R"([{"a":1,"a":2},{"a":2,"a":1}])", {"$[0]", "$[1]"}},
                 {"$[?count(@.a) == 2]", R"([{"a":1,"a":2},{"a":2,"a":1}])", {"$[0]", "$[1]"}},
                 {"$[?value(@.a) == 1]", "[]", {}},
                 {"$[?@ == $[0]]", R"([{"a":1,"a":2}])", {"$[0]"}},
             });
    // Members pair by name and by their order among the members of that name.
    runTable(
        R"({"x": {"a": 1, "b": 3, "a": 2}, "y": {"b": 3, "a": 1, "a": 2},
                "z": {"a": 2, "b": 3, "a": 1}})",
        {{"$[?@ == $.x]", R"([{"a":1,"b":3,"a":2},{"b":3,"a":1,"a":2}])", {"$['x']", "$['y']"}}});
}

// RFC 9485: match is whole-string, search a substring; '.' is any character but \n and \r;
// characters ICU would read as syntax are literal; patterns that are not I-Regexp are false.
TEST(JsonQueryRegex, IRegexpThroughIcu) {
    // Each subject separates two readings of a pattern: line ends and U+2028 for '.', $ and ^ for
    // anchors, && for set syntax, and {1} for quantifiers. Adding one means going through every
    // expected list, because a negated class or a negated match may accept it.
    const auto root = parse(R"(["abc", "a\nc", "a\rc", "a\u2028c", "a$c", "a^c", "x&&y", "Ab",
                                "é", "a-c", "{1}", "a.c"])");
    struct Case {
        const char* query;
        const char* values;
    };
    // Backslashes pass through two layers. `a\\\\^c` in the C++ source is `a\\^c` in the query,
    // whose string literal decodes to the regular expression `a\^c`. In the expected text U+2028
    // is written as raw bytes, while \n and \r stay JSON escapes. The bytes form a literal of
    // their own because c is a hex digit, and \xa8c would be read as one escape.
    const Case cases[] = {
        {"$[?match(@, 'a.c')]", R"(["abc","a)"
                                "\xe2\x80\xa8"
                                R"(c","a$c","a^c","a-c","a.c"])"},
        {"$[?search(@, 'b')]", R"(["abc","Ab"])"},
        {"$[?match(@, 'b')]", "[]"},
        // '^' and '$' are anchors, as in the dialects RFC 9485 section 5 maps to (and as the
        // compliance suite wants); the characters themselves are [$] and \^.
        {"$[?match(@, 'a$c')]", "[]"},
        {"$[?match(@, 'a^c')]", "[]"},
        {"$[?match(@, 'a[$]c')]", R"(["a$c"])"},
        {"$[?match(@, 'a\\\\^c')]", R"(["a^c"])"},
        {"$[?match(@, '^ab.*')]", R"(["abc"])"},
        {"$[?match(@, '.*bc$')]", R"(["abc"])"},
        {"$[?search(@, '^a')]", R"(["abc","a\nc","a\rc","a)"
                                "\xe2\x80\xa8"
                                R"(c","a$c","a^c","a-c","a.c"])"},
        {"$[?search(@, 'c$')]", R"(["abc","a\nc","a\rc","a)"
                                "\xe2\x80\xa8"
                                R"(c","a$c","a^c","a-c","a.c"])"},
        {"$[?match(@, '^*a')]", "[]"},
        {"$[?match(@, '[x&]+y')]", R"(["x&&y"])"},
        {"$[?match(@, 'x&&y')]", R"(["x&&y"])"},
        {"$[?match(@, '\\\\p{Lu}\\\\p{Ll}')]", R"(["Ab"])"},
        {"$[?match(@, '\\\\P{L}')]", "[]"},
        {"$[?match(@, '[\\\\p{L}]')]", R"(["é"])"},
        {"$[?match(@, 'a[-]c')]", R"(["a-c"])"},
        {"$[?match(@, 'a[b-]c')]", R"(["abc","a-c"])"},
        {"$[?match(@, 'a[^b]c')]", R"(["a\nc","a\rc","a)"
                                   "\xe2\x80\xa8"
                                   R"(c","a$c","a^c","a-c","a.c"])"},
        {"$[?match(@, 'a\\\\.c')]", R"(["a.c"])"},
        {"$[?match(@, 'a\\\\nc')]", R"(["a\nc"])"},
        {"$[?match(@, '\\\\{1\\\\}')]", R"(["{1}"])"},
        {"$[?match(@, '(a|x)(b|&)*(c|y|&)+')]", R"(["abc","x&&y"])"},
        {"$[?match(@, 'a{1,2}b?c')]", R"(["abc"])"},
        {"$[?match(@, 'a{2,}')]", "[]"},
        {"$[?match(@, '[a-c]{3}')]", R"(["abc"])"},
        // Not I-Regexp: false, not an error.
        {"$[?match(@, 'a\\\\dc')]", "[]"},
        {"$[?match(@, '(?:abc)')]", "[]"},
        {"$[?match(@, 'ab*?c')]", "[]"},
        {"$[?match(@, '[b-a]')]", "[]"},
        {"$[?match(@, 'abc)')]", "[]"},
        {"$[?match(@, '[]')]", "[]"},
        {"$[?match(@, '\\\\p{Xx}')]", "[]"},
        {"$[?!match(@, 'a\\\\dc')]", R"(["abc","a\nc","a\rc","a)"
                                     "\xe2\x80\xa8"
                                     R"(c","a$c","a^c","x&&y","Ab","é","a-c","{1}","a.c"])"},
        // A pattern that is not a string, or a subject that is not one: false.
        {"$[?match(@, 1)]", "[]"},
        {"$[?match(1, 'a')]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(select(c.query, *root).values, c.values);
    }
    // '$' is the very end, not also before a last line end as ICU's own $ would be.
    const auto lineEnds = parse(R"(["c\n", "c", "c\r\n"])");
    // With "c\n" and "c\r\n" in the list, just the middle element ends in c.
    EXPECT_EQ(select("$[?search(@, 'c$')]", *lineEnds).values, R"(["c"])");
    EXPECT_EQ(select("$[?match(@, '^c$')]", *lineEnds).values, R"(["c"])");
}

TEST(JsonQueryRegex, PatternFromTheDocument) {
    // Here the pattern is read from each element during evaluation. The pattern "(" is not valid,
    // which makes its own element false and leaves the others to be tested; it does not fail the
    // evaluation. The pattern "b" tells the functions apart, since it occurs in "abc" but is not
    // the whole of it.
    runTable(R"([{"s": "abc", "p": "a.c"}, {"s": "abc", "p": "b"}, {"s": "abc", "p": "("}])",
             {{"$[?match(@.s, @.p)]", R"([{"s":"abc","p":"a.c"}])", {"$[0]"}},
              {"$[?search(@.s, @.p)]",
               R"([{"s":"abc","p":"a.c"},{"s":"abc","p":"b"}])",
               {"$[0]", "$[1]"}}});
}

// Whitespace may stand where the ABNF has S, and nowhere else.
TEST(JsonQuerySyntax, Whitespace) {
    // In the row with `||` and `&&`, the number 1 passes the parenthesis but has no length, so the
    // second half is false and the object alone remains. Blanks may also stand between @ and its
    // segments, as in `@ .b`.
    runTable(R"({"a": [1, {"b": 2}]})",
             {
                 {"$ .a", "[[1,{\"b\":2}]]", {"$['a']"}},
                 {"$\t[ 'a' ]\n[ 0 , 1 ]", "[1,{\"b\":2}]", {"$['a'][0]", "$['a'][1]"}},
                 {"$.a[ 1 : 2 : 1 ]", "[{\"b\":2}]", {"$['a'][1]"}},
                 {"$.a[? @.b ==\r\n2 ]", "[{\"b\":2}]", {"$['a'][1]"}},
                 {"$.a[?! @.b]", "[1]", {"$['a'][0]"}},
                 {"$.a[?( @.b || @ == 1 ) && length( @ ) == 1]", "[{\"b\":2}]", {"$['a'][1]"}},
                 {"$.a[?@ .b]", "[{\"b\":2}]", {"$['a'][1]"}},
                 {"$.a[?count( @ .* ) == 1]", "[{\"b\":2}]", {"$['a'][1]"}},
             });
}

struct InvalidCase {
    // Becomes part of the gtest test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    std::string query;
    // One-based and counted in characters, not bytes. An error at the end of the query points one
    // past the last character: "$['a'" has five, so the missing bracket is reported at 6.
    std::size_t position;
    const char* reason;
};

// Named in reports by its name (the default prints the struct's bytes, padding included).
void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}

// Syntax errors point at the character that does not fit, and type errors at the start of the
// offending expression: in `$[?length(@.*) < 3]` that is the @ at 11. Bad escapes are reported at
// their backslash. In the last row é takes two bytes but counts once, so the position is 6, as
// with a plain letter.
const InvalidCase kInvalid[] = {
    {"Empty", "", 1, "expected '$'"},
    {"LeadingBlank", " $", 1, "expected '$'"},
    {"TrailingBlank", "$ ", 2, "unexpected whitespace"},
    {"TrailingDot", "$.", 3, "expected a name or '*' after '.'"},
    {"BlankAfterDot", "$. a", 3, "expected a name or '*' after '.'"},
    {"TripleDot", "$...a", 4, "expected a name, '*' or '[' after '..'"},
    {"DoubleDotAlone", "$..", 4, "expected a name, '*' or '[' after '..'"},
    {"ShorthandDigit", "$.1", 3, "expected a name or '*' after '.'"},
    {"OpenBracket", "$[", 3, "expected a selector before the end of the query"},
    {"UnclosedBracket", "$['a'", 6, "expected ']'"},
    {"TwoNames", "$['a' 'b']", 7, "expected ',' or ']'"},
    {"EmptyBracket", "$[]", 3, "expected a selector"},
    {"LeadingZero", "$[01]", 3, "leading zeros are not allowed"},
    {"NegativeZeroIndex", "$[-0]", 3, "-0 is not an integer here"},
    {"IndexPastIJson", "$[9007199254740992]", 3, "integer out of range"},
    {"NegativeIndexPastIJson", "$[-9007199254740992]", 3, "integer out of range"},
    {"SliceStepPastIJson", "$[::9007199254740992]", 5, "integer out of range"},
    {"FourSliceParts", "$[1:2:3:4]", 8, "expected ',' or ']'"},
    {"SpaceInsideInteger", "$[- 1]", 4, "expected a digit"},
    {"UnclosedString", "$['a]", 6, "expected \"'\" to end the string"},
    {"BadEscape", "$['\\x']", 4, "invalid escape in a string"},
    {"SingleQuoteEscapedInDouble", "$[\"\\'\"]", 4, "invalid escape in a string"},
    {"DoubleQuoteEscapedInSingle", "$['\\\"']", 4, "invalid escape in a string"},
    {"ShortUnicodeEscape", "$['\\u12']", 4, "expected four hexadecimal digits after \\u"},
    {"LoneHighSurrogate", "$['\\uD800']", 4, "high surrogate without its low surrogate"},
    {"HighThenNotLow", "$['\\uD800\\u0041']", 4, "high surrogate without its low surrogate"},
    {"LoneLowSurrogate", "$['\\uDC00']", 4, "lone low surrogate in a string"},
    {"ControlInString", std::string("$['a\x01']"), 5, "control character in a string"},
    {"UnclosedFilter", "$[?@.a==1", 10, "expected ']'"},
    {"EmptyFilter", "$[?]", 4, "expected a query, a literal or a function"},
    {"TripleEquals", "$[?@.a === 1]", 10, "expected a query, a literal or a function"},
    {"SingleAmpersand", "$[?@.a & @.b]", 8, "expected ',' or ']'"},
    {"NonSingularCompared", "$[?@.* == 1]", 4, "only a singular query can be compared"},
    {"DescendantCompared", "$[?@..a == 1]", 4, "only a singular query can be compared"},
    {"LiteralAsTest", "$[?1]", 4, "a literal is not a test; compare it with something"},
    {"TrueAsTest", "$[?true]", 4, "a literal is not a test; compare it with something"},
    {"LiteralInAnd", "$[?@.a && 1]", 11, "a literal is not a test; compare it with something"},
    {"NotLiteral", "$[?!1]", 5, "'!' takes a query, a function or a parenthesis"},
    {"ParenthesisCompared", "$[?(@.a) == 1]", 10, "expected ',' or ']'"},
    {"ComparisonCompared", "$[?@.a == (1)]", 11, "a logical expression cannot be compared"},
    {"NumberLeadingZero", "$[?@.a == 01]", 11, "leading zeros are not allowed"},
    {"NumberBareDot", "$[?@.a == 1.]", 13, "expected a digit after '.'"},
    {"NumberBareExponent", "$[?@.a == 1e]", 13, "expected a digit in the exponent"},
    {"UpperCaseTrue", "$[?@.a == True]", 11, "expected a query, a literal or a function"},
    {"UnknownWord", "$[?@.a == nil]", 11, "expected a query, a literal or a function"},
    {"UnknownFunction", "$[?foo(@)]", 4, "unknown function 'foo'"},
    {"BlankBeforeArguments", "$[?length (@) == 1]", 4, "expected a query, a literal or a function"},
    {"TooManyArguments", "$[?length(@, 1) == 1]", 4, "length() takes 1 argument"},
    {"TooFewArguments", "$[?match(@)]", 4, "match() takes 2 arguments"},
    // RFC 9535 section 2.4.9.
    {"LengthOfNonSingular", "$[?length(@.*) < 3]", 11,
     "argument 1 of length() must be a value or a singular query"},
    {"CountOfValue", "$[?count(1) == 1]", 10, "argument 1 of count() must be a query"},
    {"LogicalCompared", "$[?match(@.timezone, 'Europe/.*') == true]", 4,
     "match() gives a logical result, which cannot be compared"},
    {"ValueAsTest", "$[?value(@..color)]", 4,
     "value() gives a value, not a test; compare it with something"},
    {"LogicalAsValueArgument", "$[?length(@.a == 1) == 1]", 15,
     "argument 1 of length() must be a value or a singular query"},
    {"ParenthesizedQueryAsNodes", "$[?count((@.a)) == 1]", 11,
     "argument 1 of count() must be a query"},
    {"MissingCloseParen", "$[?(@.a]", 8, "expected ')'"},
    {"IllFormedUtf8", "$.a\xff", 4, "not well-formed Unicode text"},
    {"BadUtf8AfterWideCharacter", "$['\xc3\xa9\xc3']", 5, "not well-formed Unicode text"},
    {"PositionCountsCharacters", "$['\xc3\xa9'", 6, "expected ']'"},
};

// The fixture holds no state; it exists to hand one row of the table to TEST_P.
class JsonQueryInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(JsonQueryInvalid, FailsWithPositionAndReason) {
    const InvalidCase& c = GetParam();
    QueryError error;
    EXPECT_FALSE(JsonQuery::compile(std::string_view(c.query), error).valid());
    EXPECT_EQ(error.position, c.position);
    EXPECT_EQ(error.reason, c.reason);
}

// The lambda names each instance after its row, so a single case can be run with a filter such as
// `Table/JsonQueryInvalid.FailsWithPositionAndReason/EmptyFilter`.
INSTANTIATE_TEST_SUITE_P(Table, JsonQueryInvalid, ::testing::ValuesIn(kInvalid),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonQuerySyntax, MessageIsPositionThenReason) {
    QueryError error;
    // The returned query is dropped on purpose, since the test looks at the error alone.
    JsonQuery::compile(std::string_view("$['a'"), error);
    const std::string expected = "at 6: expected ']'";
    EXPECT_EQ(error.message().size(), expected.size());
    EXPECT_EQ(error.message(), expected);
}

// The emoji is two UTF-16 units but one character. `$['😀'` therefore has five characters and the
// missing bracket is at 6; counting units would give 7. One error object serves all three
// compilations, so each failure must replace what the one before it left.
TEST(JsonQuerySyntax, Utf16QueriesCountCharacters) {
    const auto root = parse(R"({"é": {"😀": 1}})");
    QueryError error;
    const JsonQuery q = JsonQuery::compile(std::u16string_view(u"$.é['😀']"), error);
    ASSERT_TRUE(q.valid()) << error.message();
    const EvalResult r = q.evaluate(*root);
    ASSERT_EQ(r.nodes.size(), 1u);
    JsonQuery::compile(std::u16string_view(u"$['😀'"), error);
    EXPECT_EQ(error.position, 6u);
    JsonQuery::compile(std::u16string(u"$['a\xD800']"), error);
    EXPECT_EQ(error.position, 5u);
    EXPECT_EQ(error.reason, "not well-formed Unicode text");
}

TEST(JsonQueryText, ValuesAreEscapedJson) {
    const auto root = parse(R"(["q\"b\\s/\b\f\n\r\t\u0001\u007f é 😀", "\ud800x", 1.50E+3])");
    std::string out;
    halvo::json::appendJsonText(out, *root);
    const std::string expected = "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\x7f \xc3\xa9 "
                                 "\xf0\x9f\x98\x80\",\"\\ud800x\",1.50E+3]";
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);
}

// --- hostile inputs: each ends with a result or a clear error.

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(JsonQueryHostile, NestingPastTheLimitIsAnError) {
    // The bracket and its filter take levels 1 and 2, so 254 parentheses fit and the 255th is
    // refused, at 3 + 255 = 258. A nested `[?@` takes two levels, so 128 of them fill the limit
    // and the next bracket is at 1 + 128 * 3 + 1 = 386. For functions the position is that of the
    // opening parenthesis, the last of the 7 characters of `length(`. A '!' adds no level.
    struct Case {
        const char* name;
        std::string query;
        std::size_t position;
    };
    // Depth: each bracket, filter, parenthesis and argument list is a level; the one that
    // passes kMaxQueryNesting (256) is reported.
    const Case cases[] = {
        {"Parentheses", "$[?" + repeat("(", 1000) + "@" + repeat(")", 1000) + "]", 258},
        {"Filters", "$" + repeat("[?@", 1000) + repeat("]", 1000), 1 + 128 * 3 + 1},
        {"Functions", "$[?" + repeat("length(", 1000) + "@" + repeat(")", 1000) + "==1]",
         3 + 255 * 7},
        {"Negations", "$[?" + repeat("!(", 1000) + "@" + repeat(")", 1000) + "]", 3 + 255 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryError error;
        EXPECT_FALSE(JsonQuery::compile(std::string_view(c.query), error).valid());
        EXPECT_EQ(error.message(), "at " + std::to_string(c.position) + ": nested too deeply");
    }
    // Just within the limit it compiles and runs.
    const std::string deep = "$[?" + repeat("(", 254) + "@" + repeat(")", 254) + "]";
    QueryError error;
    // Two levels for the bracket and filter plus 254 parentheses make exactly 256. The filter
    // tests that @ exists, so both elements pass.
    const JsonQuery q = JsonQuery::compile(std::string_view(deep), error);
    ASSERT_TRUE(q.valid()) << error.message();
    const auto root = parse("[1,2]");
    EXPECT_EQ(q.evaluate(*root).nodes.size(), 2u);
}

TEST(JsonQueryHostile, TenThousandSegmentsOnATenThousandDeepDocument) {
    // Exactly as deep as the default limit of parse, with one segment in the query for each array.
    const auto root = parse(repeat("[", 10000) + "7" + repeat("]", 10000));
    ASSERT_TRUE(root);
    const std::string query = "$" + repeat("[0]", 10000);
    const Selected s = select(query, *root);
    EXPECT_EQ(s.values, "[7]");
    ASSERT_EQ(s.paths.size(), 1u);
    EXPECT_EQ(s.paths[0], "$" + repeat("[0]", 10000));
    // The extra segment is applied to the number 7, which has no elements, so the result is empty
    // and not an error.
    EXPECT_EQ(select("$" + repeat("[0]", 10001), *root).values, "[]");
}

TEST(JsonQueryHostile, DescendantsOfAVeryDeepDocument) {
    const std::size_t depth = 200000;
    // The depth is handed on because the default limit of parse is far below 200000.
    const auto root = parse(repeat("[", depth) + "7" + repeat("]", depth), depth);
    ASSERT_TRUE(root);
    QueryError error;
    const JsonQuery all = JsonQuery::compile(std::string_view("$..*"), error);
    EvalOptions paths;
    paths.wantPaths = true;
    const EvalResult r = all.evaluate(*root, paths);
    ASSERT_EQ(r.status, EvalStatus::Ok);
    // Each of the nested arrays has one child: 199999 inner arrays and the 7 make 200000 nodes.
    EXPECT_EQ(r.nodes.size(), depth);
    // The deepest path is $ followed by `[0]` 200000 times, 600001 units. Reading one path is
    // enough; together all of them would come to about 60 billion units.
    EXPECT_EQ(r.nodes.path(depth - 1).size(), 1 + 3 * depth);
    // Equality of deep values and the text of a deep value take no call depth either.
    const JsonQuery same = JsonQuery::compile(std::string_view("$[?@ == @]"), error);
    EXPECT_EQ(same.evaluate(*root).nodes.size(), 1u);
    std::string text;
    halvo::json::appendJsonText(text, *root);
    // An opening and a closing bracket for each level, plus the digit.
    EXPECT_EQ(text.size(), 2 * depth + 1);
}

TEST(JsonQueryHostile, NodesMultipliedBySegmentsStopAtTheLimit) {
    const auto root = parse(repeat("[", 12) + "0" + repeat("]", 12));
    QueryError error;
    // Every level holds one child and every segment selects it four times, so n segments give 4^n
    // nodes. Twelve would give 16777216. The limit of 100000 lies between 4^8 = 65536 and 4^9 =
    // 262144, and a tiny document is enough to pass it.
    const JsonQuery q = JsonQuery::compile(std::string_view("$" + repeat("[*,*,*,*]", 12)), error);
    ASSERT_TRUE(q.valid());
    EvalOptions options;
    options.maxNodes = 100000;
    const EvalResult r = q.evaluate(*root, options);
    EXPECT_EQ(r.status, EvalStatus::TooManyNodes);
    // Nodes found before the limit are not handed out, so a caller cannot take a partial list for
    // a full result.
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_EQ(r.message, "more than 100000 nodes selected");
    // Below the limit the same kind of query runs: 4^7 nodes.
    const JsonQuery fewer =
        JsonQuery::compile(std::string_view("$" + repeat("[*,*,*,*]", 7)), error);
    EXPECT_EQ(fewer.evaluate(*root, options).nodes.size(), 16384u);
}

// Backtracking that needs too much time (a short subject) or too much stack (a long one) ends
// the evaluation with an error that says which function gave up.
TEST(JsonQueryHostile, CatastrophicBacktrackingEndsWithAnError) {
    // No subject contains the b or c its pattern ends with, so every way of splitting the a's has
    // to be tried before the match can fail. The position in the message is where the function
    // name starts: 4 right after `$[?`, and 14 when `@ == 1 || ` comes first. That comparison is
    // false for a string, so search() does run.
    struct Case {
        const char* name;
        std::string subject;
        const char* query;
        const char* message;
    };
    const Case cases[] = {
        {"LongSubject", repeat("a", 10000), "$[?match(@, '(a|a)*b')]",
         "at 4: match() gave up: its regular expression ran past its time or memory limit"},
        {"ShortSubject", repeat("a", 60), "$[?match(@, '(a|aa)*c')]",
         "at 4: match() gave up: its regular expression ran past its time or memory limit"},
        {"Search", repeat("a", 60), "$[?@ == 1 || search(@, '(a|aa)*c')]",
         "at 14: search() gave up: its regular expression ran past its time or memory limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The subject goes into the JSON text without escaping, which works because it consists of
        // the letter a.
        const auto root = parse("[\"" + c.subject + "\"]");
        QueryError error;
        const JsonQuery q = JsonQuery::compile(std::string_view(c.query), error);
        ASSERT_TRUE(q.valid());
        const EvalResult r = q.evaluate(*root);
        EXPECT_EQ(r.status, EvalStatus::RegexTooCostly);
        EXPECT_TRUE(r.nodes.empty());
        EXPECT_EQ(r.message, c.message);
    }
}

// The stop flag is read every few thousand nodes: set before the start, the evaluation of a
// large document ends at once; set from another thread, it ends one that runs.
TEST(JsonQueryStop, FlagEndsTheEvaluation) {
    std::string json = "[";
    for (int i = 0; i < 100000; ++i)
        json += i ? ",{\"a\":[1,2]}" : "{\"a\":[1,2]}";
    json += "]";
    const auto root = parse(json);
    QueryError error;
    const JsonQuery q = JsonQuery::compile(std::string_view("$..a"), error);
    std::atomic<bool> stop{true};
    EvalOptions options;
    // The options hold a pointer to the flag, so the flag has to outlive every evaluation that
    // uses them.
    options.stop = &stop;
    EvalResult r = q.evaluate(*root, options);
    EXPECT_EQ(r.status, EvalStatus::Stopped);
    EXPECT_TRUE(r.nodes.empty());
    stop = false;
    // The same query and options run again after the stop, which shows that a stopped evaluation
    // leaves nothing behind in the query. Each element has one member a, hence 100000 nodes.
    r = q.evaluate(*root, options);
    EXPECT_EQ(r.status, EvalStatus::Ok);
    EXPECT_EQ(r.nodes.size(), 100000u);
}

TEST(JsonQueryStop, FlagSetFromAnotherThread) {
    std::string json = "[";
    for (int i = 0; i < 100000; ++i)
        json += i ? ",{\"a\":[1,2]}" : "{\"a\":[1,2]}";
    json += "]";
    const auto root = parse(json);
    QueryError error;
    // All elements are equal, so the filter accepts each of them and every test compares whole
    // objects, which keeps an evaluation busy.
    const JsonQuery q = JsonQuery::compile(std::string_view("$..[?@ == $[5]]"), error);
    std::atomic<bool> stop{false};
    EvalOptions options;
    options.stop = &stop;
    // No fatal assertion may stand between here and the join: leaving the test with the thread
    // still joinable would terminate the program, and the thread writes to a local.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
    });
    // Evaluations run until one reads the flag; each reads it every few thousand nodes.
    EvalStatus status = EvalStatus::Ok;
    // It does not matter whether the flag is set during an evaluation or between two of them,
    // because the next one reads it as well. The bound on i keeps the test from running for ever
    // if the flag is not noticed.
    for (int i = 0; i < 100000 && status == EvalStatus::Ok; ++i)
        status = q.evaluate(*root, options).status;
    setter.join();
    EXPECT_EQ(status, EvalStatus::Stopped);
}

// A thousand subjects on which (a|a)*b backtracks just within ICU's limit for one subject: only
// the budget of the whole evaluation ends it, whether its time runs out or its stop flag is set
// while a match runs.
std::unique_ptr<TJSONValue> slowSubjects() {
    // With (a|a)* each letter can be matched in two ways, so 21 letters give 2^21, about two
    // million, attempts before a match fails. The length is a balance: a longer subject would end
    // with RegexTooCostly, and a much shorter one might finish before the time limit or the stop.
    std::string json = "[";
    for (int i = 0; i < 1000; ++i)
        json += (i ? ",\"" : "\"") + std::string(21, 'a') + "\"";
    return parse(json + "]");
}

TEST(JsonQueryBudget, TimeLimitEndsTheWholeEvaluation) {
    const auto root = slowSubjects();
    struct Case {
        const char* name;
        const char* query;
        std::chrono::milliseconds limit;
        const char* message;
    };
    // The second query runs match() inside a nested query in the argument of count(), so it shows
    // that the limit is kept there too. The rows also fix how the limit is printed: 200 ms stays
    // in milliseconds and 1000 ms becomes 1 s. The message has no position, unlike that of a
    // costly regular expression.
    const Case cases[] = {
        {"Match", "$[?match(@, '(a|a)*b')]", std::chrono::milliseconds(200),
         "gave up: the query ran past its time limit of 200 ms"},
        {"InANestedQuery", "$[?count($[?match(@, '(a|a)*b')]) > 0]",
         std::chrono::milliseconds(1000), "gave up: the query ran past its time limit of 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryError error;
        const JsonQuery q = JsonQuery::compile(std::string_view(c.query), error);
        ASSERT_TRUE(q.valid()) << error.message();
        EvalOptions options;
        options.timeLimit = c.limit;
        const EvalResult r = q.evaluate(*root, options);
        EXPECT_EQ(r.status, EvalStatus::TimedOut);
        EXPECT_TRUE(r.nodes.empty());
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(JsonQueryBudget, StopEndsAMatchThatRuns) {
    const auto root = slowSubjects();
    QueryError error;
    const JsonQuery q = JsonQuery::compile(std::string_view("$[?match(@, '(a|a)*b')]"), error);
    std::atomic<bool> stop{false};
    EvalOptions options;
    options.stop = &stop;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    // This is a single call and not a loop, so it has to last longer than the 50 ms the other
    // thread sleeps. The thousand slow subjects see to that.
    const EvalResult r = q.evaluate(*root, options);
    setter.join();
    EXPECT_EQ(r.status, EvalStatus::Stopped);
    EXPECT_TRUE(r.nodes.empty());
}

TEST(JsonQueryBudget, NodesVisitedOverTheWholeEvaluation) {
    // Each of 100 elements runs a query over all 100: 10,000 visits, no nodelist past 100.
    std::string json = "[";
    for (int i = 0; i < 100; ++i)
        json += i ? ",1" : "1";
    const auto root = parse(json + "]");
    QueryError error;
    const JsonQuery q = JsonQuery::compile(std::string_view("$[?count($[*]) > 0]"), error);
    EvalOptions options;
    // The limit covers the nested queries added together. The full run needs 100 * 100 visits for
    // the inner queries and 100 for the outer one, so 5000 stops it and 20000 leaves room.
    options.maxVisits = 5000;
    const EvalResult r = q.evaluate(*root, options);
    EXPECT_EQ(r.status, EvalStatus::TooManyNodes);
    // The status is the same as for too many selected nodes; the word "visited" in the message
    // tells the two limits apart.
    EXPECT_EQ(r.message, "more than 5000 nodes visited");
    options.maxVisits = 20000;
    EXPECT_EQ(q.evaluate(*root, options).nodes.size(), 100u);
}

TEST(JsonQueryStop, SeveralThreadsShareOneQuery) {
    const auto root = parse(kBookstore);
    QueryError error;
    // All four authors contain a lower-case e, so every evaluation must give four titles.
    const JsonQuery q =
        JsonQuery::compile(std::string_view("$..book[?match(@.author, '.*e.*')].title"), error);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Atomic because the threads count into it at the same time. They report through this counter,
    // and the expectation is checked on the main thread.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own options, while the query, the document and the flag are
            // shared. The flag stays false throughout.
            EvalOptions options;
            options.stop = &stop;
            for (int i = 0; i < 200; ++i)
                if (q.evaluate(*root, options).nodes.size() == 4)
                    ++good;
        });
    for (std::thread& t : threads)
        t.join();
    // Four threads with 200 evaluations each; a lower number means that at least one evaluation
    // gave a wrong node count.
    EXPECT_EQ(good.load(), 800);
}

} // namespace
