/*
 * Holds state machines described as data and plays them on game objects. Controllers are built,
 * then shared as const through a mutex-guarded registry, while each animator keeps its own
 * parameter values, current state and time. A per-engine runner steps the live animators each
 * frame; a step advances time, sends due events, poses the object and then looks for a transition.
 * Event receivers are arbitrary code that may destroy the animator or change its state, so the
 * stepping code checks again after each round of calls. The current state is a raw pointer into
 * the controller, which the animator must keep alive.
 */
#include "platform/ui/animator.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/engine/engine.h"

namespace platform::ui {

namespace {

std::mutex g_mutex;
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> g_controllers;

// The animators of one engine, stepped after the components' Update.
class AnimatorRunner {
 public:
  // Awake asks for this service only after finding a current engine, so engine_ is set here.
  AnimatorRunner() {
    engine_ = engine::Engine::Current();
    engine_->AddFrameHook(engine::FrameStage::AfterUpdate, [this] { Step(); });
  }
  // The frame hook holds this object's address, so a copy would not be the one being stepped.
  AnimatorRunner(const AnimatorRunner&) = delete;
  AnimatorRunner& operator=(const AnimatorRunner&) = delete;
  void Add(Animator* a) { animators_.emplace_back(a); }

 private:
  void Step() {
    // Stepping runs event receivers that may create animators and so grow the vector, which would
    // invalidate the iteration. The copy avoids that; newcomers are first stepped in the next
    // frame.
    auto snapshot = animators_;
    for (auto& ref : snapshot) {
      Animator* a = ref.Get();
      // Disabled animators are skipped but stay listed, because Awake adds them only once.
      if (!a || !a->IsActiveAndEnabled() || a->DestroyPending()) continue;
      a->Step(a->GetUpdateMode() == Animator::UpdateMode::UnscaledTime ? engine_->UnscaledDeltaTime()
                                                                       : engine_->DeltaTime());
    }
    std::erase_if(animators_, [](auto& ref) { return !ref; });
  }
  engine::Engine* engine_;
  std::vector<engine::ObjectRef<Animator>> animators_;
};

// Lets functions that return a name by reference give an empty one that outlives the call.
const std::string kNone;

}  // namespace

// ---- AnimatorTransition ---------------------------------------------------------------

AnimatorTransition& AnimatorTransition::When(std::string parameter, AnimatorConditionMode mode,
                                             float threshold) {
  // Conditions add up: all of them must hold. Alternatives need separate transitions.
  conditions.push_back({std::move(parameter), mode, threshold});
  return *this;
}
AnimatorTransition& AnimatorTransition::ExitTime(float normalised) {
  hasExitTime = true;
  // Negative, NaN and infinite values become 0, which a non-looping state has reached from its
  // start.
  exitTime = std::isfinite(normalised) && normalised > 0 ? normalised : 0;
  return *this;
}
AnimatorTransition& AnimatorTransition::Duration(float seconds) {
  duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  return *this;
}
AnimatorTransition& AnimatorTransition::ToSelf(bool allowed) {
  canTransitionToSelf = allowed;
  return *this;
}

// ---- AnimatorController ---------------------------------------------------------------

AnimatorController::AnimatorController(std::string name) : name_(std::move(name)) {}

AnimatorController& AnimatorController::AddFloat(std::string name, float value) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Float, value, 0, false});
  return *this;
}
AnimatorController& AnimatorController::AddInt(std::string name, int value) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Int, 0, value, false});
  return *this;
}
AnimatorController& AnimatorController::AddBool(std::string name, bool value) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Bool, 0, 0, value});
  return *this;
}
AnimatorController& AnimatorController::AddTrigger(std::string name) {
  parameters_.push_back({std::move(name), AnimatorParameterType::Trigger, 0, 0, false});
  return *this;
}

AnimatorController& AnimatorController::AddState(std::string name, float length, bool loop, float speed) {
  AnimatorState s;
  s.name = std::move(name);
  // A bad length becomes 0. Sampling, event and exit code all test for that value before dividing
  // or wrapping by the length.
  s.length = std::isfinite(length) && length > 0 ? length : 0;
  s.loop = loop;
  s.speed = std::isfinite(speed) ? speed : 1;
  states_.push_back(std::move(s));
  return *this;
}

