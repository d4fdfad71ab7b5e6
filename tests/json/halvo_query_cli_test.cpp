// The built halvo-query program, run as a user runs it: arguments, standard input and files in,
// the exact bytes of standard output and standard error and the exit status out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Per process: CTest runs the tests of this file side by side.
std::string dir() {
    return ::testing::TempDir() + "halvo_query_" + std::to_string(::getpid()) + "_";
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunLimits {
    // RLIMIT_AS of the child, 0 for none.
    rlim_t addressSpace = 0;
    // Standard output to /dev/null (Outcome::out stays empty): for results of hundreds of MB.
    bool discardOutput = false;
};

// Runs the program with Args, Input on standard input.
Outcome run(const std::vector<std::string>& args, const std::string& input = "",
            const RunLimits& limits = {}) {
    const std::string in = writeFile("stdin", input);
    const std::string out = limits.discardOutput ? std::string("/dev/null") : dir() + "stdout";
    const std::string err = dir() + "stderr";
    std::vector<char*> argv;
    std::string program = HALVO_QUERY_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
            ::_exit(127);
        if (limits.addressSpace != 0) {
            const rlimit as{limits.addressSpace, limits.addressSpace};
            if (::setrlimit(RLIMIT_AS, &as) != 0)
                ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome r;
    int wstatus = 0;
    if (child > 0 && ::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    if (!limits.discardOutput)
        r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

const char kDoc[] =
    "{\"items\": [\n  {\"slug\": \"usd\", \"p\": 1.50},\n  {\"slug\": \"eur\", "
    "\"p\": 2, \"t\": \"\\u0001\\\"\\\\\\ud800\xd8\xaf\xd9\x84\xd8\xa7\xd8\xb1\"}\n]}\n";

struct CliCase {
    const char* name;
    std::vector<std::string> args; // "@doc" stands for the document's file
    const char* stdinText;
    int status;
    std::string out;
    std::string err;
};

const CliCase kCases[] = {
    {"ValuesFromFile", {"$..slug", "@doc"}, "", 0, "[\"usd\",\"eur\"]\n", ""},
    {"ValuesFromStdin", {"$.items[?@.slug=='usd'].p"}, kDoc, 0, "[1.50]\n", ""},
    {"DashIsStdin", {"$.items[0].p", "-"}, kDoc, 0, "[1.50]\n", ""},
    {"Paths",
     {"--paths", "$..slug", "@doc"},
     "",
     0,
     "[\"$['items'][0]['slug']\",\"$['items'][1]['slug']\"]\n",
     ""},
    {"PathsAfterQuery",
     {"$.items[1].p", "--paths", "@doc"},
     "",
     0,
     "[\"$['items'][1]['p']\"]\n",
     ""},
    {"StringsEscapedAsJson",
     {"$.items[1].t", "@doc"},
     "",
     0,
     "[\"\\u0001\\\"\\\\\\ud800\xd8\xaf\xd9\x84\xd8\xa7\xd8\xb1\"]\n",
     ""},
    {"Containers", {"$.items[0]", "@doc"}, "", 0, "[{\"slug\":\"usd\",\"p\":1.50}]\n", ""},
    {"NothingSelected", {"$.nothing", "@doc"}, "", 0, "[]\n", ""},
    {"QueryFromFile", {"--from-file", "@query", "@doc"}, "", 0, "[\"eur\"]\n", ""},
    {"NotJson",
     {"$"},
     "{\"a\": 1,\n \"b\" 2}",
     1,
     "",
     "halvo-query: standard input:2:6: not JSON (at byte 14, expected a member name and ':')\n"},
    {"EmptyInput",
     {"$"},
     "",
     1,
     "",
     "halvo-query: standard input:1:1: not JSON (at byte 0, expected a value)\n"},
    {"MissingFile",
     {"$", "/nonexistent/halvo.json"},
     "",
     1,
     "",
     "halvo-query: cannot read /nonexistent/halvo.json: No such file or directory\n"},
    {"DirectoryAsInput", {"$", "/"}, "", 1, "", "halvo-query: cannot read /: Is a directory\n"},
    {"InvalidQuery",
     {"$.items[0", "@doc"},
     "",
     2,
     "",
     "halvo-query: invalid query: at 10: expected ']'\n"},
    {"IllTypedQuery",
     {"$[?length(@.*) < 3]", "@doc"},
     "",
     2,
     "",
     "halvo-query: invalid query: at 11: argument 1 of length() must be a value or a singular "
     "query\n"},
    {"RawStringsOnePerLine", {"-r", "$..slug", "@doc"}, "", 0, "usd\neur\n", ""},
    {"RawNonStringsAsCompactJson", {"--raw", "$.items[*].p", "@doc"}, "", 0, "1.50\n2\n", ""},
    // A control, a quote and a backslash as they are; a lone surrogate, which UTF-8 cannot
    // carry, as U+FFFD.
    {"RawStringKeepsItsCharacters",
     {"-r", "$.items[1].t", "@doc"},
     "",
     0,
     "\x01\"\\\xef\xbf\xbd\xd8\xaf\xd9\x84\xd8\xa7\xd8\xb1\n",
     ""},
    {"RawPaths",
     {"-r", "--paths", "$..p", "@doc"},
     "",
     0,
     "$['items'][0]['p']\n$['items'][1]['p']\n",
     ""},
    {"RawNothingSelected", {"-r", "$.nothing", "@doc"}, "", 0, "", ""},
    {"LinesOfCompactJson",
     {"--lines", "$.items[*]", "@doc"},
     "",
     0,
     "{\"slug\":\"usd\",\"p\":1.50}\n{\"slug\":\"eur\",\"p\":2,\"t\":\"\\u0001\\\"\\\\\\ud800"
     "\xd8\xaf\xd9\x84\xd8\xa7\xd8\xb1\"}\n",
     ""},
    {"LinesOfStringsStayJson", {"--lines", "$..slug", "@doc"}, "", 0, "\"usd\"\n\"eur\"\n", ""},
    {"ByteOrderMarkOnStdinIgnored", {"$.a"}, "\xef\xbb\xbf{\"a\": 1}", 0, "[1]\n", ""},
    {"ByteOrderMarkInFileIgnored", {"$.a", "@bom"}, "", 0, "[\"x\"]\n", ""},
    // Only one, and only at the start: a second one is text that is not JSON.
    {"SecondByteOrderMarkIsNotJson",
     {"$"},
     "\xef\xbb\xbf\xef\xbb\xbf"
     "1",
     1,
     "",
     "halvo-query: standard input:1:4: not JSON (at byte 3, expected a value)\n"},
    {"RegexPastItsLimit",
     {"$[?match(@, '(a|a)*b')]"},
     "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"]",
     3,
     "",
     "halvo-query: at 4: match() gave up: its regular expression ran past its time or memory "
     "limit\n"},
};

TEST(HalvoQueryProgram, OutputExitStatusAndMessages) {
    const std::string doc = writeFile("doc.json", kDoc);
    const std::string query = writeFile("query.txt", "$.items[?@.p == 2].slug\n");
    const std::string bom = writeFile("bom.json", "\xef\xbb\xbf{\"a\":\"x\"}\n");
    for (const CliCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "@doc" ? doc : a == "@query" ? query : a == "@bom" ? bom : a);
        const Outcome r = run(args, c.stdinText);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.size(), c.out.size());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(HalvoQueryProgram, WrongUseShowsUsageWithStatusTwo) {
    const char kFirstLine[] =
        "usage: halvo-query [--paths] [-r | --raw | --lines] [--time-limit SECONDS]\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "halvo-query: no query\n"},
        {{"--paths"}, "halvo-query: no query\n"},
        {{"--bogus", "$"}, "halvo-query: unknown option --bogus\n"},
        {{"$", "a", "b"}, "halvo-query: too many arguments\n"},
        {{"--from-file"}, "halvo-query: --from-file needs a file name\n"},
        {{"--time-limit"}, "halvo-query: --time-limit needs a number of seconds\n"},
        {{"--time-limit", "1s", "$"},
         "halvo-query: --time-limit needs a number of seconds, not 1s\n"},
        {{"--time-limit", "-1", "$"},
         "halvo-query: --time-limit needs a number of seconds, not -1\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.message.size() + sizeof kFirstLine - 1),
                  c.message + kFirstLine);
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, sizeof kFirstLine - 1), kFirstLine);
    EXPECT_EQ(help.err, "");
}

// Each subject stays within the regular expression's own limit, so only the whole query's
// time ends this: a thousand of them would take about a minute and a half.
TEST(HalvoQueryProgram, WholeQueryEndsAtItsTimeLimit) {
    std::string doc = "[";
    for (int i = 0; i < 1000; ++i)
        doc += (i ? ",\"" : "\"") + std::string(21, 'a') + "\"";
    doc += "]";
    const Outcome r = run({"--time-limit", "1", "$[?match(@, '(a|a)*b')]"}, doc);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "halvo-query: gave up: the query ran past its time limit of 1 s\n");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Memory that runs out, wherever it does, is exit status 3 with its message; text that is not
// JSON stays status 1. The program runs under an address-space limit of its own, which
// AddressSanitizer's shadow memory cannot live with.
TEST(HalvoQueryProgram, ResourcesThatRunOutAreStatusThree) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit leaves no room for AddressSanitizer's shadow";
    constexpr rlim_t kLimit = rlim_t{256} << 20;
    // 40 MB of numbers: read whole, then a 16-byte record for each of 20 million values (a
    // one-digit number stands in its record).
    std::string numbers = "[";
    numbers.reserve(40u << 20);
    for (int i = 0; i < 20000000; ++i)
        numbers += i ? ",1" : "1";
    numbers += "]";
    const std::string numbersFile = writeFile("numbers.json", numbers);
    // Ten nested arrays of one element; each [0,0,0,0,0,0,0,0] multiplies the nodes by 8, to
    // 2^27 at the ninth: 2 GB of nodes, under the node limit, far over the memory.
    std::string nested = std::string(10, '[') + "0" + std::string(10, ']');
    std::string multiply = "$";
    for (int i = 0; i < 9; ++i)
        multiply += "[0,0,0,0,0,0,0,0]";
    // 20,000 arrays deep: $..* gives 20,000 values whose texts add up to 400 MB, written as
    // they are made rather than gathered.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::string deepFile = writeFile("deep.json", deep);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool discard;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"ParseOutOfMemory",
         {"$[0]", numbersFile},
         "",
         false,
         3,
         "halvo-query: " + numbersFile + ": out of memory reading the JSON\n"},
        {"EvaluationOutOfMemory", {multiply}, nested, false, 3, "halvo-query: out of memory\n"},
        {"OverlappingValuesStreamed", {"$..*", deepFile}, "", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLimits limits;
        limits.addressSpace = kLimit;
        limits.discardOutput = c.discard;
        const Outcome r = run(c.args, c.input, limits);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace
