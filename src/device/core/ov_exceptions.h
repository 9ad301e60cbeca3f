#pragma once
// Failure types of the device layer.
//
// IOException is the input/output failure: it carries a result code whose low 16 bits name
// the failure (39 and 112 mean a full disk) and, optionally, the failure that caused it.
// The local store raises DiskFullException from Save when the disk is full; every other
// store failure is logged and reported through the operation's result.

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Ondavi {

class IOException : public std::runtime_error {
 public:
  // Result codes whose low 16 bits mark a full disk.
  static constexpr int HandleDiskFullCode = 39;
  static constexpr int DiskFullCode = 112;
  // Code of a failure with no more specific code.
  static constexpr int GenericCode = static_cast<int>(0x80131620u);

  IOException() : IOException("I/O error occurred.") {}
  explicit IOException(const std::string& message, int hresult = GenericCode,
                       std::exception_ptr inner = nullptr, int error_number = 0)
      : std::runtime_error(message), hresult_(hresult), inner_(std::move(inner)), errno_(error_number) {}
  IOException(const std::string& message, std::exception_ptr inner)
      : IOException(message, GenericCode, inner) {}

  // Builds the failure for a failed system call: ENOSPC and EDQUOT become the disk-full code.
  static IOException FromErrno(int error_number, const std::string& what);
  static IOException FromErrorCode(const std::error_code& ec, const std::string& what);

  int HResult() const noexcept { return hresult_; }
  // The errno behind the failure, 0 when it did not come from a system call.
  int ErrorNumber() const noexcept { return errno_; }
  const std::exception_ptr& InnerException() const noexcept { return inner_; }

 private:
  int hresult_;
  std::exception_ptr inner_;
  int errno_;
};

class DiskFullException : public IOException {
 public:
  DiskFullException() : IOException("Disk full.", DiskFullCode) {}
  explicit DiskFullException(const std::string& message) : IOException(message, DiskFullCode) {}
  DiskFullException(const std::string& message, std::exception_ptr inner)
      : IOException(message, DiskFullCode, std::move(inner)) {}
};

class DataTooShortException : public std::runtime_error {
 public:
  DataTooShortException() : std::runtime_error("Data too short.") {}
  explicit DataTooShortException(const std::string& message) : std::runtime_error(message) {}
};

class InvalidMemberException : public std::runtime_error {
 public:
  InvalidMemberException() : std::runtime_error("Invalid member.") {}
};

// "Type: message" of a failure and of up to `max_inner` failures nested in it (through
// IOException::InnerException or std::nested_exception), joined by " ---> ".
std::string ExceptionFullText(const std::exception& failure, int max_inner = 8);

}  // namespace Ondavi
