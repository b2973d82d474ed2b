#pragma once
// The media demo: sprites from the demo sheet (a rotated frame among them), a bitmap-font
// label, TTF and system-font labels with a maximum line width, a particle effect, a frame
// animation, a skeletal animation (the "animation" pop-in once, then "idle" looped), a
// radial progress timer, a clipping rectangle, a draw node, and music with a click effect
// once a second (automation scene "media-demo").
namespace engine {
class Scene;
}

namespace demos {

engine::Scene* createMediaDemo();

}  // namespace demos
