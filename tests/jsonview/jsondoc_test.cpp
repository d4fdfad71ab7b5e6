#include "halvo/jsonview/jsondoc.h"

#include "halvo/text/qt_units.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using halvo::test::parse;

// Counts OnChange calls and checks that the sender is the document.
struct ChangeLog {
    explicit ChangeLog(TJSONDocument& doc) {
        doc.setOnChange([this, &doc](QObject* sender) {
            ++calls;
            senderWasDocument = senderWasDocument && sender == &doc;
        });
    }
    int calls = 0;
    bool senderWasDocument = true;
};

TEST(JsonDoc, StartsEmptyAndInactive) {
    TJSONDocument doc;
    EXPECT_TRUE(doc.JsonText().isEmpty());
    EXPECT_EQ(doc.RootValue(), nullptr);
    EXPECT_FALSE(doc.IsActive());
    EXPECT_FALSE(doc.OnChange());
    EXPECT_EQ(doc.EstimatedByteSize(), 0);
}

struct EventCase {
    const char* name;
    std::function<void(TJSONDocument&)> setup; // before the log starts
    std::function<void(TJSONDocument&)> action;
    bool active;
    int changes;
    QString text;
};

const EventCase kEvents[] = {
    {"SameText", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setJsonText("[1]"); }, true, 0, "[1]"},
    {"DifferentTextThatParses", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setJsonText("[2]"); }, true, 1, "[2]"},
    {"DifferentTextThatDoesNotParse", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setJsonText("[2"); }, false, 1, "[2"},
    {"EmptyTextFromNonEmpty", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setJsonText(""); }, false, 0, ""},
    {"ProcessJsonTextAgain", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { EXPECT_TRUE(d.ProcessJsonText()); }, true, 1, "[1]"},
    {"ProcessJsonTextOfBadText", [](TJSONDocument& d) { d.setJsonText("x"); },
     [](TJSONDocument& d) { EXPECT_FALSE(d.ProcessJsonText()); }, false, 1, "x"},
    {"RootValueSameObject", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setRootValue(d.RootValue()); }, true, 0, "[1]"},
    {"RootValueAnotherValue", [](TJSONDocument& d) { d.setJsonText("[1]"); },
     [](TJSONDocument& d) { d.setRootValue(parse(R"({"a":"b c"})").release()); }, true, 1,
     "{\"a\":\"b c\"}"},
    {"RootValueNilKeepsText", [](TJSONDocument& d) { d.setJsonText(" [ 1 ] "); },
     [](TJSONDocument& d) { d.setRootValue(nullptr); }, false, 1, " [ 1 ] "},
    {"RootValueNilWhenInactive", [](TJSONDocument&) {},
     [](TJSONDocument& d) { d.setRootValue(nullptr); }, false, 0, ""},
    {"WhitespaceOnlyText", [](TJSONDocument&) {},
     [](TJSONDocument& d) { d.setJsonText(" \r\n\t "); }, false, 1, " \r\n\t "},
    {"NullText", [](TJSONDocument&) {}, [](TJSONDocument& d) { d.setJsonText("null"); }, true, 1,
     "null"},
};

TEST(JsonDoc, EventTable) {
    for (const EventCase& c : kEvents) {
        SCOPED_TRACE(c.name);
        TJSONDocument doc;
        c.setup(doc);
        ChangeLog log(doc);
        int signals = 0;
        QObject::connect(&doc, &TJSONDocument::changed, &doc, [&signals] { ++signals; });
        c.action(doc);
        EXPECT_EQ(doc.IsActive(), c.active);
        EXPECT_EQ(doc.IsActive(), doc.RootValue() != nullptr);
        EXPECT_EQ(log.calls, c.changes);
        EXPECT_EQ(signals, c.changes);
        EXPECT_TRUE(log.senderWasDocument);
        EXPECT_EQ(doc.JsonText(), c.text);
    }
}

TEST(JsonDoc, DestructionFiresNoEvent) {
    int calls = 0;
    {
        TJSONDocument doc;
        doc.setJsonText("[1]");
        doc.setOnChange([&calls](QObject*) { ++calls; });
    }
    EXPECT_EQ(calls, 0);
}

struct ParseCase {
    const char* name;
    QString text;
    bool active;
    std::u16string root; // ToString of the root when active
};

