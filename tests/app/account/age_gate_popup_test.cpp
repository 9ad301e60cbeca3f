// The age gate popup: the year rule on the manual clock's date (2026), the answers through the
// shared popup (1 at once, 0 after the shake and the 0.6 s wait), its texts in both kinds of
// scene fields, and the year field registered with the device layer.

#include "app/account/age_gate_popup.h"

#include <filesystem>

#include "app/shell/text_ui_helper.h"
#include "app/shell/ui_animator.h"
#include "forms_fixture.h"
#include "platform/engine/resources.h"

namespace accounttest {
namespace {

using app::AgeGateCheck;

class AgeGateTest : public FormsEnv {
 protected:
  void SetUp() override {
    FormsEnv::SetUp();
    GameObject::Create("UILayer")->AddComponent<app::UIAnimator>();
    gate = app::BuildAgeGatePopup(canvas->gameObject());
    receiver = MakeReceiver("AgeAnswer");
    Frame(0);
  }
  void Open() {
    gate->gameObject()->SetActive(true);
    gate->SetPopupDualAction(receiver->gameObject(), "AgeAnswer", false);
    gate->Reset();
    Frame(0);
  }
  // The year typed and the confirm button's action.
  void Check(const std::string& year) {
    gate->yearFieldTMP->SetText(year);
    gate->AgeCheck();
  }
  std::vector<int> Answers() const {
    std::vector<int> out;
    for (const Value& v : receiver->got) out.push_back(v.TryAs<int>() ? *v.TryAs<int>() : -99);
    return out;
  }

