// Screen messages on the level clock, the fill bar and the profile dates.

#include <gtest/gtest.h>

#include "app/shell/morvent_date.h"
#include "app/shell/screen_messenger.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using platform::engine::GameObject;
using platform::ui::TextLabel;

// Drives the on-screen messenger through simulated frames, checks the fill bar's width arithmetic,
// and takes profile dates to fourteen-digit text and back. The fixture installs a fake game system
// and gives the messenger two labels that have a font controller. Frames hands the fake's
// frameTime to each Frame call, so changing that one field slows, pauses or resumes a message's
// timer. The week tests further down set the clock first and then compare with plain midnights,
// because part of that code reads the clock and not its argument.
class MessengerTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    // The fixture keeps its own shared pointer, so a test can still change frameTime after the
    // seams are installed, as the pause test does.
    gameSystem = std::make_shared<app::FakeGameSystem>();
    gameSystem->hasTimeScript = true;
    gameSystem->frameTime = 0.25f;
    app::GameSeams seams;
    seams.gameSystem = gameSystem;
    app::InstallGameSeams(std::move(seams));
    messenger = GameObject::Create("Messenger")->AddComponent<app::ScreenMessengerScript>();
    top = MakeLabel("Top");
    bottom = MakeLabel("Bottom");
  }
  TextLabel* MakeLabel(const std::string& name) {
    auto* object = GameObject::Create(name);
    auto* label = object->AddComponent<TextLabel>();
    // Anim needs this step: it dereferences what FindANIM returns for the label's object.
    app::Games().fontController->AddFontController(*object);
    // A disabled label takes any message, so each test starts from an idle element.
    label->SetEnabled(false);
    return label;
  }
  bool Anim(TextLabel* label) { return *app::Games().fontController->FindANIM(*label->gameObject()); }
  // At the default 0.25 s a message of 1 s takes Frames(4). frameTime is read on every pass.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(gameSystem->frameTime);
  }
  std::shared_ptr<app::FakeGameSystem> gameSystem;
  app::ScreenMessengerScript* messenger = nullptr;
  TextLabel* top = nullptr;
  TextLabel* bottom = nullptr;
};

TEST_F(MessengerTest, TimedMessageDropsPoliteOnesAndAnInsistingOneRestartsTheTimer) {
  messenger->DisplayMessage(top, "Go!", 1.0f, false);
  EXPECT_EQ(top->GetText(), "Go!");
  EXPECT_TRUE(top->Enabled());
  EXPECT_TRUE(Anim(top));
  Frames(2);  // 0.5 s of the 1 s
  messenger->DisplayMessage(top, "Later", 2.0f, false);
  EXPECT_EQ(top->GetText(), "Go!");  // dropped
  // Insisting replaces the running text and starts a full second from here, which is the three
  // frames below plus one more.
  messenger->DisplayMessage(top, "Now", 1.0f, true);
  EXPECT_EQ(top->GetText(), "Now");
  Frames(3);  // 0.75 s: the first message would have ended by now
  EXPECT_EQ(top->GetText(), "Now");
  Frames(1);
  EXPECT_EQ(top->GetText(), "");
  EXPECT_FALSE(top->Enabled());
  EXPECT_TRUE(Anim(top));  // the flag is left; the disabled element takes any next message
  messenger->DisplayMessage(top, "Next", 1.0f, false);
  EXPECT_EQ(top->GetText(), "Next");
}

TEST_F(MessengerTest, PausedFramesHoldTheTimer) {
  messenger->DisplayMessage(top, "Paused", 0.5f, false);
  gameSystem->frameTime = 0;  // the game is paused
  // Ten frames of 0 s add nothing, so the whole 0.5 s is still to run and takes two frames of 0.25
  // s after the pause.
  Frames(10);
  EXPECT_EQ(top->GetText(), "Paused");
  gameSystem->frameTime = 0.25f;
  Frames(2);
  EXPECT_EQ(top->GetText(), "");
}

TEST_F(MessengerTest, TimeZeroIsNeverHiddenAndNeverBlocks) {
  messenger->DisplayMessage(top, "Stay", 0.0f, false);
  // A time of 0 leaves the flag false, which is why the polite message below gets through although
  // the label is enabled.
  EXPECT_FALSE(Anim(top));
  Frames(40);
  EXPECT_EQ(top->GetText(), "Stay");
  EXPECT_TRUE(top->Enabled());
  messenger->DisplayMessage(top, "Polite", 0.0f, false);
  EXPECT_EQ(top->GetText(), "Polite");
  messenger->HideMessage(top);
  EXPECT_EQ(top->GetText(), "");
  EXPECT_FALSE(top->Enabled());
}

