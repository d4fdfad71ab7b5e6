// A request as written, copied as a curl and a PowerShell command: the exact text for bytes of
// every kind a target or a header may hold, the requests that cannot be copied, and the curl
// command run by bash against a local server, which must receive the request line and the
// headers the program itself sent.
#include "halvo/net/copy_as.h"

#include "halvo/net/web_client.h"
#include "halvo/testkit/scripted_server.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

using testkit::ScriptedServer;
using Lines = std::vector<std::string>;

std::string requestOf(const std::string& target, const Lines& headers) {
    std::string bytes = "GET " + target + " HTTP/1.1\r\n";
    for (const std::string& header : headers) {
        bytes += header + "\r\n";
    }
    return bytes + "\r\n";
}

const Lines kProgramHeaders{"Content-Version: application/json",
                            "Content-Encoding: utf-8",
                            "Content-Type: application/x-www-form-urlencoded; charset=utf-8",
                            "Host: rates.example:443",
                            "Accept: application/json",
                            "Accept-Encoding: identity",
                            "User-Agent: Mozilla/4.0"};

constexpr const char* kCurl = "curl --http1.1 -sS --path-as-is -g ";
// What curl is told to leave out when the request does not send it.
constexpr const char* kNoOwn = "-H 'User-Agent:' -H 'Accept:' ";

struct Case {
    const char* name;
    std::string request;
    bool https;
    std::string command;
};

void expectText(const std::string& actual, const std::string& expected) {
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), expected.size());
}

