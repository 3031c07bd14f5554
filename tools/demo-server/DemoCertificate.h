#pragma once

#include <QByteArray>

#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A self-signed certificate and its key, made in memory with OpenSSL
// (a P-256 key, valid for a day, names 127.0.0.1 and localhost).
class DemoCertificate
{
public:
    static DemoCertificate selfSigned();
    ~DemoCertificate();
    DemoCertificate(DemoCertificate &&) noexcept;
    DemoCertificate &operator=(DemoCertificate &&) noexcept;

    bool valid() const { return m_certificate && m_key; }
    X509 *certificate() const { return m_certificate; }
    EVP_PKEY *key() const { return m_key; }
    QByteArray pem() const;

private:
    DemoCertificate() = default;
    X509 *m_certificate = nullptr;
    EVP_PKEY *m_key = nullptr;
};
