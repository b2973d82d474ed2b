#pragma once
// The demo scenes as automation scenes: "demo" (the runtime), "media-demo" (pictures, text,
// particles, skeletons, audio) and the toolkit's "ui_dialog", "ui_toast", "ui_count",
// "ui_flight", "ui_rain". assets/demo/*.jsonl drive them.
namespace demos {

void registerAutomation();

}  // namespace demos
