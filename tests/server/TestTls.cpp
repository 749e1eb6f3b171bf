/*
 * Builds a key pair and an X.509 certificate signed with that same key in memory through OpenSSL,
 * then writes each to its own PEM file. The OpenSSL objects are held by owning pointers, so a
 * failed check, which throws std::runtime_error, still frees them. The certificate is written
 * first, so a failure on the key file leaves the certificate file behind.
 */
#include "TestTls.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace servertest {
namespace {

// The free function is a template argument, so the deleter holds no state.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void WritePem(const std::string& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    Require(file != nullptr, "cannot write the PEM file");
    const int ok = write(file);
    // Closed before the result is checked, so the throw cannot leak the handle.
    std::fclose(file);
    Require(ok == 1, "PEM encoding failed");
}

}  // namespace

void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                CertificateKey kind) {
    Key key(kind == CertificateKey::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
    Require(key != nullptr, "key generation failed");
    Cert cert(X509_new());
    Require(cert != nullptr, "X509_new failed");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starts a minute in the past, so a slightly slower clock still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        // X509_add_ext stores a copy, so ext still frees its own.
        Require(ext != nullptr && X509_add_ext(cert.get(), ext.get(), -1) == 1, "extension failed");
    }
    // Signs last, because the signature covers every field set above; success returns the
    // signature's length, not 1.
    Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing failed");

    WritePem(certFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
    WritePem(keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

}  // namespace servertest
