/*
 * Places objects by reading local values and walking up the object hierarchy on demand, with no
 * cached world state to refresh. World getters combine the local values of each ancestor, and
 * world setters convert back through the parent and store a local value. RectTransform overrides
 * the virtual local getters, so the same walks pick up anchor layout and canvas-driven values. Its
 * rectangle is found recursively from the parent's rectangle until a driven root or a parent
 * without a RectTransform ends the chain.
 */
#include "platform/ui/transform.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/ui/ui_internal.h"

namespace platform::ui {

using engine::GameObject;

// ---- Transform ------------------------------------------------------------------------

Transform* Transform::Of(GameObject* object) {
  if (!object) return nullptr;
  if (auto* t = object->GetComponent<Transform>()) return t;
  return object->AddComponent<Transform>();
}

Transform* Transform::Of(const engine::Component* component) {
  return component ? Of(component->gameObject()) : nullptr;
}

// Goes through Of, so a parent object that lacks a transform gains one here, even from a const
// getter. The upward walks therefore don't stop at such an object.
Transform* Transform::Parent() const {
  GameObject* p = gameObject() ? gameObject()->Parent() : nullptr;
  return p ? Of(p) : nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  // World values are computed through the current parent, so they must be read before the
  // hierarchy changes.
  Vector3 pos = Position();
  Quaternion rot = Rotation();
  Vector3 scale = LossyScale();
  if (!gameObject()->SetParent(parent ? parent->gameObject() : nullptr)) return false;
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    Vector3 ps = parent ? parent->LossyScale() : Vector3::one();
    // Local scale is the world scale divided by the new parent's: 6 under a parent of 2 becomes 3.
    // A zero parent scale can't be divided out, so the world value is stored as it is.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    SetLocalScale({div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)});
  }
  return true;
}

int Transform::ChildCount() const { return gameObject()->ChildCount(); }

Transform* Transform::GetChild(int index) const {
  GameObject* c = gameObject()->GetChild(index);
  return c ? Of(c) : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  GameObject* c = gameObject()->FindChild(path);
  return c ? Of(c) : nullptr;
}

// The walk starts at this object itself, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
  if (!ancestor) return false;
  for (const GameObject* g = gameObject(); g; g = g->Parent())
    if (g == ancestor->gameObject()) return true;
  return false;
}

int Transform::GetSiblingIndex() const { return gameObject()->GetSiblingIndex(); }
void Transform::SetSiblingIndex(int index) { gameObject()->SetSiblingIndex(index); }
void Transform::SetAsFirstSibling() { gameObject()->SetAsFirstSibling(); }
void Transform::SetAsLastSibling() { gameObject()->SetAsLastSibling(); }

Matrix4x4 Transform::LocalMatrix() const {
  return Matrix4x4::TRS(LocalPosition(), LocalRotation(), LocalScale());
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
  Matrix4x4 m = LocalMatrix();
  // Each ancestor goes on the left, so a point passes through this object's matrix first and the
  // root's last.
  for (Transform* p = Parent(); p; p = p->Parent()) m = p->LocalMatrix() * m;
  return m;
}