TEST_F(MessengerTest, EachElementEndsOnItsOwnTime) {
  messenger->DisplayMessage(top, "One", 1.0f, false);
  Frames(1);
  messenger->DisplayMessage(bottom, "Two", 1.0f, false);  // must not stop the top one's timer
  // The top label has now had 4 x 0.25 = 1 s and the bottom one 0.75 s, so one more frame ends the
  // second message.
  Frames(3);
  EXPECT_EQ(top->GetText(), "");
  EXPECT_EQ(bottom->GetText(), "Two");
  Frames(1);
  EXPECT_EQ(bottom->GetText(), "");
}

TEST_F(MessengerTest, ElementWithoutFontControllerCountsAsNotTimed) {
  auto* plain = GameObject::Create("Plain")->AddComponent<TextLabel>();
  messenger->DisplayMessage(plain, "A", 1.0f, false);
  // With no ANIM flag to mark the element as busy, a polite message replaces a running one. The
  // timer works all the same and clears the text after 1 s.
  messenger->DisplayMessage(plain, "B", 1.0f, false);
  EXPECT_EQ(plain->GetText(), "B");
  Frames(4);
  EXPECT_EQ(plain->GetText(), "");
  messenger->DisplayMessage(nullptr, "ignored", 1.0f, true);  // no element: nothing
}

TEST_F(MessengerTest, BarMeasuresOnceAndScalesUnclamped) {
  auto* barObject = platform::ui::CreateUIObject("Bar");
  auto* bar = barObject->AddComponent<app::OVCommonUIBar>();
  auto* inner = platform::ui::CreateImage("Inner", barObject);
  auto* rt = platform::ui::RectTransform::Of(inner);
  rt->sizeDelta = {400, 30};
  bar->innerBar = inner;
  bar->SetBarValue(1);  // before Setup: the full width is still 0
  EXPECT_FLOAT_EQ(rt->Size().x, 0);
  // The early SetBarValue wrote 1 x 0 = 0 into the width, so 400 is put back before Setup measures
  // it.
  rt->sizeDelta = {400, 30};
  bar->Setup();
  EXPECT_TRUE(bar->initialised);
  // maxHeight holds the full width, the figure each later value is multiplied by.
  EXPECT_FLOAT_EQ(bar->maxHeight, 400);
  EXPECT_FLOAT_EQ(rt->Size().x, 0);
  EXPECT_FLOAT_EQ(rt->Size().y, 30);
  bar->SetBarValue(1);
  EXPECT_FLOAT_EQ(rt->Size().x, 400);
  bar->SetBarValue(0.5f);
  EXPECT_FLOAT_EQ(rt->Size().x, 200);
  // The width is 200 at this moment. Measuring again would store 200 as the full width and halve
  // every later value.
  bar->Setup();  // a second Setup: value 0, the width measured the first time kept
  EXPECT_FLOAT_EQ(rt->Size().x, 0);
  EXPECT_FLOAT_EQ(bar->maxHeight, 400);
  // 1.5 x 400 = 600, wider than the measured bar; the height stays as it was.
  bar->SetBarValue(1.5f);  // not clamped
  EXPECT_FLOAT_EQ(rt->Size().x, 600);
  EXPECT_FLOAT_EQ(rt->Size().y, 30);
  bar->SetBarColor({0, 1, 0, 0.5f});
  EXPECT_FLOAT_EQ(inner->color.g, 1);
  EXPECT_FLOAT_EQ(inner->color.a, 0.5f);
}

// ---- dates ----

TEST(MorventDateTest, RoundTripAndFutureMarker) {
  // Fields start at zero, and each is padded to its fixed place, so an empty date still gives
  // fourteen digits.
  app::MorventDate date;
  EXPECT_EQ(date.GetInString(), "00000000000000");
  date.Year = 2024;
  date.Month = 3;
  date.Day = 5;
  date.Hour = 14;
  date.Minute = 7;
  date.Second = 9;
  EXPECT_EQ(date.GetInString(), "20240305140709");
  app::MorventDate back;
  ASSERT_TRUE(back.SetDateFromString(date.GetInString()));
  EXPECT_EQ(back.Hour, 14);
  EXPECT_EQ(back.Minute, 7);
  EXPECT_EQ(back, date);
  EXPECT_EQ(back.GetInString(), "20240305140709");
  // Fourteen digits do not fit a 32-bit integer, hence the long long literals.
  EXPECT_EQ(back.GetInInt(), 20240305140709LL);

  app::MorventDate future;
  // Year 3000 with zeros elsewhere is no calendar day, but as text or number it sorts after any
  // date of an earlier year.
  future.SetDateTimeForFuture();
  EXPECT_EQ(future.GetInString(), "30000000000000");
  EXPECT_EQ(future.GetInInt(), 30000000000000LL);
}

