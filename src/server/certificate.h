// The server's TLS certificate: when none is given, a self-signed one made
// at first start with OpenSSL (an EC P-256 key, the machine's names and the
// loopback addresses as its names) and kept in the state folder; and the
// figures a school needs to trust it.
#pragma once

#include <string>
#include <vector>

namespace letrdril::server {

struct CertificateFiles {
  std::string certificate;  // PEM
  std::string key;          // PEM, made 0600
};

// Makes both files unless they are there already; true when it made them.
// Throws std::runtime_error when OpenSSL fails or a file cannot be written.
bool EnsureSelfSigned(const CertificateFiles& files, const std::vector<std::string>& names);

// The SHA-256 of the certificate (colon-separated hex), and of its public
// key (base64: what Chromium's --ignore-certificate-errors-spki-list and
// HPKP-style pins take).
struct CertificateFingerprints {
  std::string certificate_sha256;
  std::string public_key_sha256_base64;
};
CertificateFingerprints Fingerprints(const std::string& certificate_file);

}  // namespace letrdril::server
