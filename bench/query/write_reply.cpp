// query_bench_reply BYTES FILE: writes the fake rates service's rates-like reply of about BYTES
// bytes (what the token rates-BYTES would serve) to FILE.
#include "halvo/fake_service/rates_reply.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: query_bench_reply BYTES FILE\n";
        return 2;
    }
    const std::string reply = halvo::fake::ratesLikeReply(std::strtoull(argv[1], nullptr, 10));
    std::ofstream out(argv[2], std::ios::binary);
    out << reply;
    return out ? 0 : 1;
}
