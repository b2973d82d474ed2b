#pragma once
// A small scene that exercises the runtime (sprites, colour layers, a draw node, labels, a
// menu with a button and a toggle, a progress bar, running actions, the back key) for the
// shell demo.
namespace engine {
class Scene;
}

namespace demos {

// Registers the demo's pictures in the texture registries (idempotent) and builds the scene
// (automation scene "demo").
engine::Scene* createRuntimeDemo();

}  // namespace demos
