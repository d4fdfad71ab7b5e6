/*
 * Generates keys and X.509 certificates with OpenSSL and writes them as PEM files into a fresh
 * temporary directory. Construction makes the authorities first: two self-signed roots, then two
 * issuers signed by the trusted root. Each call to issue() makes a new key, picks one of them or
 * none, and has the same builder sign the leaf. The authorities' private keys stay in memory; only
 * leaf keys reach the disk. Returned paths are usable only while the TestPki object lives, because
 * its destructor removes the directory.
 */
#include "halvo/testkit/test_pki.h"

#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace halvo::testkit {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test PKI: ") + what + " failed");
    }
}

// Returns an owning pointer. Rsa1024 makes a key that OpenSSL refuses at security level 2 but
// accepts at level 0.
KeyPtr makeKey(KeyType type) {
    EVP_PKEY* key = type == KeyType::EcP256    ? EVP_EC_gen("P-256")
                    : type == KeyType::Rsa1024 ? EVP_RSA_gen(1024)
                                               : EVP_RSA_gen(2048);
    check(key != nullptr, "key generation");
    return KeyPtr(key, &EVP_PKEY_free);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // Gives the value parser both certificates: "hash" is computed from the subject's key, and
    // "keyid" is taken from the issuer.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "certificate extension");
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one is freed either way, and before the check so that a
    // throw does not leak it.
    X509_EXTENSION_free(extension);
    check(added == 1, "adding an extension");
}

struct Validity {
    // Negative values lie in the past.
    long notBefore; // seconds from now
    long notAfter;
};

Validity validityOf(CertValidity validity) {
    constexpr long kDay = 24 * 3600;
    switch (validity) {
    case CertValidity::Expired:
        // Began two days ago and ended yesterday, so it was valid once.
        return {-2 * kDay, -kDay};
    case CertValidity::NotYetValid:
        return {kDay, 2 * kDay};
    case CertValidity::Current:
        break;
    }
    // Starting an hour back keeps the certificate valid for a clock that runs slightly behind.
    return {-3600, kDay};
}

// Decides the basic constraints, the key usage and whether the serverAuth purpose is added.
enum class Role {
    Leaf,
    Ca,
    NonCaIssuer, // signs certificates without the right to
};

// Makes a certificate for `key` named commonName; issuer == nullptr makes it self-signed.
CertPtr makeCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer,
                        EVP_PKEY* issuerKey, Role role, const std::string& subjectAltName,
                        Validity validity) {
    // Pass issuer and issuerKey together: with only the issuer, the certificate would name it but
    // be signed by its own key, and verification would fail.
    const bool isCa = role == Role::Ca;
    CertPtr cert(X509_new(), &X509_free);
    check(cert != nullptr, "X509_new");
    // The field counts from zero, so 2 means version 3, which extensions require.
    check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
    std::uint64_t serial = 0;
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "RAND_bytes");
    // With the top bit clear, the number needs no leading zero byte in its encoding.
    serial >>= 1; // positive
    check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.notBefore) != nullptr,
          "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.notAfter) != nullptr,
          "notAfter");
    // Points into the certificate and is not freed separately.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0) == 1,
          "subject name");
    // Chain building matches this against the issuer's subject. A self-signed certificate repeats
    // its own name, which therefore has to be filled in already.
    check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1,
          "issuer name");
    check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");

    X509* signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_basic_constraints,
                 isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // NonCaIssuer keeps keyCertSign, so the missing CA flag is what disqualifies it as an issuer.
    addExtension(cert.get(), signer, NID_key_usage,
                 role == Role::Ca            ? "critical,keyCertSign,cRLSign"
                 : role == Role::NonCaIssuer ? "critical,digitalSignature,keyCertSign"
                                             : "critical,digitalSignature,keyEncipherment");
    // Hashes the public key, so the key must have been set before.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        // Copies the issuer's subject key identifier and fails if there is none; every authority
        // gets one from the line above.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    if (role == Role::Leaf) {
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Authorities pass an empty string and get no alternative names.
    if (!subjectAltName.empty()) {
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
    }
    // Comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, hence the test for more than zero.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

