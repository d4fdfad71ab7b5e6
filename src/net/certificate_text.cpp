#include "certificate_text.h"

#include <openssl/bio.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

// Certificate fields are the peer's own text: anything but printable ASCII is shown as an
// escape, so that a name cannot break the line it is shown on.
std::string printable(const unsigned char* data, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

std::string nameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) {
        return {};
    }
    // RFC 2253 with every non-ASCII byte and control escaped.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text =
        printable(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
    BIO_free(bio);
    return text;
}

std::string addressText(const ASN1_OCTET_STRING* address) {
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    const int length = ASN1_STRING_length(address);
    char text[64];
    if (length == 4) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return text;
    }
    if (length == 16) {
        std::string v6;
        for (int i = 0; i < 16; i += 2) {
            std::snprintf(text, sizeof text, "%s%x", i ? ":" : "", (bytes[i] << 8) | bytes[i + 1]);
            v6 += text;
        }
        return v6;
    }
    return "?";
}

std::vector<std::string> alternativeNames(X509* cert) {
    std::vector<std::string> names;
    auto* general =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!general) {
        return names;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
        if (name->type == GEN_DNS) {
            names.push_back("DNS:" + printable(ASN1_STRING_get0_data(name->d.dNSName),
                                               ASN1_STRING_length(name->d.dNSName)));
        } else if (name->type == GEN_IPADD) {
            names.push_back("IP:" + addressText(name->d.iPAddress));
        }
    }
    GENERAL_NAMES_free(general);
    return names;
}

std::string timeText(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) {
        return "?";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

} // namespace

PeerCertificate describeCertificate(X509* cert) {
    PeerCertificate peer;
    peer.subject = nameText(X509_get_subject_name(cert));
    peer.issuer = nameText(X509_get_issuer_name(cert));
    peer.names = alternativeNames(cert);
    peer.notAfter = timeText(X509_get0_notAfter(cert));
    return peer;
}

} // namespace halvo::net
