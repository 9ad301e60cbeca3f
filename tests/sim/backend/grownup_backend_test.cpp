/*
 * Plays the client of a simulated grown-up account and insurance server over HTTP, and inspects
 * the users, devices and claim documents it stores. The fixture starts an empty server, so a test
 * first registers a user or adds one directly, then sends that user's token as a Bearer header.
 * The insurance calls form a chain in which a customer record yields a policy id, a claim on that
 * policy yields a claim id, and a document is uploaded for that claim. Further tests cover
 * refusals, with their exact error details, and scripted faults that take the place of normal
 * answers.
 */
#include "sim/backend/grownup_backend.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace {

using nlohmann::json;
using sim::GrownUpBackend;

// The \x89 escape ends at the P, which is no hex digit, so the literal holds eight bytes, the
// length given here.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

class GrownUpBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
    client_->set_url_encode(false);  // paths and queries go out as written
  }

  static httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
  httplib::Result Post(const std::string& apiPath, const httplib::Headers& headers, const std::string& body) {
    return client_->Post((GrownUpBackend::kRestRoot + apiPath).c_str(), headers, body, "application/json");
  }
  httplib::Result Get(const std::string& apiPath, const httplib::Headers& headers) {
    return client_->Get((GrownUpBackend::kRestRoot + apiPath).c_str(), headers);
  }
  // A user with the given profile times, logged in; returns its token.
  std::string LoggedInUser(const std::string& email, std::vector<int> times = {}) {
    // Also sets userId_, so call this before building a path from it. The user is added on the
    // server directly, without a login request. A time of 120 makes a profile named P120 with a
    // target of 120.
    sim::GrownUpUser u;
    u.email = email;
    u.password = "pw123456";
    for (int t : times) u.profiles.push_back({"P" + std::to_string(t), t});
    std::string token = server_.AddUser(u);
    userId_ = server_.UserByEmail(email)->id;
    return token;
  }

  GrownUpBackend server_;
  std::unique_ptr<httplib::Client> client_;
  std::string userId_;
};

