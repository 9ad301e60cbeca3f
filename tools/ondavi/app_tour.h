#pragma once
// The scripted tour of `ondavi app`: a list of steps, each waiting for the screen it needs
// (a scene, the brush Ready, a popup) and then playing its touches and pictures at times
// counted from the moment that screen was there. A step whose screen does not come within its
// time-out is skipped and noted, and the tour goes on with the next one, so the tour runs on
// whatever screens the build has.
//
//   AppTour tour;
//   tour.Add({"profile", [&] { return scene == "Login Scene" ? Go : Wait; }, 10,
//             {{0.5, [] { Tap(310, 1440); }}, {1.0, [] { Shoot("x"); }}}});
//   each frame: tour.Step(elapsed);
//   at the end: tour.Results()

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondavi_tool {

class AppTour {
 public:
  enum Readiness { Wait, Go, Skip };
  struct Action {
    double at = 0;  // app seconds after the step began
    std::function<void()> act;
  };
  struct Leg {
    std::string name;
    // Whether the step's screen is there (Go), not yet (Wait) or not in this run (Skip).
    std::function<Readiness()> ready;
    // App seconds, from the end of the step before, that the step waits for its screen.
    double timeout = 10;
    std::vector<Action> actions;
  };
  struct Result {
    std::string step;
    bool done = false;
    std::string note;  // why a step was skipped
    double at = 0;     // app seconds when it began (done) or was given up
  };

  void Add(Leg leg) { legs_.push_back(std::move(leg)); }
  // Runs what is due at `now` (app seconds); `say` gets a progress line per step.
  void Step(double now, const std::function<void(const std::string&)>& say = {});
  bool Finished() const { return next_ >= legs_.size(); }
  const std::vector<Result>& Results() const { return results_; }
  // Notes every step not reached, when the run ends early.
  void GiveUp(double now, const std::string& why);

 private:
  std::vector<Leg> legs_;
  std::vector<Result> results_;
  std::size_t next_ = 0;
  std::size_t action_ = 0;
  double waitingSince_ = -1;
  double startedAt_ = -1;
};

}  // namespace ondavi_tool