TEST(CurlCommand, QuotesEveryByteForAPosixShell) {
    const std::string h = "-H 'Host: h:1' ";
    const std::vector<Case> cases{
        {"the program's request", requestOf("/apijsonv2.php?token=Ab1", kProgramHeaders), true,
         std::string(kCurl) + "-H 'Content-Version: application/json' -H 'Content-Encoding: utf-8' "
                              "-H 'Content-Type: application/x-www-form-urlencoded; charset=utf-8' "
                              "-H 'Host: rates.example:443' -H 'Accept: application/json' "
                              "-H 'Accept-Encoding: identity' -H 'User-Agent: Mozilla/4.0' "
                              "'https://rates.example:443/apijsonv2.php?token=Ab1'"},
        {"over http", requestOf("/", {"Host: h:80"}), false,
         std::string(kCurl) + "-H 'Host: h:80' " + kNoOwn + "'http://h:80/'"},
        {"a target with the shell's own characters",
         requestOf("/a?t='$(id)`id`\\\"!;&|*~<>[]{}%41", {"Host: h:1"}), true,
         kCurl + h + kNoOwn + "'https://h:1/a?t='\\''$(id)`id`\\\"!;&|*~<>[]{}%41'"},
        {"a quote, a backslash, a dollar, a backquote and spaces",
         requestOf("/", {"Host: h:1", "X-V: it's \\ $HOME `id`  two"}), true,
         kCurl + h + "-H 'X-V: it'\\''s \\ $HOME `id`  two' " + kNoOwn + "'https://h:1/'"},
        {"controls",
         requestOf("/", {"Host: h:1", "X-C: a\tb\x01"
                                      "c\x7F"}),
         true,
         kCurl + h + "-H 'X-C: a'$'\\x09''b'$'\\x01''c'$'\\x7F' " + kNoOwn + "'https://h:1/'"},
        {"UTF-8 and a bidirectional control",
         requestOf("/", {"Host: h:1", "X-U: caf\xC3\xA9 \xE2\x80\xAE"}), true,
         kCurl + h + "-H 'X-U: caf'$'\\xC3\\xA9'' '$'\\xE2\\x80\\xAE' " + kNoOwn +
             "'https://h:1/'"},
        {"bytes that are not UTF-8", requestOf("/", {"Host: h:1", "X-B: \xFF\xFE"}), true,
         kCurl + h + "-H 'X-B: '$'\\xFF\\xFE' " + kNoOwn + "'https://h:1/'"},
        {"an escape before a hex digit ends its quote",
         requestOf("/", {"Host: h:1", "X-H: \x01"
                                      "AB"}),
         true, kCurl + h + "-H 'X-H: '$'\\x01''AB' " + kNoOwn + "'https://h:1/'"},
        {"empty values", requestOf("/", {"Host: h:1", "X-E:", "X-F:  \t "}), true,
         kCurl + h + "-H 'X-E;' -H 'X-F;' " + kNoOwn + "'https://h:1/'"},
        {"optional white space around a value",
         requestOf("/", {"Host: h:1", "X-O:\t v \t", "X-P:w"}), true,
         kCurl + h + "-H 'X-O: v' -H 'X-P: w' " + kNoOwn + "'https://h:1/'"},
        {"curl's own headers in lower case, and a cookie",
         requestOf("/", {"host: h:1", "user-agent: u", "accept: */*", "Cookie: a=1; b=\"2\""}),
         true,
         std::string(kCurl) + "-H 'host: h:1' -H 'user-agent: u' -H 'accept: */*' "
                              "-H 'Cookie: a=1; b=\"2\"' 'https://h:1/'"},
        {"an IPv6 literal", requestOf("/x", {"Host: [::1]:8443"}), true,
         std::string(kCurl) + "-H 'Host: [::1]:8443' " + kNoOwn + "'https://[::1]:8443/x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(curlCommand(c.request, c.https), c.command);
    }
}

TEST(PowerShellCommand, QuotesEveryByteForPowerShell) {
    const std::string iwr = "Invoke-WebRequest -UseBasicParsing -Uri ";
    const std::vector<Case> cases{
        {"the program's request", requestOf("/apijsonv2.php?token=Ab1", kProgramHeaders), true,
         iwr + "'https://rates.example:443/apijsonv2.php?token=Ab1' -UserAgent 'Mozilla/4.0' "
               "-Headers @{ 'Content-Version' = 'application/json'; "
               "'Content-Encoding' = 'utf-8'; "
               "'Content-Type' = 'application/x-www-form-urlencoded; charset=utf-8'; "
               "'Accept' = 'application/json'; 'Accept-Encoding' = 'identity' }"},
        {"only a Host, over http", requestOf("/", {"Host: h:80"}), false, iwr + "'http://h:80/'"},
        {"a quote, a dollar, a backquote and a backslash",
         requestOf("/a?t='$x`", {"Host: h:1", "X-V: it's $HOME `id` \\"}), true,
         iwr + "'https://h:1/a?t=''$x`' -Headers @{ 'X-V' = 'it''s $HOME `id` \\' }"},
        {"controls and UTF-8",
         requestOf("/", {"Host: h:1", "X-C: a\x01"
                                      "b\xC3\xA9"}),
         true,
         iwr + "'https://h:1/' -Headers @{ 'X-C' = ('a' + [char]0x01 + 'b' + [char]0xC3 + "
               "[char]0xA9) }"},
        {"a value of one control", requestOf("/", {"Host: h:1", "X-T: \x7F"}), true,
         iwr + "'https://h:1/' -Headers @{ 'X-T' = [char]0x7F }"},
        {"a right single quotation mark is no quote",
         requestOf("/", {"Host: h:1", "X-Q: \xE2\x80\x99;"}), true,
         iwr + "'https://h:1/' -Headers @{ 'X-Q' = ([char]0xE2 + [char]0x80 + [char]0x99 + "
               "';') }"},
        {"repeated names go as one",
         requestOf("/", {"Host: h:1", "Cookie: a=1", "X-R: 1", "cookie: b=2", "x-r: 2"}), true,
         iwr + "'https://h:1/' -Headers @{ 'Cookie' = 'a=1; b=2'; 'X-R' = '1, 2' }"},
        {"an empty value", requestOf("/", {"Host: h:1", "X-E:"}), true,
         iwr + "'https://h:1/' -Headers @{ 'X-E' = '' }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(powerShellCommand(c.request, c.https), c.command);
    }
}

TEST(CopyAs, RequestsThatCannotBeSentAgainGiveNoCommand) {
    struct Refused {
        const char* name;
        std::string request;
    };
    const Refused cases[] = {
        {"nothing", ""},
        {"no empty line", "GET / HTTP/1.1\r\nHost: h:1\r\n"},
        {"bytes after the head", requestOf("/", {"Host: h:1"}) + "x"},
        {"another method", "POST / HTTP/1.1\r\nHost: h:1\r\n\r\n"},
        {"a method in lower case", "get / HTTP/1.1\r\nHost: h:1\r\n\r\n"},
        {"another version", "GET / HTTP/1.0\r\nHost: h:1\r\n\r\n"},
        {"no target", "GET  HTTP/1.1\r\nHost: h:1\r\n\r\n"},
        {"a space in the target", requestOf("/a b", {"Host: h:1"})},
        {"a '#' in the target", requestOf("/a#b", {"Host: h:1"})},
        {"a byte above 0x7E in the target", requestOf("/caf\xC3\xA9", {"Host: h:1"})},
        {"a control in the target", requestOf("/a\x01", {"Host: h:1"})},
        {"an absolute target", requestOf("http://h:1/", {"Host: h:1"})},
        {"a header without a colon", requestOf("/", {"Host: h:1", "X-A"})},
        {"a folded line", requestOf("/", {"Host: h:1", "X-A: 1", " 2"})},
        {"a space before the colon", requestOf("/", {"Host: h:1", "X-A : 1"})},
        {"a NUL", requestOf("/", {"Host: h:1", std::string("X-A: a\0b", 8)})},
        {"a lone CR", requestOf("/", {"Host: h:1", "X-A: a\rb"})},
        {"a lone LF", requestOf("/", {"Host: h:1", "X-A: a\nb"})},
        {"no Host", requestOf("/", {"Accept: */*"})},
        {"two Hosts", requestOf("/", {"Host: h:1", "Host: h:2"})},
        {"an empty Host", requestOf("/", {"Host:"})},
        {"user info in the Host", requestOf("/", {"Host: u@h:1"})},
        {"a path in the Host", requestOf("/", {"Host: h:1/x"})},
        {"a backslash in the Host", requestOf("/", {"Host: h\\x:1"})},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(curlCommand(c.request, true), "");
        EXPECT_EQ(powerShellCommand(c.request, true), "");
    }
}

// The request line, then the header lines in order of their bytes: the set a server received.
Lines headSet(const std::string& head) {
    Lines lines;
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) {
            break;
        }
        lines.push_back(head.substr(at, end - at));
        at = end + 2;
    }
    if (!lines.empty()) {
        std::sort(lines.begin() + 1, lines.end());
    }
    return lines;
}

