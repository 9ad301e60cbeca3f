// The walk over the UI model that RenderFrame() draws (see renderer.h for the order).
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/render/font_book.h"
#include "platform/render/image_draw.h"
#include "platform/render/painter.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_book.h"
#include "platform/render/text_draw.h"
#include "platform/text/text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/gui.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace platform::render {

namespace {

Rgba ToRgba(const ui::Color& c) { return {c.r, c.g, c.b, c.a}; }

// The x, y part of an affine 4x4 matrix.
Affine FromMatrix(const ui::Matrix4x4& m) {
  // Takes the x axis column, the y axis column and then the translation; the z terms are dropped.
  return {m.m[0][0], m.m[1][0], m.m[0][1], m.m[1][1], m.m[0][3], m.m[1][3]};
}

RectF FromRect(const ui::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Screen coordinates (pixels, y-up) to frame pixels (y-down).
Affine ScreenToFrame(int frame_w, int frame_h) {
  // At least 1, to keep the divisions below defined. With a 1280 x 720 screen and a 640 x 360
  // frame both scales are 0.5, so screen y = 0 lands on frame y = 360 and y = 720 on 0.
  float sw = static_cast<float>(std::max(1, engine::Screen::Width()));
  float sh = static_cast<float>(std::max(1, engine::Screen::Height()));
  float sx = static_cast<float>(frame_w) / sw, sy = static_cast<float>(frame_h) / sh;
  return {sx, 0, 0, -sy, 0, static_cast<float>(frame_h)};
}

DrawFill ToFill(ui::Image::FillMethod m) {
  switch (m) {
    case ui::Image::FillMethod::Horizontal: return DrawFill::Horizontal;
    case ui::Image::FillMethod::Vertical: return DrawFill::Vertical;
    case ui::Image::FillMethod::Radial90: return DrawFill::Radial90;
    case ui::Image::FillMethod::Radial180: return DrawFill::Radial180;
    default: return DrawFill::Radial360;
  }
}

void Align(ui::TextAlignment a, HAlign& h, VAlign& v) {
  // Relies on the enum running in rows of three, left to right and top to bottom: 5 gives column 2
  // (right) and row 1 (middle). Reordering the enum breaks this.
  int i = static_cast<int>(a);
  h = i % 3 == 0 ? HAlign::Left : i % 3 == 1 ? HAlign::Center : HAlign::Right;
  v = i / 3 == 0 ? VAlign::Top : i / 3 == 1 ? VAlign::Middle : VAlign::Bottom;
}

// What an image or a sprite renderer needs of a sprite: its texture (picture or
// placeholder) with borders in texture pixels and their size in local units per pixel.
struct SpriteLook {
  const SpriteTexture* tex = nullptr;
  Borders borders;
  float border_scale = 1;
};

SpriteLook Look(SpriteBook& book, const ui::Sprite& s, float units_per_sprite_pixel) {
  SpriteLook look;
  // Sprites that name no texture are looked up by their own name.
  look.tex = &book.Get(s.texture.empty() ? s.name : s.texture);
  float tex_w = static_cast<float>(std::max(1, look.tex->texture.w));
  // A sprite without a width is taken to be as wide as its texture, which makes k below 1.
  float sprite_w = s.size.x > 0 ? s.size.x : tex_w;
  if (s.HasBorder()) {
    // The sprite's borders are in its own pixels; the texture may be another size.
    float k = tex_w / sprite_w;
    // A 10-pixel border of a 50-pixel sprite on a 100-pixel texture has k = 2: it becomes 20
    // texture pixels, and the scale is halved so that it still covers 10 sprite pixels' worth of
    // units.
    look.borders = {s.borderLeft * k, s.borderBottom * k, s.borderRight * k, s.borderTop * k};
    look.border_scale = units_per_sprite_pixel / k;
  } else if (look.tex->placeholder) {
    // A placeholder's borders are in its own texture pixels already, so they need no conversion.
    look.borders = look.tex->borders;
    look.border_scale = units_per_sprite_pixel;
  }
  return look;
}

}  // namespace

// Draws one frame in three passes, World, Canvases and Gui, each painting over the one before.
// Local units go through a transform's matrix, for world content also through the camera, and last
// through screen_ to frame pixels. The canvas pass sets world_canvas_, and ToFrame reads it to
// decide whether the camera takes part, so it must be right before a graphic is drawn.
class SceneDrawer {
 public:
  SceneDrawer(Painter& p, SpriteBook& sprites, int w, int h)
      : p_(p), sprites_(sprites), screen_(ScreenToFrame(w, h)) {}

