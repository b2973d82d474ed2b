#include "app/app_delegate.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include <json/reader.h>
#include <json/writer.h>

#include "ads/ad_players.h"
#include "app/loading.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "platform/director.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "services/parse_client.h"
#include "ui/util.h"

#if MZO_HAS_MISSIONS
#include "missions/task_manger.h"
#endif

namespace {

bool g_parsed = false;
// The text plugins() last prepared, for the host's threads: they read no setting and write no
// global of their own (both belong to the game thread).
std::mutex g_pluginsMutex;
std::condition_variable g_pluginsReady;
std::optional<std::string> g_pluginsText;
std::string g_configBase = MZO_CONFIG_BASE_URL;
std::function<void(int)> g_exit;
std::function<void(const std::string&)> g_advert;
// Made after the game-thread queue, so it is destroyed (its worker joined) before the queue goes.
std::shared_ptr<nsparse::BackendClient>& backend() {
  static std::shared_ptr<nsparse::BackendClient> client;
  return client;
}
int g_appListener = -1;

const std::vector<std::string>& dataFiles() {
  static const std::vector<std::string> names = {"plugins.json", "tasks1.json", "tasks2.json", "tasks3.json",
                                                 "tasks4.json",  "tasks5.json", "tasks6.json", "tasks7.json",
                                                 "tasks8.json",  "tasks9.json", "tasks10.json"};
  return names;
}

// Creates what is missing: operator[] turns a null into an object and adds the key, so each level
// on the way has to be null or an object already. textAt() is the reading counterpart and leaves
// the tree as it was.
Json::Value& path(Json::Value& root, std::initializer_list<const char*> keys) {
  Json::Value* v = &root;
  for (const char* k : keys) v = &(*v)[k];
  return *v;
}

std::string textAt(const Json::Value& root, std::initializer_list<const char*> keys) {
  const Json::Value* v = &root;
  for (const char* k : keys) {
    if (!v->isObject() || !v->isMember(k)) return {};
    v = &(*v)[k];
  }
  return v->isString() ? v->asString() : std::string();
}

void installServices() {
  // Launch runs on the game thread: claim it before a host thread could ask first.
  (void)engine::isGameThread();
  Dispather::setPluginsProvider(&AppDelegate::hostPlugins);
  engine::GameThreadQueue::shared();
  if (!backend()) {
    nsparse::BackendOptions options;
    options.connectTimeoutMs = MZO_BACKEND_CONNECT_TIMEOUT_MS;
    options.totalTimeoutMs = MZO_BACKEND_TOTAL_TIMEOUT_MS;
    options.settings = []() -> engine::SettingsStore& { return UserDefaultSQL::store(); };
    backend() = nsparse::installBackend(options);
  }
}

// With another static host the asset manifests must point there too: the updater's copy in the
// writable folder (or the shipped one) is rewritten with the new base.
void rebaseManifests(const std::string& base) {
  const std::string shipped = MZO_CONFIG_BASE_URL;
  auto& files = engine::FileUtils::shared();
  for (const char* name : {"mzo.hd.prj.man", "mzo.sd.prj.man"}) {
    std::string local = files.getWritablePath() + name;
    auto text = files.isFileExist(local) ? files.getStringFromFile(local) : files.getStringFromFile(name);
    if (!text) continue;
    Json::Value root;
    Json::Reader reader;
    bool parsed = false;
    try {
      parsed = reader.parse(*text, root);
    } catch (const std::exception&) {  // a downloaded manifest nested past jsoncpp's limit
      parsed = false;
    }
    if (!parsed || !root.isObject()) continue;
    bool changed = false;
    // A copy fetched from another static host names that host: its base is where its own
    // remote manifest lives.
    std::string from = shipped;
    const std::string remote = root["remoteManifestUrl"].isString() ? root["remoteManifestUrl"].asString() : "";
    if (remote.size() > std::strlen(name) && remote.compare(remote.size() - std::strlen(name), std::string::npos, name) == 0)
      from = remote.substr(0, remote.size() - std::strlen(name));
    for (const char* member : {"packageUrl", "remoteManifestUrl"}) {
      std::string url = root[member].isString() ? root[member].asString() : std::string();
      for (const std::string& old : {from, shipped}) {
        if (old != base && url.rfind(old, 0) == 0) {
          root[member] = base + url.substr(old.size());
          changed = true;
          break;
        }
      }
    }
    if (changed) files.writeStringToFile(root.toStyledString(), local);
  }
}

}  // namespace

