/*
 * Assembles controls as small object trees: a root with a RectTransform, then child graphics, then
 * the control component that is told which children to use. CreateUIObject is the base of them
 * all, and CreateImage and CreateText supply the visible parts. Children are made and placed
 * before the control is wired to them, because the setters take pointers to the finished parts.
 * Apart from CreateUIObject, the builders return the main component, from which the caller reaches
 * the object.
 */
#include "platform/ui/ui_factory.h"

#include "platform/engine/engine.h"

namespace platform::ui {

using engine::GameObject;

GameObject* CreateUIObject(std::string name, GameObject* parent) {
  GameObject* g = GameObject::Create(std::move(name), parent);
  // The RectTransform goes on first: the builders call RectTransform::Of on the new object
  // straight away to size or stretch it.
  g->AddComponent<RectTransform>();
  return g;
}

Canvas* CreateCanvas(std::string name, Vector2 referenceResolution, float match, int sortingOrder) {
  // No parent is passed, so the canvas object becomes a root.
  GameObject* g = CreateUIObject(std::move(name));
  auto* canvas = g->AddComponent<Canvas>();
  canvas->sortingOrder = sortingOrder;
  auto* scaler = g->AddComponent<CanvasScaler>();
  scaler->referenceResolution = referenceResolution;
  scaler->matchWidthOrHeight = match;
  g->AddComponent<GraphicRaycaster>();
  return canvas;
}

Image* CreatePanel(std::string name, GameObject* parent, Color color) {
  GameObject* g = CreateUIObject(std::move(name), parent);
  RectTransform::Of(g)->Stretch();
  auto* image = g->AddComponent<Image>();
  image->color = color;
  return image;
}

Image* CreateImage(std::string name, GameObject* parent, Vector2 size, std::string sprite) {
  GameObject* g = CreateUIObject(std::move(name), parent);
  RectTransform::Of(g)->sizeDelta = size;
  auto* image = g->AddComponent<Image>();
  // With an empty name SetSprite is not called, and the image keeps the state it was created with.
  if (!sprite.empty()) image->SetSprite(sprite);
  return image;
}

TextLabel* CreateText(std::string name, GameObject* parent, std::string text, Vector2 size, float fontSize) {
  GameObject* g = CreateUIObject(std::move(name), parent);
  RectTransform::Of(g)->sizeDelta = size;
  auto* label = g->AddComponent<TextLabel>();
  label->SetText(std::move(text));
  label->fontSize = fontSize;
  label->color = Color::black();
  return label;
}

Button* CreateButton(std::string name, GameObject* parent, std::string label, Vector2 size) {
  Image* bg = CreateImage(std::move(name), parent, size);
  auto* button = bg->gameObject()->AddComponent<Button>();
  TextLabel* text = CreateText("Text", bg->gameObject(), std::move(label), size, 24);
  // The label was created at the button's size; stretching ties it to the button's rect instead,
  // so it follows when the button is resized later.
  RectTransform::Of(text)->Stretch();
  text->alignment = TextAlignment::Center;
  return button;
}

Toggle* CreateToggle(std::string name, GameObject* parent, std::string label, Vector2 size) {
  GameObject* g = CreateUIObject(std::move(name), parent);
  RectTransform::Of(g)->sizeDelta = size;
  Image* background = CreateImage("Background", g, {size.y, size.y});
  auto* brt = RectTransform::Of(background);
  // Both anchors sit at the middle of the toggle's left edge. The box is centred on its pivot, so
  // moving it right by half its width lines up the two left edges: at height 20 the box is 20 by
  // 20 with its centre at x = 10.
  brt->anchorMin = brt->anchorMax = {0, 0.5f};
  brt->anchoredPosition = {size.y / 2, 0};
  Image* check = CreateImage("Checkmark", background->gameObject(), {size.y, size.y});
  check->color = Color::black();
  TextLabel* text = CreateText("Label", g, std::move(label), size, 20);
  auto* trt = RectTransform::Of(text);
  trt->Stretch();
  // Moves only the left edge of the stretched label, leaving a gap of 5 units after the square
  // box: at height 20 the text starts at x = 25.
  trt->SetOffsetMin({size.y + 5, 0});
  auto* toggle = g->AddComponent<Toggle>();
  toggle->SetTargetGraphic(background);
  toggle->SetGraphic(check);
  return toggle;
}

InputField* CreateInputField(std::string name, GameObject* parent, std::string placeholder, Vector2 size) {
  Image* bg = CreateImage(std::move(name), parent, size);
  GameObject* g = bg->gameObject();
  TextLabel* ph = CreateText("Placeholder", g, std::move(placeholder), size, 24);
  ph->fontStyle = FontStyle::Italic;
  ph->color = Color(0.2f, 0.2f, 0.2f, 0.5f);
  TextLabel* text = CreateText("Text", g, {}, size, 24);
  // Both labels get the same margins, alignment and wrapping, so typed text appears exactly where
  // the placeholder stood. At 160 by 30 the margins leave an area of 140 by 17.
  for (TextLabel* t : {ph, text}) {
    auto* rt = RectTransform::Of(t);
    rt->Stretch();
    rt->SetOffsetMin({10, 6});
    rt->SetOffsetMax({-10, -7});
    t->enableWordWrapping = false;
    t->alignment = TextAlignment::Left;
  }
  auto* field = g->AddComponent<InputField>();
  field->SetTextComponent(text);
  field->SetPlaceholder(ph);
  return field;
}

Dropdown* CreateDropdown(std::string name, GameObject* parent, const std::vector<std::string>& options,
                         Vector2 size) {
  Image* bg = CreateImage(std::move(name), parent, size);
  GameObject* g = bg->gameObject();
  TextLabel* caption = CreateText("Label", g, {}, size, 24);
  auto* crt = RectTransform::Of(caption);
  crt->Stretch();
  crt->SetOffsetMin({10, 6});
  // The wider right margin keeps the caption off the arrow. At height 30 the arrow is 15 wide with
  // its centre 15 from the right edge, so it reaches 22.5 units inwards, short of the 25 kept
  // free.
  crt->SetOffsetMax({-25, -7});
  caption->alignment = TextAlignment::Left;
  Image* arrow = CreateImage("Arrow", g, {size.y * 0.5f, size.y * 0.5f});
  auto* art = RectTransform::Of(arrow);
  art->anchorMin = art->anchorMax = {1, 0.5f};
  art->anchoredPosition = {-size.y * 0.5f, 0};
  arrow->color = Color::black();
  auto* dropdown = g->AddComponent<Dropdown>();
  // Rows of the list get the height of the closed control, so a taller dropdown also has taller
  // rows.
  dropdown->itemHeight = size.y;
  dropdown->SetCaptionText(caption);
  dropdown->AddOptions(options);
  return dropdown;
}

Slider* CreateSlider(std::string name, GameObject* parent, Vector2 size) {
  Image* bg = CreateImage(std::move(name), parent, size);
  GameObject* g = bg->gameObject();
  GameObject* fill_area = CreateUIObject("Fill Area", g);
  RectTransform::Of(fill_area)->Stretch();
  Image* fill = CreateImage("Fill", fill_area, {0, 0});
  RectTransform::Of(fill)->sizeDelta = {0, 0};
  fill->color = Color::grey();
  GameObject* handle_area = CreateUIObject("Handle Slide Area", g);
  RectTransform::Of(handle_area)->Stretch();
  Image* handle = CreateImage("Handle", handle_area, {size.y, 0});
  auto* hrt = RectTransform::Of(handle);
  hrt->sizeDelta = {size.y, 0};
  auto* slider = g->AddComponent<Slider>();
  // The target graphic is the handle, not the background image on the slider's own object.
  slider->SetTargetGraphic(handle);
  auto* frt = RectTransform::Of(fill);
  // Both x anchors are 0 and the y anchors span the area, so sizeDelta alone gives the width, and
  // the height follows the parent. The fill therefore begins with no width, while the handle is as
  // wide as the slider is high and centred on the left edge. These rects are set up before the
  // slider receives them.
  frt->anchorMin = {0, 0};
  frt->anchorMax = {0, 1};
  hrt->anchorMin = {0, 0};
  hrt->anchorMax = {0, 1};
  slider->SetFillRect(frt);
  slider->SetHandleRect(hrt);
  return slider;
}

ScrollRect* CreateScrollView(std::string name, GameObject* parent, Vector2 size, float contentHeight) {
  Image* bg = CreateImage(std::move(name), parent, size);
  GameObject* g = bg->gameObject();
  GameObject* viewport = CreateUIObject("Viewport", g);
  RectTransform::Of(viewport)->Stretch();
  // An almost transparent image gives the viewport a graphic of its own while the background still
  // shows through.
  viewport->AddComponent<Image>()->color = Color(1, 1, 1, 0.01f);
  GameObject* content = CreateUIObject("Content", viewport);
  auto* crt = RectTransform::Of(content);
  // The content hangs from the viewport's top edge and takes its full width. With the pivot at the
  // top as well, a change of height moves only the bottom edge, so the first rows stay in place.
  // With the default sizes, 1200 units of content in a 600 unit viewport, the lower half starts
  // out of view.
  crt->anchorMin = {0, 1};
  crt->anchorMax = {1, 1};
  crt->pivot = {0.5f, 1};
  crt->sizeDelta = {0, contentHeight};
  crt->anchoredPosition = {0, 0};
  auto* scroll = g->AddComponent<ScrollRect>();
  scroll->SetViewport(RectTransform::Of(viewport));
  scroll->SetContent(crt);
  return scroll;
}

HorizontalScrollSnap* CreateScrollSnap(std::string name, GameObject* parent, Vector2 size, int pages) {
  Image* bg = CreateImage(std::move(name), parent, size);
  GameObject* g = bg->gameObject();
  GameObject* content = CreateUIObject("Content", g);
  RectTransform::Of(content)->Stretch();
  for (int i = 0; i < pages; ++i) {
    Image* page = CreateImage("Page " + std::to_string(i), content, size);
    // Pages are left out of pointer hits, so a press on a page is not caught by the page image
    // itself.
    page->raycastTarget = false;
  }
  auto* snap = g->AddComponent<HorizontalScrollSnap>();
  snap->SetContent(RectTransform::Of(content));
  // Comes last, since it needs the content to be set and the pages to exist as its children. A
  // page count of zero or less leaves the content empty.
  snap->DistributePages();
  return snap;
}

}  // namespace platform::ui
