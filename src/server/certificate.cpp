// Self-signed certificates and fingerprints through OpenSSL.
#include "server/certificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace letrdril::server {
namespace {

// Makes a self-signed P-256 certificate and its key when they are not both on disk, and takes the
// two digests of a certificate file. EnsureSelfSigned builds the certificate in memory, signs it
// as the last step and passes key and certificate to WritePem, which puts each in place by
// renaming. Fingerprints needs just the file, so it works on a certificate from elsewhere too.
// OpenSSL objects sit in unique_ptrs, and Require turns failed calls into exceptions.
constexpr long kValidDays = 3650;

// The free function is a template argument, so the deleter holds no data and a null pointer is not
// passed to it by unique_ptr.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL could not ") + what);
}

// Writes a PEM file made with the mode, through a temporary name.
template <class Write>
void WritePem(const std::string& path, mode_t mode, Write write) {
  // The temporary file lies in the same folder as the target, so the rename stays within one file
  // system.
  const std::string temporary = path + ".new";
  // The mode goes to open itself, not to a later chmod, so a newly created key file starts out
  // with 0600.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + temporary);
  FILE* file = ::fdopen(fd, "w");
  // Until fdopen succeeds the descriptor is closed by hand; afterwards fclose closes it with the
  // stream.
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + temporary);
  }
  const bool written = write(file);
  // fflush hands the stdio buffer to the kernel and fsync hands it to the disk, in that order,
  // before the rename makes the content visible under its real name.
  const bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
  std::fclose(file);
  if (!written || !flushed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

std::string Names(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    // 16 bytes hold an IPv6 address, the larger of the two; just the parse result is used, not the
    // bytes.
    unsigned char address[16];
    const bool is_address = ::inet_pton(AF_INET, name.c_str(), address) == 1 ||
                            ::inet_pton(AF_INET6, name.c_str(), address) == 1;
    if (!list.empty()) list += ',';
    list += is_address ? "IP:" : "DNS:";
    list += name;
  }
  return list;
}

}  // namespace

bool EnsureSelfSigned(const CertificateFiles& files, const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  // With one file missing both are made anew, because a key and a certificate must belong
  // together.
  if (fs::exists(files.certificate) && fs::exists(files.key)) return false;
  Key key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "make a key");
  Certificate certificate(X509_new());
  Require(certificate != nullptr, "make a certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  Require(RAND_bytes(serial, sizeof serial) == 1, "draw a serial number");
  // With the top bit clear the DER integer needs no leading zero byte, so the serial stays within
  // 16 bytes.
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> number(
      BN_bin2bn(serial, sizeof serial, nullptr));
  Require(BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())) != nullptr,
          "set the serial number");
  // Starting an hour back lets clients with slow clocks accept the certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * kValidDays);
  Require(X509_set_pubkey(certificate.get(), key.get()) == 1, "set the key");
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  const std::string common_name = names.empty() ? "localhost" : names.front();
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("letrdril-server"), -1, -1, 0);
  // Issuer equal to subject marks it as self-signed. The name is copied, so both entries must be
  // in it by now.
  X509_set_issuer_name(certificate.get(), subject);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
  const std::string alt_names = Names(names);
  const std::pair<int, std::string> extensions[] = {
      {NID_subject_alt_name, alt_names},
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature"},
      {NID_ext_key_usage, "serverAuth"},
  };
  for (const auto& [nid, value] : extensions) {
    // X509_add_ext stores a copy, so the extension made here is freed in each round.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension != nullptr, "add an extension");
    X509_add_ext(certificate.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers all fields set above, so it comes last. X509_sign returns the signature's
  // size, hence the test for more than 0.
  Require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign the certificate");
  WritePem(files.key, 0600, [&](FILE* file) {
    return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  WritePem(files.certificate, 0644,
           [&](FILE* file) { return PEM_write_X509(file, certificate.get()) == 1; });
  return true;
}

CertificateFingerprints Fingerprints(const std::string& certificate_file) {
  FILE* file = std::fopen(certificate_file.c_str(), "r");
  if (!file) throw std::runtime_error("cannot read " + certificate_file);
  Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!certificate) throw std::runtime_error(certificate_file + " holds no PEM certificate");
  CertificateFingerprints prints;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Require(X509_digest(certificate.get(), EVP_sha256(), digest, &length) == 1, "take a digest");
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Two hex digits per byte with colons between: 0x0A, 0xFF gives "0A:FF", and the 32 bytes of
  // SHA-256 give 95 characters.
  for (unsigned int i = 0; i < length; ++i) {
    if (i) prints.certificate_sha256 += ':';
    prints.certificate_sha256 += kHex[digest[i] >> 4];
    prints.certificate_sha256 += kHex[digest[i] & 15];
  }
  Require(X509_pubkey_digest(certificate.get(), EVP_sha256(), digest, &length) == 1,
          "take the key's digest");
  // X509_pubkey_digest hashes the key's bits only; a pin is the hash of the
  // whole SubjectPublicKeyInfo, as DER.
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer, which OPENSSL_free must release. The
  // key from X509_get0_pubkey still belongs to the certificate.
  const int der_length = i2d_PUBKEY(X509_get0_pubkey(certificate.get()), &der);
  Require(der_length > 0, "write the key as DER");
  EVP_Digest(der, static_cast<std::size_t>(der_length), digest, &length, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  // Four characters for every three bytes begun, plus the closing NUL, which the returned count
  // leaves out: 32 bytes give 44 characters.
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  prints.public_key_sha256_base64.assign(reinterpret_cast<const char*>(base64),
                                         static_cast<std::size_t>(written));
  return prints;
}

}  // namespace letrdril::server
