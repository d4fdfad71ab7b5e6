// Timing of callWebApi on large replies, split into the fetch (HttpClient::get) and the decoding
// to text (decodeBody), side by side with `curl -s` fetching the same reply to /dev/null, and
// the peak memory of a fresh process that makes one call. Medians of several runs.
//
//   net_call_bench [--runs N] [--quick]      the tables
//   net_call_bench --loop N TOKEN            N calls to the scripted server, for `perf record`
//
// Two servers answer: a scripted TLS server on a thread of this process that sends a reply
// made once beforehand, which shows what the client itself costs; and fake-rates-service as a
// child process, which makes every reply anew, as the end-to-end benchmark sees it. curl must
// be on the PATH.
#include "body_decoder.h"
#include "halvo/net/web_client.h"
#include "http_client.h"

#include "common/figures.h"
#include "common/local_service.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using halvo::bench::clientOptions;
using halvo::bench::cpuMilliseconds;
using halvo::bench::LocalService;
using halvo::bench::median;
using halvo::bench::targetFor;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A TLS server on this process's own thread that answers every connection with the reply the
// service would give for token, made once.
class PrebuiltServer {
public:
    PrebuiltServer(const halvo::testkit::CertFiles& cert, const std::string& token)
        : FServer({{replyFor(token)}},
                  halvo::testkit::ServerOptions{
                      halvo::testkit::TlsIdentity{cert.certFile, cert.keyFile}, true}),
          FToken(token) {}
    std::string url() const { return FServer.url("127.0.0.1", targetFor(FToken)); }

private:
    static std::string replyFor(const std::string& token) {
        const halvo::fake::Answer answer = halvo::fake::answerFor(targetFor(token));
        return "HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType +
               "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" +
               answer.body;
    }

    halvo::testkit::ScriptedServer FServer;
    std::string FToken;
};

double timeCurl(const std::string& caFile, const std::string& url) {
    const std::string command = "curl -s --cacert '" + caFile + "' '" + url + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return msSince(start);
}

struct Figures {
    std::vector<double> call, cpu, fetch, decode, curl;
};

// One run of each measure against url; false when the call fails.
bool measureOnce(const std::string& url, const std::string& caFile, Figures& figures) {
    const halvo::net::CallOptions options = clientOptions(caFile);
    const double cpuStart = cpuMilliseconds();
    auto start = Clock::now();
    const auto result = halvo::net::callWebApi(url, options);
    figures.call.push_back(msSince(start));
    figures.cpu.push_back(cpuMilliseconds() - cpuStart);
    if (result.status != 200) {
        return false;
    }

    start = Clock::now();
    halvo::net::HttpClient client(options);
    const auto outcome = client.get(url);
    figures.fetch.push_back(msSince(start));

    start = Clock::now();
    const auto text = halvo::net::decodeBody(outcome.body, outcome.contentType);
    figures.decode.push_back(msSince(start));
    if (text != result.body) {
        return false;
    }
    figures.curl.push_back(timeCurl(caFile, url));
    return true;
}

// A fresh process for one call, so that its peak memory is the call's alone.
void printPeak(const LocalService& service, const char* self, const std::string& token) {
    const std::string command =
        std::string(self) + " --peak '" + service.url(token) + "' '" + service.caFile() + "'";
    FILE* child = popen(command.c_str(), "r");
    char line[256] = {};
    if (child && std::fgets(line, sizeof line, child)) {
        std::printf("| peak memory, one call of %s | %s", token.c_str(), line);
    }
    if (child) {
        pclose(child);
    }
}

int runPeak(const std::string& url, const std::string& caFile) {
    const halvo::net::CallOptions options = clientOptions(caFile);
    // A first small call loads what every call needs (TLS, the trusted roots, ICU's tables),
    // so that the growth is what the big reply costs.
    (void)halvo::net::callWebApi(url.substr(0, url.find("token=")) + "token=demo", options);
    const long before = peakKilobytes();
    const auto result = halvo::net::callWebApi(url, options);
    const long after = peakKilobytes();
    if (result.status != 200) {
        std::printf("the call failed |\n");
        return 1;
    }
    // The tokens end in the reply's size in bytes ("size-20000000").
    const double replyKb = std::atof(url.c_str() + url.rfind('-') + 1) / 1024.0;
    std::printf("%.0f MB, %.1f MB over the process before the call (%.2fx the reply's bytes) |\n",
                after / 1024.0, (after - before) / 1024.0, (after - before) / replyKb);
    return 0;
}

int runLoop(long loops, const std::string& token) {
    halvo::testkit::TestPki pki;
    const PrebuiltServer server(pki.issue("net-call-bench"), token);
    const halvo::net::CallOptions options = clientOptions(pki.caFile());
    for (long i = 0; i < loops; ++i) {
        if (halvo::net::callWebApi(server.url(), options).status != 200) {
            std::fprintf(stderr, "call failed\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        return runPeak(argv[2], argv[3]);
    }
    int runs = 9;
    bool quick = false;
    long loops = 0;
    std::string loopToken;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--loop") == 0 && i + 2 < argc) {
            loops = std::atol(argv[++i]);
            loopToken = argv[++i];
        }
    }

    if (loops > 0) {
        return runLoop(loops, loopToken);
    }
    const LocalService service(HALVO_FAKE_SERVICE_PATH);
    if (!service.ok()) {
        std::fprintf(stderr, "could not start %s\n", HALVO_FAKE_SERVICE_PATH);
        return 1;
    }

    std::vector<std::string> tokens = {"size-1000000", "numbers-1000000", "size-20000000",
                                       "numbers-20000000"};
    if (quick) {
        tokens.resize(2);
    }
    halvo::testkit::TestPki pki;
    const halvo::testkit::CertFiles cert = pki.issue("net-call-bench");

    std::printf("| reply | call (ms) | call, processor (ms) | fetch (ms) | decode (ms) | curl "
                "(ms) | call, live service (ms) | curl, live service (ms) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string& token : tokens) {
        const PrebuiltServer prebuilt(cert, token);
        Figures ours;
        Figures live;
        Figures warmUp;
        for (int i = 0; i <= runs; ++i) {
            // The first round is not counted.
            if (!measureOnce(prebuilt.url(), pki.caFile(), i == 0 ? warmUp : ours) ||
                !measureOnce(service.url(token), service.caFile(), i == 0 ? warmUp : live)) {
                std::fprintf(stderr, "%s: the call failed or its texts differ\n", token.c_str());
                return 1;
            }
        }
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n", token.c_str(),
                    median(ours.call), median(ours.cpu), median(ours.fetch), median(ours.decode),
                    median(ours.curl), median(live.call), median(live.curl));
        std::fflush(stdout);
    }
    std::printf("\n| measure | value |\n|---|---|\n");
    std::fflush(stdout);
    printPeak(service, argv[0], quick ? "size-1000000" : "size-20000000");
    return 0;
}
