/*
 * Checks which certificates addSystemRoots puts in an OpenSSL store when SSL_CERT_FILE names a
 * bundle. The bundle is created, replaced and removed in turn, and after each step a fresh store
 * is filled and its certificates are compared as PEM texts. The steps build on one another within
 * one process, so roots kept from an earlier step would show up as a mismatch.
 */
#include "trusted_roots.h"

#include "halvo/testkit/test_pki.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

namespace fs = std::filesystem;

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

std::string pemOf(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(out.get(), certificate);
    // BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text is copied into the
    // string before the BIO is freed.
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Reads the first certificate in the file and writes it out again through pemOf, so both sides of
// a comparison have the same encoding whatever other text the file holds. Gives an empty string if
// no certificate can be parsed.
std::string pemOfFile(const std::string& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "r"), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), &X509_free);
    return certificate ? pemOf(certificate.get()) : std::string();
}

// The certificates that a fresh store holds after addSystemRoots, as PEM texts.
std::vector<std::string> systemRoots() {
    StorePtr store(X509_STORE_new(), &X509_STORE_free);
    addSystemRoots(store.get());
    std::vector<std::string> pems;
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        // A store can also hold revocation lists, for which this gives null. The certificate still
        // belongs to the store and must not be freed here.
        if (X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) {
            pems.push_back(pemOf(certificate));
        }
    }
    return pems;
}

// Points SSL_CERT_FILE at path for the test's duration.
class BundleVariable {
public:
    explicit BundleVariable(const fs::path& path) {
        if (const char* old = std::getenv("SSL_CERT_FILE")) {
            // Copied, because the setenv below may invalidate the pointer from getenv.
            FOld = old;
        }
        setenv("SSL_CERT_FILE", path.c_str(), 1);
    }
    ~BundleVariable() {
        if (FOld) {
            setenv("SSL_CERT_FILE", FOld->c_str(), 1);
        } else {
            unsetenv("SSL_CERT_FILE");
        }
    }
    BundleVariable(const BundleVariable&) = delete;
    BundleVariable& operator=(const BundleVariable&) = delete;

private:
    // Empty when the variable was not set at all, which the destructor restores with unsetenv; a
    // variable set to an empty text is put back as such.
    std::optional<std::string> FOld;
};

TEST(AddSystemRoots, TakesTheNamedBundleAndNoticesWhenItIsReplacedOrGone) {
    const testkit::TestPki first;
    const testkit::TestPki second;
    const fs::path bundle = first.dir() / "bundle.pem";
    const fs::path incoming = first.dir() / "bundle.pem.new";
    const BundleVariable variable(bundle);

    fs::copy_file(first.caFile(), bundle);
    EXPECT_EQ(systemRoots(), std::vector<std::string>{pemOfFile(first.caFile())});
    // Asked again, the same bundle gives the same roots to another store.
    EXPECT_EQ(systemRoots(), std::vector<std::string>{pemOfFile(first.caFile())});

    // The way a package update puts a new bundle in place.
    fs::copy_file(second.caFile(), incoming);
    // Both paths are in one directory, so the rename replaces the bundle in a single step under
    // the same name.
    fs::rename(incoming, bundle);
    EXPECT_EQ(systemRoots(), std::vector<std::string>{pemOfFile(second.caFile())});

    fs::remove(bundle);
    // With the named bundle gone the store stays empty: neither earlier bundle's roots may
    // reappear.
    EXPECT_EQ(systemRoots(), std::vector<std::string>{});
}

} // namespace
} // namespace halvo::net