void AppDelegate::parserDB() {
  if (g_parsed) return;
  // Set before the work, so a call made while the files are loading returns at once.
  g_parsed = true;
  Util::parserDB2(dataFiles());
}

std::string AppDelegate::plugins() {
  std::string text = UserDefaultSQL::getInstance()->getStringForKey(keys::pluginsJson, "");
  Json::Value root;
  {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
      engine::log("start-up: the plugins configuration does not parse; using an empty one");
      root = Json::Value(Json::objectValue);
    }
  }
  kAPP_NAME = textAt(root, {"misc", "ios", "appname"});
  kAPP_VERSION = 100;
  kPARSE_DEFAULT_LCAVATAR = "avatars/avata" + std::to_string(lrand48() % 20) + ".png";
  kPARSE_DEFAULT_LCNAME = "Slots Newbie";
  kPARSE_APPID = textAt(root, {"parse", "pid"});
  kAPP_IAP = textAt(root, {"iap", "sku"});
  kAPP_FBINVITELINK = textAt(root, {"facebook", "applink"});
  kAPP_FBSHARELINK = textAt(root, {"facebook", "ios", "share"});
  path(root, {"misc", "android", "platform"}) = 0;
  path(root, {"iap", "android", "lk"}) = MZO_PURCHASE_PUBLIC_KEY;
  kAPP_STORE = path(root, {"misc", "android", "platform"}).asInt() + 200;
  path(root, {"iap", "android", "teststatus"}) = 0;
  path(root, {"admob", "ios", "teststatus"}) = 0;
  path(root, {"admob", "android", "teststatus"}) = 0;
  path(root, {"unityads", "ios", "teststatus"}) = 0;
  path(root, {"unityads", "android", "teststatus"}) = 0;
  engine::log(">>appstore code:%d, desc:%s", kAPP_STORE, Util::appstore2string().c_str());
  Json::StyledWriter writer;
  std::string out = writer.write(root);
  {
    std::lock_guard lock(g_pluginsMutex);
    g_pluginsText = out;
  }
  g_pluginsReady.notify_all();
  return out;
}

std::string AppDelegate::hostPlugins() {
  if (engine::isGameThread()) {
    parserDB();
    return plugins();
  }
  // The text only depends on the data file copied once per process, so the one the game thread
  // prepared is the answer; a request made while launch is still copying waits for it.
  std::string text;
  {
    std::unique_lock lock(g_pluginsMutex);
    if (!g_pluginsReady.wait_for(lock, std::chrono::seconds(10), [] { return g_pluginsText.has_value(); })) {
      engine::log("start-up: \"plugins\" asked from the host's thread before launch prepared it; answered empty");
      return {};
    }
    text = *g_pluginsText;
  }
  // Every request re-runs the steps (a new default avatar too), on the thread that owns them.
  engine::runOnGameThread([] {
    parserDB();
    plugins();
  });
  return text;
}

std::map<std::string, std::string> AppDelegate::builtDigests() {
  static const std::pair<const char*, const char*> table[] = {MZO_DATA_DIGESTS};
  std::map<std::string, std::string> out;
  for (const auto& [name, md5] : table) out[name] = md5;
  return out;
}

std::string AppDelegate::firstMismatch(const std::map<std::string, std::string>& digests) {
  // std::map orders the names as the check must: "tasks10.json" before "tasks2.json".
  for (const auto& [name, expected] : digests) {
    std::string actual = Util::md5OfFile(name);
    if (actual.empty()) actual = Util::md5Hex("", 0);  // unreadable counts as zero bytes
    // A name listed without a digest fails instead of passing unchecked. An empty map has nothing
    // to fail and gives "".
    if (expected.empty() || actual != expected) return name;
  }
  return {};
}

const std::string& AppDelegate::configBaseUrl() { return g_configBase; }
// Stored as given: the caller supplies the closing slash, which the launch path adds itself.
void AppDelegate::setConfigBaseUrl(const std::string& base) { g_configBase = base; }

