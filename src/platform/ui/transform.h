#pragma once
// Positions, rotations and scales of engine objects, and the rectangles of UI objects.
//
// Every object that shows something has a Transform component (UI objects a RectTransform,
// which is a Transform). The hierarchy is the engine's own object hierarchy: the parent of
// an object's Transform is its parent object's Transform. Transform::Of(object) returns the
// object's transform, adding a plain Transform when it has none, so add a RectTransform
// first to objects meant for the UI (the factories in ui_factory.h do).
//
// Coordinates: world space is y-up. A screen-space canvas puts its root at the screen's
// centre with its scale factor, so the world position of a UI element is its position in
// screen pixels, (0, 0) at the bottom-left corner of the screen (where touches are too).
//
// Layout of a RectTransform (the phone engine's arithmetic), for a parent rectangle P
// (in the parent's local space, relative to the parent's pivot):
//   anchor box     A = [P.min + P.size * anchorMin, P.min + P.size * anchorMax]
//   size           = A.size + sizeDelta
//   localPosition  = A.min + A.size * pivot + anchoredPosition   (x, y; z is kept)
//   rect           = (-pivot * size, size)                        (relative to the pivot)
//   offsetMin      = anchoredPosition - sizeDelta * pivot         (lower-left corner to A.min)
//   offsetMax      = anchoredPosition + sizeDelta * (1 - pivot)   (upper-right corner to A.max)
// The root RectTransform of a screen-space canvas is driven by the canvas: its rect is the
// screen size divided by the canvas scale factor. Layout is computed when read, so a change
// anywhere shows at once in every rect below it.

#include <array>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/ui/clone.h"
#include "platform/ui/math.h"

namespace platform::ui {

class Transform : public engine::Component, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  // The object's transform, a plain Transform added when it has none (nullptr for nullptr).
  static Transform* Of(engine::GameObject* object);
  static Transform* Of(const engine::Component* component);

  // The parent object's transform (nullptr for a root object).
  Transform* Parent() const;
  // Re-parents the object. worldPositionStays keeps the world position, rotation and scale
  // (as far as the new parent allows); false keeps the local values. False when refused.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const;
  Transform* GetChild(int index) const;  // nullptr outside the range
  // A descendant by name path ("a/b"), inactive ones too.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling();
  void SetAsLastSibling();

  // Local values (relative to the parent).
  virtual Vector3 LocalPosition() const { return local_position_; }
  virtual void SetLocalPosition(Vector3 p) { local_position_ = p; }
  virtual Quaternion LocalRotation() const { return local_rotation_; }
  virtual void SetLocalRotation(Quaternion q) { local_rotation_ = q.Normalized(); }
  Vector3 LocalEulerAngles() const { return LocalRotation().EulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
  // A negative x mirrors the object and everything below it.
  virtual Vector3 LocalScale() const { return local_scale_; }
  virtual void SetLocalScale(Vector3 s) { local_scale_ = s; }

  // World values.
  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // The product of the scales up the hierarchy (rotations ignored).
  Vector3 LossyScale() const;

  Matrix4x4 LocalMatrix() const;
  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
  Vector3 TransformPoint(Vector3 local) const { return LocalToWorldMatrix().MultiplyPoint(local); }
  Vector3 InverseTransformPoint(Vector3 world) const { return WorldToLocalMatrix().MultiplyPoint(world); }
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }

  // Moves by `delta` in world space.
  void Translate(Vector3 delta) { SetPosition(Position() + delta); }
  // Turns by Euler angles about the object's own axes.
  void Rotate(Vector3 degrees) { SetLocalRotation(LocalRotation() * Quaternion::Euler(degrees)); }
  // Turns about a world-space point and axis: the position circles the point and the
  // rotation turns with it.
  void RotateAround(Vector3 point, Vector3 axis, float degrees);

 private:
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::one();
};

// The transform of a UI element: a rectangle placed by anchors inside its parent's rectangle.
// The stored values are public fields; the derived ones are methods.
class RectTransform : public Transform {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

  static RectTransform* Of(engine::GameObject* object);  // nullptr when it has none
  static RectTransform* Of(const engine::Component* component);

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // The rectangle in local space, relative to the pivot.
  Rect GetRect() const;
  Vector2 Size() const { return GetRect().size(); }
  // The rectangle that the parent gives: the parent's rect, a screen-space canvas's screen
  // rect for the canvas root, an empty rect at the origin without a parent RectTransform.
  Rect ParentRect() const;

  Vector2 OffsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
  Vector2 OffsetMax() const { return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot); }
  // Move one corner, keeping the other where it is.
  void SetOffsetMin(Vector2 offset);
  void SetOffsetMax(Vector2 offset);
  // Sets the size along one axis (the anchors stay; the pivot stays in place).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors to the parent's edge, `inset` units from it, with this size along that axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
  // Stretches over the whole parent (anchors 0..1, offsets zero).
  void Stretch();

  // The four corners in world space: bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetWorldCorners() const;
  std::array<Vector3, 4> GetLocalCorners() const;
  // The axis-aligned box around the world corners.
  Rect WorldRect() const;
  // The point is inside the rect (screen or world point; rotation and mirroring honoured).
  bool ContainsWorldPoint(Vector2 world) const;

  // Driven by a screen-space canvas on this object: position, rotation and scale come from
  // the screen and the canvas, and the setters change nothing that shows.
  bool DrivenByCanvas() const;

  Vector3 LocalPosition() const override;
  void SetLocalPosition(Vector3 p) override;
  Quaternion LocalRotation() const override;
  Vector3 LocalScale() const override;

 private:
  // Reference point of anchoredPosition in the parent's space.
  Vector2 AnchorReference() const;
  float z_ = 0;
};

}  // namespace platform::ui
