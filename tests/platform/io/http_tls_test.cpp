// TLS verification: a server whose certificate no trusted authority signed is refused.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/net/assets_manager.h"
#include "platform/net/http_client.h"
#include "platform/storage/file_utils.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// A throw-away self-signed certificate for 127.0.0.1, written as PEM files.
bool writeSelfSigned(const std::string& certPath, const std::string& keyPath) {
  // The private key, made on the spot, both supplies the certificate's public key and signs it.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until an hour from now, so the dates can't be the reason for a refusal.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // Points into the certificate, so it is freed together with it.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed. The name is copied, so it has to be
  // filled in first.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers all the fields set above.
  bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
  std::FILE* c = std::fopen(certPath.c_str(), "w");
  std::FILE* k = std::fopen(keyPath.c_str(), "w");
  // The chain stops at the first failure, so a file that didn't open isn't passed to the PEM
  // writers. Without a cipher the key is written unencrypted and the server can load it without a
  // passphrase.
  ok = ok && c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace

TEST(HttpClientTls, AnUntrustedCertificateIsRefused) {
  mzo::testing::TempDir dir;
  ASSERT_TRUE(writeSelfSigned(dir.file("cert.pem"), dir.file("key.pem")));
  httplib::SSLServer server(dir.file("cert.pem").c_str(), dir.file("key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  // Binding before the thread starts makes the port known here and leaves just the accepting to
  // the thread.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The server itself works: a client that skips verification gets its answer.
  httplib::SSLClient probe("127.0.0.1", port);
  probe.enable_server_certificate_verification(false);
  auto answer = probe.Get("/ping");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "pong");

  mzo::testing::LogCapture logs;
  // Built with default options: the test's certificate isn't given to it as an authority.
  engine::HttpClient client;
  bool done = false;
  engine::HttpResponse response;
  engine::HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/ping";
  client.send(request, [&](const engine::HttpResponse& r) {
    response = r;
    done = true;
  });
  ASSERT_TRUE(mzo::testing::pumpUntil([&] { return done; }));
  EXPECT_FALSE(response.succeed);
  EXPECT_EQ(response.body, "");
  // The probe has shown that the server answers, and this text ties the failure to the certificate
  // and not to the connection.
  EXPECT_NE(response.errorBuffer.find("certificate"), std::string::npos) << response.errorBuffer;
  client.shutdown();
  // stop() makes listen_after_bind() return; joining before it would wait forever.
  server.stop();
  thread.join();
}

// An update begun over https never follows a redirect to plain http, where anyone on the
// way could answer in the server's place.
TEST(AssetsManagerTls, ARedirectFromHttpsToHttpIsRefused) {
  // One folder for the certificate and key, the other for the manager's own files.
  mzo::testing::TempDir dir, storage;
  ASSERT_TRUE(writeSelfSigned(dir.file("cert.pem"), dir.file("key.pem")));
  mzo::testing::HttpTestServer plain;
  httplib::SSLServer server(dir.file("cert.pem").c_str(), dir.file("key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  int port = server.bind_to_any_port("127.0.0.1");
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  const std::string manifest = R"({"version":"1","packageUrl":")" + base + R"(/","remoteManifestUrl":")" + base + "/m\"}";
  server.Get("/m", [&](const httplib::Request&, httplib::Response& res) { res.set_content(manifest, "application/json"); });
  // The redirect leads to the very same manifest. Had it been followed, the result would be
  // AlreadyUpToDate, so the failure expected below can't come from the content.
  server.Get("/down", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(plain.url("/files/m")); });
  plain.setFile("m", manifest);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Runs one update whose local manifest names the given path as its remote manifest, and returns
  // the event that ended it.
  auto runUpdate = [&](const std::string& remote) {
    std::string local = manifest;
    // packageUrl has base followed by a slash and a quote, so the first match is
    // remoteManifestUrl. The 2 is the length of "/m"; with "/m" as remote the text stays as it
    // was.
    local.replace(local.find(base + "/m"), base.size() + 2, base + remote);
    std::ofstream(storage.file("man")) << local;
    engine::AssetsManager manager("man", storage.str());
    engine::AssetsManager::Limits limits;
    // Makes the test's certificate trusted, which leaves the redirect as the one thing to refuse.
    limits.caFile = dir.file("cert.pem");
    manager.setLimits(limits);
    std::vector<engine::AssetsEvent> events;
    manager.setEventCallback([&](const engine::AssetsEvent& e) { events.push_back(e); });
    manager.update();
    EXPECT_TRUE(mzo::testing::pumpUntil([&] {
      // Progress events may come in any number; the first event of another kind ends the wait.
      return !events.empty() && events.back().code != engine::AssetsEvent::Code::UpdateProgression;
    }));
    return events.empty() ? engine::AssetsEvent{} : events.back();
  };
  mzo::testing::LogCapture logs;
  // Trusting the test's authority, the https server itself is reachable.
  EXPECT_EQ(runUpdate("/m").code, engine::AssetsEvent::Code::AlreadyUpToDate);
  auto refused = runUpdate("/down");
  EXPECT_EQ(refused.code, engine::AssetsEvent::Code::ManifestDownloadFailed);
  EXPECT_NE(refused.message.find("refused a redirect from https"), std::string::npos) << refused.message;
  // Zero hits show that the redirect was refused before a request went out to the plain server.
  EXPECT_EQ(plain.hitCount("/files/m"), 0u);
  EXPECT_FALSE(logs.contains("plain http"));
  server.stop();
  thread.join();
}
