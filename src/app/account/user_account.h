#pragma once
// UserAccount: the one account object of the app (UserAccount::instance).
//
// Who the user is on the maker's services (log-in token, user id, e-mail), the family account
// record and its profiles, the brushes the user has connected and named, and the small
// counters and dates that screens use to decide when to show prompts. Almost every value
// lives in the preferences under a fixed key; "lazy" values are read from the preferences
// once and then served from a cache, the others are read on every access. A value written to
// the preferences by other code is not seen by a property whose cache is already filled.
//
// Dates are stored as invariant ISO 8601 texts ("2026-01-02T03:04:05"), so any phone culture
// reads them back; a stored date that does not read counts as `placeholderDate` ("not set").
//
// The log-in gate adds the component once to the object that carries the language component;
// a second one removes itself (unless a reset is under way). The two backend clients live on
// the same object, held by the statics apiConnect (family) and apiConnect_OVA (grown-up,
// GROWNUPAPP only); each client clears its static in its own OnDestroy.
//
// Main thread only.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/account/ondavi_api_handler.h"
#include "app/shell/colors.h"
#include "device/core/ov_types.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/date_time.h"

namespace app {

// The grown-up backend's client, declared in its own header (ov_adult_api_handler.h).
class OV_AdultAPIHandler;

class UserAccount : public platform::engine::Behaviour {
 public:
  using DateTime = platform::ui::DateTime;

  // The dental-insurance ids of a grown-up account, each kept under its own key. A write of an
  // empty text is ignored; a read serves the cache, loading the key when the cache is empty.
  class InsuranceDetails {
   public:
    static inline const std::string CustomerIDKey = "InsuranceCustomerID";
    static inline const std::string SubscriptionIDKey = "InsuranceSubID";
    static inline const std::string PolicyIDKey = "PolicyID";

    std::string ql_customer_id();
    void SetQl_customer_id(const std::string& value);
    std::string subscription_id();
    void SetSubscription_id(const std::string& value);
    std::string policy_id();
    void SetPolicy_id(const std::string& value);

   private:
    std::string customerId_, subscriptionId_, policyId_;
  };

  // ---- preference keys ----
  static inline const std::string TokenKey = "token";
  static inline const std::string UserIdKey = "user_id";
  static inline const std::string LegacyEmailKey = "PlayerEmail";
  static inline const std::string GoodCoverageCountKey = "goodCoverageCount";
  static inline const std::string RatedAppKey = "ratedApp";
  static inline const std::string RateAppViewCountKey = "rateAppViewCount";
  static inline const std::string RateAppViewDateKey = "rateAppViewedDate";
  static inline const std::string LastAppVersionKey = "lastAppVersion";
  static inline const std::string LastAppLaunchKey = "lastAppLaunch";
  static inline const std::string LastInsuranceRegSkipKey = "lastInsRegSkip";
  static inline const std::string InsuranceRegSkipCountKey = "insRegSkipCount";
  static inline const std::string ReminderDateKey = "reminderDate";
  static inline const std::string LastReminderViewDateKey = "LastReminderViewDate";
  static inline const std::string OverdueReminderViewCountKey = "OverdueReminderViewCount";
  static inline const std::string ActiveProfileKey = "CurrentActiveProfile";
  static inline const std::string LastOndaviDeviceKey = "LastOndaviDevice";
  static inline const std::string LastOndaviFirmwareKey = "LastOndaviFirmware";
  static inline const std::string HasP3BrushKey = "hasP3Brush";
  static inline const std::string HideFeedbackKey = "HideETBFeedback";
  static inline const std::string AccountLevelKey = "account_level";
  static inline const std::string ConnectedOVIDKey = "ConnectedOVID";
  static inline const std::string ViewedNewsItemsKey = "ViewedNewsItems";
  static inline const std::string ViewedNewsDatesKey = "ViewedNewsDates";
  static inline const std::string AccountInfoBackupKey = "AccountInfoBackup";

  // ---- statics ----
  static inline UserAccount* instance = nullptr;
  static inline OndaviAPIHandler* apiConnect = nullptr;
  static inline OV_AdultAPIHandler* apiConnect_OVA = nullptr;
  // A stored date at or before this counts as "not set".
  static DateTime placeholderDate() { return DateTime(2014, 10, 5); }
  static inline const std::string ovDefaultNamePrefix = "OV-";
  // Whole-text separators of the stored lists.
  static inline const std::vector<std::string> newsIDSeparator{"|&|"};
  static inline const std::vector<std::string> viewedNewsRecordSeparator{"%#%"};
  static inline const std::vector<std::string> viewedNewsRecDataSeparator{"$*$"};
  // The colours of the first six brushes, filled when the account starts.
  static inline std::vector<Color> defaultOVColours;
  // Fills defaultOVColours from the brand colours.
  static void FillDefaultColours();
  // The default colour of brush number `index` (from 0): its default colour, light grey from
  // the seventh on.
  static Color DefaultColourAt(std::size_t index);
  // Now plus 60 days.
  static DateTime defaultReminderDate();

