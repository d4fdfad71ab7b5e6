#include "halvo/memory/memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

namespace halvo::memory {
namespace {

// The whole of a small file under /proc or /sys; empty when it cannot be read.
std::string readSmallFile(const char* path) noexcept {
    std::string text;
    try {
        std::FILE* file = std::fopen(path, "re");
        if (file == nullptr)
            return {};
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20))
            text.append(chunk, got);
        std::fclose(file);
    } catch (...) {
        return {};
    }
    return text;
}

bool parseNumber(std::string_view text, std::uint64_t& value) noexcept {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// cgroup v2: the group's own directory, from /proc/self/cgroup's "0::/path" line.
std::uint64_t groupHeadroom() noexcept {
    const std::string self = readSmallFile("/proc/self/cgroup");
    const std::size_t at = self.find("0::");
    if (at == std::string::npos)
        return 0;
    std::string_view path(self);
    path.remove_prefix(at + 3);
    path = path.substr(0, path.find('\n'));
    try {
        const std::string dir = "/sys/fs/cgroup" + std::string(path == "/" ? "" : path);
        std::uint64_t max = 0, current = 0;
        if (!parseNumber(readSmallFile((dir + "/memory.max").c_str()), max))
            return 0; // "max", or no such file: no limit of the group's
        if (!parseNumber(readSmallFile((dir + "/memory.current").c_str()), current))
            return 0;
        return max > current ? max - current : 1;
    } catch (...) {
        return 0;
    }
}

std::uint64_t addressHeadroom() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    const std::uint64_t mapped = meminfoBytes(readSmallFile("/proc/self/status"), "VmSize");
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 1;
}

} // namespace

std::uint64_t meminfoBytes(std::string_view meminfo, std::string_view name) noexcept {
    std::size_t at = 0;
    while (at < meminfo.size()) {
        std::size_t end = meminfo.find('\n', at);
        if (end == std::string_view::npos)
            end = meminfo.size();
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::uint64_t value = 0;
        const auto [numberEnd, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc())
            return 0;
        const std::string_view unit(
            numberEnd, static_cast<std::size_t>(line.data() + line.size() - numberEnd));
        const bool kilobytes = unit.find("kB") != std::string_view::npos;
        if (kilobytes && value > std::numeric_limits<std::uint64_t>::max() / 1024)
            return std::numeric_limits<std::uint64_t>::max();
        return kilobytes ? value * 1024 : value;
    }
    return 0;
}

MemoryFigures currentMemoryFigures() noexcept {
    MemoryFigures figures;
    figures.available = meminfoBytes(readSmallFile("/proc/meminfo"), "MemAvailable");
    figures.groupHeadroom = groupHeadroom();
    figures.addressHeadroom = addressHeadroom();
    return figures;
}

std::uint64_t spareBytes(const MemoryFigures& figures) noexcept {
    std::uint64_t spare = std::numeric_limits<std::uint64_t>::max();
    for (const std::uint64_t figure :
         {figures.available, figures.groupHeadroom, figures.addressHeadroom}) {
        if (figure != 0)
            spare = std::min(spare, figure);
    }
    return spare;
}

std::uint64_t replyByteLimit(std::uint64_t spare) noexcept {
    return spare / kReplyPeakMultiple;
}

} // namespace halvo::memory