  // Sprites and particle effects by sorting layer, then order in layer, then hierarchy.
  void World() {
    ui::Camera* cam = ui::Camera::Main();
    engine::Engine* e = engine::Engine::Current();
    if (!cam || !e) return;
    struct Entry {
      int rank, order;
      ui::SpriteRenderer* sprite;
      ui::ParticleSystem* particles;
    };
    std::vector<Entry> all;
    for (engine::Behaviour* b : e->FindObjectsOfType<engine::Behaviour>()) {
      // Playing effects that belong to a sorting canvas are left out of this list, because
      // Canvases draws them over that canvas's graphics; taking them here too would show them
      // twice.
      if (!b->IsActiveAndEnabled()) continue;
      if (auto* sr = dynamic_cast<ui::SpriteRenderer*>(b))
        all.push_back({ui::SortingLayers::Rank(sr->SortingLayerName()), sr->sortingOrder, sr, nullptr});
      else if (auto* ps = dynamic_cast<ui::ParticleSystem*>(b);
               ps && ps->IsPlaying() && !ui::Canvas::SortingCanvasOf(ps->gameObject()))
        all.push_back({ui::SortingLayers::Rank(ps->SortingLayerName()), ps->sortingOrder, nullptr, ps});
    }
    // The sort must be stable: entries with equal layer and order keep the order in which the
    // engine returned them.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
    for (const Entry& en : all) {
      if (en.sprite)
        DrawSprite(*cam, *en.sprite);
      else
        DrawParticles(cam, *en.particles);
    }
  }

  // The search for effects below a canvas can also reach those of a nested canvas. Comparing their
  // sorting canvas with the current one leaves each effect to the canvas it belongs to.
  void Canvases() {
    for (ui::Canvas* c : ui::Canvas::SortedCanvases()) {
      if (c->renderMode == ui::RenderMode::WorldSpace) {
        ui::Camera* cam = ui::Camera::Main();
        if (!cam) continue;
        // Makes ToFrame send this canvas's graphics through the camera; the other branch clears
        // it, so a screen canvas drawn after a world one isn't affected.
        world_canvas_ = cam;
      } else {
        world_canvas_ = nullptr;
      }
      for (ui::Graphic* g : c->GraphicsInDrawOrder()) DrawGraphic(*g);
      // Effects inside the canvas, over its graphics, in screen pixels.
      for (ui::ParticleSystem* ps : c->gameObject()->GetComponentsInChildren<ui::ParticleSystem>())
        if (ps->IsActiveAndEnabled() && ps->IsPlaying() && ui::Canvas::SortingCanvasOf(ps->gameObject()) == c)
          DrawParticles(nullptr, *ps);
    }
    world_canvas_ = nullptr;
  }