Vector3 Transform::Position() const {
  Transform* p = Parent();
  // Only the parent's matrix is applied: the object's own rotation and scale don't move its
  // origin.
  return p ? p->TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(Vector3 world) {
  Transform* p = Parent();
  SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

Quaternion Transform::Rotation() const {
  Quaternion q = LocalRotation();
  for (Transform* p = Parent(); p; p = p->Parent()) q = p->LocalRotation() * q;
  return q;
}

void Transform::SetRotation(Quaternion world) {
  Transform* p = Parent();
  // World rotation is parent * local, so the parent's inverse on the left recovers the local part.
  SetLocalRotation(p ? p->Rotation().Inverse() * world : world);
}

Vector3 Transform::LossyScale() const {
  Vector3 s = LocalScale();
  for (Transform* p = Parent(); p; p = p->Parent()) s = Vector3::Scale(s, p->LocalScale());
  return s;
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  Quaternion q = Quaternion::AngleAxis(degrees, axis);
  // Example: turning (3, 0, 0) by 180 degrees about the z axis through (1, 0, 0) takes the offset
  // (2, 0, 0) to (-2, 0, 0) and lands on (-1, 0, 0).
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

// ---- RectTransform --------------------------------------------------------------------

RectTransform* RectTransform::Of(GameObject* object) {
  return object ? object->GetComponent<RectTransform>() : nullptr;
}

RectTransform* RectTransform::Of(const engine::Component* component) {
  return component ? Of(component->gameObject()) : nullptr;
}

bool RectTransform::DrivenByCanvas() const { return detail::DriveOf(gameObject()).has_value(); }

Rect RectTransform::ParentRect() const {
  GameObject* p = gameObject()->Parent();
  // Under a parent with a plain Transform the result is empty, so both anchors fall on the origin
  // and the size is sizeDelta alone.
  if (RectTransform* prt = p ? Of(p) : nullptr) return prt->GetRect();
  return {};
}

Rect RectTransform::GetRect() const {
  // A driven rect is centred whatever the stored pivot says: a size of 800 x 600 spans x -400 to
  // 400 and y -300 to 300.
  if (auto drive = detail::DriveOf(gameObject()))
    return {-0.5f * drive->size.x, -0.5f * drive->size.y, drive->size.x, drive->size.y};
  Rect p = ParentRect();
  // Example on x: a parent from -200 to 200 with anchors 0 and 0.5 gives an anchor box from -200
  // to 0. A sizeDelta of -20 makes the width 180, and a pivot of 0.5 puts the left edge at -90.
  Vector2 amin = p.min() + Vector2::Scale(p.size(), anchorMin);
  Vector2 amax = p.min() + Vector2::Scale(p.size(), anchorMax);
  Vector2 size = amax - amin + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
  Rect p = ParentRect();
  Vector2 amin = p.min() + Vector2::Scale(p.size(), anchorMin);
  Vector2 amax = p.min() + Vector2::Scale(p.size(), anchorMax);
  return amin + Vector2::Scale(amax - amin, pivot);
}

Vector3 RectTransform::LocalPosition() const {
  if (auto drive = detail::DriveOf(gameObject())) return drive->position;
  Vector2 p = AnchorReference() + anchoredPosition;
  return {p.x, p.y, z_};
}

void RectTransform::SetLocalPosition(Vector3 p) {
  // Stored relative to the anchor reference, so the object follows its anchors when the parent's
  // rectangle changes later.
  anchoredPosition = Vector2{p.x, p.y} - AnchorReference();
  z_ = p.z;
}

Quaternion RectTransform::LocalRotation() const {
  if (DrivenByCanvas()) return Quaternion::identity();
  return Transform::LocalRotation();
}

Vector3 RectTransform::LocalScale() const {
  if (auto drive = detail::DriveOf(gameObject())) return {drive->scale, drive->scale, drive->scale};
  return Transform::LocalScale();
}

// Example on one axis: with pivot 0.5, size 100 and position 0 the offsets are -50 and 50. Setting
// the minimum to -30 gives delta 20, size 80 and position 10, so the maximum is still 10 + 40 =
// 50.
void RectTransform::SetOffsetMin(Vector2 offset) {
  Vector2 delta = offset - OffsetMin();
  sizeDelta -= delta;
  anchoredPosition += Vector2::Scale(delta, Vector2::one() - pivot);
}

void RectTransform::SetOffsetMax(Vector2 offset) {
  Vector2 delta = offset - OffsetMax();
  // The size grows by the whole delta, but the pivot moves by its own share of it, which holds the
  // lower-left corner still.
  sizeDelta += delta;
  anchoredPosition += Vector2::Scale(delta, pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  Rect p = ParentRect();
  int i = static_cast<int>(axis);
  float parent = i == 0 ? p.width : p.height;
  // The anchors already supply parent * span, so sizeDelta holds the rest: for size 150 in a
  // parent of 400 with a span of 0.5 it is -50.
  float span = i == 0 ? anchorMax.x - anchorMin.x : anchorMax.y - anchorMin.y;
  (i == 0 ? sizeDelta.x : sizeDelta.y) = size - parent * span;
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  bool horizontal = edge == Edge::Left || edge == Edge::Right;
  bool far = edge == Edge::Right || edge == Edge::Top;
  float anchor = far ? 1.0f : 0.0f;
  if (horizontal) {
    // Both anchors meet on the edge, so the anchor box has no extent on this axis and sizeDelta is
    // the full size. The other axis is untouched.
    anchorMin.x = anchorMax.x = anchor;
    sizeDelta.x = size;
    // Example: right edge, inset 10, size 100, pivot 0.25 gives -10 - 75 = -85, and the rect's
    // right side lies 75 further on, at -10.
    anchoredPosition.x = far ? -inset - size * (1 - pivot.x) : inset + size * pivot.x;
  } else {
    anchorMin.y = anchorMax.y = anchor;
    sizeDelta.y = size;
    anchoredPosition.y = far ? -inset - size * (1 - pivot.y) : inset + size * pivot.y;
  }
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = GetRect();
  return {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0}, Vector3{r.xMax(), r.yMax(), 0},
          Vector3{r.xMax(), r.yMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto c = GetLocalCorners();
  Matrix4x4 m = LocalToWorldMatrix();
  for (auto& v : c) v = m.MultiplyPoint(v);
  return c;
}

Rect RectTransform::WorldRect() const {
  auto c = GetWorldCorners();
  // Starts from a real corner, then compares all four, because rotation or a negative scale can
  // make any of them the extreme one.
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& v : c) {
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
  return Rect::MinMax(x0, y0, x1, y1);
}

bool RectTransform::ContainsWorldPoint(Vector2 world) const {
  // The point takes the element's own depth, since a 2D point has none and the inverse matrix
  // needs one.
  Vector3 local = InverseTransformPoint(Vector3{world.x, world.y, Position().z});
  return GetRect().Contains(local);
}

}  // namespace platform::ui
