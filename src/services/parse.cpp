/*
 * Forwards backend messages to whichever client is installed. Without one, requests are dropped,
 * and the first send of each name is logged.
 */
#include "services/parse.h"

#include <array>
#include <mutex>
#include <set>

#include "platform/log.h"

namespace nsparse {
namespace {

// The mutex and the pointer are function-local statics, so they are built on first use, even if
// that happens during another file's static initialisation.
std::mutex& clientMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Client>& currentClient() {
  static std::shared_ptr<Client> c;
  return c;
}

// Without a client every name is reported once, not on every save.
void reportUnserved(const std::string& name) {
  static std::mutex m;
  static std::set<std::string> reported;
  std::lock_guard lock(m);
  // insert reports true in second only for a name not seen before, which limits the log to one
  // line per name.
  if (reported.insert(name).second) engine::log("backend: no backend client installed, \"%s\" is not answered", name.c_str());
}

}  // namespace

bool Parse::canAccept(const std::string& name) {
  static const std::array<const char*, 9> names = {"pf_login", "pf_islogin", "pf_read", "pf_save", "pf_func",
                                                   "pf_log",   "pf_top",     "pf_rank", "pf_job"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

std::string Parse::send(const std::string& name, Json::Value params, const Callback& callback, bool sequenced) {
  if (auto c = client()) return c->send(name, std::move(params), callback, sequenced);
  reportUnserved(name);
  // The caller still gets a key back, but the plain name, without a number even when sequenced is
  // true.
  return name;
}

void Parse::set(const std::string& name, const Callback& callback) {
  if (auto c = client()) c->set(name, callback);
}

void Parse::reset(const std::string& name) {
  if (auto c = client()) c->reset(name);
}

void Parse::clear() {
  if (auto c = client()) c->clear();
}

void Parse::setClient(std::shared_ptr<Client> c) {
  std::lock_guard lock(clientMutex());
  currentClient() = std::move(c);
}

std::shared_ptr<Client> Parse::client() {
  std::lock_guard lock(clientMutex());
  // Returning a copy keeps the client alive through the caller's use of it even if setClient
  // replaces it meanwhile, and the lock is released before the client is called.
  return currentClient();
}

}  // namespace nsparse