 private:
  // World units to screen pixels through the camera, for a point at depth z.
  Affine WorldToScreen(const ui::Camera& cam, float z) const {
    ui::Vector3 c = cam.Position();
    float view_h = cam.ViewHeightAtDistance(z - c.z);
    // Screen pixels per world unit: a 720-pixel screen showing 10 units gives 72. A zero view
    // height falls back to 1 instead of dividing by it.
    float k = view_h != 0 ? static_cast<float>(engine::Screen::Height()) / view_h : 1.0f;
    // Applied right to left: the camera's position moves to the origin, units become pixels, and
    // the origin moves to the screen's centre. With k = 72, a camera at x = 2 and a 1280-pixel
    // screen, a point at x = 3 lands on 72 + 640 = 712.
    return Affine::Translate(static_cast<float>(engine::Screen::Width()) / 2,
                             static_cast<float>(engine::Screen::Height()) / 2) *
           Affine::Scale(k, k) * Affine::Translate(-c.x, -c.y);
  }

  Affine ToFrame(const ui::Transform& t) const {
    Affine local = FromMatrix(t.LocalToWorldMatrix());
    // Depth comes from the transform's own position, so parts of a world canvas at different z get
    // their own scale.
    if (world_canvas_) return screen_ * WorldToScreen(*world_canvas_, t.Position().z) * local;
    return screen_ * local;
  }

  void DrawSprite(const ui::Camera& cam, const ui::SpriteRenderer& sr) {
    const ui::SpritePtr& sp = sr.GetSprite();
    if (!sp || sr.color.a <= 0) return;
    ui::Transform* t = ui::Transform::Of(sr.gameObject());
    if (!t) return;
    ui::Vector2 size = sp->WorldSize();
    // The pivot is a fraction of the size and lies at the local origin: a 2 x 1 sprite with pivot
    // (0.5, 0.5) spans -1 to 1 and -0.5 to 0.5.
    RectF rect{-sp->pivot.x * size.x, -sp->pivot.y * size.y, size.x, size.y};
    // The flip is the rightmost factor and so acts first, mirroring the sprite about its pivot
    // before any rotation or scaling.
    Affine m = screen_ * WorldToScreen(cam, t->Position().z) * FromMatrix(t->LocalToWorldMatrix()) *
               Affine::Scale(sr.flipX ? -1.0f : 1.0f, sr.flipY ? -1.0f : 1.0f);
    float ppu = sp->pixelsPerUnit > 0 ? sp->pixelsPerUnit : 100;
    SpriteLook look = Look(sprites_, *sp, 1.0f / ppu);
    ImageSpec s;
    s.texture = look.tex->texture.tex;
    s.tex_w = look.tex->texture.w;
    s.tex_h = look.tex->texture.h;
    s.color = ToRgba(sr.color);
    // The borders are handed on for placeholders alone; a real picture keeps the spec's default
    // type here, even if its sprite has borders.
    if (look.tex->placeholder) {
      s.color = s.color * look.tex->tint;
      s.type = DrawType::Sliced;
      s.borders = look.borders;
      s.border_scale = look.border_scale;
    }
    DrawImage(p_, m, rect, s);
    if (look.tex->placeholder) DrawPlaceholderLabel(p_, m, rect, *look.tex, ToRgba(sr.color));
  }

  // No particles are simulated: a playing effect shows as a ring of soft dots in its start
  // colour that widens and fades once a second, so the screen shows where it plays.
  void DrawParticles(const ui::Camera* cam, const ui::ParticleSystem& ps) {
    ui::Transform* t = ui::Transform::Of(ps.gameObject());
    const Texture& dot = sprites_.Dot();
    if (!t || !dot.tex || ps.startColor.a <= 0) return;
    ui::Vector3 pos = t->Position();
    ui::Vector3 scale = t->LossyScale();
    // Mean of the x and y scale without their signs, so mirroring does not matter; the floor keeps
    // a ring scaled to nothing from collapsing.
    float k = std::max(0.05f, (std::fabs(scale.x) + std::fabs(scale.y)) / 2);
    // In the world one unit of the ring is a world unit; on a canvas, 80 screen pixels.
    Affine m = cam ? screen_ * WorldToScreen(*cam, pos.z) * Affine::Translate(pos.x, pos.y) * Affine::Scale(k, k)
                   : screen_ * Affine::Translate(pos.x, pos.y) * Affine::Scale(80 * k, 80 * k);
    // Runs from 0 to just under 1 in each second of the effect's time. At 0.5 the alpha is down to
    // 60% and the radius is 0.45 units, which is 36 screen pixels on a canvas at scale 1.
    float phase = static_cast<float>(std::fmod(static_cast<double>(ps.Time()), 1.0));
    Rgba c = ToRgba(ps.startColor);
    c.a *= 1 - 0.8f * phase;
    float radius = 0.15f + 0.6f * phase, size = 0.12f;
    for (int i = 0; i < 10; ++i) {
      // The step is a tenth of a full turn in radians, spacing ten dots evenly; adding the phase
      // also turns the ring as it widens.
      float a = static_cast<float>(i) * 0.6283185f + phase;
      p_.Quad(dot.tex, m, {radius * std::cos(a) - size / 2, radius * std::sin(a) - size / 2, size, size},
              {0, 0, 1, 1}, c);
    }
  }

