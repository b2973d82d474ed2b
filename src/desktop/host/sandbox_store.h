#pragma once
// The desktop's stand-in for the phone's store: it completes (or refuses) purchases of the
// game's catalogue, each a record signed by the local backend's sandbox store (the cloud
// function "sandboxPurchase", which holds the key and mints the order id and time), and keeps
// a journal of its orders in <writable>/sandbox_store.jsonl. The host verifies every record
// with the key the game hands it ("lk" of the plugins configuration) before it replies.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

typedef struct evp_pkey_st EVP_PKEY;

class SandboxStore {
 public:
  struct Order {
    std::string orderId;
    std::string sku;
    std::string record;     // the signed text
    std::string signature;  // base64, RSA PKCS #1 v1.5 with SHA-256
  };

  explicit SandboxStore(std::string journalPath);

  // complete (default), cancel, fail, unknown-sku, twice, bad-signature, hold; "release" and
  // "redeliver" are actions the host performs (see DesktopHost).
  static bool isMode(const std::string& mode);
  void setMode(const std::string& mode);
  std::string mode() const;

  // The 13 products of the game and the test menu's test product.
  static bool sells(const std::string& sku);
  // What a purchase request becomes: the orders to reply with (0, 1 or 2), already journaled.
  std::vector<Order> purchase(const std::string& sku);
  std::vector<Order> takeHeld();
  std::vector<Order> journal() const;

  // The key the game hands the host: base64 of a DER public key. Null when unusable.
  static std::shared_ptr<EVP_PKEY> publicKeyFromBase64(const std::string& text);
  static bool verify(EVP_PKEY* key, const Order& order);

 private:
  // The signed order of the backend at kPARSE_SERVER; false (one line) when it gives none.
  bool makeOrder(const std::string& sku, Order& order);
  void append(const Order& order);

  std::string journalPath_;
  mutable std::mutex mutex_;
  std::string mode_ = "complete";
  std::vector<Order> held_;
};
