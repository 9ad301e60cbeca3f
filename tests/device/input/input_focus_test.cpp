// OVInput through focus loss and return, on the manual clock: the 0.8 s delay, the shutdown
// in its order, "WaitForDeinitialiseTask" and the start-up again.

#include "input_env.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

// Each test starts with slot 0 filled and Ready and with an empty log, so the exact message lists
// compared below hold only what the test itself caused.
class FocusTest : public InputEnv {
 protected:
  void SetUp() override {
    InputEnv::SetUp();
    StartLayer();
    Frame();
    // Fatal, because the next line dereferences the slot.
    ASSERT_NE(input->Slot(0), nullptr);
    input->Slot(0)->ConnectionState = ConnectionState::Ready;
    logs.Clear();
  }
  // Frames of 0.1 s until `seconds` have passed.
  void Wait(double seconds) { Frames(static_cast<int>(seconds * 10 + 0.5), 0.1); }
  // The handle is fetched anew on each poll, so this follows whichever task the input holds at
  // that moment.
  bool TaskEnded() {
    return testing_support::Eventually([&] { return input->WaitForDeinitialiseTaskHandle().HasEnded(); });
  }
};

TEST_F(FocusTest, ReturnWithinTheDelayCancelsTheDefocus) {
  auto brush = input->Slot(0);
  engine->SetFocus(false);
  Wait(0.5);
  engine->SetFocus(true);
  // Both waits add up to 1.0 s, more than the 0.8 s delay, so a defocus that was merely still
  // pending would show up in the log.
  Wait(0.5);
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{"App defocused.", "Delaying defocus.", "App focused.",
                                                       "Defocus cancelled."}));
  // The same object is still in the slot, which rules out a silent disconnect and reconnect.
  EXPECT_EQ(input->Slot(0), brush);
  EXPECT_EQ(brush->ConnectionState, ConnectionState::Ready);
  EXPECT_EQ(Ble(), BLEInterfaceState::Initialised);
}

TEST_F(FocusTest, LossShutsDownAndReturnStartsAgain) {
  engine->SetFocus(false);
  // 0.7 s becomes 7 frames, one short of the delay; the 2 frames that follow bring the total to
  // 0.9 s and cross it.
  Wait(0.7);
  EXPECT_EQ(logs.Count("Defocused."), 0);
  Wait(0.2);
  EXPECT_EQ(connections->deinitialisations, 1);  // the device manager's focus loss
  EXPECT_EQ(input->Slot(0), nullptr);
  EXPECT_EQ(Ble(), BLEInterfaceState::Deinitialised);
  EXPECT_EQ(logs.Messages(),
            (std::vector<std::string>{"App defocused.", "Delaying defocus.", "Defocused.",
                                      "Disconnecting all devices.", "Clearing ondavi devices."}));

  // Nothing connects while defocused.
  logs.Clear();
  input->ConnectOndavi(1, false);
  EXPECT_EQ(logs.Messages(), std::vector<std::string>{"BLE interface not initialised."});

  // The counter is cumulative, so the check after the restart compares against this value and
  // wants exactly one new request.
  int requests = connections->requests;
  logs.Clear();
  engine->SetFocus(true);
  EXPECT_EQ(input->WaitForDeinitialiseTaskHandle().Name(), "WaitForDeinitialiseTask");
  ASSERT_TRUE(RunUntil([&] { return input->Slot(0) != nullptr; }, 5));
  EXPECT_TRUE(TaskEnded());
  EXPECT_EQ(Ble(), BLEInterfaceState::Initialised);
  EXPECT_EQ(connections->requests - requests, 1);
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{"App focused.", "OVInput initialising.",
                                                       "Requesting ondavi from manager."}));
  EXPECT_EQ(logs.Count("Failed waiting for Bluetooth deinitialisation, killing task."), 0);
}

TEST_F(FocusTest, FocusLostDuringTheWaitEndsTheTask) {
  engine->SetFocus(false);
  // Up to the moment the shutdown is asked for, without letting the radio answer it.
  for (int i = 0; i < 8; ++i) {
    // Eight steps of 0.1 s just reach the 0.8 s delay. The clock and the engine are driven
    // directly instead of through Frames.
    clock->AdvanceSeconds(0.1);
    engine->Tick(0.1);
  }
  // Both checks are fatal: the rest only means something while the shutdown has been asked for and
  // has not finished.
  ASSERT_EQ(logs.Count("Defocused."), 1);
  ASSERT_EQ(Ble(), BLEInterfaceState::Deinitialising);

  engine->SetFocus(true);
  // A copy of the handle taken before the second loss, so the check below is about this very task
  // even if the input later holds another.
  auto task = input->WaitForDeinitialiseTaskHandle();
  ASSERT_TRUE(task.IsValid());
  engine->SetFocus(false);
  clock->AdvanceSeconds(0.1);
  EXPECT_TRUE(testing_support::Eventually([&] { return task.HasEnded(); }));
  EXPECT_EQ(logs.Count("Failed waiting for Bluetooth deinitialisation, killing task."), 1);

  // The interface finishes going down and stays down; nothing starts it again.
  Wait(2);
  EXPECT_EQ(Ble(), BLEInterfaceState::Deinitialised);
  EXPECT_EQ(logs.Count("OVInput initialising."), 0);
}

TEST_F(FocusTest, LossWhileATextFieldIsEditedChangesNothing) {
  auto* host = platform::engine::GameObject::Create("Form");
  // The predicate returns true at all times, so the field counts as being edited for the whole
  // test.
  input->RegisterInputField(
      OVRichTextInputField{{host->AddComponent<platform::engine::Behaviour>(), [] { return true; }}});
  logs.Clear();
  engine->SetFocus(false);
  // Well past the 0.8 s delay, so a defocus that was only postponed would have happened by now.
  Wait(2);
  EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Input field in focus."});
  EXPECT_NE(input->Slot(0), nullptr);
  EXPECT_EQ(Ble(), BLEInterfaceState::Initialised);
}

TEST_F(FocusTest, UnchangedFocusReportOnlyWarns) {
  // The layer already has focus after SetUp, so this report repeats the known status; the logged
  // context shows both values as true.
  engine->SetFocus(true);
  EXPECT_EQ(logs.Messages(),
            std::vector<std::string>{"Focus notification fired without a change of the focus status."});
  EXPECT_EQ(logs.Context("Focus notification fired without a change of the focus status."),
            R"({"appInFocus":true,"focusStatus":true})");
}

TEST_F(FocusTest, LossRightAfterAPauseIsNotDelayed) {
  // The pause has to come before the focus loss. The defocus is then logged within the SetFocus
  // call itself, which is why both counts are checked before a frame runs.
  engine->SetPause(true);
  engine->SetFocus(false);
  EXPECT_EQ(logs.Count("Delaying defocus."), 0);
  EXPECT_EQ(logs.Count("Defocused."), 1);
  Frames(3);
  EXPECT_EQ(input->Slot(0), nullptr);
}

}  // namespace
