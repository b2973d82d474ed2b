#pragma once
// The UI toolkit's test bed: a headless engine on the manual clock, a fresh settings store and
// writable directory, a settable wall clock for Util, and real PNG files to serve.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/game_thread.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"
#include "support/clock_fixture.h"
#include "support/engine_fixture.h"
#include "support/settings_fixture.h"
#include "support/temp_dir.h"

namespace mzo::testing {

// A valid RGBA PNG of w × h grey pixels (stored deflate blocks, so no compressor is needed).
inline std::string uiMakePng(uint32_t w, uint32_t h) {
  auto crc = [](const std::string& data) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : data) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  };
  auto be = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((v >> (24 - 8 * i)) & 0xff);
    return s;
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be(uint32_t(data.size())) + type + data + be(crc(type + data));
  };
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    raw += std::string(size_t(w) * 4, char(0x80));
  }
  std::string z = "\x78\x01";
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    z += char(last ? 1 : 0);
    z += char(n & 0xff);
    z += char(n >> 8);
    z += char(~n & 0xff);
    z += char((~n >> 8) & 0xff);
    z += raw.substr(at, n);
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  z += be((b << 16) | a);
  std::string ihdr = be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// Toolkit tests: the headless engine (EngineTest), a fresh settings store (ScopedSettings) and
// a settable wall clock behind Util (ScopedClock).
class UiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::GameThreadQueue::shared().drain();
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::GameThreadQueue::shared().drain();
    engine::TextureCache::shared().setLoader(nullptr);
  }

  engine::SettingsStore& store() { return settings_.store(); }
  void relaunchStore() { settings_.relaunch(); }
  int64_t now() const { return clock_.now(); }
  void setNow(int64_t t) { clock_.set(t); }

  ScopedSettings settings_;
  TempDir& dir_ = settings_.dir();
  ScopedClock clock_;
};

}  // namespace mzo::testing
