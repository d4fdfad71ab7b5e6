// Timing of callWebApi on large replies from the local HTTPS service, split into the fetch
// (HttpClient::get) and the decoding to text (decodeBody), beside `curl -s` fetching the same
// reply to /dev/null, with the peak memory of a fresh process that makes one call.
//
//   net_call_bench [--runs N] [--quick]      the table of medians
//   net_call_bench --loop N TOKEN            N calls and nothing else, for `perf record`
//
// It starts fake-rates-service as a child process; curl must be on the PATH for its column.
#include "net/body_decoder.h"
#include "net/http_client.h"
#include "net/web_client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The local service as a child process, stopped when this object goes.
class Service {
public:
    Service() {
        char caTemplate[] = "/tmp/net-call-bench-XXXXXX";
        if (!mkdtemp(caTemplate)) {
            return;
        }
        dir_ = caTemplate;
        caFile_ = dir_ + "/ca.pem";
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = HALVO_FAKE_SERVICE_PATH;
        std::string portFlag = "--port", portValue = "0", caFlag = "--ca-out";
        char* argv[] = {path.data(),   portFlag.data(), portValue.data(),
                        caFlag.data(), caFile_.data(),  nullptr};
        const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(out[0]);
            return;
        }
        FILE* lines = fdopen(out[0], "r");
        char line[512];
        while (lines && std::fgets(line, sizeof line, lines)) {
            if (const char* at = std::strstr(line, "https://127.0.0.1:")) {
                port_ = std::atoi(at + std::strlen("https://127.0.0.1:"));
                break;
            }
        }
        // The service keeps writing nothing more until it stops; the pipe may close now.
        if (lines) {
            std::fclose(lines);
        }
    }
    ~Service() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!caFile_.empty()) {
            std::remove(caFile_.c_str());
            rmdir(dir_.c_str());
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool ok() const { return port_ > 0; }
    const std::string& caFile() const { return caFile_; }
    std::string url(const std::string& token) const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/apijsonv2.php?token=" + token;
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    std::string dir_;
    std::string caFile_;
};

halvo::net::CallOptions optionsFor(const Service& service) {
    halvo::net::CallOptions options;
    options.caFile = service.caFile();
    return options;
}

double timeCurl(const Service& service, const std::string& token) {
    const std::string command =
        "curl -s --cacert '" + service.caFile() + "' '" + service.url(token) + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return msSince(start);
}

// A fresh process for one call, so that its peak memory is the call's alone.
void printPeak(const Service& service, const char* self, const std::string& token) {
    const std::string command = std::string(self) + " --peak '" + service.url(token) + "' '" +
                                service.caFile() + "'";
    FILE* child = popen(command.c_str(), "r");
    char line[256] = {};
    if (child && std::fgets(line, sizeof line, child)) {
        std::printf("| peak, %s | %s", token.c_str(), line);
    }
    if (child) {
        pclose(child);
    }
}

int runPeak(const std::string& url, const std::string& caFile) {
    halvo::net::CallOptions options;
    options.caFile = caFile;
    // Everything the process needs before the call (TLS, ICU's tables) is loaded by a first
    // small call, so that the difference is what the big reply costs.
    (void)halvo::net::callWebApi(url.substr(0, url.find("token=")) + "token=demo", options);
    const long before = peakKilobytes();
    const auto result = halvo::net::callWebApi(url, options);
    const long after = peakKilobytes();
    const double bytes = static_cast<double>(result.body.size()); // characters, one byte each
    std::printf("%.0f MB before, %.0f MB after, %.1f MB added (%.2fx the reply) |\n",
                before / 1024.0, after / 1024.0, (after - before) / 1024.0,
                (after - before) * 1024.0 / bytes);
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

    Service service;
    if (!service.ok()) {
        std::fprintf(stderr, "could not start %s\n", HALVO_FAKE_SERVICE_PATH);
        return 1;
    }
    const auto options = optionsFor(service);

    if (loops > 0) {
        for (long i = 0; i < loops; ++i) {
            const auto result = halvo::net::callWebApi(service.url(loopToken), options);
            if (result.status != 200) {
                std::fprintf(stderr, "call failed\n");
                return 1;
            }
        }
        return 0;
    }

    std::vector<std::string> tokens = {"size-1000000", "numbers-1000000", "size-20000000",
                                       "numbers-20000000"};
    if (quick) {
        tokens.resize(2);
    }
    std::printf("| reply | call (ms) | call, processor (ms) | fetch (ms) | decode (ms) | curl > "
                "/dev/null (ms) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const std::string& token : tokens) {
        const std::string url = service.url(token);
        (void)halvo::net::callWebApi(url, options); // warm-up
        std::vector<double> call, cpu, fetch, decode, curl;
        for (int i = 0; i < runs; ++i) {
            const double cpuStart = cpuMilliseconds();
            auto start = Clock::now();
            const auto result = halvo::net::callWebApi(url, options);
            call.push_back(msSince(start));
            cpu.push_back(cpuMilliseconds() - cpuStart);
            if (result.status != 200) {
                std::fprintf(stderr, "%s: status %d\n", token.c_str(), result.status);
                return 1;
            }

            start = Clock::now();
            halvo::net::HttpClient client(options);
            const auto outcome = client.get(url);
            fetch.push_back(msSince(start));

            start = Clock::now();
            const auto text = halvo::net::decodeBody(outcome.body, outcome.contentType);
            decode.push_back(msSince(start));
            if (text != result.body) {
                std::fprintf(stderr, "%s: the decoded texts differ\n", token.c_str());
                return 1;
            }
            curl.push_back(timeCurl(service, token));
        }
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", token.c_str(), median(call),
                    median(cpu), median(fetch), median(decode), median(curl));
        std::fflush(stdout);
    }
    std::printf("\n| measure | value |\n|---|---|\n");
    std::fflush(stdout);
    printPeak(service, argv[0], quick ? "size-1000000" : "size-20000000");
    return 0;
}
