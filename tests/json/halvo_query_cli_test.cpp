// The built halvo-query program, run as a user runs it: arguments, standard input and files in,
// the exact bytes of standard output and standard error and the exit status out.
#include <gtest/gtest.h>

#include <fcntl.h>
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

// Runs the program with Args, Input on standard input.
Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string in = writeFile("stdin", input);
    const std::string out = dir() + "stdout";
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
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome r;
    int wstatus = 0;
    if (child > 0 && ::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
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
     "halvo-query: cannot read /nonexistent/halvo.json\n"},
    {"DirectoryAsInput", {"$", "/"}, "", 1, "", "halvo-query: cannot read /\n"},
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
    for (const CliCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "@doc" ? doc : a == "@query" ? query : a);
        const Outcome r = run(args, c.stdinText);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.size(), c.out.size());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(HalvoQueryProgram, WrongUseShowsUsageWithStatusTwo) {
    const char kFirstLine[] = "usage: halvo-query [--paths] (QUERY | --from-file QFILE) [FILE]\n";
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

} // namespace
