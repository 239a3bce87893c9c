// Signatures of program files: a detached CMS signature over an ELF image, appended to it
// with a trailer (the DER's length as 8 bytes little-endian, then the magic "FYQSIG01").
// The block must be canonical DER in exactly the form AppendSignature writes (a P-256 signer,
// SHA-256) and fill its stated length. Verified against one pinned root certificate. Also makes
// throw-away certificates and signs files with them, for the tests and the release tooling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace plat::trust {

constexpr char kSignatureMagic[9] = "FYQSIG01";
constexpr std::size_t kTrailerBytes = 16;

enum class SignatureVerdict {
    Trusted = 0,      // the signature verifies and chains to the root, for code signing
    NotSigned = 1,    // no trailer, or not an ELF image
    NotTrusted = 2,   // a trailer whose signature fails, is damaged, or chains elsewhere
};

struct SignerName {
    std::string commonName;    // UTF-8; empty when the subject has none
    std::string serialNumber;  // the subject's serialNumber attribute (2.5.4.5)
};

// Checks the file's appended signature against the root certificate (PEM). On Trusted the
// signer is filled from the signing certificate's subject; on NotTrusted, error says why.
SignatureVerdict CheckAppendedSignature(std::u16string_view path, std::string_view rootPem, SignerName& signer,
                                        std::string& error);
// The same of a file already open, read from its start whatever its position.
SignatureVerdict CheckAppendedSignature(fs::File& file, std::string_view rootPem, SignerName& signer,
                                        std::string& error);
// The same for a file's bytes already read.
SignatureVerdict CheckSignedBytes(std::string_view bytes, std::string_view rootPem, SignerName& signer,
                                  std::string& error);

// A certificate and its private key, both PEM.
struct CertificateAndKey {
    std::string certificatePem;
    std::string keyPem;
};

struct CertificateRequest {
    std::string commonName;           // left out of the subject when empty
    std::string serialNumber;         // left out when empty
    std::string organisation;         // left out when empty
    bool authority = false;           // a CA that may sign certificates
    bool codeSigning = false;         // extended key usage codeSigning
    bool serverAuth = false;          // extended key usage serverAuth, with the names below
    std::string subjectAltNames;      // such as "IP:127.0.0.1,DNS:localhost"
};

// A new P-256 key and a certificate for it, valid from an hour ago for two days, signed by the
// issuer (or by itself when the issuer is null).
bool MakeCertificate(const CertificateRequest& request, const CertificateAndKey* issuer, CertificateAndKey& out,
                     std::string& error);

// Signs the whole file with the certificate and key and appends the signature and trailer.
bool AppendSignature(std::u16string_view path, const CertificateAndKey& signer, std::string& error);

}  // namespace plat::trust
