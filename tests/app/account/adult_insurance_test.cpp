// The grown-up insurance requests over the local grown-up backend: eligibility, the policy,
// the claim form and the invoice upload with its own headers, wait and answer classes.

#include <string>
#include <vector>

#include "adult_fixture.h"

namespace adulttest {
namespace {

using sim::Answer;
using sim::GrownUpBackend;

// The eight bytes with which a PNG file begins. They are held unsigned, because 0x89 does not fit
// a signed char.
const std::vector<std::uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Adds a logged-in user, and helpers that build a claim and an invoice. The user starts without
// insurance; a test that needs a policy gets one through Insure.
class AdultInsuranceTest : public AdultClientTest {
 protected:
  void SetUp() override {
    AdultClientTest::SetUp();
    sim::GrownUpUser u;
    u.email = "ins@x.de";
    u.password = "pw";
    token = backend.AddUser(u);
    userId = backend.UserByEmail("ins@x.de")->id;
    SaveLogin("ins@x.de", token, userId);
  }
  // Sets up both sides with the same policy: the backend knows POL-1 as this user's, and the
  // account holds the id that the claim form puts in its query.
  void Insure() {
    backend.SetCustomer(userId, {"QL-1", "SUB-1", "POL-1"});
    account->insurance.SetPolicy_id("POL-1");
  }
  // The fields are filled by position. The IBAN, the holder and the bank code are distinctive
  // texts, so that a test can search the console for them.
  Handler::ClaimRequest Claim() {
    return {"prophylaxis", "80.00",     "DE89370400440532013000", "Ada Holder", "COBADEFFXXX",
            "Dr. Zahn",    "2026-01-02"};
  }
  // A picture of 2 by 2 pixels at four bytes each, which makes the 16 bytes listed. A pixel count
  // that does not match the size is what the test of unsendable images relies on.
  Handler::InsuranceClaimReceiptData Invoice(const std::string& claimId) {
    Handler::InsuranceClaimReceiptData d;
    d.file_name = "invoice";
    d.file_type = "png";
    d.claim_id = claimId;
    d.receiptImage.width = 2;
    d.receiptImage.height = 2;
    d.receiptImage.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    return d;
  }
  // Files a claim and answers its id.
  std::string FiledClaim() {
    Insure();
    client->SendInsuranceClaimForm(receiver->gameObject(), "Answer", Claim());
    // Waits for one more answer than is held, so the helper also works after earlier requests. Its
    // own answer stays in the receiver, so a test that calls it first waits for the second answer
    // next.
    AnswersUntil(receiver->got.size() + 1);
    const auto* claim = receiver->got.back().TryAs<Handler::ClaimResponse>();
    // Anything but a claim record gives an empty id.
    return claim ? claim->claim_id : "";
  }
  std::string token, userId;
};

// Follows one user from not insured, through a failed policy look-up, to a policy that can be
// looked up.
TEST_F(AdultInsuranceTest, EligibilityAndPolicyOfTheUser) {
  client->GetInsuranceStatus(receiver->gameObject(), "Answer");
  AnswersUntil(1);
  const auto* e = receiver->got[0].TryAs<Handler::UserEligibility>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->user_id, userId);
  // Insure has not been called, so the backend has no customer for this user yet.
  EXPECT_FALSE(e->user_is_insured);
  EXPECT_EQ(e->user_is_old_enough, "true") << "kept as the text it is";
  EXPECT_EQ(backend.Server().Last("GET", ApiPath("/insurance/eligibility"))->rawQuery,
            "target_user_id=" + userId);

  // Not a customer yet: the policy look-up answers the backend's 404 text.
  client->GetInsurancePolicyDetails(receiver->gameObject(), "Answer");
  AnswersUntil(2);
  EXPECT_EQ(Describe(receiver->got[1]), "text:{\"detail\":\"no insurance customer for this user\"}");

  client->CreateInsurancePolicy(receiver->gameObject(), "Answer",
                                {"Ina", "Sure", "ins@x.de", "1990-01-01", "DE"});
  AnswersUntil(3);
  const auto* created = receiver->got[2].TryAs<Handler::CreateCustomerResponse>();
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->policy_id.empty());

  client->GetInsurancePolicyDetails(receiver->gameObject(), "Answer");
  AnswersUntil(4);
  const auto* policy = receiver->got[3].TryAs<Handler::CreateCustomerResponse>();
  ASSERT_NE(policy, nullptr);
  // The look-up must return the same ids as the creation did, which shows that the policy was
  // stored.
  EXPECT_EQ(policy->policy_id, created->policy_id);
  EXPECT_EQ(policy->ql_customer_id, created->ql_customer_id);
}

