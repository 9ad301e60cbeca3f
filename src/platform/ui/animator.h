#pragma once
// Animation controllers and the Animator component.
//
// A controller is data: named parameters (float, int, bool, trigger), named states (a length
// in seconds, looping or not, a speed, keyframe events that call a method of the object by
// name, and an optional sample function that poses the object at a time of the state), and
// transitions between states on parameter conditions, taken at once or at an exit time,
// from one state or from any state. Scene builders register controllers by name and attach
// them to an Animator:
//
//   AnimatorController c("StarPage");
//   c.AddInt("PopCounter").AddTrigger("End");
//   c.AddState("Intro", 1.0f).AddEvent("Intro", 0.5f, "PlayStarPS");
//   c.AddState("Idle", 2.0f, /*loop=*/true);
//   c.AddState("Outro", 0.5f);
//   c.AddTransition("Intro", "Idle").ExitTime(1.0f);
//   c.AddTransition("", "Outro").When("End");          // from any state
//   AnimatorController::Register(std::move(c));
//   animator->SetController("StarPage");
//
// The Animator steps once per frame after the components' Update (engine frame hook) by the
// frame's delta time (unscaled with UpdateMode::UnscaledTime) times its speed and the state's
// speed: it moves the state's time, fires the events whose time it passed (every loop for a
// looping state), then takes the first transition whose conditions hold (any-state
// transitions first, then those of the current state, in the order they were added); a
// transition consumes the triggers it tested. At most one transition per frame; the new state
// starts at time 0. Normalised time is time / length and keeps growing past 1 (its whole part
// counts the loops played). Misses (a state, a parameter, a controller, an event without a
// receiver) are logged once per animator and otherwise ignored.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace platform::ui {

enum class AnimatorParameterType { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

// If: a bool is true or a trigger is set; IfNot: a bool is false. Greater, Less, Equals and
// NotEqual compare a float or int with the threshold.
enum class AnimatorConditionMode { If = 0, IfNot = 1, Greater = 2, Less = 3, Equals = 4, NotEqual = 5 };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

// Calls `function` on the animator's object (SendMessage) when the state's time passes `time`
// seconds.
struct AnimationEvent {
  float time = 0;
  std::string function;
  engine::Value parameter;
};

struct AnimatorState {
  std::string name;
  float length = 1;  // seconds of one play; 0 plays as done at once
  bool loop = false;
  float speed = 1;
  std::vector<AnimationEvent> events;
  // Poses the object at `seconds` into the state (looping states: within the loop).
  std::function<void(engine::GameObject&, float seconds)> sample;
};

struct AnimatorTransition {
  std::string from;  // "" : from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;                // normalised time of the state at which it may be taken
  float duration = 0;                // seconds the animator reads as "in transition" afterwards
  bool canTransitionToSelf = false;  // any-state transitions only

  AnimatorTransition& When(std::string parameter, AnimatorConditionMode mode = AnimatorConditionMode::If,
                           float threshold = 0);
  AnimatorTransition& ExitTime(float normalised);
  AnimatorTransition& Duration(float seconds);
  AnimatorTransition& ToSelf(bool allowed = true);
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string name = {});

  const std::string& Name() const { return name_; }
  AnimatorController& AddFloat(std::string name, float value = 0);
  AnimatorController& AddInt(std::string name, int value = 0);
  AnimatorController& AddBool(std::string name, bool value = false);
  AnimatorController& AddTrigger(std::string name);
  // The first state added is the default state unless SetDefaultState names another.
  AnimatorController& AddState(std::string name, float length, bool loop = false, float speed = 1);
  AnimatorController& AddEvent(std::string_view state, float time, std::string function,
                               engine::Value parameter = {});
  AnimatorController& SetSample(std::string_view state,
                                std::function<void(engine::GameObject&, float seconds)> sample);
  AnimatorController& SetDefaultState(std::string name);
  // A transition; keep the reference only until the next Add call.
  AnimatorTransition& AddTransition(std::string from, std::string to);

  const std::vector<AnimatorParameter>& Parameters() const { return parameters_; }
  const std::vector<AnimatorState>& States() const { return states_; }
  const std::vector<AnimatorTransition>& Transitions() const { return transitions_; }
  const AnimatorState* FindState(std::string_view name) const;
  const AnimatorParameter* FindParameter(std::string_view name) const;
  const std::string& DefaultState() const;

  // Controllers by name, for scene builders (a later one of the same name replaces it).
  static void Register(AnimatorController controller);
  static std::shared_ptr<const AnimatorController> Find(std::string_view name);
  static void Unregister(std::string_view name);
  static void ClearRegistry();

 private:
  std::string name_;
  std::string default_state_;
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorState> states_;
  std::vector<AnimatorTransition> transitions_;
};

struct AnimatorStateInfo {
  std::string name;
  float length = 0;
  bool loop = false;
  float normalizedTime = 0;
  bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public engine::Behaviour {
 public:
  enum class UpdateMode { Normal = 0, UnscaledTime = 1 };

  // nullptr detaches. The animator starts over in the default state with default values.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  // By registered name; a missing name is logged once and leaves the animator as it is.
  bool SetController(std::string_view name);
  const std::shared_ptr<const AnimatorController>& Controller() const { return controller_; }

  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // Jumps to the state at once, at `normalized_time` of it.
  void Play(std::string_view state, float normalized_time = 0);
  bool HasState(std::string_view state) const;
  // "" without a controller.
  const std::string& CurrentStateName() const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
  float NormalizedTime() const;
  bool IsInTransition() const { return transition_left_ > 0; }

  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  UpdateMode GetUpdateMode() const { return update_mode_; }
  void SetUpdateMode(UpdateMode mode) { update_mode_ = mode; }
  // False (the default): deactivating the object or disabling the animator puts it back to
  // its default state and values when it comes back.
  void SetKeepStateOnDisable(bool keep) { keep_state_ = keep; }
  // Default state, default values.
  void Rebind();

  // Moves the animator by `dt` seconds (before its speed); the engine calls it every frame.
  void Step(float dt);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Param {
    AnimatorParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  Param* Lookup(std::string_view name, AnimatorParameterType want, const char* what);
  const Param* LookupConst(std::string_view name) const;
  void Enter(const AnimatorState* state, double time);
  void FireEvents(double from, double to);
  bool Holds(const AnimatorCondition& c) const;
  bool ExitReached(const AnimatorTransition& t, double prev_normalized) const;
  bool TryTransitions(double prev_normalized);
  void Sample();
  void Miss(const std::string& key, const std::string& message) const;

  std::shared_ptr<const AnimatorController> controller_;
  std::map<std::string, Param, std::less<>> params_;
  const AnimatorState* state_ = nullptr;
  double time_ = 0;     // seconds into the state, growing over loops
  bool fresh_ = false;  // events at time 0 are still due
  float speed_ = 1;
  float transition_left_ = 0;
  UpdateMode update_mode_ = UpdateMode::Normal;
  bool keep_state_ = false;
  bool needs_rebind_ = false;
  bool registered_ = false;
  mutable std::set<std::string> missed_;
};

}  // namespace platform::ui
