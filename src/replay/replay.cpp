#include "replay/replay.h"

#include "data/util.h"
#include "platform/automation/shell.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/net/network_tap.h"
#include "replay/player.h"
#include "replay/recorder.h"
#include "replay/seams.h"
#include "services/dispather.h"

namespace replay {
namespace {

Json::Value answerOf(const char* command) {
  Json::Value c(Json::objectValue);
  c["cmd"] = command;
  engine::AutomationShell shell;
  Json::Value answer = shell.execute(c);
  // Dropped so that it takes no part in the comparison of the recorded and the replayed answers.
  answer.removeMember("waited");
  return answer;
}

}  // namespace

// Both the recording and the replay take their answers here, so what is removed is missing on both
// sides. The commands run through the shell, which the hooks can notice; callers therefore set
// their suspended flag around this call.
Json::Value finalAnswers() {
  Json::Value v(Json::objectValue);
  v["tree"] = answerOf("tree");
  // Textures belong to the renderer (a window makes some a headless run never does), not to
  // play; the counts of nodes, listeners and actions stay.
  if (v["tree"].isMember("counts")) {
    for (const char* member : {"textures", "texture_bytes", "uncached_textures", "uncached_bytes"})
      v["tree"]["counts"].removeMember(member);
  }
  v["ledger"] = answerOf("ledger");
  v["missions"] = answerOf("missions");
  return v;
}

void noteFrameSize() { noteRecordedFrameSize(); }

void takeFinal() {
  if (!takeRecordedFinal()) takeReplayedFinal();
}

// Undoes startRecording and beginReplay alike. A hook added to either must be cleared here too:
// its lambda holds a shared pointer and would keep the recorder or record alive and listening.
void removeHooks() {
  auto* director = engine::Director::getInstance();
  director->setFrameObserver({});
  director->getEventDispatcher()->setInputObserver({});
  engine::GameThreadQueue::shared().setHooks({});
  engine::setAutomationObserver({});
  Dispather::setInboundObserver({});
  engine::setNetworkTap(nullptr);
  UtilData::setClocks({}, {});
  engine::Device::setBudgetClock({});
}

}  // namespace replay