// The stored id is emptied and a last reply with the id is put in its place, so the id in the
// query can come from that reply alone.
TEST_F(AdultInsuranceTest, WithoutAStoredUserIdTheLastRepliesIdIsUsed) {
  account->SetUser_id("");
  Handler::UserInfoResponseJSON reply;
  reply.id = userId;
  account->tempUserResponseData = Value::Record(reply);
  client->GetInsuranceStatus(receiver->gameObject(), "Answer");
  AnswersUntil(1);
  EXPECT_EQ(backend.Server().Last("GET", ApiPath("/insurance/eligibility"))->rawQuery,
            "target_user_id=" + userId);
  ASSERT_NE(receiver->got[0].TryAs<Handler::UserEligibility>(), nullptr);
  // The account requests take no such fallback.
  client->GetUserInfo(receiver->gameObject(), "Answer");
  AnswersUntil(2);
  // The parameter goes out with an empty value, although the last reply still holds an id.
  EXPECT_EQ(backend.Server().Last("GET", ApiPath("/user/"))->rawQuery, "target_user_id=");
}

TEST_F(AdultInsuranceTest, TheClaimFormNamesThePolicyFirstAndKeepsBankDetailsOffTheConsole) {
  std::string claimId = FiledClaim();
  EXPECT_FALSE(claimId.empty());
  auto rq = backend.Server().Last("POST", ApiPath("/insurance/claim/"));
  ASSERT_TRUE(rq);
  // A comparison of the raw query, which fixes that policy_id comes before target_user_id.
  EXPECT_EQ(rq->rawQuery, "policy_id=POL-1&target_user_id=" + userId);
  ASSERT_EQ(backend.Claims().size(), 1u);
  // The backend receives the IBAN in full, so what is held back concerns the console and not the
  // request.
  EXPECT_EQ(backend.Claims()[0].form["bank_account_iban"], "DE89370400440532013000");
  // Proves that the answer reached the console at all; without this the three checks below would
  // also pass on an empty console.
  EXPECT_TRUE(Logged("Dr. Zahn")) << "the answer is written, without its bank details";
  EXPECT_FALSE(Logged("DE89370400440532013000"));
  EXPECT_FALSE(Logged("COBADEFFXXX"));
  EXPECT_FALSE(Logged("Ada Holder"));

  // A refused IBAN is a record for the form.
  auto bad = Claim();
  bad.bank_account_iban = "DE00";
  client->SendInsuranceClaimForm(receiver->gameObject(), "Answer", bad);
  AnswersUntil(2);
  // The refusal comes as a record with its detail, so the form can show the reason.
  EXPECT_EQ(Describe(receiver->got[1]), "refused:invalid IBAN");
}

// Checks one upload from both ends: the record the client gets, and the parts and bytes the server
// received.
TEST_F(AdultInsuranceTest, TheInvoiceGoesAsFourPartsInOrderWithTheBearerAlone) {
  std::string claimId = FiledClaim();
  // No e-mail saved: the upload still carries the token.
  PlayerPrefs::DeleteKey("playerEmail");
  client->SendInsuranceClaimInvoice(receiver->gameObject(), "Answer", Invoice(claimId));
  // The filed claim's answer is the first, so the upload's is the second.
  AnswersUntil(2);
  const auto* doc = receiver->got[1].TryAs<Handler::ClaimDocumentResponse>();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->claim_id, claimId);
  EXPECT_EQ(doc->file_name, "invoice");
  EXPECT_FALSE(doc->file_id.empty());
  EXPECT_TRUE(Logged("Form upload complete!"));

  auto rq = backend.Server().Last("POST", ApiPath("/insurance/claim/doc"));
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->rawQuery, "target_user_id=" + userId);
  EXPECT_EQ(rq->Header("Authorization"), "Bearer " + token);
  // rfind with position 0 tests for a beginning. The boundary after it is left open.
  EXPECT_EQ(rq->Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  ASSERT_EQ(rq->parts.size(), 4u);
  std::vector<std::string> names;
  for (const auto& p : rq->parts) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"file", "file_name", "file_type", "claim_id"}));
  // The file part has a fixed name with the type as its ending; the name "invoice" travels in the
  // file_name part instead.
  EXPECT_EQ(rq->parts[0].fileName, "file.png");
  EXPECT_EQ(rq->parts[0].contentType, "image/png");
  EXPECT_EQ(rq->parts[3].bytes, claimId);
  // A plain form field has no file name, which sets it apart from the file part.
  EXPECT_TRUE(rq->parts[1].fileName.empty());
  const auto documents = backend.ClaimDocuments();
  ASSERT_EQ(documents.size(), 1u);
  const std::string& png = documents[0].bytes;
  // Guards the eight-byte range that the next line copies.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8), kPngSignature);
}

