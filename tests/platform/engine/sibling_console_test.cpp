#include <gmock/gmock.h>

#include <thread>

#include "engine_fixture.h"
#include "platform/engine/console.h"

namespace engine_test {
namespace {

using ::testing::ElementsAre;

TEST_F(EngineTest, SiblingIndexOfChildrenAndRoots) {
  GameObject* p = GameObject::Create("p");
  GameObject* a = GameObject::Create("a", p);
  GameObject* b = GameObject::Create("b", p);
  GameObject* c = GameObject::Create("c", p);
  c->SetSiblingIndex(0);
  EXPECT_THAT(p->Children(), ElementsAre(c, a, b));
  a->SetAsLastSibling();
  EXPECT_THAT(p->Children(), ElementsAre(c, b, a));
  EXPECT_EQ(b->GetSiblingIndex(), 1);
  b->SetSiblingIndex(99);
  EXPECT_EQ(b->GetSiblingIndex(), 2);

  GameObject* r2 = GameObject::Create("r2");
  EXPECT_EQ(p->GetSiblingIndex(), 0);
  EXPECT_EQ(r2->GetSiblingIndex(), 1);
  r2->SetAsFirstSibling();
  EXPECT_THAT(engine->RootObjects(), ElementsAre(r2, p));
  r2->SetAsLastSibling();
  EXPECT_THAT(engine->RootObjects(), ElementsAre(p, r2));
}

TEST_F(EngineTest, ConsoleMessagesReachSubscribersOnTheMainThread) {
  std::vector<std::string> seen;
  int id = ConsoleMessages::Subscribe([&](const ConsoleMessage& m) {
    seen.push_back(m.text + "/" + std::to_string(static_cast<int>(m.type)));
    if (m.text == "first") ConsoleMessages::Raise("nested", "", LogType::Log);  // queued, not nested
  });
  ConsoleMessages::Raise("first", "at Main()", LogType::Warning);
  EXPECT_THAT(seen, ElementsAre("first/2", "nested/3"));
  std::thread([] { ConsoleMessages::Raise("from a worker", "", LogType::Error); }).join();
  EXPECT_EQ(seen.size(), 2u) << "waits for the main thread";
  Frame();
  EXPECT_THAT(seen, ElementsAre("first/2", "nested/3", "from a worker/0"));
  ConsoleMessages::Unsubscribe(id);
  ConsoleMessages::Raise("unheard", "", LogType::Log);
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace engine_test
