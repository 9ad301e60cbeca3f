#include "platform/tasks/task_distributor.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

namespace detail {
struct TaskState {
  TaskState(std::string n, int p) : name(std::move(n)), priority(p) {}
  const std::string name;
  const int priority;
  std::stop_source stop;
  std::mutex m;  // with cv: Join waits on `ended`
  std::condition_variable_any cv;
  std::atomic<bool> ended{false};
  std::atomic<int> blocked{0};  // depth of BlockedScopes on the task's thread
  std::atomic<long> tid{0};     // the task's thread, once it runs (Linux)
};
}  // namespace detail

namespace {

using detail::TaskState;

// The registry of tasks. Never destroyed, so tasks ending during static destruction, and
// code running in static destructors, still find it.
struct Registry {
  std::mutex m;
  std::condition_variable_any cv;  // notified under m whenever a task ends
  bool exists = false;
  bool exiting = false;  // the process is ending: no new tasks
  bool exit_hook = false;
  struct Entry {
    std::shared_ptr<TaskState> state;
    std::thread thread;
  };
  std::list<Entry> tasks;
};

Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// Plain pointer, so the thread-local needs no destructor at thread exit.
thread_local TaskState* t_current = nullptr;

// Whether a task that is not in a platform wait may be about to act: true unless its thread
// is known to sleep in the kernel (blocked on a mutex, a plain condition variable, a real-time
// sleep, I/O readiness). Running, runnable (woken, waiting for a processor) and disk wait count
// as busy, and so does a thread that has not started yet.
bool MayBeActing(const TaskState& s) {
#if defined(__linux__)
  long tid = s.tid.load();
  if (tid == 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;  // the thread has gone
  char buf[512];
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // "tid (name) S ...": the state follows the last ')', the name may hold anything.
  const char* close = std::strrchr(buf, ')');
  if (!close || close[1] == '\0' || close[2] == '\0') return true;
  char state = close[2];
  return state == 'R' || state == 'D';
#else
  (void)s;
  return true;
#endif
}

// Takes the threads of ended tasks out of the registry (caller holds reg.m); they are joined
// outside the lock, since an ending thread takes the lock once more to report.
std::vector<std::thread> TakeEnded(Registry& reg) {
  std::vector<std::thread> done;
  for (auto it = reg.tasks.begin(); it != reg.tasks.end();) {
    if (it->state->ended.load()) {
      done.push_back(std::move(it->thread));
      it = reg.tasks.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

void JoinAll(std::vector<std::thread>& threads) {
  for (auto& t : threads) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void StopAtExit();

void EnsureCreated(Registry& reg) {
  reg.exists = true;
  if (reg.exit_hook) return;
  reg.exit_hook = true;
  // Objects the tasks use must outlive the exit hook: the hook is registered after them, so
  // it runs before they are destroyed.
  spdlog::default_logger();
  Clock::DefaultShared();
  std::atexit(StopAtExit);
}

const std::string& EmptyName() {
  static const std::string* empty = new std::string;
  return *empty;
}

std::string Label(const TaskState& s) { return s.name.empty() ? std::string("(unnamed)") : s.name; }

void RunTask(const std::shared_ptr<TaskState>& state, TaskDistributor::Body& body) {
#if defined(__linux__)
  if (!state->name.empty()) {
    std::string short_name = state->name.substr(0, 15);  // the kernel keeps 15 characters
    pthread_setname_np(pthread_self(), short_name.c_str());
  }
#endif
#if defined(__linux__)
  state->tid.store(static_cast<long>(::syscall(SYS_gettid)));
#endif
  t_current = state.get();
  try {
    body(state->stop.get_token());
  } catch (const std::exception& e) {
    spdlog::error("Task {} failed: {}", Label(*state), e.what());
  } catch (...) {
    spdlog::error("Task {} failed with an unknown exception.", Label(*state));
  }
  try {
    body = nullptr;  // the body's captures are released while the task still counts as running
  } catch (...) {
  }
  t_current = nullptr;
  {
    std::lock_guard g(state->m);
    state->ended.store(true);
  }
  state->cv.notify_all();
  auto& reg = Reg();
  std::lock_guard g(reg.m);
  reg.cv.notify_all();
}

// Requests every task to stop, waits until all but the calling one ended or `wait_done`
// says to give up, then joins what ended and detaches the rest. Caller holds `lock` on reg.m.
template <class Wait>
void StopAll(Registry& reg, std::unique_lock<std::mutex>& lock, Wait wait_done) {
  TaskState* self = t_current;  // a task shutting the distributor down stops last
  for (auto& e : reg.tasks) {
    if (e.state.get() != self) e.state->stop.request_stop();
  }
  auto all_ended = [&] {
    for (auto& e : reg.tasks) {
      if (e.state.get() != self && !e.state->ended.load()) return false;
    }
    return true;
  };
  wait_done(lock, all_ended);
  if (self) self->stop.request_stop();
  std::vector<std::thread> done = TakeEnded(reg);
  for (auto& e : reg.tasks) {
    if (e.state.get() == self) continue;
    spdlog::warn("Task {} did not stop in time; left running.", Label(*e.state));
  }
  for (auto& e : reg.tasks) {
    if (e.thread.joinable()) e.thread.detach();
  }
  reg.tasks.clear();
  reg.exists = false;
  lock.unlock();
  JoinAll(done);
}

void StopAtExit() {
  auto& reg = Reg();
  std::unique_lock lock(reg.m);
  reg.exiting = true;
  if (reg.tasks.empty()) return;
  // A real-time bound: the installed clock may be a manual one that nobody advances now.
  StopAll(reg, lock, [&](std::unique_lock<std::mutex>& l, auto& pred) {
    reg.cv.wait_for(l, std::chrono::seconds(2), pred);
  });
}

}  // namespace

// ---- TaskHandle ----

void TaskHandle::Abort() const {
  if (state_) state_->stop.request_stop();
}

bool TaskHandle::HasEnded() const { return !state_ || state_->ended.load(); }

bool TaskHandle::StopRequested() const { return state_ && state_->stop.stop_requested(); }

const std::string& TaskHandle::Name() const { return state_ ? state_->name : EmptyName(); }

int TaskHandle::Priority() const { return state_ ? state_->priority : 0; }

bool TaskHandle::Join(Clock::Duration timeout) const {
  if (!state_) return true;
  if (state_->ended.load()) return true;
  if (state_.get() == t_current) return false;
  auto clock = Clock::DefaultShared();
  std::unique_lock lock(state_->m);
  return clock->WaitFor(lock, state_->cv, timeout, {}, [&] { return state_->ended.load(); }) ==
         WaitStatus::Signalled;
}

// ---- TaskDistributor ----

bool TaskDistributor::Exists() {
  auto& reg = Reg();
  std::lock_guard g(reg.m);
  return reg.exists;
}

void TaskDistributor::Create() {
  auto& reg = Reg();
  std::lock_guard g(reg.m);
  if (!reg.exiting) EnsureCreated(reg);
}

void TaskDistributor::Shutdown(Clock::Duration wait) {
  auto clock = Clock::DefaultShared();
  auto& reg = Reg();
  std::unique_lock lock(reg.m);
  StopAll(reg, lock,
          [&](std::unique_lock<std::mutex>& l, auto& pred) { clock->WaitFor(l, reg.cv, wait, {}, pred); });
}

TaskHandle TaskDistributor::Dispatch(std::string name, int priority, Body body) {
  auto state = std::make_shared<TaskState>(std::move(name), priority);
  auto ended_at_once = [&] {
    state->ended.store(true);
    return TaskHandle(state);
  };
  if (!body) {
    spdlog::warn("Task {} not started: no body.", Label(*state));
    return ended_at_once();
  }
  auto& reg = Reg();
  std::vector<std::thread> done;
  {
    std::lock_guard g(reg.m);
    // Not logged: during exit the logger may already be gone.
    if (reg.exiting) return ended_at_once();
    EnsureCreated(reg);
    done = TakeEnded(reg);
    try {
      std::thread thread([state, body = std::move(body)]() mutable { RunTask(state, body); });
      reg.tasks.push_back({state, std::move(thread)});
    } catch (const std::exception& e) {
      // Thread creation failed (system_error) or memory ran out.
      spdlog::error("Task {} could not start: {}", Label(*state), e.what());
      state->ended.store(true);
    }
  }
  JoinAll(done);
  return TaskHandle(state);
}

bool TaskDistributor::StopRequested() { return t_current && t_current->stop.stop_requested(); }

std::stop_token TaskDistributor::CurrentStopToken() {
  return t_current ? t_current->stop.get_token() : std::stop_token();
}

std::string TaskDistributor::CurrentTaskName() { return t_current ? t_current->name : std::string(); }

WaitStatus TaskDistributor::Sleep(Clock::Duration d) {
  auto clock = Clock::DefaultShared();
  return clock->SleepFor(d, CurrentStopToken());
}

int TaskDistributor::Running() {
  auto& reg = Reg();
  std::vector<std::thread> done;
  int running = 0;
  {
    std::lock_guard g(reg.m);
    done = TakeEnded(reg);
    running = static_cast<int>(reg.tasks.size());
  }
  JoinAll(done);
  return running;
}

int TaskDistributor::Busy() {
  std::vector<std::shared_ptr<TaskState>> candidates;
  {
    auto& reg = Reg();
    std::lock_guard g(reg.m);
    for (auto& e : reg.tasks) {
      if (!e.state->ended.load() && e.state->blocked.load() == 0) candidates.push_back(e.state);
    }
  }
  int busy = 0;
  for (auto& s : candidates) busy += MayBeActing(*s);
  return busy;
}

TaskDistributor::BlockedScope::BlockedScope() : counted_(t_current != nullptr) {
  if (counted_) t_current->blocked.fetch_add(1);
}

TaskDistributor::BlockedScope::~BlockedScope() {
  if (counted_) t_current->blocked.fetch_sub(1);
}

}  // namespace platform
