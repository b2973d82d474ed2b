// The runtime demo under the shell script scripts/run feeds it (assets/demo/demo.jsonl).
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "demos/automation.h"
#include "platform/automation/shell.h"
#include "platform/storage/file_utils.h"
#include "support/engine_fixture.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

class RuntimeDemo : public EngineTest {};

TEST_F(RuntimeDemo, DemoScriptTapsThePlayButtonAndHearsTheBackKey) {
  const char* source = std::getenv("MZO_SOURCE_DIR");
  MZO_REQUIRE(source, "MZO_SOURCE_DIR is not set (run through ctest)");
  std::string script =
      engine::FileUtils::shared().getStringFromFile(std::string(source) + "/assets/demo/demo.jsonl").value_or("");
  ASSERT_FALSE(script.empty());
  demos::registerAutomation();
  runScene(engine::createAutomationScene("demo"));
  engine::AutomationShell shell;
  std::istringstream in(script);
  std::ostringstream out;
  EXPECT_EQ(shell.run(in, out), 0) << out.str();
  EXPECT_NE(out.str().find("{\"claimed\":true,\"ok\":true}"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"back pressed\""), std::string::npos) << out.str();
}

}  // namespace
}  // namespace mzo::testing
