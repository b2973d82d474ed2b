#include "desktop/host/sandbox_store.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fstream>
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

SandboxStore::SandboxStore(std::string journalPath) : journalPath_(std::move(journalPath)) {}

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

namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  if (text->size() + size * count > 65536) return 0;  // no order is that long
  text->append(data, size * count);
  return size * count;
}

}  // namespace

bool SandboxStore::makeOrder(const std::string& sku, Order& order) {
  Json::Value params(Json::objectValue);
  params["sku"] = sku;
  const std::string body = compact(params);
  const std::string url = kPARSE_SERVER + "/functions/sandboxPurchase";
  std::string reply;
  long status = 0;
  CURL* curl = curl_easy_init();
  CURLcode rc = CURLE_FAILED_INIT;
  if (curl) {
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-Parse-Application-Id: " + kPARSE_APPID).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  Json::Value r = Dispather::parse(reply)["result"];
  if (rc != CURLE_OK || status != 200 || !r.isObject() || !r["orderId"].isString() || !r["record"].isString() ||
      !r["signature"].isString() || r["sku"] != Json::Value(sku)) {
    engine::log("sandbox store: the backend signed no order for %s (%s, HTTP %ld); the purchase fails", sku.c_str(),
                rc == CURLE_OK ? "no signed record" : curl_easy_strerror(rc), status);
    return false;
  }
  order.orderId = r["orderId"].asString();
  order.sku = sku;
  order.record = r["record"].asString();
  order.signature = r["signature"].asString();
  return true;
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
  Order order;
  if (!makeOrder(mode_ == "unknown-sku" ? kAPP_PACKAGE + ".cp999" : sku, order)) return {};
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