std::string singleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the command as `bash -c` would, with the test's own additions after it: the CA to trust
// and no proxy (a proxy in the environment must not see the local server). HOME is an empty
// folder, so that no .curlrc adds to what curl sends.
class CurlAgainstAServer : public test::TlsServerTest {
protected:
    static int run(const std::string& command) {
        const std::filesystem::path home = pki->dir() / "home";
        std::filesystem::create_directories(home);
        const std::filesystem::path script = pki->dir() / "command.txt";
        std::ofstream(script, std::ios::binary)
            << command << " --noproxy '*' --cacert " << singleQuoted(pki->caFile());
        const std::string shell =
            "cd " + singleQuoted(home.string()) + " && HOME=" + singleQuoted(home.string()) +
            " CURL_HOME=" + singleQuoted(home.string()) + " bash -c \"$(cat " +
            singleQuoted(script.string()) + ")\" >/dev/null 2>&1";
        return std::system(shell.c_str());
    }
    static std::string reply() { return test::withLength("HTTP/1.1 200 OK\r\n", "{}"); }
};

TEST_F(CurlAgainstAServer, SendsTheProgramsRequestLineAndHeaders) {
    ScriptedServer server({{reply()}}, tls(true));
    // A token with characters the shell would read as syntax, were they not quoted.
    const std::string url = server.url("127.0.0.1", "/apijsonv2.php?token=A'b$c`d\\e!f;g&h|i");
    const WebApiResult result = callWebApi(url, options());
    ASSERT_EQ(result.status, 200);
    ASSERT_EQ(result.report.requests.size(), 1u);
    const std::string& programs = result.report.requests[0].requestBytes;
    const std::string command = curlCommand(programs, true);
    ASSERT_FALSE(command.empty());

    ASSERT_EQ(run(command), 0);
    const Lines received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], programs);
    // curl adds no header of its own to these: the set is the program's, line for line.
    EXPECT_EQ(headSet(received[1]), headSet(programs));
}

TEST_F(CurlAgainstAServer, SendsEveryByteOfAHeaderAsWritten) {
    ScriptedServer server({{reply()}}, tls(true));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
    const std::string request =
        requestOf("/a/../b?t='$(id)`id`\\\"!;&|*~<>[]{}%41%zz",
                  {host, "X-Quote: it's \\ $HOME `id`  two",
                   "X-Controls: a\tb\x01"
                   "c\x7F"
                   "d",
                   "X-Utf8: caf\xC3\xA9 \xE2\x80\xAE"
                   "1",
                   "X-Bytes: \xFF\xFE",
                   "X-Hex: \x01"
                   "AB",
                   "X-Empty:", "Cookie: a=1; b=\"2\"", "User-Agent: Mozilla/4.0"});
    ASSERT_EQ(run(curlCommand(request, true)), 0);
    const Lines received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    // Nor to these, beyond the removal of an Accept the request does not send.
    EXPECT_EQ(headSet(received[0]), headSet(request));
}

} // namespace
} // namespace halvo::net