  void DrawGraphic(ui::Graphic& g) {
    // Scroll views show their content only inside the viewport (a paged list inside its
    // own rect), as a mask on the viewport does in the phone engine.
    int clips = 0;
    // Climbs through all ancestors, since scroll views can be nested. Each clip narrows the
    // current one, and `clips` counts the pushes so that the same number is popped after drawing.
    for (engine::GameObject* a = g.gameObject()->Parent(); a; a = a->Parent()) {
      ui::RectTransform* view = nullptr;
      if (auto* sr = a->GetComponent<ui::ScrollRect>(); sr && sr->Enabled()) view = sr->Viewport();
      if (auto* snap = a->GetComponent<ui::HorizontalScrollSnap>(); snap && snap->Enabled())
        view = ui::RectTransform::Of(a);
      // The viewport's own graphic, and graphics outside the viewport such as a scrollbar beside
      // it, are not clipped by it.
      if (!view || view->gameObject() == g.gameObject() || !IsAncestor(view->gameObject(), g.gameObject()))
        continue;
      p_.PushClip(ToFrame(*view), FromRect(view->GetRect()));
      ++clips;
    }
    // Graphics of other kinds draw nothing, but still reach the pops below.
    if (auto* img = dynamic_cast<ui::Image*>(&g)) {
      DrawUiImage(*img);
    } else if (auto* label = dynamic_cast<ui::TextLabel*>(&g)) {
      DrawLabel(*label);
    }
    while (clips-- > 0) p_.PopClip();
  }

  static bool IsAncestor(const engine::GameObject* a, const engine::GameObject* g) {
    // Starts at the parent, so an object does not count as its own ancestor.
    for (const engine::GameObject* p = g->Parent(); p; p = p->Parent())
      if (p == a) return true;
    return false;
  }

