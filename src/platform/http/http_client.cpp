/*
 * Runs HTTP requests on one worker thread per client, using libcurl's multi interface. Sending
 * checks the request, wraps it in a transfer and queues it; the worker configures it, drives it
 * and either starts the next redirect hop or finishes the shared handle. The first result given to
 * a handle stands, whether it comes from the worker or from an abort on another thread. Waiters
 * are woken at that moment, while callbacks are passed to the main-thread dispatcher. Shutdown
 * ends whatever is left as aborted, without callbacks.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http/url_policy.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace platform::http {

namespace {

// Upper bound for one poll, so deadlines are compared with clock_ again at least about this often
// while transfers run.
constexpr long kPollMillis = 50;

// call_once makes clients built at the same time on several threads wait until libcurl is ready.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Response Failure(ErrorKind kind, std::string text) {
  Response r;
  r.error_kind = kind;
  r.error = std::move(text);
  return r;
}

std::string Trim(std::string s) {
  auto not_space = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  // base() of the reverse iterator points just past the last kept character. A blank string is
  // already empty after the first erase.
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds capitals to small letters: 'A' (0x41) becomes 'a' (0x61). '@' becomes
  // 0x60 and '[' becomes 0x7b, both outside the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool ValidHeaderName(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return IsTokenChar(c); });
}

// CR or LF would begin another header line, and a NUL would cut the C string handed to libcurl.
bool ValidHeaderValue(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// "HTTP/1.1 413 Payload Too Large"; a line without a reason (HTTP/2) gets the standard one.
std::string StatusErrorText(const std::string& status_line, long status) {
  std::string line = Trim(status_line);
  if (line.empty()) line = "HTTP " + std::to_string(status);
  // "HTTP/2 404" has one space, so no reason, and the phrase is appended. "HTTP/1.1 404 Not Found"
  // has a second space and stays. The trim above keeps a trailing space from counting as the
  // second.
  auto first = line.find(' ');
  bool has_reason = first != std::string::npos && line.find(' ', first + 1) != std::string::npos;
  if (!has_reason && *ReasonPhrase(status)) line += std::string(" ") + ReasonPhrase(status);
  return line;
}

// Other 3xx codes, such as 304, are handed to the caller as ordinary answers.
bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// ---- RequestHandle ----

RequestHandle::RequestHandle(std::uint64_t id, std::weak_ptr<ClientCore> core, std::shared_ptr<Clock> clock,
                             Callback callback)
    : id_(id), core_(std::move(core)), clock_(std::move(clock)), callback_(std::move(callback)) {}

bool RequestHandle::IsDone() const {
  std::lock_guard g(mutex_);
  return done_;
}

bool RequestHandle::IsUploadDone() const {
  if (upload_done_.load(std::memory_order_acquire)) return true;
  // A request that was refused or failed early may never mark its upload, so being done counts too
  // and pollers do not wait forever.
  return IsDone();
}

void RequestHandle::MarkUploadDone() { upload_done_.store(true, std::memory_order_release); }

bool RequestHandle::IsAborted() const {
  std::lock_guard g(mutex_);
  return aborted_;
}

Response RequestHandle::Result() const {
  std::lock_guard g(mutex_);
  return done_ ? result_ : Response{};
}

// Returns false when a result is already there and leaves it unchanged; this settles a race
// between Abort and the worker.
bool RequestHandle::Finish(Response response) {
  {
    std::lock_guard g(mutex_);
    if (done_) return false;
    result_ = std::move(response);
    done_ = true;
  }
  cv_.notify_all();
  return true;
}

void RequestHandle::RunCallback() {
  Callback cb;
  {
    std::lock_guard g(mutex_);
    if (aborted_ || !done_ || !callback_) return;
    // Taken out under the lock and run without it, so the callback can call methods of this handle
    // without deadlock, and it runs at most once.
    cb = std::move(callback_);
    callback_ = nullptr;
  }
  // result_ no longer changes once done.
  cb(result_);
}

WaitStatus RequestHandle::Wait(Clock::Duration timeout, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Waits through clock_, the same clock that measures request deadlines.
  return clock_->WaitFor(lock, cv_, timeout, std::move(stop), [this] { return done_; });
}

// Has no time limit of its own: it returns once the request is answered, fails, is aborted or is
// ended by Shutdown.
void RequestHandle::Wait() {
  std::unique_lock lock(mutex_);
  TaskDistributor::BlockedScope blocked;
  cv_.wait(lock, [this] { return done_; });
}

// ---- the worker ----

struct Transfer {
  RequestPtr handle;
  bool has_callback = false;
  Request request;
  // Scheme of the first URL; each redirect is compared with this one, not with the previous hop.
  std::string original_scheme;
  UrlCheck target;
  // An absolute time covering the queue and all redirect hops together; empty means no limit.
  std::optional<Clock::TimePoint> deadline;
  int redirects = 0;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  // libcurl reads the request body from here without copying it, so it must stay unchanged while
  // the transfer runs.
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {};
  Response response;
  std::size_t max_bytes = 0;
  bool too_large = false;

  // The worker takes the easy handle out of the multi handle before a transfer dies, and the mime
  // data goes before the easy handle it was made for.
  ~Transfer() {
    if (mime) curl_mime_free(mime);
    if (header_list) curl_slist_free_all(header_list);
    if (easy) curl_easy_cleanup(easy);
  }
};

// mutex_ guards the two queues, stopping_ and thread_. Transfers in active_ and calls that drive
// multi_ belong to the worker; other threads only queue work and wake it.
class ClientCore {
 public:
  ClientCore(ClientOptions options, std::shared_ptr<Clock> clock)
      : options_(std::move(options)), clock_(std::move(clock)) {
    multi_ = curl_multi_init();
  }

  ~ClientCore() {
    Shutdown();
    if (multi_) curl_multi_cleanup(multi_);
  }

  const ClientOptions& Options() const { return options_; }

  bool Submit(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard g(mutex_);
      if (stopping_ || !multi_) return false;
      // The thread starts with the first request, so an unused client has none.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      incoming_.push_back(std::move(t));
      // Counted while the lock is still held, before the worker can take the transfer and count it
      // down.
      ++in_flight_;
    }
    Wake();
    return true;
  }

  void RequestAbort(std::uint64_t id) {
    {
      std::lock_guard g(mutex_);
      if (stopping_) return;
      // Only the id is queued, because removing the transfer from multi_ is the worker's job.
      aborts_.push_back(id);
    }
    Wake();
  }

  void Shutdown() {
    std::thread worker;
    {
      std::lock_guard g(mutex_);
      stopping_ = true;
      // Moved out so the join happens without the lock, which the worker needs to see stopping_. A
      // second Shutdown finds no thread to join.
      worker = std::move(thread_);
    }
    Wake();
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id())
        worker.detach();  // cannot happen through our own code; never join oneself
      else
        worker.join();
    }
    // Whatever never reached the worker.
    std::deque<std::unique_ptr<Transfer>> left;
    {
      std::lock_guard g(mutex_);
      left.swap(incoming_);
    }
    for (auto& t : left) AbortQuietly(*t);
  }

  int InFlight() const { return in_flight_.load(); }

 private:
  // The worker sleeps on cv_ when idle and in curl_multi_poll when busy, so both are signalled.
  // libcurl remembers a wakeup sent between polls and the next poll returns at once.
  void Wake() {
    cv_.notify_all();
    if (multi_) curl_multi_wakeup(multi_);
  }

  void Run() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> incoming;
      std::vector<std::uint64_t> aborts;
      {
        std::unique_lock lock(mutex_);
        if (active_.empty())
          cv_.wait(lock, [this] { return stopping_ || !incoming_.empty() || !aborts_.empty(); });
        // Leaves before taking the queues; Shutdown finishes what is still in incoming_.
        if (stopping_) break;
        incoming.swap(incoming_);
        aborts.swap(aborts_);
      }
      // New transfers go first, because DropById searches only active_ and an abort in this round
      // may name one of them.
      for (auto& t : incoming) Activate(std::move(t));
      for (auto id : aborts) DropById(id);

      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        // Both fields are passed by value, since OnDone removes the handle and msg is no longer
        // valid after that.
        if (msg->msg == CURLMSG_DONE) OnDone(msg->easy_handle, msg->data.result);
      }
      // Runs after the finished transfers are handled, so an answer that has arrived beats a
      // deadline passing in the same round.
      CheckDeadlines();
      if (!active_.empty()) curl_multi_poll(multi_, nullptr, 0, NextPollMillis(), nullptr);
    }
    // Stopping: every transfer ends without a callback.
    for (auto& [easy, t] : active_) {
      curl_multi_remove_handle(multi_, easy);
      AbortQuietly(*t);
    }
    active_.clear();
  }

  int NextPollMillis() const {
    long wait = kPollMillis;
    auto now = clock_->Now();
    for (const auto& [easy, t] : active_) {
      if (!t->deadline) continue;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*t->deadline - now).count();
      // The cast drops fractions, so one is added to avoid spinning just before a deadline: 12.7
      // ms left gives 12, then 13. An overdue deadline gives 0, and the 50 ms cap shrinks to the
      // nearest one.
      wait = std::clamp<long>(left + 1, 0, wait);
    }
    return static_cast<int>(wait);
  }

  void AbortQuietly(Transfer& t) {
    // Does nothing when Abort has already stored the result; the count must still go down once.
    t.handle->Finish(Failure(ErrorKind::Aborted, "Request aborted"));
    --in_flight_;
  }

  void Activate(std::unique_ptr<Transfer> t) {
    // Abort has already finished the handle, so only the count is left to settle.
    if (t->handle->IsAborted()) {
      --in_flight_;
      return;
    }
    if (auto error = Configure(*t); !error.empty()) {
      Complete(std::move(t), Failure(ErrorKind::Refused, error));
      return;
    }
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
      Complete(std::move(t), Failure(ErrorKind::Transport, "Could not start the request"));
      return;
    }
    CURL* easy = t->easy;
    active_.emplace(easy, std::move(t));
  }

  // An id that is not found belongs to a transfer that has already ended, and is ignored.
  void DropById(std::uint64_t id) {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      if (it->second->handle->Id() != id) continue;
      curl_multi_remove_handle(multi_, it->first);
      AbortQuietly(*it->second);
      active_.erase(it);
      return;
    }
  }

  void CheckDeadlines() {
    auto now = clock_->Now();
    for (auto it = active_.begin(); it != active_.end();) {
      auto& t = it->second;
      if (t->deadline && now >= *t->deadline) {
        curl_multi_remove_handle(multi_, it->first);
        auto owned = std::move(t);
        it = active_.erase(it);
        // Body and headers received so far are returned along with the timeout error.
        Response r = std::move(owned->response);
        r.error_kind = ErrorKind::Timeout;
        r.error = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
        Complete(std::move(owned), std::move(r));
      } else {
        ++it;
      }
    }
  }

  void OnDone(CURL* easy, CURLcode code) {
    curl_multi_remove_handle(multi_, easy);
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    auto t = std::move(it->second);
    active_.erase(it);

    Response r = std::move(t->response);
    t->response = Response{};
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.status_code = status;
    r.final_url = t->request.url;

    if (code != CURLE_OK) {
      // OnBody stops an oversized answer by accepting no bytes, which libcurl reports as a write
      // error; the flag tells this case apart.
      if (t->too_large) {
        r.error_kind = ErrorKind::TooLarge;
        r.error = "Response larger than " + std::to_string(t->max_bytes) + " bytes";
      } else {
        r.error_kind = code == CURLE_OPERATION_TIMEDOUT ? ErrorKind::Timeout : ErrorKind::Transport;
        // The buffer, when filled, names the exact cause; the general text for the code is the
        // fallback.
        r.error = t->errbuf[0] ? std::string(t->errbuf) : std::string(curl_easy_strerror(code));
      }
      Complete(std::move(t), std::move(r));
      return;
    }

    // With max_redirects at 0, or for HEAD, the redirect itself is the final answer and carries no
    // error.
    if (IsRedirect(status) && options_.max_redirects > 0 && t->request.method != Method::Head) {
      char* location = nullptr;
      // libcurl resolves a relative Location to a full URL. The string belongs to the easy handle,
      // and NextHop copies it before Configure resets that handle.
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      if (location && *location) {
        if (auto refusal = NextHop(*t, location, status); !refusal.empty()) {
          Complete(std::move(t), Failure(ErrorKind::Refused, refusal));
          return;
        }
        // An abort may have arrived since this hop ended; without the test the next hop would be
        // started for nobody.
        if (t->handle->IsAborted()) {
          --in_flight_;
          return;
        }
        if (auto error = Configure(*t); !error.empty()) {
          Complete(std::move(t), Failure(ErrorKind::Refused, error));
          return;
        }
        if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
          Complete(std::move(t), Failure(ErrorKind::Transport, "Could not follow the redirect"));
          return;
        }
        active_.emplace(t->easy, std::move(t));
        return;
      }
    }

    if (status >= 400) {
      r.error_kind = ErrorKind::Status;
      r.error = StatusErrorText(r.status_line, status);
    }
    Complete(std::move(t), std::move(r));
  }

  // Prepares the request for the redirect target; returns a refusal text or empty.
  std::string NextHop(Transfer& t, const std::string& location, long status) {
    // With a limit of 5, five hops are followed and the sixth is refused.
    if (t.redirects >= options_.max_redirects) return "Too many redirects";
    UrlCheck next = CheckUrl(location);
    if (!next.ok) return "Redirect refused: " + next.error;
    // Holds in both directions, so a move from http to https is refused as well.
    if (next.scheme != t.original_scheme)
      return "Redirect from " + t.original_scheme + " to " + next.scheme + " refused";
    // The schemes are equal by now, so host and port decide. The credentials are removed from the
    // stored request and stay away even if a later hop returns to the first host.
    bool same_origin = next.host == t.target.host && next.port == t.target.port;
    if (!same_origin) {
      t.request.headers.Remove("Authorization");
      t.request.headers.Remove("Cookie");
    }
    // A 303 becomes GET, as does a POST answered with 301 or 302. A PUT answered with 302, and
    // requests answered with 307 or 308, keep their method and body.
    bool to_get = status == 303 || ((status == 301 || status == 302) && t.request.method == Method::Post);
    if (to_get) {
      t.request.method = Method::Get;
      t.request.body_kind = BodyKind::None;
      t.request.headers.Remove("Content-Type");
    }
    t.request.url = location;
    // The next hop's origin is compared with this target, and Configure reads its scheme.
    t.target = next;
    ++t.redirects;
    return {};
  }

  void Complete(std::unique_ptr<Transfer> t, Response r) {
    // Finished before it stops counting, so that no request is in flight and not yet done.
    const bool finished = t->handle->Finish(std::move(r));
    --in_flight_;
    // Finish returns false when Abort came first, and Abort has already dropped the callback.
    if (!finished || !t->has_callback) return;
    // The queued function holds its own reference, so the handle lives until the main thread runs
    // it.
    RequestPtr handle = t->handle;
    if (!MainThreadDispatcher::Enqueue([handle] { handle->RunCallback(); }))
      spdlog::warn("HTTP request finished without a main-thread dispatcher; its callback is dropped.");
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // The limit is inclusive: with a maximum of 10 and 8 bytes stored, 2 more fit and 3 stop the
    // transfer.
    if (t->response.body.size() + n > t->max_bytes) {
      t->too_large = true;
      return 0;
    }
    t->response.body.insert(t->response.body.end(), data, data + n);
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // libcurl passes one header line at a time without a terminating NUL, so the length decides
    // where it ends.
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      // The server answers: whatever the request had to send has gone.
      t->handle->MarkUploadDone();
      // A new header block (after an interim 1xx answer).
      t->response.status_line = line;
      // Headers of an earlier block are dropped: a 100 followed by a 200 leaves only those of the
      // 200.
      t->response.headers.Clear();
    } else if (line.empty()) {
      // end of a block
    } else if (line[0] == ' ' || line[0] == '\t') {
      // An obsolete folded line continues the previous header's value.
      t->response.headers.AppendToLast(" " + Trim(line));
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      t->response.headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // The total is 0 when there is no body or its size is unknown; the first status line then
    // marks the upload as done.
    if (ultotal > 0 && ulnow >= ultotal) t->handle->MarkUploadDone();
    return 0;
  }

  // Sets the easy handle up for the transfer's current request; returns an error text or empty.
  std::string Configure(Transfer& t) {
    // Called once per hop on the same easy handle. The reset clears all options but keeps open
    // connections, and comes before the old header list and mime data are freed, so the handle no
    // longer refers to them.
    if (!t.easy)
      t.easy = curl_easy_init();
    else
      curl_easy_reset(t.easy);
    if (!t.easy) return "Out of memory";
    if (t.header_list) curl_slist_free_all(t.header_list);
    t.header_list = nullptr;
    if (t.mime) curl_mime_free(t.mime);
    t.mime = nullptr;
    t.body.clear();
    t.errbuf[0] = '\0';
    t.too_large = false;
    t.max_bytes = options_.max_response_bytes;
    t.response = Response{};

    CURL* e = t.easy;
    const Request& rq = t.request;
    curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects come back to OnDone, where NextHop checks each target before it is contacted.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which do not suit a program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options_.ca_bundle_path.empty())
      curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_bundle_path.c_str());
    // Loopback traffic never goes through a proxy from the environment.
    if (t.target.scheme == "http") curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &ClientCore::OnBody);
    // This address stays valid because the transfer lives on the heap; moving its unique_ptr does
    // not move it.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ClientCore::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ClientCore::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    auto add_header = [&t](const std::string& line) {
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    };
    bool has_content_type = rq.headers.Has("Content-Type");
    for (const auto& [name, value] : rq.headers.Entries()) {
      // An early return leaves the partly built list in t, where the next Configure or the
      // destructor frees it.
      if (!ValidHeaderName(name) || !ValidHeaderValue(value)) return "Invalid request header";
      // "Name;" is how curl sends a header with an empty value.
      add_header(value.empty() ? name + ";" : name + ": " + value);
    }
    // An empty value removes the Expect header that libcurl may add itself, and with it the wait
    // for a 100 answer before the body.
    add_header("Expect:");

    switch (rq.method) {
      case Method::Get:
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        break;
      case Method::Head:
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        break;
      case Method::Post:
      case Method::Put:
      case Method::Delete: {
        switch (rq.body_kind) {
          case BodyKind::None:
            // A POST without a body needs an explicit size of 0 and empty data. PUT and DELETE
            // without a body only get their method name below.
            if (rq.method == Method::Post) {
              curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
              curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
            }
            break;
          case BodyKind::Form:
            t.body = EncodeForm(rq.form);
            if (!has_content_type) add_header("Content-Type: application/x-www-form-urlencoded");
            break;
          case BodyKind::Raw:
            t.body.assign(rq.raw.begin(), rq.raw.end());
            if (!has_content_type) {
              if (!ValidHeaderValue(rq.content_type)) return "Invalid content type";
              // The form with nothing after the colon stops libcurl from adding its own form
              // content type.
              add_header(rq.content_type.empty() ? "Content-Type:" : "Content-Type: " + rq.content_type);
            }
            break;
          case BodyKind::Multipart: {
            t.mime = curl_mime_init(e);
            for (const auto& [name, value] : rq.form) {
              curl_mimepart* part = curl_mime_addpart(t.mime);
              curl_mime_name(part, name.c_str());
              // libcurl copies the data, and the explicit size lets values contain zero bytes.
              curl_mime_data(part, value.data(), value.size());
            }
            for (const auto& f : rq.files) {
              if (!ValidHeaderValue(f.file_name) || !ValidHeaderValue(f.content_type))
                return "Invalid multipart file part";
              curl_mimepart* part = curl_mime_addpart(t.mime);
              curl_mime_name(part, f.field.c_str());
              curl_mime_data(part, reinterpret_cast<const char*>(f.data.data()), f.data.size());
              // Without a file name the part is sent as an ordinary field, with a content type
              // only if one was given.
              if (f.file_name.empty()) {
                // A plain field.
                if (!f.content_type.empty()) curl_mime_type(part, f.content_type.c_str());
                continue;
              }
              curl_mime_filename(part, f.file_name.c_str());
              curl_mime_type(part,
                             f.content_type.empty() ? "application/octet-stream" : f.content_type.c_str());
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
            break;
          }
        }
        if (rq.body_kind == BodyKind::Form || rq.body_kind == BodyKind::Raw) {
          // The size is set explicitly, so libcurl does not stop at a zero byte. It keeps the
          // pointer, which is why the bytes live in t.body.
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
        }
        // Replaces only the method word; the body still goes out as set above.
        if (rq.method == Method::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
        if (rq.method == Method::Delete) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
      }
    }
    // Set after the last add_header, because the first append creates the list's head. libcurl
    // does not copy the list, so t keeps it.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    return {};
  }

  ClientOptions options_;
  std::shared_ptr<Clock> clock_;
  CURLM* multi_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::uint64_t> aborts_;
  // Goes to true once and is not reset, so a client cannot be restarted after Shutdown.
  bool stopping_ = false;
  std::thread thread_;
  // Atomic because InFlight reads it without taking mutex_.
  std::atomic<int> in_flight_{0};

  // Worker thread only.
  std::map<CURL*, std::unique_ptr<Transfer>> active_;
};

// Ends the request for waiters at once; the worker stops the network side later. On a finished
// request the result stays and only a callback that has not started is dropped.
void RequestHandle::Abort() {
  bool was_running;
  {
    std::lock_guard g(mutex_);
    aborted_ = true;
    callback_ = nullptr;
    was_running = !done_;
    if (!done_) {
      result_ = Failure(ErrorKind::Aborted, "Request aborted");
      done_ = true;
    }
  }
  cv_.notify_all();
  if (was_running)
    if (auto core = core_.lock()) core->RequestAbort(id_);
}

// ---- HttpClient ----

namespace {
// Shared by all clients, so ids do not repeat between them.
std::atomic<std::uint64_t> g_next_id{1};

struct DefaultSlot {
  std::mutex m;
  std::shared_ptr<HttpClient> client;
};
DefaultSlot& Slot() {
  static DefaultSlot slot;
  return slot;
}
}  // namespace

HttpClient::HttpClient(ClientOptions options) {
  GlobalInitOnce();
  // The clock is read before options is moved from on the next line.
  clock_ = options.clock ? options.clock : Clock::DefaultShared();
  core_ = std::make_shared<ClientCore>(std::move(options), clock_);
}

HttpClient::~HttpClient() { Shutdown(); }

void HttpClient::Shutdown() {
  if (core_) core_->Shutdown();
}

int HttpClient::InFlight() const { return core_->InFlight(); }

// Returns a handle in each case, even for a refused request. Callbacks go through the dispatcher,
// so on_done does not run inside this call unless the dispatcher runs it there.
RequestPtr HttpClient::Send(Request request, Callback on_done) {
  bool has_callback = static_cast<bool>(on_done);
  auto handle = std::make_shared<RequestHandle>(g_next_id++, core_, clock_, std::move(on_done));

  auto refuse = [&](std::string text) {
    // The result must be stored before the callback is queued, because RunCallback does nothing on
    // an unfinished handle.
    handle->Finish(Failure(ErrorKind::Refused, std::move(text)));
    if (has_callback && !MainThreadDispatcher::Enqueue([handle] { handle->RunCallback(); }))
      spdlog::warn("HTTP request refused without a main-thread dispatcher; its callback is dropped.");
    return handle;
  };

  UrlCheck check = CheckUrl(request.url);
  if (!check.ok) {
    spdlog::warn("HTTP request refused: {}", check.error);
    return refuse(check.error);
  }
  for (const auto& [name, value] : request.headers.Entries())
    if (!ValidHeaderName(name) || !ValidHeaderValue(value)) return refuse("Invalid request header");

  auto t = std::make_unique<Transfer>();
  t->handle = handle;
  t->has_callback = has_callback;
  t->original_scheme = check.scheme;
  t->target = check;
  // A timeout of zero or less sets no deadline. The time starts now, so waiting in the queue
  // counts.
  if (request.timeout.count() > 0) t->deadline = clock_->Now() + request.timeout;
  t->request = std::move(request);
  if (!core_->Submit(std::move(t))) {
    // The client has stopped or has no multi handle. Aborting marks the handle done, so a Wait on
    // it returns, and its callback is dropped.
    handle->Abort();
  }
  return handle;
}

// Blocks the calling thread until the request ends; the result needs no callback or dispatcher.
Response HttpClient::Perform(Request request) {
  auto handle = Send(std::move(request));
  handle->Wait();
  return handle->Result();
}

std::shared_ptr<HttpClient> HttpClient::Default() {
  auto& slot = Slot();
  std::lock_guard g(slot.m);
  // Created under the lock, so threads asking at the same time share one client. It is made again
  // after SetDefault(nullptr).
  if (!slot.client) slot.client = std::make_shared<HttpClient>();
  return slot.client;
}

void HttpClient::SetDefault(std::shared_ptr<HttpClient> client) {
  // Declared outside the locked block, so that a shutdown, which joins the worker, does not happen
  // while the slot is locked.
  std::shared_ptr<HttpClient> old;
  {
    auto& slot = Slot();
    std::lock_guard g(slot.m);
    old = std::move(slot.client);
    slot.client = std::move(client);
  }
  // The old client shuts down when its last holder lets go.
}

}  // namespace platform::http
