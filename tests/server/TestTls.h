#pragma once

#include <string>

namespace servertest {

enum class CertificateKey { EcP256, Rsa };

/// Writes a throwaway self-signed certificate for 127.0.0.1 and localhost, and its key (PEM).
/// The certificate is also its own CA file.
void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                CertificateKey kind = CertificateKey::EcP256);

}  // namespace servertest