// The state must have been added already, since the event time is clamped to its length. With two
// states of one name, the first gets the event.
AnimatorController& AnimatorController::AddEvent(std::string_view state, float time, std::string function,
                                                 engine::Value parameter) {
  for (auto& s : states_) {
    if (s.name != state) continue;
    // An event at 3 s on a 2 s state is moved to 2 s, so it still fires when the state ends.
    s.events.push_back({std::clamp(time, 0.0f, s.length), std::move(function), std::move(parameter)});
    // The stable sort keeps events of equal time in the order they were added, which is also the
    // order they are sent in.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return *this;
  }
  spdlog::warn("Animation event '{}' names the state '{}' that controller '{}' does not have.", function,
               state, name_);
  return *this;
}

AnimatorController& AnimatorController::SetSample(std::string_view state,
                                                  std::function<void(engine::GameObject&, float)> sample) {
  for (auto& s : states_)
    if (s.name == state) s.sample = std::move(sample);
  return *this;
}

AnimatorController& AnimatorController::SetDefaultState(std::string name) {
  default_state_ = std::move(name);
  return *this;
}

AnimatorTransition& AnimatorController::AddTransition(std::string from, std::string to) {
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions_.push_back(std::move(t));
  return transitions_.back();
}

const AnimatorState* AnimatorController::FindState(std::string_view name) const {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
  for (auto& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

const std::string& AnimatorController::DefaultState() const {
  // The name is not checked here. If no state has it, Rebind ends up without a current state and
  // Step does nothing.
  if (!default_state_.empty()) return default_state_;
  return states_.empty() ? kNone : states_.front().name;
}

void AnimatorController::Register(AnimatorController controller) {
  // The name is copied first because the controller is moved away on the next line.
  std::string name = controller.name_;
  auto shared = std::make_shared<const AnimatorController>(std::move(controller));
  std::lock_guard lock(g_mutex);
  // Replacing an entry affects later lookups only; animators that hold the old controller share
  // its ownership and go on playing it.
  g_controllers[std::move(name)] = std::move(shared);
}

std::shared_ptr<const AnimatorController> AnimatorController::Find(std::string_view name) {
  std::lock_guard lock(g_mutex);
  auto it = g_controllers.find(name);
  return it == g_controllers.end() ? nullptr : it->second;
}

void AnimatorController::Unregister(std::string_view name) {
  std::lock_guard lock(g_mutex);
  // The lookup takes a string_view through the transparent comparator; erasing by iterator avoids
  // building a std::string key.
  if (auto it = g_controllers.find(name); it != g_controllers.end()) g_controllers.erase(it);
}

void AnimatorController::ClearRegistry() {
  std::lock_guard lock(g_mutex);
  g_controllers.clear();
}

// ---- Animator -------------------------------------------------------------------------

void Animator::Miss(const std::string& key, const std::string& message) const {
  // The key decides what counts as the same miss. Play and the transitions both use "state:" plus
  // the name, so one missing state is logged once, whichever meets it first. Rebind does not clear
  // the set.
  if (missed_.insert(key).second) spdlog::warn("{} (animator on '{}')", message, Name());
}

// Without a current engine the animator is not registered and moves only when Step is called
// directly.
void Animator::Awake() {
  if (engine::Engine* e = engine::Engine::Current()) {
    e->Service<AnimatorRunner>().Add(this);
    registered_ = true;
  }
}

void Animator::OnEnable() {
  // The reset waits until the animator is enabled again, so the last state and values remain
  // readable while it is disabled.
  if (needs_rebind_) Rebind();
  needs_rebind_ = false;
}

void Animator::OnDisable() {
  if (!keep_state_) needs_rebind_ = true;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // Dropping the old controller may free the state that state_ points to, so Rebind must follow at
  // once to replace the pointer.
  controller_ = std::move(controller);
  Rebind();
}

bool Animator::SetController(std::string_view name) {
  auto c = AnimatorController::Find(name);
  if (!c) {
    Miss("controller:" + std::string(name),
         "Animator controller '" + std::string(name) + "' does not exist.");
    return false;
  }
  SetController(std::move(c));
  return true;
}

void Animator::Rebind() {
  params_.clear();
  state_ = nullptr;
  time_ = 0;
  transition_left_ = 0;
  if (!controller_) return;
  // Only the default that matches the type is meaningful: an int added with value 3 gets i = 3 and
  // f = 0. The getters choose the field by type, so the other one does no harm.
  for (const auto& p : controller_->Parameters())
    params_[p.name] = Param{p.type, p.defaultFloat, p.defaultInt, p.defaultBool};
  Enter(controller_->FindState(controller_->DefaultState()), 0);
}

// Finds a parameter for writing, or logs the reason and returns null so the setter does nothing.
// Float and Int accept each other's setters, but Bool and Trigger are kept apart: SetBool on a
// trigger is refused.
Animator::Param* Animator::Lookup(std::string_view name, AnimatorParameterType want, const char* what) {
  if (!controller_) {
    Miss("no-controller", "Animator is not playing an animation controller.");
    return nullptr;
  }
  auto it = params_.find(name);
  if (it == params_.end()) {
    Miss("param:" + std::string(name), "Parameter '" + std::string(name) + "' does not exist.");
    return nullptr;
  }
  bool numeric = want == AnimatorParameterType::Float || want == AnimatorParameterType::Int;
  bool is_numeric =
      it->second.type == AnimatorParameterType::Float || it->second.type == AnimatorParameterType::Int;
  if (it->second.type != want && !(numeric && is_numeric)) {
    Miss("type:" + std::string(name),
         std::string(what) + " on parameter '" + std::string(name) + "', which is of another type; ignored.");
    return nullptr;
  }
  return &it->second;
}

// Lookup for reading, which does not log. A missing parameter then reads as 0 or false in the
// getters.
const Animator::Param* Animator::LookupConst(std::string_view name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (Param* p = Lookup(name, AnimatorParameterType::Float, "SetFloat")) {
    // Both fields are written because the declared type decides which is read. SetFloat with 2.7
    // on an int parameter stores i = 2, and GetFloat then returns 2, not 2.7.
    p->f = value;
    p->i = static_cast<int>(value);
  }
}
float Animator::GetFloat(std::string_view name) const {
  const Param* p = LookupConst(name);
  if (!p) return 0;
  return p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) : p->f;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (Param* p = Lookup(name, AnimatorParameterType::Int, "SetInteger")) {
    p->i = value;
    p->f = static_cast<float>(value);
  }
}
int Animator::GetInteger(std::string_view name) const {
  const Param* p = LookupConst(name);
  if (!p) return 0;
  return p->type == AnimatorParameterType::Float ? static_cast<int>(p->f) : p->i;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Param* p = Lookup(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(std::string_view name) const {
  const Param* p = LookupConst(name);
  return p && p->b;
}
void Animator::SetTrigger(std::string_view name) {
  if (Param* p = Lookup(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Param* p = Lookup(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  const Param* p = LookupConst(name);
  return p && p->type == AnimatorParameterType::Trigger && p->b;
}
bool Animator::HasParameter(std::string_view name) const { return LookupConst(name) != nullptr; }

bool Animator::HasState(std::string_view state) const {
  return controller_ && controller_->FindState(state) != nullptr;
}

void Animator::Play(std::string_view state, float normalized_time) {
  if (!controller_) {
    Miss("no-controller", "Animator is not playing an animation controller.");
    return;
  }
  const AnimatorState* s = controller_->FindState(state);
  if (!s) {
    Miss("state:" + std::string(state),
         "Animator.Play: the state '" + std::string(state) + "' does not exist.");
    return;
  }
  // Converts the fraction to seconds: 0.25 of a 2 s state starts at 0.5 s. Negative and non-finite
  // values start at 0.
  double t = std::isfinite(normalized_time) && normalized_time > 0 ? normalized_time * s->length : 0;
  // A jump ends any running transition, so IsInTransition is false right after Play.
  transition_left_ = 0;
  Enter(s, t);
}

const std::string& Animator::CurrentStateName() const { return state_ ? state_->name : kNone; }

float Animator::NormalizedTime() const {
  if (!state_) return 0;
  // A state without length counts as fully played, so when it does not loop, exit times up to 1
  // are reached on its next step.
  if (state_->length <= 0) return 1;
  return static_cast<float>(time_ / state_->length);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
  AnimatorStateInfo info;
  if (!state_) return info;
  info.name = state_->name;
  info.length = state_->length;
  info.loop = state_->loop;
  info.normalizedTime = NormalizedTime();
  return info;
}

// Every change of state goes through here, and a null state leaves the animator idle. The pose is
// applied at once, while events at the entry time wait for the next Step, which fresh_ tells
// FireEvents to include.
void Animator::Enter(const AnimatorState* state, double time) {
  state_ = state;
  time_ = time;
  fresh_ = true;
  Sample();
}

void Animator::Sample() {
  if (!state_ || !state_->sample || !gameObject()) return;
  double t = time_;
  // At 5 s into a 2 s state, a looping one is sampled at 1 s and any other holds its pose at 2 s.
  // Length 0 is left out because fmod by zero gives NaN.
  if (state_->length > 0)
    t = state_->loop ? std::fmod(t, state_->length) : std::min<double>(t, state_->length);
  state_->sample(*gameObject(), static_cast<float>(t));
}

void Animator::FireEvents(double from, double to) {
  // Events whose time lies in (from, to]; at the start of a state, [from, to].
  if (!state_ || state_->events.empty() || !gameObject()) return;
  auto keep = controller_;  // a receiver may swap the controller while its events are listed
  const AnimatorState* state = state_;
  double len = state->length;
  // Events are gathered before any is sent, since a receiver may change state_ and fresh_, which
  // the selection reads.
  std::vector<const AnimationEvent*> due;
  auto passed = [&](double at) { return (fresh_ ? at >= from : at > from) && at <= to; };
  // Starts at the loop that contains from. With length 2, from 1.5 and to 4.25, an event at 0.25
  // is tested at 0.25, 2.25 and 4.25 and is sent twice. A zero length must take the other branch,
  // because base would never grow.
  if (state->loop && len > 0) {
    for (double base = std::floor(from / len) * len; base <= to; base += len)
      for (auto& e : state->events)
        if (passed(base + e.time)) due.push_back(&e);
  } else {
    for (auto& e : state->events)
      if (passed(e.time)) due.push_back(&e);
  }
  // Cleared before the calls: a receiver that plays another state sets it again, and that must
  // survive for the new state's first step.
  fresh_ = false;
  engine::ObjectRef<Animator> self(this);
  for (const AnimationEvent* e : due) {
    if (!self || state_ != state) return;  // a receiver destroyed us or changed the state
    if (!gameObject()->SendMessage(e->function, e->parameter))
      Miss("event:" + e->function, "Animation event '" + e->function + "' has no receiver.");
  }
}

bool Animator::Holds(const AnimatorCondition& c) const {
  const Param* p = LookupConst(c.parameter);
  // An unknown parameter fails every mode, IfNot included.
  if (!p) return false;
  float value = p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) : p->f;
  switch (c.mode) {
    case AnimatorConditionMode::If:
      return p->b;
    case AnimatorConditionMode::IfNot:
      // IfNot never holds for a trigger, even when the trigger is not set.
      return p->type == AnimatorParameterType::Bool && !p->b;
    case AnimatorConditionMode::Greater:
      return value > c.threshold;
    case AnimatorConditionMode::Less:
      return value < c.threshold;
    case AnimatorConditionMode::Equals:
      // Int parameters compare with the rounded threshold, so 2.6 matches 3. Floats must match
      // exactly.
      return p->type == AnimatorParameterType::Int ? p->i == static_cast<int>(std::lround(c.threshold))
                                                   : value == c.threshold;
    case AnimatorConditionMode::NotEqual:
      return p->type == AnimatorParameterType::Int ? p->i != static_cast<int>(std::lround(c.threshold))
                                                   : value != c.threshold;
  }
  return false;
}

// Needs a current state, which TryTransitions ensures. prev_normalized is the normalised time
// before this step's advance.
bool Animator::ExitReached(const AnimatorTransition& t, double prev_normalized) const {
  if (!t.hasExitTime) return true;
  double now = NormalizedTime();
  if (state_->loop && t.exitTime < 1) {
    // Every loop: the step crossed exitTime + k for some whole k.
    double k = std::ceil(prev_normalized - t.exitTime);
    if (k < 0) k = 0;
    return prev_normalized <= t.exitTime + k && t.exitTime + k <= now && now > prev_normalized;
  }
  // For an exit time of 1 or more, looping states count whole plays: 2.5 is reached halfway
  // through the third loop and stays reached after that.
  return now >= t.exitTime;
}

bool Animator::TryTransitions(double prev_normalized) {
  if (!controller_ || !state_) return false;
  // Pass 0 looks only at any-state transitions, pass 1 only at those of the current state, so the
  // former win regardless of the order they were added in.
  for (int pass = 0; pass < 2; ++pass) {
    for (const AnimatorTransition& t : controller_->Transitions()) {
      bool any = t.from.empty();
      if (pass == 0 ? !any : (any || t.from != state_->name)) continue;
      if (!t.hasExitTime && t.conditions.empty()) continue;  // would fire every frame
      // Without this, a bool that stays true would restart the target state on every step.
      if (any && t.to == state_->name && !t.canTransitionToSelf) continue;
      if (!ExitReached(t, prev_normalized)) continue;
      if (!std::all_of(t.conditions.begin(), t.conditions.end(), [&](auto& c) { return Holds(c); })) continue;
      // The target is checked before any trigger is cleared, so a transition to a missing state
      // uses up nothing and later ones can still match.
      const AnimatorState* next = controller_->FindState(t.to);
      if (!next) {
        Miss("state:" + t.to, "Transition to the state '" + t.to + "' that does not exist; ignored.");
        continue;
      }
      // Triggers are cleared only once every condition has held; a transition that fails on
      // another condition leaves them set for a later frame.
      for (const auto& c : t.conditions) {
        auto it = params_.find(c.parameter);
        if (it != params_.end() && it->second.type == AnimatorParameterType::Trigger) it->second.b = false;
      }
      transition_left_ = t.duration;
      Enter(next, 0);
      return true;
    }
  }
  return false;
}

void Animator::Step(float dt) {
  if (!controller_ || !state_) return;
  // The negated test also catches NaN. A step of 0 still sends events due at the start of a state
  // and can take condition-based transitions, so triggers work while time stands still.
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  // Counts down in unscaled dt, without the speeds, and before TryTransitions, so a transition
  // taken in this step keeps its full duration.
  if (transition_left_ > 0) transition_left_ = std::max(0.0f, transition_left_ - dt);
  double prev_time = time_;
  // Must be read before time_ moves, because ExitReached needs both ends of the step.
  double prev_normalized = NormalizedTime();
  // The speeds multiply: dt 0.1 at speed 2 in a state of speed 1.5 advances 0.3 s. A negative
  // product is held at 0, so time never runs backwards.
  double advance = static_cast<double>(dt) * speed_ * state_->speed;
  if (advance < 0) advance = 0;
  time_ += advance;
  engine::ObjectRef<Animator> self(this);
  const AnimatorState* before = state_;
  // Events go out before transitions are tried, so one at the very end of a state is sent even if
  // this step leaves that state, and triggers set by receivers can act in the same frame.
  FireEvents(prev_time, time_);
  // self must be tested first: if a receiver destroyed the animator, its members can no longer be
  // read.
  if (!self || !controller_ || state_ != before) return;  // an event played another state
  Sample();
  TryTransitions(prev_normalized);
}

}  // namespace platform::ui