TEST(JsonDoc, TextsThatParseAfterWhitespaceRemoval) {
    const ParseCase cases[] = {
        {"SeveralLinesWithTabs", "{\r\n\t\"a\" :\t1 ,\n  \"b\" : [ true , null ]\n}\n", true,
         u"{\"a\":1,\"b\":[true,null]}"},
        {"NoBreakSpaceBetweenTokens", QString::fromUtf16(u"[1,\u00A02]"), true, u"[1,2]"},
        {"IdeographicSpaceBetweenTokens", QString::fromUtf16(u"[1,\u30002]"), true, u"[1,2]"},
        {"WhitespaceInsideStringsSurvives", "[ \"a\\\" b\" , \" c  d \" ]", true,
         u"[\"a\" b\",\" c  d \"]"},
        {"SecondValue", "{} {}", false, u""},
        {"WordAfterValue", "{\"a\":1} x", false, u""},
        {"TrailingNul", QString::fromUtf16(u"[1]\0", 4), false, u""},
        {"HtmlPage", "<html><body>Not JSON</body></html>", false, u""},
        {"PersianComesBackAsItself", QString::fromUtf16(u"{\"t\": \"\u0633\u0644\u0627\u0645\"}"),
         true, u"{\"t\":\"\u0633\u0644\u0627\u0645\"}"},
        {"UnicodeEscape", "[\"\\u0627\"]", true, u"[\"\u0627\"]"},
        {"LoneSurrogateBecomesReplacement", QString(QChar(0xD800)).prepend("[\"").append("\"]"),
         true, u"[\"\uFFFD\"]"},
        {"TooDeep", QString(100000, '['), false, u""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJSONDocument doc;
        doc.setJsonText(c.text);
        ASSERT_EQ(doc.IsActive(), c.active);
        EXPECT_EQ(doc.JsonText(), c.text);
        if (c.active) {
            EXPECT_EQ(doc.RootValue()->ToString(), c.root);
        }
    }
}

TEST(JsonDoc, NullTextGivesNullRoot) {
    TJSONDocument doc;
    doc.setJsonText("null");
    ASSERT_TRUE(doc.IsActive());
    EXPECT_EQ(doc.RootValue()->kind(), halvo::json::TJSONKind::Null);
}

TEST(JsonDoc, SameTextTwiceParsesOnce) {
    TJSONDocument doc;
    ChangeLog log(doc);
    doc.setJsonText("[1]");
    TJSONValue* first = doc.RootValue();
    doc.setJsonText("[1]");
    EXPECT_EQ(doc.RootValue(), first);
    EXPECT_EQ(log.calls, 1);
    // A failed text is not parsed again either, until asked.
    doc.setJsonText("[");
    doc.setJsonText("[");
    EXPECT_EQ(log.calls, 2);
    EXPECT_FALSE(doc.ProcessJsonText());
    EXPECT_EQ(log.calls, 3);
}

TEST(JsonDoc, RootValueAssignmentSetsCompactText) {
    TJSONDocument doc;
    doc.setJsonText("[ 1 ]");
    auto v = parse(R"({"a":[1,{"b":null}],"c":"x y"})");
    TJSONValue* raw = v.release();
    doc.setRootValue(raw);
    EXPECT_EQ(doc.RootValue(), raw);
    EXPECT_EQ(doc.JsonText(), QStringLiteral("{\"a\":[1,{\"b\":null}],\"c\":\"x y\"}"));
}

TEST(JsonDoc, EstimatedByteSizeOfRoot) {
    TJSONDocument doc;
    EXPECT_EQ(doc.EstimatedByteSize(), 0);
    doc.setJsonText("{}");
    EXPECT_EQ(doc.EstimatedByteSize(), 2);
    doc.setJsonText(R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})");
    EXPECT_EQ(doc.EstimatedByteSize(), 157);
    doc.setJsonText("{");
    EXPECT_EQ(doc.EstimatedByteSize(), 0);
}

TEST(JsonDoc, SimpleValuesAreScalars) {
    const auto v = parse(R"([1,"s",true,false,null,{},[]])");
    const TJSONArray* a = v->asArray();
    const bool expected[] = {true, true, true, true, true, false, false};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TJSONDocument::IsSimpleJsonValue(a->Get(i)), expected[i]);
    }
    EXPECT_FALSE(TJSONDocument::IsSimpleJsonValue(nullptr));
}

TEST(JsonDoc, OwnedByItsParent) {
    auto* owner = new QObject;
    auto* doc = new TJSONDocument(owner);
    doc->setJsonText("[1,2,3]");
    EXPECT_EQ(doc->parent(), owner);
    delete owner; // frees the document and its root (the leak check proves it)
}

} // namespace

