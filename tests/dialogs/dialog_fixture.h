#pragma once
// The dialogs on the headless engine and the manual clock: a scene, the pictures the dialogs
// name, a recording host and backend, and the ledger loaded.
#include <string>

#include "data/data_center.h"
#include "platform/device.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "support/host_recording.h"
#include "support/ui_fixture.h"

namespace mzo::testing {

class DialogsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Dispather::clear();
    for (const auto& [name, w, h] : std::initializer_list<std::tuple<const char*, float, float>>{
             {"img_dialog_bg.png", 1400, 900}, {"btn_close_big.png", 110, 110}, {"btn_close.png", 90, 90},
             {"btn_buynow.png", 360, 110}, {"btn_store_video.png", 260, 100}, {"btn_store_bubble.png", 300, 120},
             {"img_coins_selection.png", 95, 68}, {"img_db4_1.png", 240, 260}, {"btn_gobuy.png", 300, 100},
             {"btn_gospin.png", 300, 100}, {"img_boost_dialog_bg.png", 280, 420}, {"toggle_on.png", 180, 80},
             {"toggle_off.png", 180, 80}, {"btn_rate.png", 300, 110}, {"btn_nothanks.png", 300, 110},
             {"btn_quit.png", 300, 110}, {"btn_ok.png", 300, 110}, {"btn_cancel.png", 300, 110}, {"btn_paytable_next.png", 120, 100},
             {"btn_paytable_pre.png", 120, 100}, {"avatars/avatars_bg.png", 956, 188}, {"boost_sheet.png", 256, 512}})
      picture(name, w, h);
    for (int i = 0; i < 20; ++i) picture("avatars/avata" + std::to_string(i) + ".png", 128, 128);
    auto& frames = engine::SpriteFrameCache::shared();
    float y = 0;
    for (const char* f : {"btn_boost_buy.png", "btn_boost10.png", "btn_boost5.png", "btn_boost3.png", "btn_boost2.png",
                          "btn_boost_cancel.png"}) {
      frames.registerFrame(f, "boost_sheet.png", {0, y, 240, 66});
      y += 70;
    }
    ledger()->_read();
    ledger()->chips = 1000;
    ledger()->gems = 50;
    engine::Device::clearRecordedMessageBoxes();
    scene_ = runScene();
  }
  void TearDown() override {
    Dispather::clear();
    Util::prepareDownloader();  // no download of a test outlives it
    UiTest::TearDown();
  }
  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  template <class D>
  D* open(D* dialog) {
    scene_->addChild(dialog, 11);
    frames(40);  // at rest
    return dialog;
  }
  std::vector<RecordingHost::Message> sent(const std::string& name) const {
    std::vector<RecordingHost::Message> out;
    for (const auto& m : host_->messages())
      if (m.name == name) out.push_back(m);
    return out;
  }
  int saves() const {
    int n = 0;
    for (const auto& c : backend_->calls()) n += c.name == "pf_save";
    return n;
  }

  ScopedRecordingHost host_;
  ScopedRecordingBackend backend_;
  engine::Scene* scene_ = nullptr;
};

}  // namespace mzo::testing
