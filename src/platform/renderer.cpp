/*
 * Replays the frame's recorded commands on a renderer, looking up each payload by kind and index,
 * and empties the list for reuse.
 */
#include "platform/renderer.h"

#include <algorithm>

namespace engine {

void DrawList::clear() {
  commands_.clear();
  quads_.clear();
  colorQuads_.clear();
  segments_.clear();
  triangles_.clear();
  clips_.clear();
  globalZ_ = 0;
  anyGlobalZ_ = false;
}

void DrawList::submit(Renderer& renderer) {
  // Sorting moves only the small commands; their indices still fit the untouched stores. When no
  // nonzero z was set, tree order already holds and the sort is skipped.
  if (anyGlobalZ_) {
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const Command& a, const Command& b) { return a.globalZ < b.globalZ; });
  }
  for (const Command& c : commands_) {
    switch (c.kind) {
      case Kind::TexturedQuad: renderer.drawTexturedQuad(quads_[c.index]); break;
      case Kind::ColorQuad: renderer.drawColorQuad(colorQuads_[c.index]); break;
      case Kind::Segment: renderer.drawSegment(segments_[c.index]); break;
      case Kind::Triangles: renderer.drawTriangles(triangles_[c.index]); break;
      case Kind::PushClip: renderer.pushClip(clips_[c.index]); break;
      case Kind::PopClip: renderer.popClip(); break;
    }
  }
}

}  // namespace engine
