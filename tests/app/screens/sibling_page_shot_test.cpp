// The sibling-app page drawn headless: a screenshot a person can look at, checked at a few
// points.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/screens/store_manager.h"
#include "platform/android/package_manager.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"
#include "support/test_support.h"

namespace screenstest {
namespace {

using app::StoreManager;
using AppType = app::gseam::AppType;
using platform::render::Rgba;
using platform::ui::RectTransform;

// Compares red, green and blue and leaves alpha out. Channels run from 0 to 1, so the default
// tolerance of 0.06 is about 15 steps of 255.
bool Near(Rgba a, platform::ui::Color b, float tol = 0.06f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

class SiblingPageShot : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Screen, clamped width and canvas are given the same size, so layout and rendered pixels are
    // meant to share one scale.
    Screen::SetSize(1080, 1920);
    shell->clampedWidth = 1080;
    shell->canvasSize = std::array<float, 2>{1080, 1920};
    // Has to come before the page loads its pictures, which SaveWhite puts under this same
    // temporary folder.
    Resources::SetRoot(res.path());
    // White pictures for the two tile buttons, so their tint shows as it is.
    for (const char* name : {"BundlePage_PlayButton", "BundlePage_GetButton"}) SaveWhite(name, 180, 80);
    pm = std::make_shared<platform::android::FakePackageManager>();
    platform::android::PackageManager::SetCurrent(pm);
    // The store tables are static, so they are reset before and after the test to keep its changes
    // away from others.
    StoreManager::ResetTables();
    app::RegisterSiblingPageTemplates();
  }
  void TearDown() override {
    platform::ui::Templates::Clear();
    platform::ui::Sprites::Clear();
    platform::android::PackageManager::SetCurrent(nullptr);
    ScreensTest::TearDown();
    // The root must stop pointing at the temporary folder, which belongs to this fixture and goes
    // away with it.
    Resources::SetRoot({});
    Screen::ResetToDefaults();
    StoreManager::ResetTables();
  }
  void SaveWhite(const std::string& name, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // Opaque white leaves a tint unchanged when multiplied with it, so a sampled pixel gives the
    // button's tint directly.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    std::filesystem::create_directories(res.path() / "sprites");
    ASSERT_EQ(IMG_SavePNG(s, (res.path() / "sprites" / (name + ".png")).c_str()), 0);
    SDL_FreeSurface(s);
  }
  testing_support::TempDir res;
  std::shared_ptr<platform::android::FakePackageManager> pm;
};

TEST_F(SiblingPageShot, VelloraPageWithSixTilesOneInstalled) {
  shell->english = true;
  // Installed before the page opens, so the tiles are built with this app already present.
  pm->Install(StoreManager::appBundleID()[AppType::LANTERN]);
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("Canvas");
  StoreManager* page = StoreManager::OpenPage(canvas->gameObject());
  // One frame lets the page lay itself out before tiles and rectangles are read.
  Frame();
  const auto tiles = page->Tiles();
  ASSERT_EQ(tiles.size(), 6u);

  platform::render::Renderer renderer;
  renderer.RenderFrame();
  const std::string path = std::string(ONDAVI_BINARY_DIR) + "/screenshots/sibling_page_vellora.png";
  ASSERT_TRUE(renderer.Screenshot(path));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);

  // Every tile is on screen, inside the list.
  const auto list = RectTransform::Of(page->scrollArea->gameObject())->WorldRect();
  for (auto* t : tiles) {
    const auto r = RectTransform::Of(t->gameObject())->WorldRect();
    // The lower edge may reach 20 units past the list; the upper edge gets no such allowance.
    EXPECT_GE(r.yMin(), list.yMin() - 20) << t->gameObject()->Name();
    EXPECT_LE(r.yMax(), list.yMax()) << t->gameObject()->Name();
  }
  // Near a corner of each tile's button: blue for the installed app, white for the others.
  const auto blue = platform::ui::Color::ParseHtml("#40BDF0FF").value();
  for (auto* t : tiles) {
    const auto b = RectTransform::Of(t->appButton->gameObject())->WorldRect();
    // Six pixels in from the corner lands on the button's flat background.
    const Rgba px = renderer.ScreenPixel(b.xMin() + 6, b.yMin() + 6);
    // The two tints are far apart: the blue's red channel is 0x40, about 0.25, against 1 for
    // white.
    EXPECT_TRUE(Near(px, t->appInstalled ? blue : platform::ui::Color::white()))
        << t->gameObject()->Name() << " " << px.r << " " << px.g << " " << px.b;
  }
  // The installed app is expected at the front of the list.
  EXPECT_TRUE(tiles[0]->appInstalled);
  // Between the first two tiles the list's own colour shows.
  const auto first = RectTransform::Of(tiles[0]->gameObject())->WorldRect();
  // 540 is the middle of the 1080 wide screen, and y grows upwards, so subtracting 25 goes below
  // the first tile.
  const Rgba gap = renderer.ScreenPixel(540, first.yMin() - 25);
  EXPECT_TRUE(Near(gap, platform::ui::Color::FromBytes(0xF2, 0xF6, 0xFA)))
      << gap.r << " " << gap.g << " " << gap.b;
}

}  // namespace
}  // namespace screenstest
