#pragma once
// Splits a fuzz input into answers for a bootloader channel: each answer is a length byte
// followed by that many bytes (cut at the end of the input). A read with no answer left
// gets nothing, as a read time-out does.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace fuzzutil {

class AnswerQueue {
 public:
  AnswerQueue(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
      const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
      answers_.emplace_back(data + at + 1, data + at + 1 + n);
      at += 1 + n;
    }
  }
  std::optional<std::vector<std::uint8_t>> Next() {
    if (answers_.empty()) return std::nullopt;
    auto a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  bool Empty() const { return answers_.empty(); }

 private:
  std::deque<std::vector<std::uint8_t>> answers_;
};

}  // namespace fuzzutil
