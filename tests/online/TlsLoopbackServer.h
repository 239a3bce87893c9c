// A TLS server on 127.0.0.1 for tests of the HTTPS client: it presents a given certificate,
// reads one request head per connection and sends the answer a callback makes for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "platform/TcpSocket.h"

namespace fyqtest {

// Runs one background thread that serves connections strictly one after another. Start builds the
// TLS context and opens the listener before it launches the thread, so a client may connect as
// soon as Start returns true. Serve polls for a connection, shakes hands, collects the head, calls
// the callback and writes its reply. The callback runs on the server thread, so state it shares
// with the test needs its own synchronisation. Only stop_ is shared while the thread runs; the
// other members are set before it starts and released after it is joined.
class TlsLoopbackServer {
public:
    struct Options {
        std::string certificatePem;
        std::string keyPem;
        bool onlyOldTls = false;  // offer TLS 1.1 and nothing newer
    };
    // The whole answer (head and body) for a request head.
    using Answer = std::function<std::string(const std::string& head)>;

    TlsLoopbackServer() = default;
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;
    ~TlsLoopbackServer();

    bool Start(const Options& options, Answer answer);
    void Stop();
    uint16_t Port() const { return listener_.Port(); }

private:
    void Serve();

    plat::net::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // An owned SSL_CTX, null except between a successful Start and the next Stop.
    void* context_ = nullptr;
    Answer answer_;
};

namespace detail {

// Only the first certificate in the PEM text is read, so no chain is loaded. The certificate goes
// in before the key, which lets OpenSSL refuse a key that doesn't match it.
inline bool UsePemPair(SSL_CTX* context, const std::string& certificatePem, const std::string& keyPem) {
    BIO* certBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* certificate = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    const bool ok = certificate != nullptr && key != nullptr && SSL_CTX_use_certificate(context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    // The context holds its own references by now, and these calls accept null, so one path cleans
    // up after success and failure alike.
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

}  // namespace detail

inline TlsLoopbackServer::~TlsLoopbackServer() { Stop(); }

inline bool TlsLoopbackServer::Start(const Options& options, Answer answer) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) return false;
    if (options.onlyOldTls) {
        // OpenSSL's higher security levels can rule out TLS 1.1 even when the version range allows
        // it.
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_min_proto_version(context, TLS1_1_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
    }
    if (!detail::UsePemPair(context, options.certificatePem, options.keyPem) || !listener_.Listen(8)) {
        SSL_CTX_free(context);
        return false;
    }
    context_ = context;
    answer_ = std::move(answer);
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

inline void TlsLoopbackServer::Stop() {
    stop_ = true;
    // Serve uses the listener and the context, so the thread must end before either is released.
    if (thread_.joinable()) thread_.join();
    listener_.Close();
    if (context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(context_));
    context_ = nullptr;
}

inline void TlsLoopbackServer::Serve() {
    while (!stop_) {
        // The bounded wait brings the loop back to test stop_ when nobody connects.
        if (!listener_.WaitForConnection(100)) continue;
        plat::net::TcpStream connection = listener_.Accept();
        if (!connection.IsOpen()) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        if (ssl == nullptr) continue;
        SSL_set_fd(ssl, connection.Handle());
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buffer[2048];
            // The size is tested before each read, so a head of 16383 bytes can still grow to
            // 18431. Searching the whole head finds a blank line split across two reads.
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            // Also reached when the client stopped early, so the callback may get a partial or
            // empty head.
            const std::string reply = answer_(head);
            std::size_t sent = 0;
            while (sent < reply.size()) {
                const int n = SSL_write(ssl, reply.data() + sent, static_cast<int>(reply.size() - sent));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            SSL_shutdown(ssl);
        }
        // SSL_set_fd leaves the socket with connection, so this frees only the TLS state.
        SSL_free(ssl);
    }
}

}  // namespace fyqtest
