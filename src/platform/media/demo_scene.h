#pragma once
// The media demo: sprites from the demo sheet (a rotated frame among them), a bitmap-font
// label, TTF and system-font labels with a maximum line width, a particle effect, a frame
// animation, a skeletal animation (the "animation" pop-in once, then "idle" looped), a
// radial progress timer, a clipping rectangle, a draw node, and music with a click effect
// once a second. Also registered as the automation scene "media-demo" by registerDemoScene().
namespace engine {
class Scene;
}

namespace engine::media {

Scene* createDemoScene();
void registerDemoScene();

}  // namespace engine::media
