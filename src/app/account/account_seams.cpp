#include "app/account/account_seams.h"

#include <string>
#include <utility>
#include <vector>

#include "app/account/user_account.h"
#include "app/shell/seam_account.h"
#include "app/shell/shell_stand_ins.h"

namespace app {

namespace {

class AccountShellSeam : public IAccountSeam {
 public:
  bool HasInstance() override { return UserAccount::instance != nullptr; }
  void DestroyInstance() override {
    UserAccount* account = UserAccount::instance;
    if (!account) return;
    UserAccount::instance = nullptr;
    platform::engine::Destroy(account);
  }
  bool hasP3Brush() override { return UserAccount::instance && UserAccount::instance->hasP3Brush(); }
  std::string placeholderOVID() override { return AccountStandIn::PlaceholderOVID; }
  std::vector<std::string> ondaviID() override { return ids_; }
  void SetOndaviID(std::vector<std::string> ids) override { ids_ = std::move(ids); }

 private:
  std::vector<std::string> ids_;
};

}  // namespace

std::shared_ptr<IAccountSeam> MakeAccountShellSeam() { return std::make_shared<AccountShellSeam>(); }
void InstallAccountIntoShell() { InstallAccountSeam(MakeAccountShellSeam()); }

}  // namespace app
