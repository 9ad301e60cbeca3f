#pragma once
// A cpp-httplib server on 127.0.0.1 with a port chosen at run time, plus a gate that lets a
// handler block until the test opens it.

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace http_test {

class Gate {
 public:
  // Called by a handler: counts the arrival and blocks until Open().
  void Pass() {
    std::unique_lock lock(m_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard g(m_);
    open_ = true;
    cv_.notify_all();
  }
  int Arrived() const {
    std::lock_guard g(m_);
    return arrived_;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

class LoopbackServer {
 public:
  // Plain http.
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
  // https with the given certificate and key files.
  LoopbackServer(const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {}
  ~LoopbackServer() { Stop(); }

  httplib::Server& routes() { return *server_; }

  // Binds and starts serving; returns false when the server could not start.
  bool Start() {
    server_->set_tcp_nodelay(true);  // no delayed-ACK stalls on kept-alive connections
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return testing_support::Eventually([this] { return server_->is_running(); });
  }

  void Stop() {
    gate.Open();
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string Url(const std::string& scheme, const std::string& host, const std::string& path) const {
    return scheme + "://" + host + ":" + std::to_string(port_) + path;
  }
  std::string Http(const std::string& path) const { return Url("http", "127.0.0.1", path); }
  std::string Https(const std::string& path) const { return Url("https", "127.0.0.1", path); }

  Gate gate;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace http_test
