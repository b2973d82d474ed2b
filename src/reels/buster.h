#pragma once
// The burst of pieces and smoke on a winning drop-down symbol.
#include "platform/sprite.h"
#include "slot/model.h"

namespace zanvik {

class CCBuster : public ::engine::Sprite {
 public:
  static CCBuster* create(const wwBusterConf& conf);
  bool init(const wwBusterConf& conf);
  const char* getKind() const override { return "CCBuster"; }
  // Plays once; the node removes itself when its first puff ends (with no puffs, when its
  // last piece ends).
  void start();

  wwBusterConf conf;
};

}  // namespace zanvik
