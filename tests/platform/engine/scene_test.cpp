#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace engine_test {
namespace {

using ::testing::ElementsAre;

class Scenes : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->RegisterScene(0, "Boot", [this] {
      built.push_back("Boot");
      GameObject::Create("BootObject");
    });
    engine->RegisterScene(1, "Menu Scene", [this] {
      built.push_back("Menu");
      GameObject::Create("MenuObject");
    });
    engine->AddSceneLoaded([this](const Scene& s, LoadSceneMode) { loaded.push_back(s.name); });
  }
  std::vector<std::string> built, loaded;
};

TEST_F(Scenes, SingleLoadDestroysAllButKeptObjects) {
  ASSERT_TRUE(engine->LoadScene(0));
  GameObject* keeper = GameObject::Create("Keeper");
  GameObject* kept_child = GameObject::Create("KeptChild", keeper);
  DontDestroyOnLoad(kept_child);  // keeps the whole root
  ObjectRef<GameObject> boot(GameObject::Find("BootObject"));
  ASSERT_TRUE(boot);

  ASSERT_TRUE(engine->LoadScene("Menu Scene"));
  EXPECT_FALSE(boot);
  EXPECT_EQ(GameObject::Find("Keeper"), keeper);
  EXPECT_EQ(keeper->FindChild("KeptChild"), kept_child);
  EXPECT_NE(GameObject::Find("MenuObject"), nullptr);
  EXPECT_EQ(engine->ActiveScene(), (Scene{"Menu Scene", 1}));
  EXPECT_THAT(loaded, ElementsAre("Boot", "Menu Scene"));
}

TEST_F(Scenes, TimeSinceLevelLoadStartsAtEachSingleLoad) {
  engine->Tick(0.5);
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.5);  // from the start before any load
  ASSERT_TRUE(engine->LoadScene(0));
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.0);
  engine->Tick(0.25);
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.25);
  ASSERT_TRUE(engine->LoadScene(1, LoadSceneMode::Additive));  // an added scene changes nothing
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.25);
  auto op = engine->LoadSceneAsync(1);
  engine->Tick(0.25);  // completes in this frame, which then counts as its first
  ASSERT_TRUE(op->IsDone());
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.0);
  engine->Tick(0.125);
  EXPECT_DOUBLE_EQ(Time::TimeSinceLevelLoad(), 0.125);
}

TEST_F(Scenes, UnknownSceneIsRefused) {
  EXPECT_FALSE(engine->LoadScene(7));
  EXPECT_FALSE(engine->LoadScene("Nowhere"));
  EXPECT_EQ(engine->LoadSceneAsync(7), nullptr);
  EXPECT_FALSE(engine->ActiveScene().IsValid());
}

TEST_F(Scenes, AsyncLoadCompletesAtALaterFrame) {
  auto op = engine->LoadSceneAsync(1);
  ASSERT_NE(op, nullptr);
  bool completed = false;
  op->OnCompleted([&](AsyncOperation& o) { completed = o.IsDone(); });
  EXPECT_FALSE(op->IsDone());
  EXPECT_TRUE(built.empty());
  Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(completed);
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
}

TEST_F(Scenes, LoadFromInsideAFrameWaitsForItsEnd) {
  struct Loader : Behaviour {
    int updates_after = 0;
    bool asked = false;
    void Update() override {
      if (asked) ++updates_after;
      if (!asked) SceneManager::LoadScene(1);
      asked = true;
    }
  };
  auto* loader = GameObject::Create("loader")->AddComponent<Loader>();
  ObjectRef<Loader> ref(loader);
  Frame();  // the caller's Update returns safely; the load runs when the frame ends
  EXPECT_FALSE(ref);
  EXPECT_THAT(built, ElementsAre("Menu"));
}

}  // namespace
}  // namespace engine_test
