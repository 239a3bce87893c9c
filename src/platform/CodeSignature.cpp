/*
 * Signs a program file by appending a detached CMS signature, checks such a signature against a
 * given root certificate, and makes the certificates and keys for it. A signed file is the
 * program's bytes, then the DER block, then a trailer with the block's length in eight
 * little-endian bytes and an eight-byte magic. AppendSignature writes that layout and
 * CheckSignedBytes reads it back from the end: it holds the block to one exact form, lets OpenSSL
 * verify it, and then looks at the signer's certificate. OpenSSL's error queue is cleared before
 * such work, so that the text LibraryError reports belongs to the call at hand.
 */
#include "platform/CodeSignature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/Crypto.h"
#include "platform/Files.h"

namespace plat::trust {

namespace {

// 512 MiB plus 1 MiB. This also keeps the length of a file read here within the int that MemoryBio
// narrows it to.
constexpr uint64_t kMostSignedBytes = 536870912 + 1048576;  // the largest release and a signature

// With the free function as a template argument the deleter has no state, so these pointers are no
// larger than plain ones. unique_ptr does not call it for null.
template <typename T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

// The oldest queued library error in words, with the detail the library attached.
std::string LibraryError(const char* fallback) {
    const char* data = nullptr;
    int flags = 0;
    // Takes the oldest entry off the queue, the one nearest the cause. The detail belongs to the
    // library, so it is copied into text before the queue is cleared; fallback remains only when
    // the queue was empty.
    const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
    std::string text = fallback;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        const char* reason = ERR_reason_error_string(code);
        text = reason != nullptr ? reason : buffer;
        // The detail is readable text only when the flag says so.
        if (data != nullptr && (flags & ERR_TXT_STRING) != 0 && data[0] != 0) text += std::string(": ") + data;
    }
    ERR_clear_error();
    return text;
}

// The BIO reads the caller's bytes in place without copying them, so they must outlive it, and
// their length must fit an int.
BioPtr MemoryBio(std::string_view bytes) {
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, hence the copy returned.
    const auto length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

uint64_t ReadLe64(const char* bytes) {
    uint64_t value = 0;
    // Goes from the last byte, the highest, down to the first: 00 01 followed by six zeros gives
    // 1, then 1 << 8, which is 256. The cast stops bytes from 0x80 up from being sign-extended.
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

std::string NameEntry(X509_NAME* name, int nid, int room) {
    // One byte more than room, for the terminator the library writes. A missing entry has a
    // negative length and gives an empty string; a value longer than room is cut to room bytes.
    std::string text(static_cast<std::size_t>(room) + 1, '\0');
    const int length = X509_NAME_get_text_by_NID(name, nid, text.data(), room + 1);
    if (length <= 0) return std::string();
    text.resize(static_cast<std::size_t>(length) < text.size() ? static_cast<std::size_t>(length) : text.size() - 1);
    return text;
}

bool AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    // An empty value leaves the field out of the name and counts as success.
    if (value.empty()) return true;
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                      static_cast<int>(value.size()), -1, 0) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some extensions are worked out from the issuer's and the subject's certificates, so both are
    // given. For a self-signed certificate they are the same object.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    // The certificate takes a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// One DER element: its tag, its contents and all its bytes.
struct DerElement {
    // The views beside the tag own nothing: they point into the bytes being read and last only as
    // long as those do.
    uint8_t tag = 0;
    std::string_view contents;
    std::string_view whole;
};

// Takes one element off the front of in; false when it is cut short. The block is already known
// to be canonical DER, so only the shape is read here.
bool TakeElement(std::string_view& in, DerElement& out) {
    if (in.size() < 2) return false;
    const uint8_t first = static_cast<uint8_t>(in[1]);
    std::size_t header = 2;
    std::size_t length = first;
    // Long form: the low seven bits say how many length bytes follow. For 82 01 2C that is 2, so
    // length becomes 1, then 300, and header becomes 4. A count of 0 is the indefinite form, which
    // DER does not have.
    if ((first & 0x80) != 0) {
        const std::size_t digits = first & 0x7F;
        if (digits == 0 || digits > 4 || in.size() < 2 + digits) return false;
        length = 0;
        for (std::size_t i = 0; i < digits; ++i) length = (length << 8) | static_cast<uint8_t>(in[2 + i]);
        header += digits;
    }
    // Subtracting on the left cannot wrap, since header is already known to fit, whereas adding a
    // large length to header might. Only from here on are out and in changed.
    if (in.size() - header < length) return false;
    out.tag = static_cast<uint8_t>(in[0]);
    out.contents = in.substr(header, length);
    out.whole = in.substr(0, header + length);
    in.remove_prefix(header + length);
    return true;
}

// An element with the wrong tag has been taken off in all the same, so a caller must give up on
// false and not try another tag.
bool TakeTagged(std::string_view& in, uint8_t tag, DerElement& out) { return TakeElement(in, out) && out.tag == tag; }

// The fields no signature covers hold exactly what our signer writes: SignedData version 1 over
// detached id-data, one SHA-256 digest algorithm, no revocation lists, and one SignerInfo of
// version 1 with SHA-256, signed attributes, ECDSA with SHA-256 and nothing unsigned. signerId
// receives the contents of the signer's issuer and serial number.
bool HasTheSignersForm(std::string_view der, std::string_view& signerId) {
    // These are whole encoded elements, tag and length included, so comparing with them fixes the
    // spelling as well as the value.
    static constexpr std::string_view kSignedData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
    static constexpr std::string_view kData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
    static constexpr std::string_view kSha256("\x30\x0B\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 13);
    static constexpr std::string_view kEcdsaSha256("\x30\x0A\x06\x08\x2A\x86\x48\xCE\x3D\x04\x03\x02", 12);
    static constexpr std::string_view kVersion1("\x02\x01\x01", 3);
    DerElement info, type, wrapper, signedData, item;
    // der is this function's own copy of the view, so using it up does not disturb the caller.
    // Each level must end with nothing left over, which is how an extra element is refused.
    if (!TakeTagged(der, 0x30, info) || !der.empty()) return false;
    std::string_view rest = info.contents;
    if (!TakeElement(rest, type) || type.whole != kSignedData || !TakeTagged(rest, 0xA0, wrapper) || !rest.empty())
        return false;
    rest = wrapper.contents;
    if (!TakeTagged(rest, 0x30, signedData) || !rest.empty()) return false;
    rest = signedData.contents;
    if (!TakeElement(rest, item) || item.whole != kVersion1) return false;
    // The set's whole contents must equal one algorithm, so a second one beside it fails.
    if (!TakeTagged(rest, 0x31, item) || item.contents != kSha256) return false;
    if (!TakeTagged(rest, 0x30, item) || item.contents != kData) return false;  // no content inside: detached
    if (!TakeElement(rest, item)) return false;
    // The certificates may be absent. A revocation list would come next under a tag of its own and
    // so fail the test for 0x31 below.
    if (item.tag == 0xA0 && !TakeElement(rest, item)) return false;  // the certificates
    if (item.tag != 0x31 || !rest.empty()) return false;             // no lists, then the signer infos
    std::string_view signers = item.contents;
    DerElement signer;
    // Nothing may follow the first signer, so a block with two is refused.
    if (!TakeTagged(signers, 0x30, signer) || !signers.empty()) return false;
    rest = signer.contents;
    if (!TakeElement(rest, item) || item.whole != kVersion1 || !TakeTagged(rest, 0x30, item)) return false;
    // Set before the last tests have run, so it has a meaning only when the function returns true.
    // It is a view into the block's bytes.
    signerId = item.contents;
    // Read in their fixed order: digest algorithm, signed attributes, signature algorithm,
    // signature. Unsigned attributes would come after these and leave rest non-empty.
    return TakeElement(rest, item) && item.whole == kSha256 && TakeTagged(rest, 0xA0, item) &&  // signed attributes
           TakeElement(rest, item) && item.whole == kEcdsaSha256 && TakeTagged(rest, 0x04, item) && rest.empty();
}

// The library finds the signer's certificate by a name compared without regard to case: the
// block must name it in exactly the certificate's own bytes.
bool NamesExactly(X509* certificate, std::string_view signerId) {
    unsigned char* issuer = nullptr;
    unsigned char* serial = nullptr;
    // Given a null pointer, the encoder allocates the buffer itself; both are released below,
    // where null is accepted too.
    const int issuerLength = i2d_X509_NAME(X509_get_issuer_name(certificate), &issuer);
    const int serialLength = i2d_ASN1_INTEGER(X509_get0_serialNumber(certificate), &serial);
    const std::size_t issuerBytes = issuerLength > 0 ? static_cast<std::size_t>(issuerLength) : 0;
    const std::size_t serialBytes = serialLength > 0 ? static_cast<std::size_t>(serialLength) : 0;
    // signerId is the encoded issuer directly followed by the encoded serial number: 60 and 18
    // bytes need exactly 78. The sizes are compared first, which keeps both memcmp calls within
    // signerId. An encoding that failed counts as 0 bytes and never matches.
    const bool same = issuerBytes > 0 && serialBytes > 0 && signerId.size() == issuerBytes + serialBytes &&
                      std::memcmp(signerId.data(), issuer, issuerBytes) == 0 &&
                      std::memcmp(signerId.data() + issuerBytes, serial, serialBytes) == 0;
    OPENSSL_free(issuer);
    OPENSSL_free(serial);
    return same;
}

// The block as one canonical CMS structure filling exactly its stated length, in our signer's
// form; null otherwise. Lenient readers take trailing bytes, long-form lengths and odd fields,
// which would let the published bytes be changed without touching the signature.
CmsPtr ReadExactBlock(std::string_view der, std::string_view& signerId) {
    // The decoder takes its length as a long.
    if (der.size() > static_cast<std::size_t>(LONG_MAX)) return nullptr;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    // The decoder moves cursor past what it has read, so a cursor short of the end means trailing
    // bytes.
    if (!cms || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
    unsigned char* encoded = nullptr;
    // Encoding the parsed block again and comparing every byte shows whether it was canonical. An
    // outer length of 200 written as 82 00 C8 comes back as 81 C8, one byte shorter, and is
    // refused.
    const int length = i2d_CMS_ContentInfo(cms.get(), &encoded);
    const bool canonical = length > 0 && static_cast<std::size_t>(length) == der.size() &&
                           std::memcmp(encoded, der.data(), der.size()) == 0;
    OPENSSL_free(encoded);
    // HasTheSignersForm reads only the shape of the elements, so it must come after the canonical
    // test.
    if (!canonical || !HasTheSignersForm(der, signerId)) return nullptr;
    return cms;
}

}  // namespace

SignatureVerdict CheckAppendedSignature(std::u16string_view path, std::string_view rootPem, SignerName& signer,
                                        std::string& error) {
    // A file that did not open is passed on as it is; the overload below answers NotSigned for it.
    fs::File file = fs::OpenRead(path);
    return CheckAppendedSignature(file, rootPem, signer, error);
}

SignatureVerdict CheckAppendedSignature(fs::File& file, std::string_view rootPem, SignerName& signer,
                                        std::string& error) {
    // Cleared first, so that an early return cannot leave a name or an error from an earlier call.
    signer = SignerName();
    error.clear();
    std::string bytes;
    std::string message;
    // The reader's own words go to message and are not passed on: error stays empty for NotSigned.
    if (!file.IsOpen() || !fs::ReadFile(file, kMostSignedBytes, bytes, message)) return SignatureVerdict::NotSigned;
    return CheckSignedBytes(bytes, rootPem, signer, error);
}

SignatureVerdict CheckSignedBytes(std::string_view bytes, std::string_view rootPem, SignerName& signer,
                                  std::string& error) {
    signer = SignerName();
    error.clear();
    // The size is tested first so that the reads at both ends stay inside the bytes. Without the
    // ELF start or the closing magic the answer is NotSigned; once both are there, whatever fails
    // later is NotTrusted. The literal is in two parts because the E would otherwise be read as
    // another hex digit.
    if (bytes.size() < 4 + kTrailerBytes || std::memcmp(bytes.data(), "\x7F" "ELF", 4) != 0 ||
        std::memcmp(bytes.data() + bytes.size() - 8, kSignatureMagic, 8) != 0) {
        return SignatureVerdict::NotSigned;
    }
    const uint64_t derLength = ReadLe64(bytes.data() + bytes.size() - kTrailerBytes);
    const uint64_t before = bytes.size() - kTrailerBytes;
    // The length comes from the file and may be any 64-bit value. The size test above keeps before
    // - 4 from wrapping, and the limit leaves at least the four ELF bytes as content.
    if (derLength == 0 || derLength > before - 4) {
        error = "its signature block runs past the file";
        return SignatureVerdict::NotTrusted;
    }
    // In a file of 1000 bytes with a 16-byte trailer, before is 984; a block of 300 bytes leaves
    // bytes 0 to 683 as content and 684 to 983 as the block.
    const std::string_view content(bytes.data(), before - derLength);
    const std::string_view der(bytes.data() + content.size(), derLength);

    ERR_clear_error();
    std::string_view signerId;
    CmsPtr cms = ReadExactBlock(der, signerId);
    if (!cms) {
        ERR_clear_error();
        error = "its signature block is not in the form the maker's signer writes";
        return SignatureVerdict::NotTrusted;
    }
    // A new store is empty, so the root given is the only one a chain may end at; the system's
    // certificates play no part. The store keeps its own reference to the root.
    StorePtr store(X509_STORE_new());
    BioPtr rootBio = MemoryBio(rootPem);
    X509Ptr root(rootBio ? PEM_read_bio_X509(rootBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!store || !root || X509_STORE_add_cert(store.get(), root.get()) != 1) {
        error = LibraryError("the maker's root certificate cannot be read");
        return SignatureVerdict::NotTrusted;
    }
    // The usage is checked by hand below: code signing, not mail.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    BioPtr contentBio = MemoryBio(content);
    // The block holds no content, so the bytes before it are supplied here. CMS_BINARY keeps line
    // endings from being translated, which would change what is hashed.
    if (CMS_verify(cms.get(), nullptr, store.get(), contentBio.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1) {
        error = LibraryError("the signature does not verify");
        return SignatureVerdict::NotTrusted;
    }
    // The stack is ours to free but the certificates in it belong to cms. Hence sk_X509_free
    // below, which leaves them alone, and first may be used only while cms lives.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    X509* first = (signers != nullptr && sk_X509_num(signers) > 0) ? sk_X509_value(signers, 0) : nullptr;
    // Stands unless a test below fails. The usage test asks first whether the extension is
    // present, because X509_get_extended_key_usage returns all bits set for a certificate without
    // one, and the mask alone would let that pass.
    SignatureVerdict verdict = SignatureVerdict::Trusted;
    if (first == nullptr) {
        error = "the signature names no signer";
        verdict = SignatureVerdict::NotTrusted;
    } else if (!NamesExactly(first, signerId)) {
        error = "the signature names its signer otherwise than the signer's certificate does";
        verdict = SignatureVerdict::NotTrusted;
    } else if ((X509_get_extension_flags(first) & EXFLAG_XKUSAGE) == 0 ||
               (X509_get_extended_key_usage(first) & XKU_CODE_SIGN) == 0) {
        error = "the signer's certificate is not for signing programs";
        verdict = SignatureVerdict::NotTrusted;
    } else {
        X509_NAME* subject = X509_get_subject_name(first);
        // Filled only after the tests have passed, so a refused signature reports no name.
        signer.commonName = NameEntry(subject, NID_commonName, 256);
        signer.serialNumber = NameEntry(subject, NID_serialNumber, 64);
    }
    sk_X509_free(signers);
    return verdict;
}

bool MakeCertificate(const CertificateRequest& request, const CertificateAndKey* issuer, CertificateAndKey& out,
                     std::string& error) {
    out = CertificateAndKey();
    ERR_clear_error();
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    X509Ptr certificate(X509_new());
    if (!key || !certificate) {
        error = LibraryError("no key could be made");
        return false;
    }
    X509Ptr issuerCertificate;
    PkeyPtr issuerKey;
    // Without an issuer both pointers stay null, and the certificate is signed with its own key
    // under its own name.
    if (issuer != nullptr) {
        BioPtr certBio = MemoryBio(issuer->certificatePem);
        BioPtr keyBio = MemoryBio(issuer->keyPem);
        issuerCertificate.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
        issuerKey.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!issuerCertificate || !issuerKey) {
            error = LibraryError("the issuer cannot be read");
            return false;
        }
    }
    uint8_t serial[16];
    crypto::RandomBytes(serial, sizeof serial);
    // With the top bit set, DER would put a zero byte in front to keep the number positive.
    // Clearing it, 0xC3 becoming 0x43 for instance, holds the serial number to 16 bytes.
    serial[0] &= 0x7F;
    ASN1_INTEGER* serialNumber = X509_get_serialNumber(certificate.get());
    BIGNUM* serialValue = BN_bin2bn(serial, sizeof serial, nullptr);
    // From here on ok carries the outcome: after a first failure the later steps are skipped, and
    // the oldest queued error is the one that explains it.
    bool ok = serialValue != nullptr && BN_to_ASN1_INTEGER(serialValue, serialNumber) != nullptr;
    BN_free(serialValue);
    // Versions count from zero, so 2 means version 3, the one that allows extensions. The validity
    // starts an hour back, which allows for a clock running slow, and ends 172800 seconds, two
    // days, from now.
    ok = ok && X509_set_version(certificate.get(), 2) == 1 &&
         X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
         X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 86400) != nullptr &&
         X509_set_pubkey(certificate.get(), key.get()) == 1;
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    ok = ok && AddNameEntry(subject, "CN", request.commonName) && AddNameEntry(subject, "O", request.organisation) &&
         AddNameEntry(subject, "serialNumber", request.serialNumber);
    X509* signerCertificate = issuerCertificate ? issuerCertificate.get() : certificate.get();
    // Must come after the subject has been filled in, since a self-signed certificate copies its
    // own subject as issuer.
    ok = ok && X509_set_issuer_name(certificate.get(), X509_get_subject_name(signerCertificate)) == 1;
    ok = ok && AddExtension(certificate.get(), signerCertificate, NID_basic_constraints,
                            request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    ok = ok && AddExtension(certificate.get(), signerCertificate, NID_key_usage,
                            request.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // With both usages asked for this becomes "codeSigning,serverAuth"; with neither, the
    // extension is left out.
    std::string usages;
    if (request.codeSigning) usages = "codeSigning";
    if (request.serverAuth) usages += usages.empty() ? "serverAuth" : ",serverAuth";
    if (ok && !usages.empty()) ok = AddExtension(certificate.get(), signerCertificate, NID_ext_key_usage, usages);
    if (ok && !request.subjectAltNames.empty()) {
        ok = AddExtension(certificate.get(), signerCertificate, NID_subject_alt_name, request.subjectAltNames);
    }
    // Signed last, because the signature covers every field and extension set above. X509_sign
    // returns the signature's size, hence the test for more than 0.
    ok = ok && X509_sign(certificate.get(), issuerKey ? issuerKey.get() : key.get(), EVP_sha256()) > 0;
    BioPtr certOut(BIO_new(BIO_s_mem()));
    BioPtr keyOut(BIO_new(BIO_s_mem()));
    // No cipher is given for the key, so it can be read back without a passphrase.
    ok = ok && certOut && keyOut && PEM_write_bio_X509(certOut.get(), certificate.get()) == 1 &&
         PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (!ok) {
        error = LibraryError("the certificate could not be made");
        return false;
    }
    // Filled only on success; after a failure out is still empty from the reset at the top.
    out.certificatePem = BioText(certOut.get());
    out.keyPem = BioText(keyOut.get());
    return true;
}

bool AppendSignature(std::u16string_view path, const CertificateAndKey& signer, std::string& error) {
    std::string bytes;
    // Everything in the file now is what gets signed. In a file already signed, the earlier block
    // and trailer become part of the content.
    if (!fs::ReadFile(path, kMostSignedBytes, bytes, error)) return false;
    ERR_clear_error();
    BioPtr certBio = MemoryBio(signer.certificatePem);
    BioPtr keyBio = MemoryBio(signer.keyPem);
    X509Ptr certificate(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    PkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    BioPtr content = MemoryBio(bytes);
    // Only the signer's own certificate goes into the block, with no others beside it, so for the
    // check to find a chain the root must have issued that certificate directly. A certificate or
    // key that could not be read ends in the error below.
    CmsPtr cms(certificate && key ? CMS_sign(certificate.get(), key.get(), nullptr, content.get(),
                                             CMS_BINARY | CMS_DETACHED)
                                  : nullptr);
    BioPtr derOut(BIO_new(BIO_s_mem()));
    if (!cms || !derOut || i2d_CMS_bio(derOut.get(), cms.get()) != 1) {
        error = LibraryError("the file could not be signed");
        return false;
    }
    std::string der = BioText(derOut.get());
    char trailer[kTrailerBytes];
    uint64_t length = der.size();
    // Lowest byte first, as ReadLe64 expects: 300 is written as 2C 01 and six zeros.
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    std::memcpy(trailer + 8, kSignatureMagic, 8);
    // Opened only once the signature exists, so a failure to sign leaves the file as it was. The
    // block goes before the trailer, because the check finds the block by counting back from the
    // end.
    fs::File file = fs::OpenAppend(path);
    if (!file.IsOpen() || !file.Write(der.data(), der.size()) || !file.Write(trailer, sizeof trailer)) {
        error = "the signature could not be appended";
        return false;
    }
    return true;
}

}  // namespace plat::trust