TEST_F(GrownUpBackendTest, UserAndInsuranceRoad) {
  EXPECT_EQ(server_.ApiRoot(), "http://127.0.0.1:" + std::to_string(server_.Port()) + "/api/v1");
  auto reg = Post("/user/register", {},
                  R"({"email":"ana@x.de","password":"pw123456","first_name":"Ana","family_name":"Berg",)"
                  R"("language":"de","country":"DE"})");
  ASSERT_TRUE(reg);
  ASSERT_EQ(reg->status, 200);
  auto record = json::parse(reg->body);
  const std::string id = record["id"];
  // Parsing sorts the keys, so the raw text is what shows that id comes first.
  EXPECT_EQ(reg->body.substr(0, 7), R"({"id":")");
  EXPECT_TRUE(record["profiles"].empty());
  EXPECT_FALSE(record["token"].get<std::string>().empty());
  auto again =
      Post("/user/register", {},
           R"({"email":"Ana@x.de","password":"x","first_name":"A","family_name":"B","language":"de",)"
           R"("country":"DE"})");
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(json::parse(again->body), json({{"detail", "user already exists with email: Ana@x.de"}}));

  // Registration leaves the profile list empty, so profiles are put in here for the login reply
  // and the timer update to work on.
  server_.EditUser(id, [](sim::GrownUpUser& u) { u.profiles = {{"Ana", 150}, {"Kid", 180}}; });
  auto login = Post("/user/login/json", {}, R"({"email":"ana@x.de","password":"pw123456"})");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  auto user = json::parse(login->body);
  const std::string token = user["token"];
  EXPECT_EQ(user["profiles"][0], json({{"name", "Ana"}, {"target_duration", 150}}));

  auto info = Get("/user/?target_user_id=" + id, Bearer(token));
  ASSERT_TRUE(info);
  EXPECT_EQ(json::parse(info->body)["email"], "ana@x.de");
  auto timer = Post("/user/?target_user_id=" + id, Bearer(token), R"({"target_duration":180})");
  // A body with just target_duration changes the first profile, here from 150 to 180.
  EXPECT_EQ(json::parse(timer->body)["profiles"][0]["target_duration"], 180);
  auto names =
      Post("/user/?target_user_id=" + id, Bearer(token), R"({"first_name":"Ann","family_name":"B"})");
  // A body with just the names is accepted as well, so an update may carry a part of the record.
  EXPECT_EQ(json::parse(names->body)["first_name"], "Ann");
  EXPECT_EQ(server_.User(id)->familyName, "B");
  auto device = Post("/user/device?target_user_id=" + id, Bearer(token),
                     R"({"device_model":"M","device_id":"D","device_os":"A 14","firebase_token":"F"})");
  EXPECT_EQ(device->status, 200);
  EXPECT_EQ(server_.Devices().at(0).info["device_os"], "A 14");

  // One flag is a real boolean and the other is the string "true". A client that reads both as
  // booleans would fail on the second.
  auto eligibility = json::parse(Get("/insurance/eligibility?target_user_id=" + id, Bearer(token))->body);
  EXPECT_EQ(eligibility["user_is_insured"], false);
  EXPECT_EQ(eligibility["user_is_old_enough"], "true");
  // Before a customer exists this lookup is a 404. Creating one below makes the same request
  // return its policy id and turns user_is_insured to true.
  EXPECT_EQ(Get("/insurance/customer/?target_user_id=" + id, Bearer(token))->status, 404);
  auto created =
      Post("/insurance/customer/?target_user_id=" + id, Bearer(token),
           R"({"first_name":"Ann","family_name":"B","email":"ana@x.de","DOB":"1990-01-02","country":"DE"})");
  ASSERT_EQ(created->status, 200);
  const std::string policy = json::parse(created->body)["policy_id"];
  EXPECT_EQ(json::parse(Get("/insurance/customer/?target_user_id=" + id, Bearer(token))->body)["policy_id"],
            policy);
  EXPECT_EQ(
      json::parse(Get("/insurance/eligibility?target_user_id=" + id, Bearer(token))->body)["user_is_insured"],
      true);

  auto claim =
      Post("/insurance/claim/?policy_id=" + policy + "&target_user_id=" + id, Bearer(token),
           R"({"risk_id":"prophylaxis","amount":"80.00","bank_account_iban":"DE89370400440532013000",)"
           R"("bank_account_holder":"Ann B","bank_account_bic":"COBADEFFXXX","dentist_name":"Dr. D",)"
           R"("dentist_visit_date":"2026-01-01"})");
  ASSERT_EQ(claim->status, 200);
  const std::string claimId = json::parse(claim->body)["claim_id"];

  // The length of 10 is needed because the text starts with zero bytes: three zeros, a carriage
  // return, four letters and two line-end bytes. Without it the string would end at the first zero
  // and be empty. Zeros and line ends inside the file check that the multipart reader doesn't cut
  // it short.
  const std::string png = kPngSignature + std::string("\0\0\0\rIHDR\r\n", 10);
  // The file part alone has a file name and a content type. The other parts are plain form fields
  // and leave both empty.
  httplib::MultipartFormDataItems parts{{"file", png, "file.png", "image/png"},
                                        {"file_name", "invoice.png", "", ""},
                                        {"file_type", "image/png", "", ""},
                                        {"claim_id", claimId, "", ""}};
  auto doc =
      client_->Post(("/api/v1/insurance/claim/doc?target_user_id=" + id).c_str(), Bearer(token), parts);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->status, 200);
  EXPECT_EQ(json::parse(doc->body)["claim_id"], claimId);
  auto sent = server_.Server().Last("POST", "/api/v1/insurance/claim/doc");
  ASSERT_TRUE(sent);
  std::vector<std::string> order;
  for (const auto& p : sent->parts) order.push_back(p.name);
  // The server keeps the parts in a sequence, so the order in which they were sent can be checked.
  EXPECT_EQ(order, (std::vector<std::string>{"file", "file_name", "file_type", "claim_id"}));
  auto stored = server_.ClaimDocuments().at(0);
  EXPECT_EQ(stored.bytes.substr(0, 8), kPngSignature);
  // This is the name attached to the file part, not the invoice.png sent in the file_name field.
  EXPECT_EQ(stored.uploadName, "file.png");
  EXPECT_EQ(stored.contentType, "image/png");

  // The reset address travels escaped in the query; the body is one zero byte.
  auto reset =
      client_->Post("/api/v1/user/reset_password?email=ana%40x.de", std::string(1, '\0'), "application/json");
  // Needs no token, and %40 comes back decoded as an at sign.
  EXPECT_EQ(json::parse(reset->body), json({{"email", "ana@x.de"}, {"sent_reset_email", true}}));
  auto plus = client_->Post("/api/v1/user/reset_password?email=a%2Bb%40x.de", std::string(1, '\0'),
                            "application/json");
  // An escaped plus must come back as a plus and not as a space. The recorded query below keeps
  // the escapes as sent.
  EXPECT_EQ(json::parse(plus->body)["email"], "a+b@x.de");
  EXPECT_EQ(server_.Server().Last()->rawQuery, "email=a%2Bb%40x.de");
  // Built with a count, because a string made from the literal "\0" would be empty.
  EXPECT_EQ(server_.Server().Last()->body, std::string(1, '\0'));

  // A rejected token: revoked, missing, or without the scheme word.
  server_.RevokeTokens(id);
  for (const httplib::Headers& h :
       {Bearer(token), httplib::Headers{}, httplib::Headers{{"Authorization", token}}}) {
    auto refused = Get("/user/?target_user_id=" + id, h);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(json::parse(refused->body), json({{"detail", "could not validate API token"}}));
  }
}

