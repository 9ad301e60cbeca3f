/*
 * Shows messages on text elements, each with an optional time limit. DisplayMessage clears the
 * element's earlier task and starts ShowFor, which sets flag and text, counts game time and blanks
 * the element at the end. The list running_ ties timed tasks to their elements, so HideMessage or
 * a newer message can stop the right one.
 */
#include "app/shell/screen_messenger.h"

#include <algorithm>

#include "app/shell/seam_games.h"

namespace app {

namespace {

bool* AnimFlag(platform::ui::TextLabel* label) {
  if (!label || !label->gameObject()) return nullptr;
  return Games().fontController->FindANIM(*label->gameObject());
}

// A small allowance so that 20 frames of 0.1 s count as 2 s.
constexpr float kTimerSlack = 1e-4f;

}  // namespace

void ScreenMessengerScript::DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message,
                                           float time, bool textOverride) {
  if (!displayText || !displayText->gameObject()) return;
  displayText->gameObject()->SetActive(true);
  const bool* anim = AnimFlag(displayText);
  // The enabled test matters because HideMessage leaves the flag true; the flag alone would block
  // messages on a hidden element.
  if (!textOverride && displayText->Enabled() && anim && *anim) return;  // the timed message stays
  displayText->SetEnabled(true);
  // Without this stop, the older task would run out later and blank the new text.
  StopTaskOf(displayText);
  platform::engine::ObjectRef<platform::ui::TextLabel> ref(displayText);
  // The first step (flag and text) runs inside StartCoroutine.
  auto handle = StartCoroutine(ShowFor(ref, message, time));
  if (time > 0) running_.push_back({ref, handle});
}

void ScreenMessengerScript::HideMessage(platform::ui::TextLabel* displayText) {
  if (!displayText) return;
  displayText->SetText("");
  displayText->SetEnabled(false);
  StopTaskOf(displayText);
}

bool ScreenMessengerScript::IsCounting(const platform::ui::TextLabel* displayText) const {
  return std::any_of(running_.begin(), running_.end(),
                     [&](const Running& r) { return r.label && r.label.Get() == displayText; });
}

void ScreenMessengerScript::StopTaskOf(const platform::ui::TextLabel* label) {
  for (auto it = running_.begin(); it != running_.end();) {
    // Entries whose element is gone are dropped on the way without a stop; their coroutine ends
    // itself at its next frame.
    if (!it->label || it->label.Get() == label) {
      if (it->label) StopCoroutine(it->task);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
}

platform::engine::Coroutine ScreenMessengerScript::ShowFor(
    platform::engine::ObjectRef<platform::ui::TextLabel> label, std::string message, float time) {
  if (bool* anim = AnimFlag(label.Get())) *anim = time > 0;
  label->SetText(message);
  float timer = 0;
  // A paused game adds 0 per frame, so the loop waits on. A time of 0 skips it and leaves the text
  // showing.
  while (timer + kTimerSlack < time) {
    co_await platform::engine::NextFrame();
    if (!label) co_return;
    timer += Games().gameSystem->FrameTime();
  }
  if (time > 0) {
    // Forget this task before hiding, so HideMessage does not stop the running coroutine.
    std::erase_if(running_, [&](const Running& r) { return !r.label || r.label.Get() == label.Get(); });
    label->SetText("");
    label->SetEnabled(false);
  }
}

}  // namespace app