// Writes cert, followed by the rest of its chain when given.
void writeCertificate(const std::filesystem::path& path, X509* cert, X509* chain = nullptr) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    check(file != nullptr, "opening a certificate file");
    // The leaf must come first: the server's chain loader takes the first certificate as its own
    // and the rest as the chain.
    const int written = PEM_write_bio_X509(file, cert) == 1 &&
                        (chain == nullptr || PEM_write_bio_X509(file, chain) == 1);
    // Closes the file before the check, so a failed write does not leak it.
    BIO_free(file);
    check(written, "writing a certificate");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    check(file != nullptr, "opening a key file");
    // No cipher is given, so the key is stored unencrypted and loads without a passphrase.
    const int written = PEM_write_bio_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(file);
    check(written == 1, "writing a key");
}

} // namespace

struct TestPki::Authority {
    // A root when parent is null, else an intermediate signed by parent.
    Authority(const std::string& name, const Authority* parent = nullptr, Role role = Role::Ca)
        : key(makeKey(KeyType::EcP256)),
          cert(makeCertificate(name, key.get(), parent ? parent->cert.get() : nullptr,
                               parent ? parent->key.get() : nullptr, role, {},
                               validityOf(CertValidity::Current))),
          isIntermediate(parent != nullptr) {}
    // Declared before cert, whose initializer uses it; members are initialized in declaration
    // order.
    KeyPtr key;
    CertPtr cert;
    // Tells issue() that a client holding only the root also needs this certificate.
    bool isIntermediate;
};

TestPki::TestPki() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvo-pki-XXXXXX").string();
    // Replaces the six X characters in place, so FDir can take the name only afterwards.
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    FDir = pattern;
    FTrusted = std::make_unique<Authority>("Halvo Test Root CA");
    FUntrusted = std::make_unique<Authority>("Halvo Untrusted CA");
    // Needs FTrusted to exist already, as its key signs this certificate.
    FIntermediate = std::make_unique<Authority>("Halvo Test Issuing CA", FTrusted.get());
    FNonCaIntermediate =
        std::make_unique<Authority>("Halvo Test Non-CA Issuer", FTrusted.get(), Role::NonCaIssuer);
    FCaFile = (FDir / "ca.crt").string();
    writeCertificate(FCaFile, FTrusted->cert.get());
}

TestPki::~TestPki() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FDir, ignored);
}

// The name becomes part of the file names, so a second call with the same name overwrites the
// first pair.
CertFiles TestPki::issue(std::string_view name, const CertOptions& options) {
    std::string subjectAltName;
    for (const auto& dns : options.dnsNames) {
        subjectAltName += (subjectAltName.empty() ? "DNS:" : ",DNS:") + dns;
    }
    for (const auto& ip : options.ipAddresses) {
        subjectAltName += (subjectAltName.empty() ? "IP:" : ",IP:") + ip;
    }
    const std::string commonName =
        options.dnsNames.empty() ? std::string("Halvo test server") : options.dnsNames.front();
    KeyPtr key = makeKey(options.key);
    Authority* authority = nullptr;
    switch (options.issuer) {
    case CertIssuer::TrustedCa:
        authority = FTrusted.get();
        break;
    case CertIssuer::UntrustedCa:
        authority = FUntrusted.get();
        break;
    case CertIssuer::Intermediate:
        authority = FIntermediate.get();
        break;
    case CertIssuer::NonCaIntermediate:
        authority = FNonCaIntermediate.get();
        break;
    // The authority stays null, which makes the leaf sign itself with its own key.
    case CertIssuer::SelfSigned:
        break;
    }
    CertPtr cert =
        makeCertificate(commonName, key.get(), authority ? authority->cert.get() : nullptr,
                        authority ? authority->key.get() : nullptr, Role::Leaf, subjectAltName,
                        validityOf(options.validity));
    CertFiles files{(FDir / (std::string(name) + ".crt")).string(),
                    (FDir / (std::string(name) + ".key")).string()};
    // A root is left out, since the client is expected to hold it already.
    const bool withChain =
        authority != nullptr && authority->isIntermediate && options.includeChain;
    writeCertificate(files.certFile, cert.get(), withChain ? authority->cert.get() : nullptr);
    writeKey(files.keyFile, key.get());
    return files;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // If the file did not open, nothing is inserted and the result is empty, just as for an empty
    // file.
    text << in.rdbuf();
    return text.str();
}

} // namespace halvo::testkit
