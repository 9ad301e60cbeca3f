#pragma once
// Every address the account pieces talk to, in one place: the family backend (its REST root
// and, derived from it, the bare host that serves "/passwordreset", "/device" and
// "/heartbeat"), the grown-up backend, the legacy parent sign-up's register and geolocation
// services, the maker's and the shop's sites, the parent dashboard, and the maker's own staff
// e-mail domain. Each starts at a placeholder that reaches nothing and is set by the host
// program (or a test) before the account starts; an empty value puts the default back.
//
//   app::AccountAddresses::SetFamilyApiRoot(backend.ApiRoot());   // "http://127.0.0.1:N/api/v1"
//
// Main thread only, like the rest of the account room.

#include <string>
#include <string_view>

namespace app {

class AccountAddresses {
 public:
  static constexpr std::string_view DefaultFamilyApiRoot = "https://family.invalid/api/v1";
  static constexpr std::string_view DefaultGrownUpApiRoot = "https://grownup.invalid/api/v1";
  static constexpr std::string_view DefaultLegacyRegisterURL = "https://register.invalid/api/authenticate/register";
  static constexpr std::string_view DefaultGeolocationURL = "https://geolocation.invalid/json/?fields=2";
  static constexpr std::string_view DefaultMakerSite = "https://www.ondavi.invalid";
  static constexpr std::string_view DefaultShopSite = "https://shop.ondavi.invalid";
  static constexpr std::string_view DefaultShopSiteEU = "https://eu.shop.ondavi.invalid";
  static constexpr std::string_view DefaultParentDashboard = "https://parents.ondavi.invalid";
  static constexpr std::string_view DefaultStaffEmailDomain = "ondavi.invalid";
  // The settings menu's pages and mail addresses.
  static constexpr std::string_view DefaultTermsPageEnglish = "https://www.ondavi.invalid/en/terms";
  static constexpr std::string_view DefaultTermsPageGerman = "https://www.ondavi.invalid/de/agb";
  static constexpr std::string_view DefaultPrivacyPageEnglish = "https://www.ondavi.invalid/en/privacy";
  static constexpr std::string_view DefaultPrivacyPageGerman = "https://www.ondavi.invalid/de/datenschutz";
  static constexpr std::string_view DefaultFeedbackEmail = "feedback@ondavi.invalid";
  static constexpr std::string_view DefaultSupportEmail = "support@ondavi.invalid";
  static constexpr std::string_view DefaultSupportPageGerman = "https://www.ondavi.invalid/de/support";
  static constexpr std::string_view DefaultGrownUpSupportPageGerman = "https://help.ondavi.invalid/de/ticket";
  // The partner firm's privacy-policy pages of the older parents' menu.
  static constexpr std::string_view DefaultPartnerPrivacyPageFrench = "https://partner.invalid/fr/privacy";
  static constexpr std::string_view DefaultPartnerPrivacyPageBritish = "https://partner.invalid/en-gb/privacy";

  // The family backend's REST root (RegistManager.apiRoot): an address ending in "/api/v1",
  // kept without a trailing "/".
  static std::string FamilyApiRoot();
  static void SetFamilyApiRoot(std::string url);
  // The family backend's host: scheme, host and (when not the scheme's default) port of the
  // REST root, without any path. Empty when the root is not an address the HTTP client may use.
  static std::string FamilyHost();
  // FamilyHost() followed by `path` ("/passwordreset"); empty when the host is.
  static std::string FamilyHostURL(std::string_view path);

  // The grown-up backend's REST root, kept without a trailing "/".
  static std::string GrownUpApiRoot();
  static void SetGrownUpApiRoot(std::string url);

  // The legacy sign-up's two services, each a full address with its path (and query).
  static std::string LegacyRegisterURL();
  static void SetLegacyRegisterURL(std::string url);
  static std::string GeolocationURL();
  static void SetGeolocationURL(std::string url);
  static std::string MakerSite();
  static void SetMakerSite(std::string url);
  static std::string ShopSite();
  static void SetShopSite(std::string url);
  // The shop's site for the EU (the grown-up page's German links); ShopSite is the
  // international one.
  static std::string ShopSiteEU();
  static void SetShopSiteEU(std::string url);
  static std::string ParentDashboard();
  static void SetParentDashboard(std::string url);

  // The maker's staff e-mail domain, without "@" (staff accounts count as owning every brush).
  static std::string StaffEmailDomain();
  static void SetStaffEmailDomain(std::string domain);

  // The terms and privacy pages (English for every language but German), the feedback and
  // support mail addresses, and the German support pages (the grown-up app's own is a
  // help-desk ticket form).
  static std::string TermsPage(bool german);
  static void SetTermsPage(bool german, std::string url);
  static std::string PrivacyPage(bool german);
  static void SetPrivacyPage(bool german, std::string url);
  static std::string FeedbackEmail();
  static void SetFeedbackEmail(std::string address);
  static std::string SupportEmail();
  static void SetSupportEmail(std::string address);
  static std::string SupportPageGerman(bool grownUp);
  static void SetSupportPageGerman(bool grownUp, std::string url);

  // The partner firm's privacy-policy page, in French or in British English.
  static std::string PartnerPrivacyPage(bool french);
  static void SetPartnerPrivacyPage(bool french, std::string url);

  // Every address back to its default.
  static void ResetForTesting();
};

}  // namespace app
