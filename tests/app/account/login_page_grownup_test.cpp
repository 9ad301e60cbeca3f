// The grown-up app's log-in page over the local grown-up backend, driven by taps and typed
// text: a log-in outside the insurance regions ends in the result popup at once; in "DE" the
// eligibility comes first, an insured user's policy ids are stored, and three failed
// eligibility answers still end in the popup, without ids.

#include <gtest/gtest.h>

#include "adult_fixture.h"
#include "app/account/regist_manager.h"
#include "app/account/start_login.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "sim/backend/scripted_http_server.h"

namespace adulttest {
namespace {

using app::RegistManager;
using platform::ui::InputInjector;

// Plays a user on the log-in page with injected taps and typed text, while a local grown-up
// backend answers the log-in and insurance requests. SetUp registers one user and builds the page
// on a canvas; LogIn opens the log-in view, fills both fields and confirms. The device's region
// must be set before that, since it decides whether the eligibility is asked for. The tests then
// run frames until a popup or the insurance page appears, and compare it with the requests the
// server counted.
class GrownUpLoginPageTest : public AdultClientTest {
 protected:
  void SetUp() override {
    AdultClientTest::SetUp();
    // Screen and canvas have the same size, so the centre of an element's rectangle can be used
    // directly as the point to tap.
    platform::engine::Screen::SetSize(1080, 1920);
    Online();
    canvas = platform::ui::CreateCanvas("Canvas", {1080, 1920});
    sim::GrownUpUser user;
    user.email = "adult@example.org";
    user.password = "pw-123456";
    backend.AddUser(user);
    userId = backend.UserByEmail("adult@example.org")->id;
    page = RegistManager::BuildPage(canvas->gameObject(), true)->GetComponent<RegistManager>();
    Frame(1.0 / 60);
  }
  void TearDown() override {
    InputInjector::Clear();
    platform::ui::DeviceFacts::ResetToDefaults();
    platform::engine::Screen::ResetToDefaults();
    RegistManager::ResetForTesting();
    app::StartLogin::ResetForTesting();
    AdultClientTest::TearDown();
  }
  void TapOn(const platform::engine::Component* target) {
    InputInjector::Tap(platform::ui::RectTransform::Of(target->gameObject())->WorldRect().center());
    // A tap is played over several frames. The limit of 20 keeps a tap that does not finish from
    // hanging the test.
    for (int i = 0; i < 20 && !InputInjector::Idle(); ++i) Frame(1.0 / 60);
  }
  // The log-in view by the sign-in tip, the account typed in, confirm.
  void LogIn(const std::string& password = "pw-123456") {
    TapOn(page->signinTipTMP.Get());
    ASSERT_TRUE(page->loginPage->ActiveSelf());
    TapOn(page->login_email_inputTMP.Get());
    InputInjector::TypeText("Adult@Example.org ");
    Frame(1.0 / 60);
    TapOn(page->login_password_inputTMP.Get());
    InputInjector::TypeText(password);
    Frame(1.0 / 60);
    TapOn(page->login_confirmTMP.Get());
  }
  bool Until(const std::function<bool()>& pred) {
    return testing_support::Eventually([&] {
      Frame(0);
      return pred();
    });
  }
  std::size_t Eligibilities() { return backend.Server().Requests("GET", ApiPath("/insurance/eligibility")).size(); }
  std::string AlertText() {
    // The alert has two text components, and the first one that holds text is taken.
    for (auto* t : {Alert()->innerTextTMP.Get(), Alert()->innerText.Get()})
      if (t && !t->GetText().empty()) return t->GetText();
    return {};
  }

