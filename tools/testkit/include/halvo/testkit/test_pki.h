// A throw-away public key infrastructure for tests: a trusted root CA, a second CA that no one
// trusts, two intermediates under the root (one of them without CA rights), and leaf certificates
// with chosen names, validity and issuer, generated at run time and written as PEM files into a
// temporary directory that is removed with the object.
//
// Error contract: construction and issue() throw std::runtime_error when OpenSSL or the file
// system fails; a test cannot go on without its certificates.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::testkit {

enum class CertValidity { Current, Expired, NotYetValid };
enum class CertIssuer {
    TrustedCa,
    UntrustedCa,
    SelfSigned,
    Intermediate,      // a CA signed by the trusted root
    NonCaIntermediate, // signed by the trusted root, but marked as no CA (CA:FALSE)
};
enum class KeyType { EcP256, Rsa2048, Rsa1024 };

struct CertOptions {
    std::vector<std::string> dnsNames{"localhost"};
    std::vector<std::string> ipAddresses{"127.0.0.1"};
    CertValidity validity = CertValidity::Current;
    CertIssuer issuer = CertIssuer::TrustedCa;
    KeyType key = KeyType::EcP256;
    // Under an intermediate issuer: the certificate file holds the intermediate after the leaf,
    // as a server sends its chain. False leaves the chain incomplete.
    bool includeChain = true;
};

struct CertFiles {
    std::string certFile; // the leaf certificate (PEM)
    std::string keyFile;  // its private key (PEM, unencrypted)
};

// The whole content of a file (a PEM certificate or key); empty when it cannot be read.
std::string readTextFile(const std::string& path);

class TestPki {
public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // The trusted root's certificate file, for CallOptions::caFile.
    const std::string& caFile() const { return FCaFile; }
    const std::filesystem::path& dir() const { return FDir; }

    // Issues a leaf certificate for a server and writes <name>.crt and <name>.key.
    CertFiles issue(std::string_view name, const CertOptions& options = {});

private:
    struct Authority;
    std::filesystem::path FDir;
    std::string FCaFile;
    std::unique_ptr<Authority> FTrusted;
    std::unique_ptr<Authority> FUntrusted;
    std::unique_ptr<Authority> FIntermediate;
    std::unique_ptr<Authority> FNonCaIntermediate;
};

} // namespace halvo::testkit
