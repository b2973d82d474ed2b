// DataCenter::_save: four settings, one flush of the SQLite store, the game-data envelope.
#include <benchmark/benchmark.h>

#include <json/writer.h>

#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/storage/settings_store.h"
#include "services/parse.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Serialises what a backend client would send, so the envelope's cost is measured too.
class SerialisingBackend : public nsparse::Client {
 public:
  std::string send(const std::string& name, Json::Value params, const nsparse::Callback&, bool) override {
    Json::StyledWriter writer;
    benchmark::DoNotOptimize(writer.write(params));
    return name;
  }
  void set(const std::string&, const nsparse::Callback&) override {}
  void reset(const std::string&) override {}
  void clear() override {}
};

void BM_DataCenterSave(benchmark::State& state) {
  mzo::testing::TempDir dir;
  mzo::testing::LogCapture quiet;
  engine::SettingsStore store(dir.file("settings.sqlite"));
  UserDefaultSQL::useStore(&store);
  nsparse::Parse::setClient(std::make_shared<SerialisingBackend>());
  auto* dc = DataCenter::sharedCenter();
  dc->chips = 1'000'000;
  dc->gems = 10;
  for (auto _ : state) {
    dc->chips += 1;
    dc->_save();
  }
  nsparse::Parse::setClient(nullptr);
  UserDefaultSQL::useStore(nullptr);
}
BENCHMARK(BM_DataCenterSave)->UseRealTime();

}  // namespace
