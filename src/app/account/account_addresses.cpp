/*
 * Holds the addresses in use in one record for the whole process and hands out copies of its
 * fields. Each setter passes its value through one of two small helpers, so an empty value
 * restores that field's default and no setter leaves a field empty. The family host is not stored:
 * it is worked out from the family root at each call and so follows the setter at once. Nothing
 * here locks, and a caller that keeps a returned string does not see later changes.
 */
#include "app/account/account_addresses.h"

#include "platform/http/url_policy.h"

namespace app {

namespace {

// The initialisers are the defaults, so a freshly built record is the reset state. An address
// added here with its default is covered by ResetForTesting without further code.
struct Addresses {
  std::string familyApiRoot{AccountAddresses::DefaultFamilyApiRoot};
  std::string grownUpApiRoot{AccountAddresses::DefaultGrownUpApiRoot};
  std::string legacyRegister{AccountAddresses::DefaultLegacyRegisterURL};
  std::string geolocation{AccountAddresses::DefaultGeolocationURL};
  std::string makerSite{AccountAddresses::DefaultMakerSite};
  std::string shopSite{AccountAddresses::DefaultShopSite};
  std::string shopSiteEU{AccountAddresses::DefaultShopSiteEU};
  std::string parentDashboard{AccountAddresses::DefaultParentDashboard};
  std::string staffDomain{AccountAddresses::DefaultStaffEmailDomain};
  std::string termsEnglish{AccountAddresses::DefaultTermsPageEnglish};
  std::string termsGerman{AccountAddresses::DefaultTermsPageGerman};
  std::string privacyEnglish{AccountAddresses::DefaultPrivacyPageEnglish};
  std::string privacyGerman{AccountAddresses::DefaultPrivacyPageGerman};
  std::string feedbackEmail{AccountAddresses::DefaultFeedbackEmail};
  std::string partnerFrench{AccountAddresses::DefaultPartnerPrivacyPageFrench};
  std::string partnerBritish{AccountAddresses::DefaultPartnerPrivacyPageBritish};
  std::string supportEmail{AccountAddresses::DefaultSupportEmail};
  std::string supportGerman{AccountAddresses::DefaultSupportPageGerman};
  std::string grownUpSupportGerman{AccountAddresses::DefaultGrownUpSupportPageGerman};
};

// Built on first use, so a setter works however early it is called. The reference lets the setters
// change the one record in place.
Addresses& A() {
  static Addresses addresses;
  return addresses;
}

// An empty value gives the default; a trailing "/" is dropped so paths join with one.
std::string RootOrDefault(std::string url, std::string_view fallback) {
  // The fallback is returned untrimmed, so a default root must itself be written without a
  // trailing "/".
  if (url.empty()) return std::string(fallback);
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  return url;
}

// Only an empty value counts as missing; anything else is stored exactly as given, with its
// trailing "/" or query.
std::string OrDefault(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

}  // namespace

std::string AccountAddresses::FamilyApiRoot() { return A().familyApiRoot; }
void AccountAddresses::SetFamilyApiRoot(std::string url) {
  A().familyApiRoot = RootOrDefault(std::move(url), DefaultFamilyApiRoot);
}

std::string AccountAddresses::FamilyHost() {
  const platform::http::UrlCheck check = platform::http::CheckUrl(A().familyApiRoot);
  if (!check.ok) return {};
  std::string url = check.scheme + "://" + check.host;
  // The port is text and is judged together with the scheme: 443 is dropped for https, but http on
  // 443 keeps ":443".
  const bool defaultPort =
      (check.scheme == "https" && check.port == "443") || (check.scheme == "http" && check.port == "80");
  if (!check.port.empty() && !defaultPort) url += ":" + check.port;
  return url;
}

std::string AccountAddresses::FamilyHostURL(std::string_view path) {
  std::string host = FamilyHost();
  // Without this stop the bare path would go out as if it were an address.
  if (host.empty()) return {};
  // Joined as it stands, so `path` has to begin with "/"; "device" would run into the host name or
  // port.
  return host + std::string(path);
}

std::string AccountAddresses::GrownUpApiRoot() { return A().grownUpApiRoot; }
void AccountAddresses::SetGrownUpApiRoot(std::string url) {
  A().grownUpApiRoot = RootOrDefault(std::move(url), DefaultGrownUpApiRoot);
}

std::string AccountAddresses::LegacyRegisterURL() { return A().legacyRegister; }
void AccountAddresses::SetLegacyRegisterURL(std::string url) {
  A().legacyRegister = OrDefault(std::move(url), DefaultLegacyRegisterURL);
}
std::string AccountAddresses::GeolocationURL() { return A().geolocation; }
// Not trimmed like the REST roots: this is a full address, whose default ends in a query.
void AccountAddresses::SetGeolocationURL(std::string url) {
  A().geolocation = OrDefault(std::move(url), DefaultGeolocationURL);
}
std::string AccountAddresses::MakerSite() { return A().makerSite; }
void AccountAddresses::SetMakerSite(std::string url) { A().makerSite = OrDefault(std::move(url), DefaultMakerSite); }
std::string AccountAddresses::ShopSite() { return A().shopSite; }
void AccountAddresses::SetShopSite(std::string url) { A().shopSite = OrDefault(std::move(url), DefaultShopSite); }
std::string AccountAddresses::ShopSiteEU() { return A().shopSiteEU; }
void AccountAddresses::SetShopSiteEU(std::string url) {
  A().shopSiteEU = OrDefault(std::move(url), DefaultShopSiteEU);
}
std::string AccountAddresses::ParentDashboard() { return A().parentDashboard; }
void AccountAddresses::SetParentDashboard(std::string url) {
  A().parentDashboard = OrDefault(std::move(url), DefaultParentDashboard);
}
std::string AccountAddresses::StaffEmailDomain() { return A().staffDomain; }
void AccountAddresses::SetStaffEmailDomain(std::string domain) {
  while (!domain.empty() && domain.front() == '@') domain.erase(domain.begin());
  // The "@" signs go before the test for empty, so "@" alone gives the default and
  // "@ondavi.invalid" is stored as "ondavi.invalid".
  A().staffDomain = OrDefault(std::move(domain), DefaultStaffEmailDomain);
}

std::string AccountAddresses::TermsPage(bool german) { return german ? A().termsGerman : A().termsEnglish; }
// Each language has its own field: an empty German address restores the German default and leaves
// the English page alone.
void AccountAddresses::SetTermsPage(bool german, std::string url) {
  if (german)
    A().termsGerman = OrDefault(std::move(url), DefaultTermsPageGerman);
  else
    A().termsEnglish = OrDefault(std::move(url), DefaultTermsPageEnglish);
}
std::string AccountAddresses::PrivacyPage(bool german) { return german ? A().privacyGerman : A().privacyEnglish; }
void AccountAddresses::SetPrivacyPage(bool german, std::string url) {
  if (german)
    A().privacyGerman = OrDefault(std::move(url), DefaultPrivacyPageGerman);
  else
    A().privacyEnglish = OrDefault(std::move(url), DefaultPrivacyPageEnglish);
}
std::string AccountAddresses::FeedbackEmail() { return A().feedbackEmail; }
void AccountAddresses::SetFeedbackEmail(std::string address) {
  A().feedbackEmail = OrDefault(std::move(address), DefaultFeedbackEmail);
}
std::string AccountAddresses::SupportEmail() { return A().supportEmail; }
void AccountAddresses::SetSupportEmail(std::string address) {
  A().supportEmail = OrDefault(std::move(address), DefaultSupportEmail);
}
std::string AccountAddresses::SupportPageGerman(bool grownUp) {
  return grownUp ? A().grownUpSupportGerman : A().supportGerman;
}
// The flag picks the app, not the language; both pages are German.
void AccountAddresses::SetSupportPageGerman(bool grownUp, std::string url) {
  if (grownUp)
    A().grownUpSupportGerman = OrDefault(std::move(url), DefaultGrownUpSupportPageGerman);
  else
    A().supportGerman = OrDefault(std::move(url), DefaultSupportPageGerman);
}

std::string AccountAddresses::PartnerPrivacyPage(bool french) {
  return french ? A().partnerFrench : A().partnerBritish;
}
void AccountAddresses::SetPartnerPrivacyPage(bool french, std::string url) {
  if (french)
    A().partnerFrench = OrDefault(std::move(url), DefaultPartnerPrivacyPageFrench);
  else
    A().partnerBritish = OrDefault(std::move(url), DefaultPartnerPrivacyPageBritish);
}

// Overwrites the record in place, so tests that share the process do not inherit each other's
// addresses.
void AccountAddresses::ResetForTesting() { A() = Addresses{}; }

}  // namespace app
