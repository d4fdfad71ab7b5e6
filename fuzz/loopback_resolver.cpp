// Keeps the reply fuzzer on this machine. A fuzzed reply can redirect anywhere, and the client
// would resolve and connect to whatever host a Location names. This definition of getaddrinfo
// takes the place of the C library's (and of the sanitizers' interceptor, which is weak) in the
// fuzzer executable only: 127.0.0.1 and localhost resolve to the loopback address, every other
// name or address is unknown. Nothing leaves the loopback interface.
#include <dlfcn.h>
#include <netdb.h>

#include <cstring>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Resolve = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto kReal = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node == nullptr || kReal == nullptr ||
        (std::strcmp(node, "127.0.0.1") != 0 && std::strcmp(node, "localhost") != 0)) {
        return EAI_NONAME;
    }
    struct addrinfo loopbackHints {};
    if (hints != nullptr)
        loopbackHints = *hints;
    loopbackHints.ai_family = AF_INET;
    loopbackHints.ai_flags |= AI_NUMERICHOST;
    return kReal("127.0.0.1", service, &loopbackHints, result);
}