  // ---- fields ----
  OndaviAPIHandler::AccountInfo accountInfo;
  std::vector<OndaviAPIHandler::ProfileInfo> profileInfo;
  // Lower-case brush serial to the name of the profile it is linked to.
  std::map<std::string, std::string> linkedOndavis;
  // Serials of the brushes known to this account ("ConnectedOVID").
  std::vector<std::string> ondaviID;
  // Brush names handed out in this run; never stored.
  std::map<std::string, std::string> ondaviNames;
  // Viewed news ids in viewing order ("ViewedNewsItems"), and each id's last viewing day in
  // the order the ids were first seen ("ViewedNewsDates").
  std::vector<std::string> viewedNewsIDs;
  std::vector<std::pair<std::string, DateTime>> newsViewDates;
  InsuranceDetails insurance;
  std::string deviceID;
  bool isDeviceRegisted = false;
  int isPlayerLogin = 0;
  bool userLogedin = false;
  bool waitingForAccountInfo = false;
  // -1: no account request in flight; 0: the account record is fetched; 1: the profiles.
  int accountDataRetrievalStatus = -1;
  bool accountInfoChanged = false;
  bool cloudDataRetrieved = false;
  bool viewedRateAppPopup = false;
  Ondavi::MotorMode defaultBrushMode = Ondavi::MotorMode::None;
  // The last log-in or sign-up reply and the typed e-mail, filled by the log-in page.
  OndaviAPIHandler::AccountInfoJSON tempLoginResponseData;
  // The grown-up reply: an OV_AdultAPIHandler::UserInfoResponseJSON record, none until set.
  platform::engine::Value tempUserResponseData;
  std::string tempEmail;
  std::string fcmDeviceToken;
  DateTime user_dob;
  // The e-mail in memory (playerEmail's cache).
  std::string m_emailAddress;

  // ---- properties ----
  std::string token();
  void SetToken(const std::string& value);
  std::string user_id();
  // Also marks the account logged in.
  void SetUser_id(const std::string& value);
  // The saved e-mail under the edition's key (lower-cased when read from it); CAROUSEL takes
  // over the legacy "PlayerEmail". An empty write changes nothing.
  std::string playerEmail();
  void SetPlayerEmail(const std::string& value);
  bool userLoggedin() const { return userLogedin; }
  void SetUserLoggedin(bool value) { userLogedin = value; }
  std::string accountLevel();
  void SetAccountLevel(const std::string& value);

  int goodCoverageCount();
  void SetGoodCoverageCount(int value);
  bool ratedApp();
  void SetRatedApp(bool value);
  int rateAppViewCount();
  void SetRateAppViewCount(int value);
  DateTime rateAppViewDate();
  void SetRateAppViewDate(const DateTime& value);
  std::string lastAppVersion();
  void SetLastAppVersion(const std::string& value);
  DateTime lastAppLaunch();
  void SetLastAppLaunch(const DateTime& value);
  DateTime lastInsuranceRegSkipDate();
  void SetLastInsuranceRegSkipDate(const DateTime& value);
  int insuranceRegSkipCount();
  void SetInsuranceRegSkipCount(int value);
  // The day the brush head should be replaced; 60 days ahead (and stored) when not set.
  DateTime currentReminderDate();
  void SetCurrentReminderDate(const DateTime& value);
  DateTime lastReminderViewDate();
  void SetLastReminderViewDate(const DateTime& value);
  int overdueReminderViewCount();
  void SetOverdueReminderViewCount(int value);
  // The stored name; online with named profiles, only a name that one of them has exactly.
  std::string activeProfile();
  void SetActiveProfile(const std::string& value);
  std::string lastOndaviDevice();
  // Also logs the serial as the first known brush when none is known.
  void SetLastOndaviDevice(const std::string& value);
  std::string lastOndaviFirmware();
  void SetLastOndaviFirmware(const std::string& value);
  // Ever connected a platform-3 brush (always for the maker's staff); only `true` is taken.
  bool hasP3Brush();
  void SetHasP3Brush(bool value);
  bool isLastBrushP3();
  bool hideFeedbackMessages();
  // Also switches the brushing input's pressure feedback to the opposite (when it exists).
  void SetHideFeedbackMessages(bool value);

