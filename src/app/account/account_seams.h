#pragma once
// Plugs the account room into the rooms that reach it through seams:
//
//   app::InstallAccountIntoShell();   // the shell's IAccountSeam answers from UserAccount
//   app::InstallAccountIntoGames();   // the games' GamesAccountSeam answers from UserAccount
//                                     // and sends through OndaviAPIHandler where it can
//
// `ondavi app` and the tests call them after the shell and games have installed their own
// seams. The shell's seam keeps the published brush serial list of the log-in page in memory
// until that page exists. The games' bridge sends the score posts through the family client and
// reaches the score cache (ServerDataLoader) while they exist, and otherwise answers as the
// games' stand-in does. The log-in gate's place also gets the score cache.

#include <memory>

namespace app {

class IAccountSeam;
class GamesAccountSeam;

std::shared_ptr<IAccountSeam> MakeAccountShellSeam();
void InstallAccountIntoShell();

std::shared_ptr<GamesAccountSeam> MakeAccountGamesBridge();
void InstallAccountIntoGames();

}  // namespace app