TEST_F(GrownUpBackendTest, RefusalsAndValidation) {
  const std::string token = LoggedInUser("bo@x.de");
  // Plain refusals carry a string as detail, while validation failures (422) carry a list with one
  // entry per bad field, so the expected value is json. A blank email with an empty password gets
  // a 401, but a missing password gets a 422. The registration case has three faults and expects
  // them in one reply, in the order email, password, country.
  struct Case {
    const char* path;
    std::string body;
    int status;
    json detail;  // the whole "detail" value
  } cases[] = {
      {"/user/login/json", R"({"email":"nobody@x.de","password":"pw"})", 401, "no user with that email"},
      {"/user/login/json", R"({"email":"bo@x.de","password":"wrong"})", 401, "password incorrect"},
      {"/user/login/json", R"({"email":" ","password":""})", 401, "username and password incorrect"},
      {"/user/login/json", R"({"email":"bo@x.de"})", 422,
       json::parse(R"([{"loc":["body","password"],"msg":"field required","type":"value_error.missing"}])")},
      {"/user/login/json", "{oops", 422,
       json::parse(R"([{"loc":["body",0],"msg":"Expecting value","type":"value_error.jsondecode"}])")},
      {"/user/register",
       R"({"email":"no-at-sign","password":1,"first_name":"A","family_name":"B","language":"en"})", 422,
       json::parse(
           R"([{"loc":["body","email"],"msg":"value is not a valid email address","type":"value_error.email"},
                            {"loc":["body","password"],"msg":"str type expected","type":"type_error.str"},
                            {"loc":["body","country"],"msg":"field required","type":"value_error.missing"}])")},
      {"/user/?target_user_id=other", "{}", 403, "not allowed to act for another user"},
      {"/user/", "{}", 422,
       json::parse(
           R"([{"loc":["query","target_user_id"],"msg":"field required","type":"value_error.missing"}])")},
      {"/user/?target_user_id=ID", R"({"target_duration":"long"})", 422,
       json::parse(
           R"([{"loc":["body","target_duration"],"msg":"value is not a valid integer","type":"type_error.integer"}])")},
      {"/insurance/claim/?policy_id=nope&target_user_id=ID",
       R"({"risk_id":"r","amount":"1","bank_account_iban":"DE89370400440532013000","bank_account_holder":"h",)"
       R"("bank_account_bic":"COBADEFFXXX","dentist_name":"d","dentist_visit_date":"x"})",
       404, "no policy with that id"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    // The user's id is known at run time only, so the table writes ID in its place. Starting one
    // past the match keeps the equals sign: target_user_id=ID becomes target_user_id= followed by
    // the real id. Paths without the marker are left alone.
    if (auto at = path.find("=ID"); at != std::string::npos) path.replace(at + 1, 2, userId_);
    auto r = Post(path, Bearer(token), c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    // Compares the whole detail value, so an extra or reordered validation entry fails the case.
    EXPECT_EQ(json::parse(r->body)["detail"], c.detail) << c.path << " " << c.body;
  }

  // An invoice without its fields, and one for a claim of nobody.
  httplib::MultipartFormDataItems onlyFile{{"file", kPngSignature, "file.png", "image/png"}};
  auto missing = client_->Post(("/api/v1/insurance/claim/doc?target_user_id=" + userId_).c_str(),
                               Bearer(token), onlyFile);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 422);
  // The three missing fields are file_name, file_type and claim_id.
  EXPECT_EQ(json::parse(missing->body)["detail"].size(), 3u);
  // With the fields present the upload passes validation, so the 404 comes from looking up the
  // claim.
  httplib::MultipartFormDataItems stranger{{"file", kPngSignature, "file.png", "image/png"},
                                           {"file_name", "f", "", ""},
                                           {"file_type", "image/png", "", ""},
                                           {"claim_id", "claim-x", "", ""}};
  auto unknown = client_->Post(("/api/v1/insurance/claim/doc?target_user_id=" + userId_).c_str(),
                               Bearer(token), stranger);
  EXPECT_EQ(unknown->status, 404);
  // Neither refused upload left a document behind.
  EXPECT_TRUE(server_.ClaimDocuments().empty());
}

TEST_F(GrownUpBackendTest, ScriptedFaultsOverrideTheModel) {
  const std::string token = LoggedInUser("cy@x.de", {120});
  const std::string path = "/insurance/eligibility?target_user_id=" + userId_;
  // Each script waits for its own method and path, so the eligibility requests below don't use up
  // the dropped connection meant for the document upload.
  server_.Server().Script("GET", "/api/v1/insurance/eligibility",
                          sim::Answer::Json(401, {{"detail", "token expired"}}), 1);
  server_.Server().Script("POST", "/api/v1/insurance/claim/doc", sim::Answer::Drop(), 1);
  EXPECT_EQ(Get(path, Bearer(token))->status, 401);
  // The scripted 401 was good for one request. The same token now works, which shows that the
  // script never touched the real login state.
  EXPECT_EQ(Get(path, Bearer(token))->status, 200);
  httplib::MultipartFormDataItems parts{{"file", kPngSignature, "file.png", "image/png"}};
  // A dropped connection gives the client no response at all, so the result is empty and there is
  // no status to read.
  EXPECT_FALSE(
      client_->Post(("/api/v1/insurance/claim/doc?target_user_id=" + userId_).c_str(), Bearer(token), parts));
  // The server had read and recorded the request before dropping it, so the file's bytes are still
  // there to check.
  EXPECT_EQ(server_.Server().Last()->parts.at(0).bytes, kPngSignature);
}

}  // namespace
