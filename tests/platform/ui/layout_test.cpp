/*
 * Checks where UI boxes end up on screen, using expected numbers worked out by hand. The
 * parameterised test builds one canvas and one box for each table row and compares the box's local
 * rect and its pixel rect. The later tests build small hierarchies and change one property at a
 * time, so each expectation depends on the edits made above it in the same test. They cover
 * offsets and nested anchors, rotation and mirroring, plain transforms with re-parenting, and
 * canvas order with group alpha. World coordinates are screen pixels with y growing upwards.
 */
#include <gmock/gmock.h>

#include "ui_fixture.h"

namespace ui_test {
namespace {

// The table rows fill this aggregate by position, so reordering or inserting a field silently
// shifts the values in every row.
struct LayoutCase {
  const char* name;
  int screen_w, screen_h;
  Vector2 reference;
  // 0 scales the canvas by screen width over reference width, 1 by the heights.
  float match;
  Vector2 anchor_min, anchor_max, pivot, anchored, size_delta;
  // Measured from the pivot, which is the origin: a 100 x 50 box with its pivot at the top left
  // gives {0, -50, 100, 50}.
  Rect want_rect;   // local rect
  // The canvas scale is included here, so 200 x 100 units at scale 0.5 become 100 x 50 pixels.
  Rect want_world;  // screen pixels
};

class Layout : public UITest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, RectAndScreenPlacement) {
  const LayoutCase& c = GetParam();
  Screen::SetSize(c.screen_w, c.screen_h);
  Canvas* canvas = CreateCanvas("Canvas", c.reference, c.match);
  GameObject* g = CreateUIObject("Box", canvas->gameObject());
  auto* rt = RectTransform::Of(g);
  rt->anchorMin = c.anchor_min;
  rt->anchorMax = c.anchor_max;
  rt->pivot = c.pivot;
  rt->anchoredPosition = c.anchored;
  rt->sizeDelta = c.size_delta;
  // The case name is streamed so that a failure says which row broke.
  EXPECT_EQ(rt->GetRect(), c.want_rect) << c.name;
  EXPECT_EQ(rt->WorldRect(), c.want_world) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    HandComputed, Layout,
    ::testing::Values(
        // Centred anchors: the anchored position is the offset from the canvas centre (540, 960).
        LayoutCase{"fixed centre",
                   1080,
                   1920,
                   {1080, 1920},
                   0,
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {50, -30},
                   {200, 100},
                   {-100, -50, 200, 100},
                   {490, 880, 200, 100}},
        // Stretched: size = parent size + sizeDelta; offsets (10, 20) and (-30, -40).
        LayoutCase{"stretched",
                   1080,
                   1920,
                   {1080, 1920},
                   0,
                   {0, 0},
                   {1, 1},
                   {0.5f, 0.5f},
                   {-10, -10},
                   {-40, -60},
                   {-520, -930, 1040, 1860},
                   {10, 20, 1040, 1860}},
        // Top-left corner with a top-left pivot, 20 in from both edges.
        LayoutCase{"top left",
                   1080,
                   1920,
                   {1080, 1920},
                   0,
                   {0, 1},
                   {0, 1},
                   {0, 1},
                   {20, -20},
                   {100, 50},
                   {0, -50, 100, 50},
                   {20, 1850, 100, 50}},
        // Right edge, vertically stretched, pivot at the right.
        LayoutCase{"right strip",
                   1080,
                   1920,
                   {1080, 1920},
                   0,
                   {1, 0},
                   {1, 1},
                   {1, 0.5f},
                   {0, 0},
                   {120, 0},
                   {-120, -960, 120, 1920},
                   {960, 0, 120, 1920}},
        // Half-size screen, width matched: scale 0.5, canvas 1080 x 1920 units.
        LayoutCase{"scaled by width",
                   540,
                   960,
                   {1080, 1920},
                   0,
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {100, 0},
                   {200, 100},
                   {-100, -50, 200, 100},
                   {270, 455, 100, 50}},
        // Square screen, height matched: scale 1080/1920 = 0.5625, canvas 1920 x 1920 units;
        // a box stretched over the left half is 960 units = 540 pixels wide.
        LayoutCase{"scaled by height",
                   1080,
                   1080,
                   {1080, 1920},
                   1,
                   {0, 0},
                   {0.5f, 1},
                   {0.5f, 0.5f},
                   {0, 0},
                   {0, 0},
                   {-480, -960, 960, 1920},
                   {0, 0, 540, 1080}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so spaces are
      // replaced. The names must also stay unique within the suite.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(UITest, OffsetsAndNestedAnchors) {
  Canvas* canvas = CreateCanvas("Canvas");
  GameObject* panel = CreateUIObject("Panel", canvas->gameObject());
  auto* prt = RectTransform::Of(panel);
  prt->Stretch();
  prt->SetOffsetMin({10, 20});
  prt->SetOffsetMax({-30, -40});
  EXPECT_EQ(prt->OffsetMin(), Vector2(10, 20));
  EXPECT_EQ(prt->OffsetMax(), Vector2(-30, -40));
  // sizeDelta is the upper offset minus the lower one: -30 - 10 = -40 and -40 - 20 = -60.
  EXPECT_EQ(prt->sizeDelta, Vector2(-40, -60));
  EXPECT_EQ(prt->WorldRect(), Rect(10, 20, 1040, 1860));

  // A child at the panel's right middle, pivot right: its right edge on the panel's.
  GameObject* child = CreateUIObject("Child", panel);
  auto* crt = RectTransform::Of(child);
  crt->anchorMin = crt->anchorMax = {1, 0.5f};
  crt->pivot = {1, 0.5f};
  crt->sizeDelta = {200, 80};
  // The panel spans x 10 to 1050 and y 20 to 1880. The child's right edge is at 1050, so it starts
  // at 1050 - 200 = 850; its middle is at 950, so it starts at 950 - 40 = 910.
  EXPECT_EQ(crt->WorldRect(), Rect(850, 910, 200, 80));
  // localPosition and anchoredPosition describe the same place.
  crt->SetLocalPosition({0, 0, 0});
  // Local zero is the panel's pivot, its centre at (530, 950). The anchor is on the right edge,
  // half of 1040 away, hence -520.
  EXPECT_EQ(crt->anchoredPosition, Vector2(-520, 0));
  EXPECT_EQ(crt->Position(), Vector3(530, 950, 0));
  crt->SetPosition({100, 100, 0});
  EXPECT_EQ(crt->Position(), Vector3(100, 100, 0));

  // Resizing the parent keeps anchored children on their anchors.
  crt->anchoredPosition = {0, 0};
  // The panel's right edge moves from 1050 to 1080 - 130 = 950, and the child's right edge must
  // follow it.
  prt->SetOffsetMax({-130, -40});
  EXPECT_EQ(crt->WorldRect().xMax(), 950.0f);

  // Both horizontal anchors are at the same x, so the parent's width adds nothing to the requested
  // size.
  crt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
  EXPECT_EQ(crt->GetRect().width, 300.0f);
  crt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 5, 40);
  // The panel's top is at 1920 - 40 = 1880, and the inset is measured down from there.
  EXPECT_EQ(crt->WorldRect().yMax(), 1880.0f - 5);
  EXPECT_EQ(crt->GetRect().height, 40.0f);
}

TEST_F(UITest, RotationMirroringAndSiblings) {
  Canvas* canvas = CreateCanvas("Canvas");
  GameObject* box = CreateUIObject("Box", canvas->gameObject());
  auto* rt = RectTransform::Of(box);
  rt->sizeDelta = {200, 100};
  rt->SetLocalEulerAngles({0, 0, 90});
  EXPECT_NEAR(rt->LocalEulerAngles().z, 90, 1e-3);
  // A quarter turn about the centre (540, 960) swaps the extents: 100 wide from 490, 200 high from
  // 860.
  EXPECT_EQ(rt->WorldRect(), Rect(490, 860, 100, 200));
  // The test follows the turned shape. This point is 90 above the centre, within the half length
  // of 100; the next is 90 to the right, beyond the half width of 50. Without the turn both
  // answers would be reversed.
  EXPECT_TRUE(rt->ContainsWorldPoint({540, 1050}));
  EXPECT_FALSE(rt->ContainsWorldPoint({630, 960}));

  // A child keeps its place relative to the turned parent.
  GameObject* child = CreateUIObject("Child", box);
  auto* crt = RectTransform::Of(child);
  crt->anchoredPosition = {50, 0};
  // The parent's x axis now points up, so 50 along it raises y from 960 to 1010.
  EXPECT_EQ(crt->Position(), Vector3(540, 1010, 0));
  EXPECT_NEAR(crt->EulerAngles().z, 90, 1e-3);

  // Mirroring: the bottom-left corner is drawn on the right.
  rt->SetLocalEulerAngles({0, 0, 0});
  rt->SetLocalScale({-1, 1, 1});
  auto corners = rt->GetWorldCorners();
  // Corner 0 is local (-100, -50). Negating x puts it 100 to the right of the centre, at 640.
  EXPECT_EQ(corners[0], Vector3(640, 910, 0));
  // The child's offset of 50 is mirrored too: 540 - 50 = 490.
  EXPECT_EQ(crt->Position(), Vector3(490, 960, 0));

  // RotateAround a point: a quarter turn about the canvas centre.
  rt->SetLocalScale({1, 1, 1});
  rt->anchoredPosition = {100, 0};
  // The box starts 100 to the right of the centre and swings to 100 above it, turning by the same
  // angle.
  rt->RotateAround({540, 960, 0}, {0, 0, 1}, 90);
  EXPECT_EQ(rt->Position(), Vector3(540, 1060, 0));
  EXPECT_NEAR(rt->EulerAngles().z, 90, 1e-3);

  GameObject* a = CreateUIObject("A", canvas->gameObject());
  GameObject* b = CreateUIObject("B", canvas->gameObject());
  // Box, A and B are the canvas's children in creation order; the object under Box does not count.
  EXPECT_EQ(Transform::Of(b)->GetSiblingIndex(), 2);
  // The order becomes B, Box, A, then Box, B, A after the index is set to 1, and finally B, A,
  // Box.
  Transform::Of(b)->SetAsFirstSibling();
  EXPECT_EQ(canvas->gameObject()->GetChild(0), b);
  Transform::Of(b)->SetSiblingIndex(1);
  EXPECT_EQ(canvas->gameObject()->GetChild(1), b);
  Transform::Of(box)->SetAsLastSibling();
  EXPECT_EQ(canvas->gameObject()->GetChild(2), box);
  EXPECT_EQ(Transform::Of(a)->GetSiblingIndex(), 1);
}

TEST_F(UITest, WorldTransformsAndReparenting) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* child = GameObject::Create("Child", parent);
  Transform* p = Transform::Of(parent);
  Transform* c = Transform::Of(child);
  p->SetPosition({10, 0, 0});
  p->SetLocalScale({2, 2, 1});
  c->SetLocalPosition({1, 1, 0});
  // The parent's scale applies before its position: 10 + 1 x 2 = 12 and 0 + 1 x 2 = 2.
  EXPECT_EQ(c->Position(), Vector3(12, 2, 0));
  EXPECT_EQ(c->LossyScale(), Vector3(2, 2, 1));
  EXPECT_EQ(p->InverseTransformPoint({12, 2, 0}), Vector3(1, 1, 0));
  // Re-parenting to the root keeps the world placement.
  c->SetParent(nullptr);
  EXPECT_EQ(c->Position(), Vector3(12, 2, 0));
  // With no parent left to supply it, the factor of 2 moves into the child's own scale.
  EXPECT_EQ(c->LocalScale(), Vector3(2, 2, 1));
  // ... or the local values.
  c->SetParent(p, false);
  // The local position stays (12, 2) and is scaled again: 10 + 12 x 2 = 34 and 2 x 2 = 4.
  EXPECT_EQ(c->Position(), Vector3(34, 4, 0));
  EXPECT_EQ(Quaternion::Euler(0, 0, 450), Quaternion::Euler(0, 0, 90));
  Vector3 e = Quaternion::Euler(30, 40, 50).EulerAngles();
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 40, 1e-3);
  EXPECT_NEAR(e.z, 50, 1e-3);
}