// Runs one upload per kind of failure, then one with an image that cannot be encoded.
TEST_F(AdultInsuranceTest, TheInvoiceAnswerClassesAreItsOwn) {
  const std::string doc = ApiPath("/insurance/claim/doc");
  struct Case {
    const char* name;
    Answer answer;
    const char* expected;
  };
  // A 401 is a record here, even when it concerns the token. A 403 and a 400 give the status line
  // instead of the body's detail, and a 200 with HTML counts as a failure.
  const std::vector<Case> cases = {
      {"401 token", GrownUpBackend::Detail(401, "could not validate API token"),
       "refused:could not validate API token"},
      {"403", GrownUpBackend::Detail(403, "not allowed"), "text:HTTP/1.1 403 Forbidden"},
      {"400", GrownUpBackend::Detail(400, "bad"), "text:HTTP/1.1 400 Bad Request"},
      {"422", GrownUpBackend::Invalid("body", "file", "field required", "value_error.missing"), "invalid:1"},
      {"500", Answer::ServerError(), "-1"},
      {"302", Answer::RedirectWithoutLocation(), "-1"},
      {"dropped", Answer::Drop(), "-1"},
      {"200 unreadable", Answer::Html(200), "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripts here have no use count, so the one of the case before must go before the next is
    // set.
    backend.Server().ClearScripts();
    backend.Server().Script("POST", doc, c.answer);
    // Emptied for each case, so that the answer looked at is at index 0.
    receiver->got.clear();
    client->SendInsuranceClaimInvoice(receiver->gameObject(), "Answer", Invoice("claim-x"));
    AnswersUntil(1);
    EXPECT_EQ(Describe(receiver->got[0]), c.expected);
    EXPECT_FALSE(AlertShown()) << "this upload never logs out";
  }
  EXPECT_TRUE(PlayerPrefs::HasKey("token"));

  // An image that cannot be a picture is not sent.
  const std::size_t sent = backend.Server().Requests("POST", doc).size();
  auto broken = Invoice("claim-x");
  // Three bytes are left where 2 by 2 pixels need 16.
  broken.receiptImage.pixels.resize(3);
  receiver->got.clear();
  client->SendInsuranceClaimInvoice(receiver->gameObject(), "Answer", broken);
  // The answer is there without a frame, and the unchanged request count below confirms that
  // nothing went out.
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
  EXPECT_EQ(backend.Server().Requests("POST", doc).size(), sent);
}

// Shows when the wait begins and how long it lasts, with a server that takes the upload and holds
// back its answer.
TEST_F(AdultInsuranceTest, TheInvoiceWaitsSixtySecondsOnTheSharedTimerOnceItsBodyHasGone) {
  backend.Server().Script("POST", ApiPath("/insurance/claim/doc"), Answer::Hang());
  Offline();  // the upload's limit does not depend on the connection
  // A mark on the shared timer, set before the send: the upload's reset shows once it has
  // seen its body gone (a small body on loopback may be gone before the call returns).
  Handler::requestTimer = 1000.0f;
  client->SendInsuranceClaimInvoice(receiver->gameObject(), "Answer", Invoice("claim-x"));
  // Waits in real time until the server holds the request, so the upload has certainly arrived
  // there.
  ASSERT_TRUE(backend.Server().WaitForHeld(1, std::chrono::seconds(5)));
  // Frames without time pass until the upload sees its body gone and starts the timer.
  ASSERT_TRUE(testing_support::Eventually([&] {
    // A frame of zero seconds cannot move the timer, so a value below the mark must come from the
    // upload's reset.
    Frame(0.0);
    return Handler::requestTimer < 1000.0f;
  }));
  EXPECT_TRUE(receiver->got.empty());
  // Sixty frames of one second bring the timer to the limit, which has to be passed and not just
  // reached: the answer comes with the 61st second.
  for (int i = 0; i < 60; ++i) Frame(1.0);
  EXPECT_TRUE(receiver->got.empty());
  Frame(1.0);
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
  // Lets go of the held request, so that it does not linger into the tear-down.
  backend.Server().ReleaseHung();
}

}  // namespace
}  // namespace adulttest
