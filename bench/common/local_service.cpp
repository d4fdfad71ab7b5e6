#include "common/local_service.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace halvo::bench {

std::string targetFor(const std::string& token) {
    return "/apijsonv2.php?token=" + token;
}

std::string urlPrefix(int port) {
    return "https://127.0.0.1:" + std::to_string(port) + targetFor("");
}

halvo::net::CallOptions clientOptions(const std::string& caFile) {
    halvo::net::CallOptions options;
    options.caFile = caFile;
    return options;
}

LocalService::LocalService(const std::string& program) {
    char dirTemplate[] = "/tmp/halvo-bench-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return;
    FDir = dirTemplate;
    FCaFile = FDir + "/ca.pem";
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = program;
    std::string portFlag = "--port", portValue = "0", caFlag = "--ca-out";
    char* argv[] = {path.data(),   portFlag.data(), portValue.data(),
                    caFlag.data(), FCaFile.data(),  nullptr};
    const int spawned = posix_spawn(&FPid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        FPid = 0;
        close(out[0]);
        return;
    }
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    while (lines && std::fgets(line, sizeof line, lines)) {
        if (const char* at = std::strstr(line, "https://127.0.0.1:")) {
            FPort = std::atoi(at + std::strlen("https://127.0.0.1:"));
            break;
        }
    }
    // Started without --log-served, the service writes nothing that matters after its address.
    if (lines)
        std::fclose(lines);
}

LocalService::~LocalService() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    if (!FCaFile.empty()) {
        std::remove(FCaFile.c_str());
        rmdir(FDir.c_str());
    }
}

} // namespace halvo::bench