TEST_F(UITest, CanvasGroupsAndDrawOrder) {
  Canvas* low = CreateCanvas("Low", {1080, 1920}, 0, 5);
  Canvas* high = CreateCanvas("High", {1080, 1920}, 0, 10);
  Canvas* top_by_order = CreateCanvas("Late", {1080, 1920}, 0, 5);
  // Canvases sort by ascending order value, here 5, 10 and 5. The two equal ones keep their
  // creation order.
  EXPECT_THAT(Canvas::SortedCanvases(), ::testing::ElementsAre(low, top_by_order, high));

  Image* a = CreatePanel("A", low->gameObject());
  GameObject* group_obj = CreateUIObject("Group", low->gameObject());
  Image* b = CreateImage("B", group_obj);
  auto* outer = low->gameObject()->AddComponent<CanvasGroup>();
  auto* inner = group_obj->AddComponent<CanvasGroup>();
  outer->alpha = 0.5f;
  inner->alpha = 0.5f;
  b->color = Color(1, 1, 1, 0.8f);
  // Group alphas multiply down the hierarchy: 0.8 x 0.5 x 0.5 = 0.2. A sits outside the inner
  // group and is halved once.
  EXPECT_FLOAT_EQ(b->FinalColor().a, 0.2f);
  EXPECT_FLOAT_EQ(a->FinalColor().a, 0.5f);
  inner->ignoreParentGroups = true;
  // The outer factor drops out, leaving 0.8 x 0.5.
  EXPECT_FLOAT_EQ(b->FinalColor().a, 0.4f);
  EXPECT_THAT(low->GraphicsInDrawOrder(), ::testing::ElementsAre(a, b));
  group_obj->SetActive(false);
  EXPECT_THAT(low->GraphicsInDrawOrder(), ::testing::ElementsAre(a));
}

}  // namespace
}  // namespace ui_test
