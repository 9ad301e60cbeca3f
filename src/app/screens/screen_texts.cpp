/*
 * Holds the English wording for reminders, mouth sides and the sibling-app page, and looks it up
 * by key. The table is one fixed list that is built on first use and then shared by all callers.
 * The lookup walks that list from the top and falls back to the key itself, so a caller gets a
 * string back in either case and needs no error handling.
 */
#include "app/screens/screen_texts.h"

namespace app {

// The list is a function-local static: it is built once, on the first call, and the returned
// reference stays valid while the program runs. It is a vector of pairs, so the entries keep the
// order written here and nothing rejects a key entered twice. Numbered messages count from 1
// without gaps, but the groups differ in length: the first-time reminders have five short options
// and seven long ones, the third-day reminders six of each. Code that picks an option by number
// has to use the right count for its group.
const std::vector<std::pair<std::string, std::string>>& ScreenTextsEnglish() {
  static const std::vector<std::pair<std::string, std::string>> texts = {
      // Reminders after a game.
      {"_Notifications_Alert_Title", "Time to brush!"},
      {"_Notifications_ReturnMessage_WashHands",
       "Wash your hands, grab your brush and come back for another game."},
      {"_Notifications_ThirdDayMessage_Short_Option_1",
       "Germs have been busy while you were away. Time to brush!"},
      {"_Notifications_ThirdDayMessage_Short_Option_2",
       "Your tongue misses the fresh feeling. Come back and brush!"},
      {"_Notifications_ThirdDayMessage_Short_Option_3",
       "You were doing great. Keep it up with a quick brush!"},
      {"_Notifications_ThirdDayMessage_Short_Option_4", "Your mission is waiting. Launch your brush!"},
      {"_Notifications_ThirdDayMessage_Short_Option_5", "Snacks leave crumbs behind. Brush them away!"},
      {"_Notifications_ThirdDayMessage_Short_Option_6",
       "One tap and two minutes: your teeth will thank you."},
      {"_Notifications_ThirdDayMessage_Option_1",
       "Germs have been busy for three days. Grab your brush and chase them off!"},
      {"_Notifications_ThirdDayMessage_Option_2",
       "It has been three days. Your tongue misses that minty fresh feeling!"},
      {"_Notifications_ThirdDayMessage_Option_3",
       "You were doing so well. Come back and keep your streak going!"},
      {"_Notifications_ThirdDayMessage_Option_4", "Your next mission is ready for launch. Are you?"},
      {"_Notifications_ThirdDayMessage_Option_5",
       "Pizza, burgers and chips leave plenty behind. Time to brush it away!"},
      {"_Notifications_ThirdDayMessage_Option_6", "Just one tap and two minutes of brushing. Let's go!"},
      {"_Notifications_SixthDayMessage_Option_1",
       "The germs are throwing a party in there. Time to stop it!"},
      {"_Notifications_SixthDayMessage_Option_2",
       "Brushing every day makes your score climb. Come back and play!"},
      {"_Notifications_SixthDayMessage_Option_3",
       "Brushing keeps the dentist happy. Pick up your brush today."},
      {"_Notifications_SixthDayMessage_Option_4", "Your brushing chart has a gap. Let's fill it in!"},
      {"_Notifications_SixthDayMessage_Option_5", "A bright smile is only two minutes away."},
      {"_Notifications_SixthDayMessage_Option_6", "Go for a perfect score with your next brush!"},
      {"_Notifications_FirstTimeMessage_Short_Option_1", "Great first brush! Come back tomorrow."},
      {"_Notifications_FirstTimeMessage_Short_Option_2", "Did you hear? A new game is waiting for you."},
      {"_Notifications_FirstTimeMessage_Short_Option_3", "You did it! Ready for round two?"},
      {"_Notifications_FirstTimeMessage_Short_Option_4", "Champions brush twice a day."},
      {"_Notifications_FirstTimeMessage_Short_Option_5", "Shh... the germs think you have forgotten."},
      {"_Notifications_FirstTimeMessage_Option_1",
       "What a great first brush! Come back tomorrow and do it again."},
      {"_Notifications_FirstTimeMessage_Option_2", "Did you hear? Your next game is waiting for you."},
      {"_Notifications_FirstTimeMessage_Option_3", "Silly germs! Show them who is boss with another brush."},
      {"_Notifications_FirstTimeMessage_Option_4", "You did it! Are you ready for round two?"},
      {"_Notifications_FirstTimeMessage_Option_5", "Champions brush twice a day. Be a champion!"},
      {"_Notifications_FirstTimeMessage_Option_6", "Go for a perfect score with your next brush."},
      {"_Notifications_FirstTimeMessage_Option_7", "Shh... the germs think you have forgotten about them."},
      // Sides of the mouth.
      {"_BrushingSide_OuterLeft", "outer left"},
      {"_BrushingSide_OuterRight", "outer right"},
      {"_BrushingSide_InnerBottom", "inner bottom"},
      {"_BrushingSide_InnerTop", "inner top"},
      // The sibling-app page.
      {"_BundlePage_Button_Playing", "You are playing"},
      {"_BundlePage_Button_Play", "Play"},
      {"_BundlePage_Button_Get", "Get"},
      {"_BundlePage_ExternalAppRibbon", "Opens the store"},
      {"_BundlePage_AgeGate_Header", "Grown-ups only"},
      {"_BundlePage_AgeGate_YearCheck", "Please enter your year of birth"},
      {"_BundlePage_AgeGate_Info", "This takes you to the app store."},
      {"_BundlePage_AgeGate_Placeholder", "YYYY"},
      {"_BundlePage_VELLORA_AppTitle", "Vellora"},
      {"_BundlePage_VELLORA_AppDescription", "Fight the germs with your laser brush."},
      {"_BundlePage_LANTERN_AppTitle", "Vellora Lantern"},
      {"_BundlePage_LANTERN_AppDescription", "Light up the night one tooth at a time."},
      {"_BundlePage_HARBOR_AppTitle", "Vellora Harbor"},
      {"_BundlePage_HARBOR_AppDescription", "Sail the harbour and keep your smile shipshape."},
      {"_BundlePage_MOSAIC_AppTitle", "Vellora Mosaic"},
      {"_BundlePage_MOSAIC_AppDescription", "Brush to fill a picture, tile by tile."},
      {"_BundlePage_CAROUSEL_AppTitle", "Vellora Carousel"},
      {"_BundlePage_CAROUSEL_AppDescription", "Ride the carousel while you brush."},
      {"_BundlePage_ONDAVIAPP_AppTitle", "Ondavi Kids"},
      {"_BundlePage_ONDAVIAPP_AppDescription", "Brushing games and progress for the whole family."},
      {"_BundlePage_GROWNUPAPP_AppTitle", "Ondavi Adults"},
      {"_BundlePage_GROWNUPAPP_AppDescription", "Coaching and statistics for grown-up brushers."},
  };
  // Hands out the shared list itself, not a copy; it is const, so callers can read it but not
  // change it.
  return texts;
}

// Compares whole keys, including upper and lower case, and returns the first match.
// "_BundlePage_Button_Play" therefore gives "Play", although the longer
// "_BundlePage_Button_Playing" stands before it in the list. The search is linear, which is cheap
// for a table of this size, but a caller that needs a text every frame does better to keep the
// result. The text is returned as a copy that the caller may change freely.
std::string ScreenTextEnglish(const std::string& key) {
  for (const auto& [k, text] : ScreenTextsEnglish())
    if (k == key) return text;
  // An unknown key comes back unchanged, so a missing entry shows up on screen as its key name
  // instead of as a blank. A caller can detect this by comparing the result with the key it passed
  // in.
  return key;
}

}  // namespace app
