#pragma once
// The start-up's test bed: the UI fixture's headless engine and store, a backend that records
// the "pf_…" messages and answers only when told, a recording host, a loopback static host for
// the configuration and the asset manifests, and the exit and advertisement seams recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_delegate.h"
#include "app/loading.h"
#include "config/setting_keys.h"
#include "platform/device.h"
#include "platform/net/md5.h"
#include "services/dispather.h"
#include "services/parse.h"
#include "support/host_recording.h"
#include "support/http_test_server.h"
#include "support/ui_fixture.h"
#include "ui/scene_table.h"

namespace mzo::testing {

// The backend family, recorded; each message waits for the test's reply.
class FakeBackend : public nsparse::Client {
 public:
  struct Sent {
    std::string name;
    Json::Value params;
    nsparse::Callback callback;
    bool answered = false;
  };
  std::string send(const std::string& name, Json::Value params, const nsparse::Callback& callback, bool) override {
    sent.push_back(Sent{name, params, callback, false});
    return name;
  }
  void set(const std::string&, const nsparse::Callback&) override {}
  void reset(const std::string&) override {}
  void clear() override {
    ++clears;
    for (auto& s : sent) s.callback = nullptr;  // as the real client: earlier routes end
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : sent) n += s.name == name;
    return n;
  }
  const Sent* last(const std::string& name) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  // Answers the oldest unanswered message of that name; false when there is none.
  bool reply(const std::string& name, const Json::Value& value) {
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].name == name && !sent[i].answered) {
        sent[i].answered = true;
        auto cb = sent[i].callback;
        if (cb) cb(value);
        return true;
      }
    }
    return false;
  }
  std::vector<Sent> sent;
  int clears = 0;
};

class AppTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const auto& [name, w, h] : std::vector<std::tuple<const char*, float, float>>{
             {"img_loading.png", 1920, 1080}, {"loading_title.png", 800, 220}, {"btn_loginfb.png", 520, 130},
             {"btn_loginguest.png", 520, 130}, {"loading_txt.png", 600, 60}, {"bar.png", 900, 40},
             {"bar_bg.png", 940, 60}, {"img_network_title.png", 600, 110}, {"img_network_content.png", 800, 300},
             {"btn_ok.png", 300, 110}}) {
      picture(name, w, h);
    }
    for (int n = 1; n <= 12; ++n) picture("lobby_bg" + std::to_string(n) + ".jpg", 400, 1080);
    for (int n = 1; n <= 10; ++n) picture("charactor" + std::to_string(n) + ".png", 420, 520);
    engine::FileUtils::shared().setSearchPaths({dir_.str()});
    AppDelegate::resetForTests();
    AppDelegate::setConfigBaseUrl(server_.url("/files/"));
    host_ = std::make_shared<RecordingHost>();
    Dispather::setHostChannel(host_);
    backend_ = std::make_shared<FakeBackend>();
    nsparse::Parse::setClient(backend_);
    exits_.clear();
    app::setExitHandler([this](int status) { exits_.push_back(status); });
    adverts_.clear();
    app::setFullScreenAdvert([this](const std::string& where) { adverts_.push_back(where); });
    engine::Device::clearRecordedMessageBoxes();
    scenes::reset();
    app::fillSceneTable();
    kAPP_NAME = "Mzo Slots";
    kPARSE_SERVER = "http://127.0.0.1:1/parse";
    // The shipped manifest, pointing at the loopback host's copy of the same version.
    writeFile("mzo.hd.prj.man", manifest("1.0.0"));
    writeFile("mzo.sd.prj.man", manifest("1.0.0"));
    server_.setFile("remote.man", manifest("1.0.0"));
  }
  void TearDown() override {
    director()->reset();
    // A new downloader closes the old one's kept-alive connection, so the server stops at once.
    Util::prepareDownloader();
    engine::GameThreadQueue::shared().drain();
    nsparse::Parse::setClient(nullptr);
    Dispather::setHostChannel(nullptr);
    Dispather::clear();
    app::setExitHandler({});
    app::setFullScreenAdvert({});
    scenes::reset();
    UiTest::TearDown();
  }

  std::string manifest(const std::string& version) {
    return R"({"version":")" + version + R"(","packageUrl":")" + server_.url("/files/") +
           R"(","remoteManifestUrl":")" + server_.url("/files/remote.man") + R"(","assets":{}})";
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(dir_.file(name), std::ios::binary);
    out << text;
  }
  void serveConfig(const std::string& json) { server_.setFile(kAPP_PACKAGE, json); }

  // The first scene, entered, with LoadingCFG found in it.
  LoadingCFG* startLoadingCFG() {
    engine::Scene* scene = Loading::sceneWith(LoadingCFG::create(), "loading-cfg");
    runScene(scene);
    return findCfg();
  }
  LoadingCFG* findCfg() {
    engine::Scene* s = director()->getRunningScene();
    if (!s) return nullptr;
    auto* canvas = s->getChildByName("canvas");
    return canvas ? dynamic_cast<LoadingCFG*>(canvas->getChildByName("LoadingCFG")) : nullptr;
  }
  // Frames on the manual clock until the condition holds; replies from the loopback host
  // arrive in real time, so each frame gives them a moment.
  bool framesUntil(const std::function<bool()>& pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }
  std::string runningName() {
    engine::Scene* s = director()->getRunningScene();
    return s ? s->getName() : "";
  }
  bool visible(const std::string& name) {
    LoadingCFG* cfg = findCfg();
    engine::Node* n = cfg ? cfg->getChildByName(name) : nullptr;
    return n && n->isVisible();
  }
  static Json::Value json(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
  }
  size_t messageBoxes(const std::string& text) {
    size_t n = 0;
    for (const auto& box : engine::Device::recordedMessageBoxes()) n += box.message == text;
    return n;
  }

  HttpTestServer server_;
  std::shared_ptr<RecordingHost> host_;
  std::shared_ptr<FakeBackend> backend_;
  std::vector<int> exits_;
  std::vector<std::string> adverts_;
};

}  // namespace mzo::testing