engine::Scene* AppDelegate::applicationDidFinishLaunching(const LaunchOptions& options) {
  installServices();
  if (options.createSurface) options.createSurface("mzo");
  parserDB();
  plugins();
  app::createMissionManager();
  Util::setAllOnStartEx(1920, 1080);
  if (options.seed) srand48(*options.seed);
  std::string backend = nsparse::util::normalizeServerUrl(options.backendUrl.empty() ? MZO_BACKEND_URL : options.backendUrl);
  if (backend.empty()) engine::log("start-up: backend address \"%s\" refused", options.backendUrl.c_str());
  kPARSE_SERVER = backend;
  if (!options.configBaseUrl.empty()) {
    std::string base = nsparse::util::normalizeServerUrl(options.configBaseUrl);
    if (base.empty()) engine::log("start-up: configuration address \"%s\" refused", options.configBaseUrl.c_str());
    else {
      g_configBase = base + "/";
      rebaseManifests(g_configBase);
    }
  }
  const std::string shippedBase = MZO_CONFIG_BASE_URL;
  const std::string pictures = MZO_SOCIAL_PICTURE_BASE;
  kSOCIAL_PICTURE_BASE =
      pictures.rfind(shippedBase, 0) == 0 ? g_configBase + pictures.substr(shippedBase.size()) : pictures;
  auto* director = engine::Director::getInstance();
  if (g_appListener < 0) {
    g_appListener = director->addAppEventListener([](engine::AppEvent event) {
      if (event == engine::AppEvent::EnteredBackground) AppDelegate::applicationDidEnterBackground();
    });
  }
  std::string bad = firstMismatch(options.digests.empty() ? builtDigests() : options.digests);
  if (!bad.empty()) {
    engine::log("start-up: data file \"%s\" does not match its digest; ending", bad.c_str());
    app::exitGame(1);
    return nullptr;
  }
  app::fillSceneTable();
  return Loading::sceneWith(LoadingCFG::create(), "loading-cfg");
}

void AppDelegate::applicationDidEnterBackground() {
  engine::Director::getInstance()->stopAnimation();
  UserDefaultSQL::store().setBool(keys::isbg, true);  // not flushed
}

void AppDelegate::applicationWillEnterForeground() { engine::Director::getInstance()->startAnimation(); }

void AppDelegate::resetForTests() {
  g_parsed = false;
  {
    std::lock_guard lock(g_pluginsMutex);
    g_pluginsText.reset();
  }
  g_configBase = MZO_CONFIG_BASE_URL;
  kSOCIAL_PICTURE_BASE = MZO_SOCIAL_PICTURE_BASE;
}

namespace app {

void setExitHandler(std::function<void(int)> handler) { g_exit = std::move(handler); }

// An installed handler replaces the whole shutdown: nothing after it runs, not even the flush of
// the settings.
void exitGame(int status) {
  if (g_exit) {
    g_exit(status);
    return;
  }
  // Values set without a flush, such as the isbg mark made on entering the background, are written
  // out here.
  engine::SettingsStore::flushAll();
  // Ending the engine releases the scenes, and with them their downloads and updaters, so the
  // process ends with its workers joined.
  auto* director = engine::Director::getInstance();
  director->end();
  director->mainLoop(0);
  // The registered client is dropped before the reset below, since a shared pointer still held
  // elsewhere would keep the client and its worker alive.
  nsparse::Parse::setClient(nullptr);
  backend().reset();  // joins its HTTP worker before the statics go
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

// Returns a reference so that the setter below can assign through it; the factory is empty until
// then.
NetworkDialogFactory& networkDialogFactory() {
  static NetworkDialogFactory factory;
  return factory;
}

void setNetworkDialogFactory(NetworkDialogFactory factory) { networkDialogFactory() = std::move(factory); }

void setFullScreenAdvert(std::function<void(const std::string&)> advert) { g_advert = std::move(advert); }

// An installed advert takes the place of the player chain; without one, prepare() also starts the
// first player at once.
void prepareFullScreenAdvert(const std::string& location) {
  if (g_advert) {
    g_advert(location);
    return;
  }
  FullAdPlayerBase::prepare(location);
}

int missionCount() {
#if MZO_HAS_MISSIONS
  return TaskManger::getInstance()->getTotalTaskCount();
#else
  return 0;
#endif
}

void createMissionManager() {
#if MZO_HAS_MISSIONS
  TaskManger::getInstance();
#endif
}

}  // namespace app