namespace {

std::shared_ptr<const std::string> bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

TEST(JsonDoc, TextsAssignedAsUtf8ReadAsTheirText) {
    const struct {
        const char* name;
        std::string utf8;
        QString text; // JsonText()
        bool active;
        std::u16string root;
    } cases[] = {
        {"SeveralLinesWithTabs", "{\r\n\t\"a\" :\t1 ,\n  \"b\" : [ true , null ]\n}\n",
         "{\r\n\t\"a\" :\t1 ,\n  \"b\" : [ true , null ]\n}\n", true,
         u"{\"a\":1,\"b\":[true,null]}"},
        {"IdeographicSpaceBetweenTokens",
         "[1,\xE3\x80\x80"
         "2]",
         QString::fromUtf16(u"[1,\u30002]"), true, u"[1,2]"},
        {"Persian", "{\"t\": \"\xD8\xB3\xD9\x84\"}",
         QString::fromUtf16(u"{\"t\": \"\u0633\u0644\"}"), true, u"{\"t\":\"\u0633\u0644\"}"},
        {"IllFormedBytesInsideAString", "[\"a\xC0\"]", QString::fromUtf16(u"[\"a\uFFFD\"]"), true,
         u"[\"a\uFFFD\"]"},
        // A leading U+FEFF is a character of the text, and no JSON (QString::fromUtf16 would
        // drop it from the expected text too, so that is built unit for unit).
        {"ByteOrderMarkIsData", "\xEF\xBB\xBF[1]", halvo::text::qStringFromUnits(u"\uFEFF[1]"),
         false, u""},
        {"ReversedByteOrderMarkIsData", "\xEF\xBF\xBE[1]",
         halvo::text::qStringFromUnits(u"\uFFFE[1]"), false, u""},
        {"SecondValue", "{} {}", "{} {}", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJSONDocument doc;
        doc.setJsonUtf8(bytes(c.utf8));
        ASSERT_EQ(doc.IsActive(), c.active);
        EXPECT_EQ(doc.JsonText(), c.text);
        EXPECT_EQ(doc.JsonText().size(), c.text.size());
        if (c.active) {
            EXPECT_EQ(doc.RootValue()->ToString(), c.root);
        }
    }
}

TEST(JsonDoc, TextOfUtf8IsMadeOnceWhenAsked) {
    TJSONDocument doc;
    doc.setJsonUtf8(bytes("[\"\xD8\xB3\"]"));
    const QString first = doc.JsonText();
    EXPECT_EQ(doc.JsonText().constData(), first.constData());
    EXPECT_EQ(first, QString::fromUtf16(u"[\"\u0633\"]"));
}

TEST(JsonDoc, SameTextAsUtf8OrQStringChangesNothing) {
    TJSONDocument doc;
    ChangeLog log(doc);
    doc.setJsonUtf8(bytes("[1, \"\xD8\xB3\"]"));
    TJSONValue* first = doc.RootValue();
    ASSERT_NE(first, nullptr);
    doc.setJsonUtf8(bytes("[1, \"\xD8\xB3\"]"));
    doc.setJsonText(QString::fromUtf16(u"[1, \"\u0633\"]"));
    EXPECT_EQ(doc.RootValue(), first);
    EXPECT_EQ(log.calls, 1);
    doc.setJsonText("[2]");
    doc.setJsonUtf8(bytes("[2]"));
    EXPECT_EQ(log.calls, 2);
    doc.setJsonUtf8(bytes(""));
    EXPECT_FALSE(doc.IsActive());
    EXPECT_TRUE(doc.JsonText().isEmpty());
    EXPECT_EQ(log.calls, 2); // an empty text clears without an event, as setJsonText("") does
}

TEST(JsonDoc, AssignUtf8TakesTheParseOrGivesItBack) {
    TJSONDocument doc;
    ChangeLog log(doc);
    const auto text = bytes(" [1,2] ");
    bool compact = true;
    auto parsed = TJSONDocument::parseDocumentUtf8(*text, &compact);
    ASSERT_NE(parsed, nullptr);
    EXPECT_FALSE(compact);
    const TJSONValue* value = parsed.get();
    EXPECT_EQ(doc.assignUtf8(text, std::move(parsed)), nullptr);
    EXPECT_EQ(doc.RootValue(), value);
    EXPECT_EQ(log.calls, 1);
    auto again = TJSONDocument::parseDocumentUtf8(*text);
    const TJSONValue* second = again.get();
    EXPECT_EQ(doc.assignUtf8(bytes(" [1,2] "), std::move(again)).get(), second);
    EXPECT_EQ(doc.RootValue(), value);
    EXPECT_EQ(log.calls, 1);
}

} // namespace

namespace {

// Bytes that differ can still be the same text, when ill-formed sequences read alike; bytes
// that differ past a long common start are told apart wherever they differ.
TEST(JsonDoc, Utf8TextsCompareByTheirCharacters) {
    const struct {
        const char* name;
        std::string earlier;
        std::string later;
        bool same;
    } cases[] = {
        {"SameBytes", "[\"\xD8\xB3\"]", "[\"\xD8\xB3\"]", true},
        {"DifferentIllFormedBytesOneText", "[\"a\xC0\"]", "[\"a\xFF\"]", true},
        {"TruncatedSequenceAgainstItsWhole", "[\"\xE2\x82\"]", "[\"\xE2\x82\xAC\"]", false},
        {"WholeAgainstAnotherWhole", "[\"\xE2\x82\xAC\"]", "[\"\xE2\x82\xAD\"]", false},
        {"IllFormedAgainstReplacementCharacter", "[\"\xC0\"]", "[\"\xEF\xBF\xBD\"]", true},
        {"LongerText", "[1]", "[1] ", false},
        {"DifferAtTheEnd", std::string(5000, ' ') + "[1]", std::string(5000, ' ') + "[2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJSONDocument doc;
        ChangeLog log(doc);
        doc.setJsonUtf8(bytes(c.earlier));
        doc.setJsonUtf8(bytes(c.later));
        EXPECT_EQ(log.calls, c.same ? 1 : 2);
    }
}

} // namespace
