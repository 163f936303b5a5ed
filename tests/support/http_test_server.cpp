/*
 * Makes throwaway certificates with OpenSSL and runs an httplib server on its own thread that
 * answers fixed routes and remembers the last request. A constructor picks the plain or the TLS
 * server, then Start registers the routes, binds a port and begins listening. Handlers run on
 * httplib's threads while the test calls the accessors, so the record, count, reply text and stop
 * flag sit in Impl behind one mutex. Each handler records its request before it answers, so a
 * client that has its reply finds the request in LastRequest.
 */
#include "support/http_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace kelvane::test {

namespace {

// ---- certificates -----------------------------------------------------------

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "key");
  return key;
}

// Builds the extension from OpenSSL's text form of `value`. The context carries both certificates
// because some values are computed from them: "hash" reads the subject's public key and "keyid"
// the issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Require(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuer_key` (itself when no issuer).
Cert NewCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
             const char* alt_names, long serial) {
  Cert cert(X509_new());
  Require(cert != nullptr, "new");
  // Version numbers start at zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Kelvane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // The subject must be complete by now: a self-signed certificate is its own signer and copies
  // its issuer name from the subject just written.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // No alternative names means an authority, which may sign certificates; with names it is a
  // server certificate, which may not.
  if (alt_names == nullptr) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to come after the public key is set, since it is a hash of that key, and before the
    // authority key identifier below, which copies it from the signer, here the same certificate.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, alt_names);
  }
  AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // The signature covers everything set above, so signing comes last. X509_sign returns the
  // signature's length, or 0 on failure.
  Require(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0,
          "sign");
  return cert;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Require(file != nullptr, "open");
  bool ok = PEM_write_X509(file, cert) == 1;
  std::fclose(file);
  Require(ok, "write certificate");
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Require(file != nullptr, "open");
  // No cipher and no passphrase: the key is stored unencrypted, so the server can load it without
  // a prompt.
  bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  Require(ok, "write key");
}

bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

TestCertificates TestCertificates::Make(const std::filesystem::path& folder) {
  TestCertificates files;
  files.ca_cert = folder / "ca.pem";
  files.server_cert = folder / "server.pem";
  files.server_key = folder / "server.key";
  files.wrong_host_cert = folder / "wrong-host.pem";
  files.wrong_host_key = folder / "wrong-host.key";
  files.stranger_cert = folder / "stranger.pem";
  files.stranger_key = folder / "stranger.key";

  Key ca_key = NewKey();
  Cert ca = NewCert(ca_key.get(), "Kelvane test CA", nullptr, nullptr, nullptr, 1);
  WriteCert(files.ca_cert, ca.get());

  Key server_key = NewKey();
  Cert server = NewCert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(),
                        "IP:127.0.0.1,DNS:localhost", 2);
  WriteCert(files.server_cert, server.get());
  WriteKey(files.server_key, server_key.get());

  Key wrong_key = NewKey();
  Cert wrong =
      NewCert(wrong_key.get(), "elsewhere.test", ca.get(), ca_key.get(), "DNS:elsewhere.test", 3);
  WriteCert(files.wrong_host_cert, wrong.get());
  WriteKey(files.wrong_host_key, wrong_key.get());

  // The certificate below has the same names as the server's but another issuer, so a client that
  // rejects it does so over trust, not over the host name.
  Key stranger_ca_key = NewKey();
  Cert stranger_ca =
      NewCert(stranger_ca_key.get(), "Untrusted test CA", nullptr, nullptr, nullptr, 4);
  Key stranger_key = NewKey();
  Cert stranger = NewCert(stranger_key.get(), "127.0.0.1", stranger_ca.get(), stranger_ca_key.get(),
                          "IP:127.0.0.1,DNS:localhost", 5);
  WriteCert(files.stranger_cert, stranger.get());
  WriteKey(files.stranger_key, stranger_key.get());
  return files;
}

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

struct HttpTestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;
  RecordedRequest last;
  int count = 0;
  std::string reply = "{}";

  // Takes the lock itself, so a handler must not hold the mutex when it calls this.
  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    last = RecordedRequest{};
    last.method = request.method;
    last.path = request.path;
    last.body = request.body;
    for (const auto& [name, value] : request.headers) {
      if (!IsPseudoHeader(name)) last.headers.emplace_back(name, value);
    }
    ++count;
  }

  void Routes() {
    // The body is read by the handler itself: the library refuses form bodies
    // over 8 KB (status 413) when it reads them.
    server->Post("/echo", [this](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& read) {
      std::string body;
      read([&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
      });
      // The request is const and its body is still empty, since the handler read it through
      // `read`; the copy gets the body so that the record is complete.
      httplib::Request copy = request;
      copy.body = body;
      Record(copy);
      response.set_content(body, "text/plain");
    });
    server->Post("/reply", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::string body;
      {
        std::lock_guard lock(mutex);
        body = reply;
      }
      response.set_content(body, "application/json; charset=utf-8");
    });
    server->Post("/big", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::string body(kBigReplySize, 'x');
      // The alphabet repeats, so byte 27 is 'b' and the last one, 9999, is 'p' (9999 % 26 = 15). A
      // cut or reordered reply shows up when a test compares it.
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
      response.set_content(body, "text/plain");
    });
    server->Post("/never", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::unique_lock lock(mutex);
      // Waiting gives up the mutex, so the accessors and other requests go on. Testing the flag
      // also covers a stop that came before the wait.
      stopping_cv.wait(lock, [this] { return stopping; });
      response.status = 503;
    });
    server->Post("/truncated", [this](const httplib::Request& request,
                                      httplib::Response& response) {
      Record(request);
      // httplib calls the provider until the announced size is reached. The first call, at offset
      // 0, sends 3,000 bytes; the next one comes with offset 3000 and returns false, which drops
      // the connection with 7,000 bytes missing.
      response.set_content_provider(kBigReplySize, "text/plain",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      std::string part(3000, 'p');
                                      sink.write(part.data(), part.size());
                                      return true;
                                    });
    });
    server->Post("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_redirect("/echo", 302);
    });
    // httplib tries patterns in the order they were registered, so this one, which matches any
    // path, has to stay last.
    server->Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.status = 404;
      response.set_content(kNotFoundPage, "text/html");
    });
  }
};

HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  Start();
}

HttpTestServer::HttpTestServer(const std::filesystem::path& cert, const std::filesystem::path& key)
    : impl_(std::make_unique<Impl>()), tls_(true) {
  impl_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  // SSLServer does not throw for a file it cannot load, it reports itself invalid. No thread runs
  // yet, so there is none to join when this throws.
  if (!impl_->server->is_valid()) throw std::runtime_error("TLS test server: bad certificate");
  Start();
}

void HttpTestServer::Start() {
  impl_->Routes();
  impl_->server->set_keep_alive_max_count(1);
  port_ = impl_->server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // Waits up to about 5 s (500 times 10 ms) for the listener, since stop() acts on a server that
  // is running.
  for (int i = 0; i < 500 && !impl_->server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The flag is set under the mutex so that a /never handler between its check and its sleep cannot
// miss the notification. This comes before the join because the listening thread ends after its
// handlers do: one still waiting would block the join forever.
HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HttpTestServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpTestServer::SetReply(std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->reply = std::move(body);
}

RecordedRequest HttpTestServer::LastRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last;
}

int HttpTestServer::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->count;
}

}  // namespace kelvane::test
