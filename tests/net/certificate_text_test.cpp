#include "certificate_text.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

struct AltName {
    int type; // GEN_DNS or GEN_IPADD
    std::string bytes;
};

// A certificate that is never signed: describeCertificate reads its fields only.
class CertificateText : public ::testing::Test {
protected:
    CertPtr make(const std::string& subjectCn, const std::string& issuerCn,
                 const std::vector<AltName>& alternatives, std::time_t notAfter) {
        CertPtr cert(X509_new(), &X509_free);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(subjectCn.data()),
                                   static_cast<int>(subjectCn.size()), -1, 0);
        X509_NAME_add_entry_by_txt(X509_get_issuer_name(cert.get()), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(issuerCn.data()),
                                   static_cast<int>(issuerCn.size()), -1, 0);
        ASN1_TIME_set(X509_getm_notAfter(cert.get()), notAfter);
        if (!alternatives.empty()) {
            GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
            for (const AltName& alternative : alternatives) {
                GENERAL_NAME* name = GENERAL_NAME_new();
                ASN1_STRING* value = ASN1_STRING_type_new(
                    alternative.type == GEN_DNS ? V_ASN1_IA5STRING : V_ASN1_OCTET_STRING);
                ASN1_STRING_set(value, alternative.bytes.data(),
                                static_cast<int>(alternative.bytes.size()));
                GENERAL_NAME_set0_value(name, alternative.type, value);
                sk_GENERAL_NAME_push(names, name);
            }
            X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
            GENERAL_NAMES_free(names);
        }
        return cert;
    }
};

TEST_F(CertificateText, ShowsEachFieldAsPrintableText) {
    const struct {
        const char* name;
        std::string subjectCn;
        std::vector<AltName> alternatives;
        std::time_t notAfter;
        std::string subject;
        std::vector<std::string> names;
        std::string notAfterText;
    } cases[] = {
        {"plain names and an IPv4 address",
         "api.example",
         {{GEN_DNS, "api.example"}, {GEN_IPADD, std::string("\x7F\x00\x00\x01", 4)}},
         1700000000,
         "CN=api.example",
         {"DNS:api.example", "IP:127.0.0.1"},
         "2023-11-14 22:13:20 UTC"},
        // A control byte is escaped by OpenSSL in a name (RFC 2253) and by us in an alternative
        // name, so neither can break the line of the report.
        {"controls escaped",
         std::string("a\x01"
                     "b"),
         {{GEN_DNS, std::string("x\x07"
                                ".example")}},
         0,
         "CN=a\\01b",
         {"DNS:x\\x07.example"},
         "1970-01-01 00:00:00 UTC"},
        {"non-ASCII escaped byte by byte",
         "\xC3\xA9",
         {},
         86399,
         "CN=\\C3\\A9",
         {},
         "1970-01-01 23:59:59 UTC"},
        {"IPv6 written out, an address of another length unknown",
         "h",
         {{GEN_IPADD, std::string("\x20\x01\x0D\xB8\0\0\0\0\0\0\0\0\0\0\0\x01", 16)},
          {GEN_IPADD, std::string("\x01\x02\x03\x04\x05", 5)}},
         0,
         "CN=h",
         {"IP:2001:db8:0:0:0:0:0:1", "IP:?"},
         "1970-01-01 00:00:00 UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CertPtr cert = make(c.subjectCn, "Halvo Test CA", c.alternatives, c.notAfter);
        const PeerCertificate peer = describeCertificate(cert.get());
        EXPECT_EQ(peer.subject, c.subject);
        EXPECT_EQ(peer.issuer, "CN=Halvo Test CA");
        EXPECT_EQ(peer.names, c.names);
        EXPECT_EQ(peer.notAfter, c.notAfterText);
    }
}

} // namespace
} // namespace halvo::net