  AgeGateCheck* gate = nullptr;
  Receiver* receiver = nullptr;
};

TEST(AgeGateYear, AdultsFromEighteenToOneHundredAndFiftyYearsBack) {
  struct Case {
    std::int64_t year;
    bool ok;
  };
  const Case cases[] = {
      {2008, true},           {2009, false},      {1876, true},   {1875, false},
      {999, false},           {1000, false},  // 1026 years back
      {2026, false},          {0, false},         {-2000, false}, {2147483647, false},
      {-2147483648LL, false}, {INT64_MAX, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AgeGateCheck::ValidYear(c.year, 2026), c.ok) << c.year;
  // The lower bound of 1000 only matters for a current year past 1150.
  EXPECT_TRUE(AgeGateCheck::ValidYear(1000, 1100));
  EXPECT_FALSE(AgeGateCheck::ValidYear(999, 1100));
}

TEST_F(AgeGateTest, TypedYearsOnTheClocksDate) {
  ASSERT_EQ(platform::ui::DateTime::Now().Year(), 2026);
  struct Case {
    const char* typed;
    int answer;
  };
  const Case cases[] = {
      {"2008", 1}, {"2009", 0}, {"1876", 1}, {"1875", 0},       {"999", 0},
      {"abc", 0},  {"", 0},     {"20o8", 0}, {"2147483647", 0}, {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    receiver->got.clear();
    Open();
    // The plain field is not used while the rich one is set.
    Check(c.typed);
    if (c.answer == 0) {
      // The refusal answers only once the shake and the wait are over.
      Frame(0.3);
      Frame(0.29);
      EXPECT_TRUE(receiver->got.empty());
      EXPECT_TRUE(gate->gameObject()->ActiveSelf());
      Frame(0.02);
    }
    EXPECT_EQ(Answers(), std::vector<int>{c.answer});
    EXPECT_FALSE(gate->gameObject()->ActiveSelf());
  }
}

TEST_F(AgeGateTest, TheRefusalShakesThePanelToTheRightAndPutsItBack) {
  Open();
  platform::ui::RectTransform* panel = gate->panelRect.Get();
  ASSERT_NE(panel, nullptr);
  const auto origin = panel->anchoredPosition;
  Check("2015");
  float furthest = 0;
  for (int i = 0; i < 30; ++i) {
    Frame(1.0 / 60);
    furthest = std::max(furthest, std::abs(panel->anchoredPosition.x - origin.x));
    EXPECT_EQ(panel->anchoredPosition.y, origin.y);
    EXPECT_LE(std::abs(panel->anchoredPosition.x - origin.x), 25.001f);
  }
  EXPECT_GT(furthest, 5);  // it moved
  EXPECT_TRUE(receiver->got.empty());
  for (int i = 0; i < 8; ++i) Frame(1.0 / 60);
  EXPECT_EQ(Answers(), std::vector<int>{0});
  EXPECT_EQ(panel->anchoredPosition, origin);
}

TEST_F(AgeGateTest, ACustomValueAndAnAnswerThatReopensThePopup) {
  gate->gameObject()->SetActive(true);
  gate->SetPopupDualActionCustom(Value(7), receiver->gameObject(), "AgeAnswer");
  gate->Reset();
  Check("1990");
  EXPECT_EQ(Answers(), std::vector<int>{7});
  // Opened again at once from the answer: a refusal now answers 0 through the same popup.
  Open();
  Check("2020");
  for (int i = 0; i < 7; ++i) Frame(0.1);
  EXPECT_EQ(Answers(), (std::vector<int>{7, 0}));
}

TEST_F(AgeGateTest, ResetFillsTheRichTexts) {
  gate->yearFieldTMP->SetText("1999");
  Open();
  EXPECT_EQ(gate->yearFieldTMP->GetText(), "");
  EXPECT_EQ(gate->Header()->GetText(), "_BundlePage_AgeGate_Header");  // no table loaded: the keys
  EXPECT_TRUE(gate->Header()->gameObject()->ActiveSelf());
  EXPECT_EQ(gate->primaryTextTMP->GetText(), "_BundlePage_AgeGate_YearCheck");
  EXPECT_EQ(gate->secondaryTextTMP->GetText(), "_BundlePage_AgeGate_Info");
  const app::Color grey = app::CorporateColors::ondaviLightGrey;
  EXPECT_EQ(gate->secondaryTextTMP->color, (platform::ui::Color{grey.r, grey.g, grey.b, grey.a}));
  EXPECT_EQ(gate->confirmButtonLabel->GetText(), "_CONFIRMBUTTON");
  auto* placeholder = dynamic_cast<platform::ui::TextLabel*>(gate->yearFieldTMP->Placeholder());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->GetText(), "_BundlePage_AgeGate_Placeholder");
}

TEST_F(AgeGateTest, PlainFieldsAndTextsWhenNoRichOnesAreSet) {
  // A popup of the older kind: plain question, explanation and year field.
  GameObject* panel = gate->panelRect->gameObject();
  auto* question = platform::ui::CreateText("PlainQuestion", panel, "", {600, 60});
  auto* info = platform::ui::CreateText("PlainInfo", panel, "", {600, 60});
  auto* field = platform::ui::CreateInputField("PlainYear", panel, "Year", {300, 80});
  question->richText = info->richText = false;
  question->enableAutoSizing = info->enableAutoSizing = true;
  gate->primaryTextTMP = nullptr;
  gate->secondaryTextTMP = nullptr;
  gate->yearFieldTMP = nullptr;
  gate->primaryText = question;
  gate->secondaryText = info;
  gate->yearField = field;
  auto* placeholder = dynamic_cast<platform::ui::TextLabel*>(field->Placeholder());
  Open();
  EXPECT_EQ(question->GetText(), "_BundlePage_AgeGate_YearCheck");
  EXPECT_EQ(info->GetText(), "_BundlePage_AgeGate_Info");
  EXPECT_FALSE(question->enableAutoSizing);
  EXPECT_EQ(question->fontSize, app::TextUIHelper::fontSize().at(app::TextUIHelper::TextSize::LARGE));
  EXPECT_EQ(info->fontSize, app::TextUIHelper::fontSize().at(app::TextUIHelper::TextSize::SMALL));
  EXPECT_EQ(placeholder->GetText(), "Year");  // only a rich field gets the placeholder text
  field->SetText("1980");
  gate->AgeCheck();
  EXPECT_EQ(Answers(), std::vector<int>{1});
}

TEST_F(AgeGateTest, TheYearFieldInUseIsRegisteredOnceAtStart) {
  InputProbe* input = MakeInput();
  AgeGateCheck* second = app::BuildAgeGatePopup(canvas->gameObject());
  second->gameObject()->SetActive(true);
  Frame(0);
  EXPECT_EQ(Registered(input->ifListTMP), 1u);
  EXPECT_EQ(Registered(input->ifList), 0u);
  second->gameObject()->SetActive(false);
  second->gameObject()->SetActive(true);
  Frame(0);
  EXPECT_EQ(Registered(input->ifListTMP), 1u);
  // Focusing the field counts as typing for the device layer, from the next frame on.
  EXPECT_FALSE(input->InputFieldCheck());
  second->yearFieldTMP->ActivateInputField();
  Frame(0);
  EXPECT_TRUE(input->InputFieldCheck());
}

TEST_F(AgeGateTest, TappedOnTheScreen) {
  Open();
  TapOn(gate->yearFieldTMP.Get());
  platform::ui::InputInjector::TypeText("1985");
  Frame(1.0 / 60);
  EXPECT_EQ(gate->yearFieldTMP->GetText(), "1985");
  TapOn(gate->confirmButton.Get());
  EXPECT_EQ(Answers(), std::vector<int>{1});
}

TEST_F(AgeGateTest, ShippedSharedTexts) {
  platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  Open();
  EXPECT_EQ(gate->confirmButtonLabel->GetText(), "Confirm");
  EXPECT_EQ(gate->Header()->GetText(),
            app::OVCommonLocalizationDataFile::GetLocalization("_BundlePage_AgeGate_Header"));
  EXPECT_NE(gate->Header()->GetText(), "_BundlePage_AgeGate_Header");
  platform::engine::Resources::SetRoot({});
}

}  // namespace
}  // namespace accounttest
