/*
 * Shows a texture, or a part of one, as a node, and holds the frame lists that animations play.
 * The sprite's factories and setters lead to setTextureRect(), which sets the content size in
 * points, and draw() turns that state into one quad for the draw list. A sprite retains its
 * texture and, when it was set from a sprite frame, the frame too; pictureName_ follows whichever
 * was set last. Animations retain their frames, and AnimationCache keeps animations by name.
 */
#include "platform/sprite.h"

#include <json/value.h>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/renderer.h"

namespace engine {

namespace {
// Texture sizes are in pixels and node sizes in points: at scale factor 2, 100 pixels make 50
// points.
Size pointsOf(Size pixels) {
  float f = Director::getInstance()->getContentScaleFactor();
  return {pixels.width / f, pixels.height / f};
}
}  // namespace

Sprite* Sprite::create() { return createAutoreleased<Sprite>(); }

Sprite* Sprite::create(const std::string& file) {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->initWithFile(file)) {
    s->autorelease();
    return s;
  }
  // Reached when the allocation or the init failed; deleting null does nothing, so both cases end
  // here.
  delete s;
  return nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->initWithSpriteFrameName(frameName)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->initWithSpriteFrame(frame)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  // Tested here because the next line already reads the texture's size.
  if (!texture) return nullptr;
  return createWithTexture(texture, {{0, 0}, texture->getPixelSize()}, false);
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->initWithTexture(texture, rect, rotated)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool Sprite::init() {
  setAnchorPoint({0.5f, 0.5f});
  return true;
}

bool Sprite::initWithFile(const std::string& file) {
  Texture2D* texture = TextureCache::shared().addImage(file);
  if (!texture || !init()) return false;
  setTexture(texture);
  // Set after setTexture(), which would overwrite it with the texture's own name.
  pictureName_ = file;
  return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
  SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
  if (!frame) {
    log("Sprite: no sprite frame \"%s\"", frameName.c_str());
    return false;
  }
  return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  if (!frame || !init()) return false;
  setSpriteFrame(frame);
  return true;
}

// Meant for a sprite that holds no texture yet, as the factory passes it: no earlier one is
// released here.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  if (!texture || !init()) return false;
  texture->retain();
  texture_ = texture;
  pictureName_ = texture->getName();
  setTextureRect(rect, rotated);
  return true;
}

Sprite::~Sprite() {
  if (texture_) texture_->release();
  if (frame_) frame_->release();
}

void Sprite::describe(Json::Value& out) const {
  if (!pictureName_.empty()) out["picture"] = pictureName_;
  if (flippedX_) out["flipX"] = true;
  if (flippedY_) out["flipY"] = true;
}

void Sprite::setTexture(Texture2D* texture) {
  // The new texture is retained before the old one is released, so setting the texture already
  // shown cannot free it.
  if (texture) texture->retain();
  if (texture_) texture_->release();
  texture_ = texture;
  // The sprite no longer shows a sheet frame, so the frame and its trim offset go; a kept offset
  // would shift the whole texture in draw().
  if (frame_) frame_->release();
  frame_ = nullptr;
  frameOffset_ = {};
  pictureName_ = texture ? texture->getName() : std::string();
  // A null texture leaves an empty rectangle and a content size of zero, and draw() then adds
  // nothing.
  setTextureRect(texture ? Rect({0, 0}, texture->getPixelSize()) : Rect());
}

