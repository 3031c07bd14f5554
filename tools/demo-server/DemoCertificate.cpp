#include "DemoCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <utility>

namespace {

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

DemoCertificate DemoCertificate::selfSigned()
{
    DemoCertificate made;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return made;
    }
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    const bool ok = addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
                    X509_sign(certificate, key, EVP_sha256()) > 0;
    if (!ok) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return made;
    }
    made.m_certificate = certificate;
    made.m_key = key;
    return made;
}

DemoCertificate::~DemoCertificate()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

DemoCertificate::DemoCertificate(DemoCertificate &&other) noexcept
    : m_certificate(std::exchange(other.m_certificate, nullptr)), m_key(std::exchange(other.m_key, nullptr))
{
}

DemoCertificate &DemoCertificate::operator=(DemoCertificate &&other) noexcept
{
    std::swap(m_certificate, other.m_certificate);
    std::swap(m_key, other.m_key);
    return *this;
}

QByteArray DemoCertificate::pem() const
{
    if (!m_certificate)
        return {};
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_certificate);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    return pem;
}
