#include "trusted_roots.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace halvo::net {
namespace {

// What identifies one version of the bundle file: a package update replaces the file, which
// changes at least its modification time.
struct BundleVersion {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    bool operator==(const BundleVersion&) const = default;
};

std::optional<BundleVersion> currentBundle() {
    // OpenSSL ignores the variable in set-user-ID programs; so does secure_getenv.
    const char* fromEnvironment = secure_getenv(X509_get_default_cert_file_env());
    BundleVersion version;
    version.path = fromEnvironment ? fromEnvironment : X509_get_default_cert_file();
    struct stat info {};
    if (stat(version.path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modifiedNs =
        static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
    return version;
}

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// Parsing some 150 PEM certificates costs tens of milliseconds with OpenSSL 3, more than the
// whole of a small call; the parsed objects are immutable and reference-counted, so every
// call's store can share them.
class BundleCache {
public:
    void copyInto(X509_STORE* store) {
        const std::optional<BundleVersion> version = currentBundle();
        if (!version) {
            return;
        }
        const std::lock_guard lock(FMutex);
        if (!FParsed || FVersion != *version) {
            FParsed = parse(version->path);
            FVersion = *version;
        }
        if (!FParsed) {
            return;
        }
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(FParsed.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            if (X509* certificate = X509_OBJECT_get0_X509(object)) {
                X509_STORE_add_cert(store, certificate);
            } else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object)) {
                X509_STORE_add_crl(store, list);
            }
        }
    }

private:
    static StorePtr parse(const std::string& path) {
        StorePtr parsed(X509_STORE_new(), &X509_STORE_free);
        if (!parsed) {
            return parsed;
        }
        if (X509_LOOKUP* file = X509_STORE_add_lookup(parsed.get(), X509_LOOKUP_file())) {
            X509_LOOKUP_load_file(file, path.c_str(), X509_FILETYPE_PEM);
        }
        return parsed;
    }

    std::mutex FMutex;
    BundleVersion FVersion;
    StorePtr FParsed{nullptr, &X509_STORE_free};
};

} // namespace

void addSystemRoots(X509_STORE* store) {
    static BundleCache cache;
    cache.copyInto(store);
    if (X509_LOOKUP* directory = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
        X509_LOOKUP_add_dir(directory, nullptr, X509_FILETYPE_DEFAULT);
    }
    if (X509_LOOKUP* uris = X509_STORE_add_lookup(store, X509_LOOKUP_store())) {
        X509_LOOKUP_add_store(uris, nullptr);
    }
    // Duplicates and a missing bundle leave errors on the queue that mean nothing here.
    ERR_clear_error();
}

} // namespace halvo::net
