#pragma once
// HTTP client on libcurl. Requests run on one worker thread of the client; a finished
// request's callback is queued on the main-thread dispatcher and runs in the next frame
// step. Pollers on other threads use the request handle instead (IsDone, Result, Wait).
//
// Safety rules that no option turns off: TLS peer and host verification are always on;
// plain http is refused for any host but loopback; redirects are followed only within
// the same scheme (and to loopback for http), and Authorization and Cookie headers are
// dropped when a redirect leaves the original host.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/http/http_types.h"
#include "platform/tasks/clock.h"

namespace platform::http {

class ClientCore;

// One request in flight or finished. Shared between the starter, the client and pollers.
class RequestHandle {
 public:
  using Callback = std::function<void(const Response&)>;

  std::uint64_t Id() const { return id_; }
  // True once the request has a result (success, failure, time-out or abort). The main
  // thread callback, if any, may still be queued.
  bool IsDone() const;
  bool IsAborted() const;
  // True once the request body has been handed to the connection in full, or the server has
  // begun to answer, or the request has ended in any way. A request without a body reads as
  // uploaded as soon as the server answers.
  bool IsUploadDone() const;
  // The result once done; an empty Response before that.
  Response Result() const;
  // Stops the request. No callback starts after Abort returns; the result becomes an
  // Aborted response unless the request had already finished.
  void Abort();
  // Blocks until done, the time-out passes on the client's clock, or a stop is requested.
  WaitStatus Wait(Clock::Duration timeout, std::stop_token stop = {});
  // Blocks until done. The request's own time-out bounds the wait.
  void Wait();

  // Internal: used by the client.
  RequestHandle(std::uint64_t id, std::weak_ptr<ClientCore> core, std::shared_ptr<Clock> clock,
                Callback callback);
  bool Finish(Response response);
  void MarkUploadDone();
  void RunCallback();

 private:
  const std::uint64_t id_;
  std::weak_ptr<ClientCore> core_;
  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool done_ = false;
  bool aborted_ = false;
  std::atomic<bool> upload_done_{false};
  Response result_;
  Callback callback_;
};

using RequestPtr = std::shared_ptr<RequestHandle>;

struct ClientOptions {
  // Clock of the request time-outs; null means Clock::DefaultShared().
  std::shared_ptr<Clock> clock;
  // PEM file of trusted certificate authorities replacing the system's store; empty means
  // the system's store. Verification itself cannot be switched off.
  std::string ca_bundle_path;
  std::size_t max_response_bytes = 64u * 1024u * 1024u;
  int max_redirects = 5;
  std::string user_agent = "Ondavi/1";
};

class HttpClient {
 public:
  using Callback = RequestHandle::Callback;

  explicit HttpClient(ClientOptions options = {});
  // Aborts whatever is in flight (no callbacks) and joins the worker thread.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request from any thread. `on_done` runs on the main thread (through the
  // main-thread dispatcher) once, unless the request is aborted first. A refused request
  // finishes at once with ErrorKind::Refused (its callback is still queued).
  RequestPtr Send(Request request, Callback on_done = {});

  // Runs a request and blocks until it ends. Never calls back; for tools, tests and workers.
  Response Perform(Request request);

  // Aborts everything and stops the worker; later sends finish as Aborted.
  void Shutdown();

  // Requests currently in flight; a request stops counting only once its handle reads as done.
  int InFlight() const;

  // The process-wide client, created on first use with default options.
  static std::shared_ptr<HttpClient> Default();
  // Replaces (or with null, shuts down and drops) the process-wide client.
  static void SetDefault(std::shared_ptr<HttpClient> client);

 private:
  std::shared_ptr<ClientCore> core_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace platform::http