  void DrawUiImage(ui::Image& img) {
    ui::RectTransform* rt = img.GetRectTransform();
    if (!rt) return;
    ui::Color c = img.FinalColor();
    if (c.a <= 0) return;
    Affine m = ToFrame(*rt);
    RectF rect = FromRect(img.DrawRect());
    ImageSpec s;
    s.color = ToRgba(c);
    // Tiled starts out as Sliced: this is the look that remains when the tiling further down does
    // not apply or gives up.
    s.type = img.type == ui::Image::Type::Sliced || img.type == ui::Image::Type::Tiled ? DrawType::Sliced
             : img.type == ui::Image::Type::Filled                                      ? DrawType::Filled
                                                                                       : DrawType::Simple;
    s.fill = ToFill(img.fillMethod);
    s.fill_origin = img.fillOrigin;
    s.fill_amount = img.FillAmount();
    s.clockwise = img.fillClockwise;
    if (auto* grad = img.GetComponent<ui::ColorGradient>(); grad && grad->IsActiveAndEnabled()) {
      s.gradient = true;
      s.bottom_left = ToRgba(grad->bottomLeft);
      s.bottom_right = ToRgba(grad->bottomRight);
      s.top_left = ToRgba(grad->topLeft);
      s.top_right = ToRgba(grad->topRight);
    }
    const ui::SpritePtr& sp = img.GetSprite();
    const SpriteTexture* tex = nullptr;
    if (sp) {
      // Canvas units per sprite pixel: the engine's reference of 100 pixels per unit.
      float ppu = sp->pixelsPerUnit > 0 ? sp->pixelsPerUnit : 100;
      // Canvas units per sprite pixel, used for the border widths: 50 pixels per unit gives 2, and
      // 100 gives 1.
      SpriteLook look = Look(sprites_, *sp, 100.0f / ppu);
      tex = look.tex;
      s.texture = tex->texture.tex;
      s.tex_w = tex->texture.w;
      s.tex_h = tex->texture.h;
      s.borders = look.borders;
      s.border_scale = look.border_scale;
      if (tex->placeholder) {
        s.color = s.color * tex->tint;
        if (s.type == DrawType::Simple) s.type = DrawType::Sliced;  // keep the round corners
      }
    }
    // Placeholders are not tiled. When DrawTiled returns false it has drawn nothing, and the image
    // falls through to the single draw below.
    if (img.type == ui::Image::Type::Tiled && sp && tex && !tex->placeholder && DrawTiled(m, rect, s, *sp)) return;
    DrawImage(p_, m, rect, s);
    // The label gets the image's colour without the placeholder's tint, which was multiplied into
    // the spec alone. Filled images go without a label.
    if (tex && tex->placeholder && s.type != DrawType::Filled)
      DrawPlaceholderLabel(p_, m, rect, *tex, ToRgba(c), HasOwnLabel(img.gameObject()));
  }

  // A tiled image repeats its sprite at the sprite's own size from the rect's lower-left
  // corner, cut at the rect. False when the tiles would be too many (drawn stretched then).
  bool DrawTiled(const Affine& m, RectF rect, const ImageSpec& spec, const ui::Sprite& sprite) {
    float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100;
    // Tile size in canvas units: 64 pixels at 50 pixels per unit make a tile of 128. A sprite
    // without a size returns false here, as its step would never advance the loops.
    float tw = sprite.size.x * 100 / ppu, th = sprite.size.y * 100 / ppu;
    if (tw <= 0 || th <= 0) return false;
    // A 200 x 100 rect with 64 x 64 tiles needs 4 * 2 = 8 of them. The count is a double so that
    // tiny tiles cannot overflow it before the limit is tested.
    double count = std::ceil(rect.w / tw) * std::ceil(rect.h / th);
    if (count > 4096) return false;
    ImageSpec tile = spec;
    tile.type = DrawType::Simple;
    // A gradient would start again in each tile.
    tile.gradient = false;
    // Tiles are drawn whole, so the last column and row may stick out of the rect; the clip cuts
    // them. It comes after the early returns, which keeps pushes and pops paired.
    p_.PushClip(m, rect);
    for (float y = rect.y; y < rect.yMax(); y += th)
      for (float x = rect.x; x < rect.xMax(); x += tw) DrawImage(p_, m, {x, y, tw, th}, tile);
    p_.PopClip();
    return true;
  }