bool Sprite::setTexture(const std::string& file) {
  Texture2D* texture = TextureCache::shared().addImage(file);
  if (!texture) return false;
  setTexture(texture);
  pictureName_ = file;
  return true;
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, Size untrimmedSize) {
  textureRect_ = rect;
  rotated_ = rotated;
  // The untrimmed size wins when it has a width, so trimmed frames of one animation keep the same
  // box and anchor point. At scale factor 2, an 80 by 60 rectangle with untrimmed size 100 by 100
  // gives a content size of 50 by 50.
  setContentSize(pointsOf(untrimmedSize.width > 0 ? untrimmedSize : rect.size));
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (!frame) return;
  // Retained before the old frame is released, for the case where both are the same. The frame
  // must have a texture, which is used without a test.
  frame->retain();
  Texture2D* texture = frame->getTexture();
  texture->retain();
  if (texture_) texture_->release();
  texture_ = texture;
  if (frame_) frame_->release();
  frame_ = frame;
  frameOffset_ = frame->getOffset();
  pictureName_ = frame->getName().empty() ? texture->getName() : frame->getName();
  setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
  SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
  if (!frame) {
    log("Sprite: no sprite frame \"%s\"", frameName.c_str());
    return false;
  }
  setSpriteFrame(frame);
  return true;
}

SpriteFrame* Sprite::getSpriteFrame() const {
  if (frame_) return frame_;
  if (!texture_) return nullptr;
  // For a sprite with no frame set, each call builds another object, so compare with
  // isFrameDisplayed() and not by pointer.
  SpriteFrame* frame = SpriteFrame::create(texture_, textureRect_, rotated_, frameOffset_);
  if (frame) frame->setName(pictureName_);
  return frame;
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
  if (!frame) return false;
  if (frame == frame_) return true;
  // Another frame object with the same texture and rectangle also counts as displayed; rotation
  // and offset are not compared.
  return frame->getTexture() == texture_ && frame->getRect() == textureRect_;
}

void Sprite::draw(DrawList& list, const AffineTransform& world) {
  if (!texture_ || getDisplayedOpacity() == 0) return;
  const Size& content = getContentSize();
  Size picture = pointsOf(textureRect_.size);
  // A trimmed frame sits inside its untrimmed box, shifted by its offset.
  Vec2 origin((content.width - picture.width) / 2 + frameOffset_.x, (content.height - picture.height) / 2 + frameOffset_.y);
  const Color3B& c = getDisplayedColor();
  TexturedQuad q;
  q.texture = texture_;
  q.textureRect = textureRect_;
  q.rotated = rotated_;
  q.flipX = flippedX_;
  q.flipY = flippedY_;
  q.quad = {origin, picture};
  q.transform = world;
  q.color = {c.r, c.g, c.b, getDisplayedOpacity()};
  q.blend = blend_;
  list.add(q);
}

// --- Animation ---

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
  return createAutoreleased<Animation>(frames, delayPerUnit, loops);
}

// Skipped names shorten the animation: five names at 0.1 s with one missing play for 0.4 s per
// loop.
Animation* Animation::createWithFrameNames(const std::vector<std::string>& names, float delayPerUnit, unsigned loops) {
  std::vector<SpriteFrame*> frames;
  for (const auto& name : names) {
    if (SpriteFrame* f = SpriteFrameCache::shared().getSpriteFrameByName(name)) frames.push_back(f);
    else log("Animation: no sprite frame \"%s\"", name.c_str());
  }
  return create(frames, delayPerUnit, loops);
}

// Null frames are dropped, a negative delay becomes 0 and zero loops become one. An empty list
// still succeeds and gives an animation of zero duration.
bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
  for (SpriteFrame* f : frames) {
    if (!f) continue;
    f->retain();
    frames_.push_back(f);
  }
  delay_ = delayPerUnit > 0 ? delayPerUnit : 0;
  loops_ = loops == 0 ? 1 : loops;
  return true;
}

Animation::~Animation() {
  for (SpriteFrame* f : frames_) f->release();
}

AnimationCache& AnimationCache::shared() {
  // Never deleted, so the cache stays usable while other static objects are destroyed at exit.
  static AnimationCache* cache = new AnimationCache();
  return *cache;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
  // A name already in use gets the new animation; a null one leaves the entry as it was.
  if (animation) animations_[name] = animation;
}

// Returns a bare pointer, null for an unknown name; retain it to keep it beyond the entry's
// removal or replacement.
Animation* AnimationCache::getAnimation(const std::string& name) const {
  auto it = animations_.find(name);
  return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& name) { animations_.erase(name); }

}  // namespace engine