TEST(MorventDateTest, DigitHelpers) {
  // A number too long for its field keeps its last digits, 2024 giving 24; a short one gets
  // leading zeros.
  EXPECT_EQ(app::MorventDate::IntToString(2, 2024), "24");
  EXPECT_EQ(app::MorventDate::IntToString(4, 7), "0007");
  EXPECT_EQ(app::MorventDate::IntToString(2, 10), "10");
  EXPECT_EQ(app::MorventDate::CharArrayToString({'2', '0', 'x'}), "20x");
  // The arguments are start and length: two characters from index 4 are "03". Four from index 12
  // would run past the fourteenth character and give 0.
  EXPECT_EQ(app::MorventDate::GetValueFromString(4, 2, "20240305140709"), 3);
  EXPECT_EQ(app::MorventDate::GetValueFromString(12, 4, "20240305140709"), 0);  // past the end
}

TEST(MorventDateTest, DamagedTextsAreRefusedAndChangeNothing) {
  // In turn: empty, thirteen digits, a letter O for a zero, a hyphen, and a leading space. The
  // last three have the right length, so each character has to be checked too.
  for (const std::string text : {"", "2024030514070", "2024O305140709", "20240305-40709", " 0240305140709"}) {
    app::MorventDate date;
    // A recognisable value is set first, so that a refusal after some fields were already written
    // would show.
    date.SetDateTimeForFuture();
    EXPECT_FALSE(date.SetDateFromString(text)) << text;
    EXPECT_EQ(date.GetInString(), "30000000000000") << text;
  }
  app::MorventDate longer;
  // The first fourteen characters are read and the rest is ignored.
  EXPECT_TRUE(longer.SetDateFromString("20240305140709 and more"));
  EXPECT_EQ(longer.Second, 9);
}

class WeekTest : public ShellEnv {
 protected:
  // Moves the shared clock as well as returning the time, and the last call stays in force.
  // Midnight builds an expected value without touching the clock.
  platform::ui::DateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    clock->SetUtc(std::chrono::sys_days{std::chrono::year{y} / mo / d} + std::chrono::hours{h} +
                     std::chrono::minutes{mi});
    return platform::ui::DateTime::Now();
  }
  platform::ui::DateTime Midnight(int y, int mo, int d) { return *platform::ui::DateTime::Create(y, mo, d); }
};

TEST_F(WeekTest, StartsOfTheWeek) {
  using E = app::DateTimeExtensions;
  // 10 March 2024 is a Sunday; 16 March a Saturday.
  auto sunday = At(2024, 3, 10, 15, 30);
  EXPECT_EQ(E::Morvent_StartOfWeek(sunday), Midnight(2024, 3, 10));
  // The end of the week is the midnight that begins its Saturday, not the last moment of that day.
  EXPECT_EQ(E::Morvent_EndOfWeek(sunday), Midnight(2024, 3, 16));
  // With Monday as first day, Sunday the 10th closes the week that began on the 4th.
  EXPECT_EQ(E::Morvent_StartOfWeek(sunday, 1), Midnight(2024, 3, 4));  // weeks from Monday
  EXPECT_EQ(E::Morvent_StartOfWeek(sunday, 0), Midnight(2024, 3, 10));
  auto saturday = At(2024, 3, 16, 23, 59);
  EXPECT_EQ(E::Morvent_StartOfWeek(saturday), Midnight(2024, 3, 10));
  // The one-argument forms read the clock, not their argument.
  EXPECT_EQ(E::Morvent_StartOfWeek(Midnight(1999, 1, 1)), Midnight(2024, 3, 10));
  // The clock stands at 16 March, so this week began at midnight on the 10th. That very instant
  // still counts as last week; one second later does not.
  EXPECT_TRUE(E::Morvent_IsDateFromLastWeek({}, Midnight(2024, 3, 10)));
  EXPECT_FALSE(E::Morvent_IsDateFromLastWeek({}, Midnight(2024, 3, 10).AddSeconds(1)));

  app::MorventDate now;
  now.SetDateTimeNow();
  EXPECT_EQ(now.GetInString(), "20240316235900");
}

}  // namespace
}  // namespace shelltest