  void DrawLabel(ui::TextLabel& label) {
    ui::RectTransform* rt = label.GetRectTransform();
    if (!rt) return;
    float group_alpha = ui::CanvasGroup::EffectiveAlpha(label.gameObject());
    // The tint and the group alpha multiply the colour of each run as well as the label's own, so
    // coloured passages fade with the rest.
    ui::Color factor = label.tint;
    factor.a *= group_alpha;
    if (factor.a <= 0) return;
    ui::TextRun base;
    // The label's own settings are the starting style for the rich text parser, which splits the
    // text into runs.
    base.bold = ui::HasStyle(label.fontStyle, ui::FontStyle::Bold);
    base.italic = ui::HasStyle(label.fontStyle, ui::FontStyle::Italic);
    base.underline = ui::HasStyle(label.fontStyle, ui::FontStyle::Underline);
    base.strikethrough = ui::HasStyle(label.fontStyle, ui::FontStyle::Strikethrough);
    base.size = label.fontSize;
    base.color = label.color;
    base.font = label.Font();
    TextSpec spec;
    for (const ui::TextRun& r : ui::ParseRichText(label.GetText(), base, label.richText)) {
      TextRunSpec run;
      run.text = r.text;
      // A run is bold by its style or by its font's name, since the spec carries a flag and not a
      // font.
      run.bold = r.bold || FontNameIsBold(r.font);
      run.italic = r.italic;
      run.underline = r.underline;
      run.strike = r.strikethrough;
      run.size = r.size;
      run.color = ToRgba(r.color * factor);
      spec.runs.push_back(std::move(run));
    }
    spec.font_size = label.fontSize > 0 ? label.fontSize : 1;
    spec.color = ToRgba(label.color * factor);
    Align(label.alignment, spec.h, spec.v);
    spec.wrap = label.enableWordWrapping;
    spec.auto_size = label.enableAutoSizing;
    spec.min_size = label.fontSizeMin;
    spec.max_size = label.fontSizeMax;
    spec.overflow = label.allowOverflow;
    if (auto* curved = label.GetComponent<ui::CurvedText>(); curved && curved->IsActiveAndEnabled())
      spec.curve = curved->curveScale;
    ui::Rect r = rt->GetRect();
    // y points up, so the bottom margin moves the origin: a 40-high rect with margins of 4 at the
    // top and 6 at the bottom starts 6 higher and is 30 high.
    RectF inner{r.x + label.marginLeft, r.y + label.marginBottom,
                r.width - label.marginLeft - label.marginRight, r.height - label.marginTop - label.marginBottom};
    Affine m = ToFrame(*rt);
    if (!spec.runs.empty() && inner.w > 0 && inner.h > 0) DrawText(p_, m, inner, spec);
    // Called outside the test above, so an empty field that is focused still shows its caret.
    DrawCaret(label, m, inner, spec);
  }

  // An active label directly on or below the image (a button's text).
  static bool HasOwnLabel(engine::GameObject* g) {
    // A label on the object itself counts whether or not it is active; below it, direct children
    // alone are searched, not deeper ones.
    if (g->GetComponent<ui::TextLabel>()) return true;
    for (engine::GameObject* child : g->Children())
      if (child->ActiveInHierarchy() && child->GetComponent<ui::TextLabel>()) return true;
    return false;
  }

  static bool FontNameIsBold(const std::string& font) {
    std::string lower;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be.
    for (char ch : font) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    return lower.find("bold") != std::string::npos;
  }