  platform::ui::Canvas* canvas = nullptr;
  RegistManager* page = nullptr;
  std::string userId;
};

TEST_F(GrownUpLoginPageTest, OutsideTheInsuranceRegionsTheLogInShowsThePopupAtOnce) {
  platform::ui::DeviceFacts::SetRegionCode("GB");
  LogIn();
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(AlertText(), "_Login_Message_LoginSuccess\n\n_Login_Message_ContinueToGame");
  EXPECT_EQ(page->popupCase, 0);
  EXPECT_EQ(Eligibilities(), 0u);
  EXPECT_EQ(account->user_id(), userId);
  EXPECT_EQ(account->playerEmail(), "adult@example.org");
  const auto sent = backend.Server().Last("POST", ApiPath("/user/login/json"));
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->body.find("\"adult@example.org\""), std::string::npos) << sent->body;

  // Dismissed: the gate goes on and the page goes.
  platform::engine::ObjectRef<RegistManager> held(page);
  TapOn(ExitButton());
  Frame(0);
  // The reference turns false once the page is destroyed; the plain page pointer would not show
  // that and must not be used after this.
  EXPECT_FALSE(held);
  EXPECT_TRUE(app::StartLogin::loginComplete);
}

TEST_F(GrownUpLoginPageTest, InGermanyAnInsuredUsersPolicyIdsAreStoredBeforeThePopup) {
  platform::ui::DeviceFacts::SetRegionCode("DE");
  // The order is customer, subscription, policy, as the three checks on the account's ids below
  // show.
  backend.SetCustomer(userId, {"QL-1", "SUB-1", "POL-1"});
  LogIn();
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(Eligibilities(), 1u);
  EXPECT_EQ(backend.Server().Requests("GET", ApiPath("/insurance/customer/")).size(), 1u);
  EXPECT_EQ(account->insurance.ql_customer_id(), "QL-1");
  EXPECT_EQ(account->insurance.policy_id(), "POL-1");
  EXPECT_EQ(account->insurance.subscription_id(), "SUB-1");
  EXPECT_EQ(page->popupCase, 0);
  EXPECT_FALSE(page->insurancePage);
}

TEST_F(GrownUpLoginPageTest, ThreeFailedEligibilitiesEndInThePopupWithoutIds) {
  platform::ui::DeviceFacts::SetRegionCode("AT");
  // No count is given here, so the failure is repeated for each attempt and not just for the
  // first.
  backend.Server().Script("GET", ApiPath("/insurance/eligibility"), sim::Answer::Json(500, {{"detail", "down"}}));
  LogIn();
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(Eligibilities(), 3u);
  // Three requests have used up the attempts. The log-in itself still counts as a success, so the
  // popup text is the usual one.
  EXPECT_EQ(page->insuranceAttemptsRemaining, 0);
  EXPECT_TRUE(account->insurance.policy_id().empty());
  EXPECT_EQ(AlertText(), "_Login_Message_LoginSuccess\n\n_Login_Message_ContinueToGame");
}

TEST_F(GrownUpLoginPageTest, AnUninsuredUserInGermanyGetsTheInsurancePageAndAWrongPasswordItsLine) {
  platform::ui::DeviceFacts::SetRegionCode("DE");
  LogIn("wrong-pw");
  ASSERT_TRUE(Until([&] { return !page->loginResponseTMP->GetText().empty(); }));
  EXPECT_FALSE(AlertShown());
  // The loading layer is shown during the request, so the next taps wait until it has gone.
  ASSERT_TRUE(Until([] { return !app::GlobalUIController::loadingLayer()->ActiveInHierarchy(); }));
  // The field is emptied so that the second password is not added to the first. The e-mail typed
  // before is still in place.
  page->login_password_inputTMP->SetText("");
  TapOn(page->login_password_inputTMP.Get());
  InputInjector::TypeText("pw-123456");
  Frame(1.0 / 60);
  TapOn(page->login_confirmTMP.Get());
  ASSERT_TRUE(Until([&] { return static_cast<bool>(page->insurancePage); }));
  EXPECT_TRUE(page->insurancePage->ActiveSelf());
  // One request in all: the refused log-in before did not get as far as the eligibility.
  EXPECT_EQ(Eligibilities(), 1u);
  EXPECT_FALSE(AlertShown());
}

}  // namespace
}  // namespace adulttest
