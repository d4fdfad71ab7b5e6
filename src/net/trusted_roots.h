// The system's trusted root certificates for a call's TLS context. The default bundle file
// (SSL_CERT_FILE or OpenSSL's own) is parsed once per process and again only when the file
// changes; each call gets its own certificate store holding those roots, so nothing a call's
// verification adds to its store outlives the call.
//
// Error contract: never throws; a missing or unreadable bundle only means fewer roots, as with
// OpenSSL's own default paths.
#pragma once

#include <openssl/types.h>

namespace halvo::net {

// Puts into store what X509_STORE_set_default_paths would: the certificates and revocation
// lists of the default bundle file, and look-ups in the default certificate directory
// (SSL_CERT_DIR or OpenSSL's own), which are read only when a verification asks for them.
void addSystemRoots(X509_STORE* store);

} // namespace halvo::net
