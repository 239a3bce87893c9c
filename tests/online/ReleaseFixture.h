// What the update tests share: a throw-away root and signer, small signed programs carrying a
// version record, and the server's answer describing a release truly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/VersionFileFixture.h"
#include "online/Hashing.h"
#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

namespace fyqtest {

using plat::trust::CertificateAndKey;
using plat::trust::CertificateRequest;

inline CertificateAndKey MakeCertificate(const CertificateRequest& request, const CertificateAndKey* issuer) {
    CertificateAndKey out;
    std::string error;
    EXPECT_TRUE(plat::trust::MakeCertificate(request, issuer, out, error)) << error;
    return out;
}

inline CertificateRequest ReleaseRoot() {
    CertificateRequest request;
    request.commonName = "Throw-away Release Root";
    request.authority = true;
    return request;
}

inline CertificateRequest ReleaseSigner(const std::string& name, const std::string& number) {
    CertificateRequest request;
    request.commonName = name;
    request.serialNumber = number;
    request.codeSigning = true;
    return request;
}

// A small ELF carrying the version record 1.1.build.0, so the version checks have something to read.
inline std::string WriteProgram(const Scratch& scratch, const std::string& name, uint16_t build) {
    foundation_test::VersionRecord record;
    record.fileVersion[0] = 1;
    record.fileVersion[1] = 1;
    record.fileVersion[2] = build;
    record.productVersion[0] = 1;
    record.productVersion[1] = 1;
    record.productVersion[2] = build;
    record.translations.push_back({0x0409, 0x04B0});
    foundation_test::WriteElfImage(scratch.Join(name), ".fyq.version", foundation_test::VersionSectionBytes(record));
    return scratch.Join(name);
}

// Build 1.1.build.0 signed by signer; its bytes.
inline std::string SignedRelease(const Scratch& scratch, uint16_t build, const CertificateAndKey& signer) {
    const std::string path = WriteProgram(scratch, "release", build);
    std::string error;
    EXPECT_TRUE(plat::trust::AppendSignature(plat::Utf8ToUtf16(path), signer, error)) << error;
    std::string bytes;
    EXPECT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(path), 1 << 20, bytes, error)) << error;
    return bytes;
}

// The version answer offering these bytes as release "version", downloaded from url.
inline std::string VersionAnswer(const std::string& version, const std::string& bytes, const std::string& url = "/r") {
    return plat::FormatA("{\"latest\":{\"version\":\"%s\",\"size\":%I64u,\"sha256\":\"%s\",\"url\":\"%s\"}}",
                         version.c_str(), static_cast<uint64_t>(bytes.size()),
                         Sha256Hex(bytes.data(), bytes.size()).c_str(), url.c_str());
}

inline std::string ReadBytes(const std::string& path) {
    std::string bytes;
    std::string io;
    plat::fs::ReadFile(plat::Utf8ToUtf16(path), 256u << 20, bytes, io);
    return bytes;
}

}  // namespace fyqtest
