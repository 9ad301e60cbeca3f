// A grown-up user's whole road over the local grown-up backend, as the log-in page and the
// settings drive the client: register, log in (the target time set), change the brushing
// time, check the insurance, read the policy, claim and upload the invoice; then the token is
// withdrawn and the next request ends in the alert and the log-out.

#include <string>

#include "adult_fixture.h"

namespace adulttest {
namespace {

TEST_F(AdultClientTest, RegisterLogInUpdateInsureClaimAndLoseTheToken) {
  // Registration: the page keeps the reply and the typed address.
  client->RegisterNewUser(receiver->gameObject(), "Answer", {"road@x.de", "pw-road", "Ro", "Ad", "en", "DE"});
  AnswersUntil(1);
  const auto* registered = receiver->got[0].TryAs<Handler::UserInfoResponseJSON>();
  ASSERT_NE(registered, nullptr);
  account->tempUserResponseData = receiver->got[0];
  backend.EditUser(registered->id, [](sim::GrownUpUser& u) { u.profiles = {{"Ro", 150}}; });

  // Log-in: the target time comes from the first profile; the page stores who logged in.
  client->LoginUser(receiver->gameObject(), "Answer", {"road@x.de", "pw-road"});
  AnswersUntil(2);
  const auto* login = receiver->got[1].TryAs<Handler::UserInfoResponseJSON>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(receiver->targetAtAnswer[1], 150);
  account->tempUserResponseData = receiver->got[1];
  account->SetPlayerEmail("road@x.de");
  account->SetToken(login->token);
  account->SetUser_id(login->id);

  // The settings change the brushing time.
  client->UpdateBrushingTimer(receiver->gameObject(), "Answer", {180});
  AnswersUntil(3);
  ASSERT_NE(receiver->got[2].TryAs<Handler::UserInfoResponseJSON>(), nullptr);
  EXPECT_EQ(backend.User(login->id)->profiles.at(0).targetDuration, 180);
  EXPECT_EQ(app::Chronos::playTime(), 180);

  // Insurance: eligible, not yet insured; the customer is created, then its policy read.
  client->GetInsuranceStatus(receiver->gameObject(), "Answer");
  AnswersUntil(4);
  const auto* eligibility = receiver->got[3].TryAs<Handler::UserEligibility>();
  ASSERT_NE(eligibility, nullptr);
  EXPECT_FALSE(eligibility->user_is_insured);
  client->CreateInsurancePolicy(receiver->gameObject(), "Answer",
                                {"Ro", "Ad", "road@x.de", "1990-05-06", "DE"});
  AnswersUntil(5);
  client->GetInsurancePolicyDetails(receiver->gameObject(), "Answer");
  AnswersUntil(6);
  const auto* policy = receiver->got[5].TryAs<Handler::CreateCustomerResponse>();
  ASSERT_NE(policy, nullptr);
  account->insurance.SetQl_customer_id(policy->ql_customer_id);
  account->insurance.SetSubscription_id(policy->subscription_id);
  account->insurance.SetPolicy_id(policy->policy_id);

  // A claim, then its invoice.
  client->SendInsuranceClaimForm(
      receiver->gameObject(), "Answer",
      {"prophylaxis", "80.00", "DE89370400440532013000", "Ro Ad", "COBADEFFXXX", "Dr. Zahn", "2026-01-02"});
  AnswersUntil(7);
  const auto* claim = receiver->got[6].TryAs<Handler::ClaimResponse>();
  ASSERT_NE(claim, nullptr);
  Handler::InsuranceClaimReceiptData invoice;
  invoice.file_name = "invoice";
  invoice.file_type = "png";
  invoice.claim_id = claim->claim_id;
  invoice.receiptImage = {1, 1, {10, 20, 30, 255}};
  client->SendInsuranceClaimInvoice(receiver->gameObject(), "Answer", invoice);
  AnswersUntil(8);
  const auto* doc = receiver->got[7].TryAs<Handler::ClaimDocumentResponse>();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->claim_id, claim->claim_id);
  EXPECT_EQ(backend.ClaimDocuments().size(), 1u);

  // The backend withdraws the token: the refresh ends in the alert and, once it is
  // dismissed, in the log-out.
  backend.RevokeTokens(login->id);
  client->GetUserInfo(receiver->gameObject(), "Answer");
  Settle();
  EXPECT_EQ(receiver->got.size(), 8u);
  ASSERT_TRUE(AlertShown());
  ASSERT_TRUE(ExitButton()->Click());
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_FALSE(PlayerPrefs::HasKey("token"));
  EXPECT_FALSE(PlayerPrefs::HasKey("PolicyID"));
  EXPECT_TRUE(app::AppStartHook::forceReset);
  Frame();
  EXPECT_EQ(UserAccount::instance, nullptr) << "the account object goes with the reset";
}

}  // namespace
}  // namespace adulttest