  // ---- operations ----
  // Adds a serial to the known brushes unless it is there (or empty); saves when it grew.
  void LogOndaviID(const std::string& serial);
  // At least one brush is known and this one is not.
  bool isAlienBrush(const std::string& serial) const;
  // Records that news item `newsID` was viewed today (needs an account object).
  static void LogViewedNewsItem(int newsID);
  void ResetCurrentProfile();
  // Appends a named brush "OV-<n+1>" with the default colour of its place, logs the serial and
  // flags the account record as changed. An empty serial is ignored.
  void AddOndaviDefaultName(const std::string& serial);
  // Sends the named brushes when they were changed (the answer comes to "AccountInfoResponse").
  void UpdateAccountInfo();
  // The run's name of a brush, "OV-<n+1>" handed out when it has none yet.
  std::string GetOndaviName(const std::string& serial);
  // Sets the run's name of a brush and logs the serial. An empty serial is ignored.
  void UpdateOndaviName(const std::string& serial, const std::string& name);

  // The start of the account object: the instance, the run's flags, the brush colours, the
  // phone's id, the backend clients, the device look-up and the refresh.
  void CustomStart();

  // ---- refresh and synchronisation ----
  // Records of the two host requests (compact JSON, fields in this order).
  struct deviceIDJson {
    std::string device_id;
  };
  struct versionJson {
    std::string email;
    std::string game;
    std::string os_version;
    std::string game_version;
    std::string device_id;
  };
  static inline const std::string DeviceExistsBody = R"({"response": "device exists"})";
  static inline const std::string TargetDurationKey = "target_duration";

  // Reloads the stored lists and refreshes the account (nothing without a saved e-mail).
  void RefreshAll();
  // Asks the edition's backend for the account; the status and the loading layer are set
  // before the request goes, so an answer inside the call still ends the refresh.
  void RefreshAccountInfo();
  // Answer handlers (also reached by message name).
  void AccountInfoResponse(const platform::engine::Value& result);
  void ProfileInfoResponse(const platform::engine::Value& result);
  // Takes over the reply the log-in page left in tempLoginResponseData (family and game
  // editions) and the typed e-mail.
  void SetUserAccountLoginData();
  // POST "/device" on the family host (task "SendDevice"), and POST "/heartbeat" (task
  // "SendVersion"); both without a time-out of their own, sent also offline.
  void DeviceLookUp();
  void SendVersionRequest();
  // Grown-up handlers: the user record's answer, and the device-info update's (logged).
  void OVA_UserInfoResponse(const platform::engine::Value& result);
  void DeviceInfoUpdateResponse(const platform::engine::Value& result);
  // The family record made from a grown-up user record (an OV_AdultAPIHandler::
  // UserInfoResponseJSON in `userDataIn`; anything else gives an empty record); the record is
  // kept as tempUserResponseData and its date of birth as user_dob.
  OndaviAPIHandler::AccountInfo ConvertFromOVAUserData(const platform::engine::Value& userDataIn);
  // The account record is the stand-in built after a failed refresh: local brush changes are
  // then kept back instead of overwriting what the backend holds.
  bool accountInfoIsFallback = false;

  // Dates as the account stores them, and back (nullopt when the text does not read).
  static std::string DateText(const DateTime& date);
  static std::optional<DateTime> ReadDateText(const std::string& text);

  // Test support: the statics back to their start.
  static void ResetForTesting();

 protected:
  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  // A stored date: the minimum date when absent, placeholderDate when it does not read.
  static DateTime StoredDate(const std::string& key);
  static void StoreDate(const std::string& key, const DateTime& date);
  void StampLastLaunch();
  // The grown-up client's parts (GROWNUPAPP).
  void AddGrownUpClient();
  bool RequestGrownUpUserInfo();
  void SendGrownUpDeviceInfo();
  void TakeGrownUpLoginData();
  platform::engine::Coroutine SendDevice(std::string body);
  platform::engine::Coroutine SendVersion(std::string body);

  std::string token_;
  std::string userId_;
  std::string accountLevel_;
  int goodCoverageCount_ = -1;
  int ratedApp_ = -1;
  int rateAppViewCount_ = -1;
  DateTime reminderDate_;
  std::string activeProfile_;
  std::string lastOndaviDevice_;
  std::string lastOndaviFirmware_;
  int hasP3Brush_ = -1;
  int hideFeedback_ = -1;
};

}  // namespace app