  // A focused input field shows a caret after the text (blinking, about twice a second).
  void DrawCaret(ui::TextLabel& label, const Affine& m, RectF inner, const TextSpec& spec) {
    engine::GameObject* go = label.gameObject();
    ui::InputField* field = nullptr;
    // Climbs from the label to an input field that uses this very label as its text. A field's
    // placeholder label does not match and gets no caret.
    for (engine::GameObject* g = go; g && !field; g = g->Parent()) {
      ui::InputField* f = g->GetComponent<ui::InputField>();
      if (f && f->TextComponent() == &label) field = f;
    }
    if (!field || !field->IsFocused() || field->readOnly) return;
    double t = engine::Time::UnscaledTime();
    // The caret shows in the first half of each second, on the unscaled clock.
    if (std::fmod(t, 1.0) >= 0.5) return;
    // The display text up to the caret, measured with the real face.
    std::string shown = field->DisplayText();
    int units = 0;
    size_t cut = 0;
    // The caret position counts UTF-16 units while `shown` is indexed in bytes. For a plain letter
    // followed by an emoji, caret position 3 is reached after 1 + 2 units, and `cut` stands at
    // byte 5 in UTF-8.
    while (cut < shown.size() && units < field->CaretPosition()) {
      char32_t cp = platform::text::NextCodePoint(shown, cut);
      units += cp > 0xFFFF ? 2 : 1;
    }
    // Copies the label's settings but measures a single plain line, without wrapping or auto size,
    // first up to the caret and then the whole text.
    TextSpec prefix = spec;
    prefix.runs.clear();
    TextRunSpec run;
    run.text = shown.substr(0, cut);
    prefix.runs.push_back(run);
    prefix.wrap = false;
    prefix.auto_size = false;
    float ppu = m.ScaleFactor();
    TextLayoutInfo info = MeasureText(p_.Fonts(), ppu, inner, prefix);
    TextRunSpec all;
    all.text = shown;
    prefix.runs = {all};
    TextLayoutInfo whole = MeasureText(p_.Fonts(), ppu, inner, prefix);
    float x = inner.x + info.width;
    // The aligned start of the whole line comes first, then the width before the caret. In a box
    // 200 wide with 80 of text, 30 of it before the caret, centred text puts the caret at 90 and
    // right-aligned text at 150.
    if (spec.h == HAlign::Center) x = inner.x + (inner.w - whole.width) / 2 + info.width;
    if (spec.h == HAlign::Right) x = inner.xMax() - whole.width + info.width;
    float hgt = std::min(inner.h, spec.font_size * 1.2f);
    float y = inner.yMax() - hgt;
    if (spec.v == VAlign::Middle) y = inner.y + (inner.h - hgt) / 2;
    if (spec.v == VAlign::Bottom) y = inner.y;
    // At least one frame pixel wide, converted to local units so that it stays visible when scaled
    // down; the inner limit avoids dividing by a zero scale.
    float width = std::max(1.0f / std::max(ppu, 1e-3f), spec.font_size * 0.06f);
    // Text wider than the box would push the caret out, so it is held at the right edge.
    p_.FillRect(m, {std::min(x, inner.xMax() - width), y, width, hgt}, spec.color);
  }

  // GUI coordinates (pixels, y down from the top) to a y-up rect on the screen.
  static RectF FromGui(const ui::Rect& r, float dy = 0) {
    // On a 720-pixel screen a rect at y = 10, 20 high, has its bottom edge at 690; scrolled by dy
    // = 5 it moves up to 695.
    float sh = static_cast<float>(engine::Screen::Height());
    return {r.x, sh - (r.y - dy + r.height), r.width, r.height};
  }

  void GuiText(const std::string& text, RectF r, Rgba color, HAlign h) {
    if (text.empty() || r.Empty()) return;
    TextSpec spec;
    TextRunSpec run;
    run.text = text;
    spec.runs.push_back(std::move(run));
    spec.font_size = 13;
    spec.color = color;
    spec.h = h;
    spec.v = VAlign::Middle;
    spec.wrap = false;
    // Leaves 3 pixels free on either side of the text.
    DrawText(p_, screen_, {r.x + 3, r.y, r.w - 6, r.h}, spec);
  }

