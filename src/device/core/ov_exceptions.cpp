/*
 * Turns errno values and error codes into IOException, and renders a failure with its nested
 * causes as one string. The full-disk code chosen here is what OVLocalStore::IsDiskFull later
 * recognises.
 */
#include "device/core/ov_exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace Ondavi {

IOException IOException::FromErrno(int error_number, const std::string& what) {
  int code = GenericCode;
  if (error_number == ENOSPC || error_number == EDQUOT) code = DiskFullCode;
  std::string message = what + " " + std::strerror(error_number);
  return IOException(message, code, nullptr, error_number);
}

IOException IOException::FromErrorCode(const std::error_code& ec, const std::string& what) {
  // On POSIX systems the values of both categories are errno numbers, so they share the disk-full
  // mapping. Other categories keep their message, with the generic code and errno 0.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return FromErrno(ec.value(), what);
  return IOException(what + " " + ec.message());
}

namespace {

std::string TypeName(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  // The demangler returns malloc'ed memory, hence std::free. If it fails, the raw name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : raw;
  for (std::size_t pos; (pos = name.find("::")) != std::string::npos;) name.replace(pos, 2, ".");
  return name;
}

// The failure nested in `e`, or nullptr.
std::exception_ptr Inner(const std::exception& e) {
  if (const auto* io = dynamic_cast<const IOException*>(&e); io && io->InnerException())
    return io->InnerException();
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
    return nested->nested_ptr();
  return nullptr;
}

}  // namespace

std::string ExceptionFullText(const std::exception& failure, int max_inner) {
  std::string out = TypeName(failure) + ": " + failure.what();
  std::exception_ptr next = Inner(failure);
  // With max_inner 1, a failure A caused by B, itself caused by C, gives "A: a ---> B: b". A cause
  // that is not a std::exception ends the chain, since nothing more can be read from it.
  for (int depth = 0; next && depth < max_inner; ++depth) {
    try {
      std::rethrow_exception(next);
    } catch (const std::exception& inner) {
      out += " ---> " + TypeName(inner) + ": " + inner.what();
      next = Inner(inner);
    } catch (...) {
      out += " ---> (unknown failure)";
      next = nullptr;
    }
  }
  return out;
}

}  // namespace Ondavi
