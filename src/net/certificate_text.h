// The peer's certificate as the call report shows it: its names, issuer and end of validity,
// each field the peer's own text made printable.
#pragma once

#include "halvo/net/call_report.h"

#include <openssl/x509.h>

namespace halvo::net {

PeerCertificate describeCertificate(X509* cert);

} // namespace halvo::net