 public:
  // The immediate-mode GUI's draw list of the last pass, over everything else.
  void Gui() {
    // The commands are replayed in order with a little state: `clips` counts pushes not yet
    // popped, `dy` is the current scroll offset, and `window` is the last window's rect.
    std::vector<ui::GuiCommand> cmds = ui::GuiFrame::Commands();
    if (cmds.empty()) return;
    int clips = 0;
    float dy = 0;
    RectF window;
    auto close_window = [&] {
      while (clips-- > 0) p_.PopClip();
      // The loop above leaves the counter at -1, so it must be reset before the next push is
      // counted.
      clips = 0;
      dy = 0;
    };
    const Rgba kPanel{0.12f, 0.12f, 0.14f, 0.92f}, kTitle{0.22f, 0.32f, 0.48f, 1}, kButton{0.30f, 0.30f, 0.34f, 1};
    for (const ui::GuiCommand& c : cmds) {
      Rgba color = ToRgba(c.color);
      switch (c.kind) {
        case ui::GuiCommandKind::Window: {
          // Drops the clips of the window before; otherwise the new one would be cut to the old
          // one's area.
          close_window();
          window = FromGui(c.rect);
          p_.FillRect(screen_, window, kPanel);
          RectF title{window.x, window.yMax() - 20, window.w, 20};
          p_.FillRect(screen_, title, kTitle);
          GuiText(c.text, title, {1, 1, 1, 1}, HAlign::Center);
          // Pushed after the title is drawn, because it leaves out the 20-pixel title strip.
          // Content scrolled upwards therefore cannot cover the title.
          p_.PushClip(screen_, {window.x, window.y, window.w, window.h - 20});
          ++clips;
          break;
        }
        case ui::GuiCommandKind::BeginScrollView: {
          RectF start = FromGui(c.rect);
          float top = start.yMax();
          // The height in the command is not used: the view reaches from its top down to the
          // bottom of its window, or of the screen when it is in no window.
          float bottom = c.windowId >= 0 ? window.y : 0;
          p_.PushClip(screen_, {start.x, bottom, std::max(start.w, 1.0f), std::max(0.0f, top - bottom)});
          ++clips;
          dy = c.scroll.y;
          break;
        }
        case ui::GuiCommandKind::EndScrollView:
          // Inside a window the first clip is the window's own and must stay, so an end without a
          // matching begin pops nothing.
          if (clips > (c.windowId >= 0 ? 1 : 0)) {
            p_.PopClip();
            --clips;
          }
          dy = 0;
          break;
        case ui::GuiCommandKind::Label:
          GuiText(c.text, FromGui(c.rect, dy), color, HAlign::Left);
          break;
        case ui::GuiCommandKind::Button: {
          RectF r = FromGui(c.rect, dy);
          // One pixel less on each side leaves a gap between buttons that touch.
          p_.FillRect(screen_, {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kButton);
          GuiText(c.text, r, color, HAlign::Center);
          break;
        }
        case ui::GuiCommandKind::Toggle: {
          RectF r = FromGui(c.rect, dy);
          // Centred in the row: a row 20 high leaves 3 pixels above and below. The 8-pixel mark
          // sits 3 inside the box, and the text starts at 18, 2 past the box's right edge.
          RectF box{r.x + 2, r.y + (r.h - 14) / 2, 14, 14};
          p_.FillRect(screen_, box, kButton);
          if (c.value) p_.FillRect(screen_, {box.x + 3, box.y + 3, 8, 8}, color);
          GuiText(c.text, {r.x + 18, r.y, r.w - 18, r.h}, color, HAlign::Left);
          break;
        }
        default:
          break;
      }
    }
    // The last window has no successor to pop its clips; left on the painter, they would cut the
    // next frame.
    close_window();
  }

 private:
  Painter& p_;
  SpriteBook& sprites_;
  Affine screen_;
  // Null while anything but a world-space canvas is drawn.
  const ui::Camera* world_canvas_ = nullptr;
};

void Renderer::DrawScene() {
  if (!engine::Engine::Current() || !painter_ || !sprites_) return;
  // Must come before the passes below, as it wipes the whole frame, including the background
  // RenderFrame has just painted.
  if (ui::Camera* cam = ui::Camera::Main()) painter_->Clear(ToRgba(cam->backgroundColor));
  // Built anew for each frame, because its screen mapping is fixed at construction and both the
  // screen and the frame may change size.
  SceneDrawer d(*painter_, *sprites_, Width(), Height());
  d.World();
  d.Canvases();
  d.Gui();
}

}  // namespace platform::render
