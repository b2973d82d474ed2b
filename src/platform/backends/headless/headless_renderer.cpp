/*
 * Tallies draw calls in current_ between beginFrame and endFrame, which publishes them as last_,
 * so readers see only finished frames.
 */
#include "platform/backends/headless/headless_renderer.h"

#include <algorithm>

#include "platform/log.h"

namespace engine {

void HeadlessRenderer::beginFrame(const FrameInfo& frame) {
  info_ = frame;
  current_ = {};
  clipDepth_ = 0;
}

void HeadlessRenderer::pushClip(const Rect&) {
  ++clipDepth_;
  current_.maxClipDepth = std::max(current_.maxClipDepth, clipDepth_);
}

void HeadlessRenderer::popClip() {
  // Returning here keeps the unsigned depth from wrapping below zero.
  if (clipDepth_ == 0) {
    log("HeadlessRenderer: clip popped without a push");
    return;
  }
  --clipDepth_;
}

void HeadlessRenderer::endFrame() {
  if (clipDepth_ != 0) log("HeadlessRenderer: %zu clip(s) left pushed at the end of the frame", clipDepth_);
  // The running total lives outside current_, which beginFrame clears.
  current_.frames = ++frames_;
  last_ = current_;
}

bool HeadlessRenderer::capture(const std::string& path) {
  log("HeadlessRenderer: no pixels to capture into %s (headless)", path.c_str());
  return false;
}

}  // namespace engine
