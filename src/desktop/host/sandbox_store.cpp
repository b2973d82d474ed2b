#include "desktop/host/sandbox_store.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <random>
#include <set>

#include <json/writer.h>

#include "config/globals.h"
#include "data/util.h"
#include "platform/log.h"
#include "services/dispather.h"

namespace {

const std::set<std::string>& catalogue() {
  static const std::set<std::string> skus = [] {
    std::set<std::string> s = {"android.test.purchased"};
    for (const char* suffix : {".cp001", ".cp002", ".cp003", ".cp004", ".cp005", ".cp006", ".bt001", ".bt002", ".bt003",
                               ".bt004", ".bt005", ".bt006", ".ss001"})
      s.insert(kAPP_PACKAGE + suffix);
    return s;
  }();
  return skus;
}

std::string base64(const unsigned char* data, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Strict base64: whole blocks, padding only at the end. Empty on failure.
std::vector<unsigned char> unbase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > 8192) return {};
  std::vector<unsigned char> out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t pad = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string compact(const Json::Value& v) {
  Json::FastWriter writer;
  std::string s = writer.write(v);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

SandboxStore::SandboxStore(std::string journalPath) : journalPath_(std::move(journalPath)) {
  const char* pem = testSigningKey();
  BIO* bio = BIO_new_mem_buf(pem, -1);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  if (bio) BIO_free(bio);
  if (!key) engine::log("sandbox store: the test signing key does not load; purchases cannot be signed");
  signingKey_.reset(key, EVP_PKEY_free);
}

bool SandboxStore::isMode(const std::string& mode) {
  static const std::set<std::string> modes = {"complete", "cancel", "fail", "unknown-sku", "twice", "bad-signature", "hold"};
  return modes.count(mode) != 0;
}

void SandboxStore::setMode(const std::string& mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

std::string SandboxStore::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

bool SandboxStore::sells(const std::string& sku) { return catalogue().count(sku) != 0; }

std::string SandboxStore::sign(const std::string& record) {
  if (!signingKey_) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string out;
  size_t size = 0;
  if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signingKey_.get()) == 1 &&
      EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(record.data()), record.size()) == 1) {
    std::vector<unsigned char> sig(size);
    if (EVP_DigestSign(ctx, sig.data(), &size, reinterpret_cast<const unsigned char*>(record.data()), record.size()) == 1)
      out = base64(sig.data(), size);
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

SandboxStore::Order SandboxStore::makeOrder(const std::string& sku) {
  static std::random_device device;
  std::mt19937_64 random((uint64_t(device()) << 32) ^ device());
  char id[64];
  std::snprintf(id, sizeof id, "SBX.%lld.%llu.%016llx", static_cast<long long>(UtilData::getREALTIME1()),
                static_cast<unsigned long long>(++counter_), static_cast<unsigned long long>(random()));
  Order order;
  order.orderId = id;
  order.sku = sku;
  Json::Value record(Json::objectValue);
  record["orderId"] = order.orderId;
  record["productId"] = sku;
  record["purchaseTime"] = Json::Int64(UtilData::getREALTIME1());
  order.record = compact(record);
  order.signature = sign(order.record);
  return order;
}

void SandboxStore::append(const Order& order) {
  Json::Value line(Json::objectValue);
  line["orderId"] = order.orderId;
  line["sku"] = order.sku;
  line["record"] = order.record;
  line["signature"] = order.signature;
  std::ofstream out(journalPath_, std::ios::app);
  out << compact(line) << '\n';
  if (!out) engine::log("sandbox store: could not append to %s", journalPath_.c_str());
}

std::vector<SandboxStore::Order> SandboxStore::purchase(const std::string& sku) {
  std::lock_guard lock(mutex_);
  if (!sells(sku)) {
    engine::log("sandbox store: \"%s\" is not in the catalogue; the purchase fails", sku.c_str());
    return {};
  }
  if (mode_ == "cancel" || mode_ == "fail") {
    engine::log("sandbox store: the purchase of %s %s (no reply)", sku.c_str(),
                mode_ == "cancel" ? "was cancelled" : "failed");
    return {};
  }
  Order order = makeOrder(mode_ == "unknown-sku" ? kAPP_PACKAGE + ".cp999" : sku);
  if (mode_ == "bad-signature" && !order.record.empty()) order.record.back() = order.record.back() == '}' ? ' ' : '}';
  append(order);
  engine::log("sandbox store: order %s for %s", order.orderId.c_str(), order.sku.c_str());
  if (mode_ == "hold") {
    held_.push_back(order);
    return {};
  }
  if (mode_ == "twice") return {order, order};
  return {order};
}

std::vector<SandboxStore::Order> SandboxStore::takeHeld() {
  std::lock_guard lock(mutex_);
  std::vector<Order> out;
  out.swap(held_);
  return out;
}

std::vector<SandboxStore::Order> SandboxStore::journal() const {
  std::lock_guard lock(mutex_);
  std::vector<Order> out;
  std::ifstream in(journalPath_);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.size() > 65536) {
      engine::log("sandbox store: journal line %d is too long; skipped", lineNumber);
      continue;
    }
    Json::Value v = Dispather::parse(line);
    if (!v.isObject() || !v["orderId"].isString() || !v["sku"].isString() || !v["record"].isString() ||
        !v["signature"].isString()) {
      engine::log("sandbox store: journal line %d is damaged; skipped", lineNumber);
      continue;
    }
    out.push_back({v["orderId"].asString(), v["sku"].asString(), v["record"].asString(), v["signature"].asString()});
  }
  return out;
}

std::shared_ptr<EVP_PKEY> SandboxStore::publicKeyFromBase64(const std::string& text) {
  std::vector<unsigned char> der = unbase64(text);
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  if (!key) return nullptr;
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

bool SandboxStore::verify(EVP_PKEY* key, const Order& order) {
  if (!key) return false;
  std::vector<unsigned char> sig = unbase64(order.signature);
  if (sig.empty()) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(order.record.data()),
                             order.record.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return false;
  // The reply names what the record says was bought.
  Json::Value record = Dispather::parse(order.record);
  return record.isObject() && record["orderId"].isString() && record["productId"].isString() &&
         record["orderId"].asString() == order.orderId && record["productId"].asString() == order.sku;
}
