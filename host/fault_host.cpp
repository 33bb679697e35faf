/*
 * Counts and logs the calls made to another host and replaces chosen ones with a fault. The
 * methods here ask failing() first and reach the base only if it says no, except that close() goes
 * to the base before asking and a short write still passes on half its bytes. Numbering runs over
 * all these calls together from construction on, and arming a new fault resets neither the count
 * nor the record of the first failure.
 */
#include "host/fault_host.h"

#include <string_view>

namespace brinmoss {

// The log keeps the pointer and not a copy of the text, so callers must pass a string that
// outlives this object, such as a literal.
bool FaultHost::failing(const char* call, Handle handle) {
  // Counted before the comparison, so the first call is number 1 and 0 is free to mean no fault.
  ++calls_;
  log_.push_back({call, handle});
  // A short write is a fault of writes alone.
  const bool applies = fault_.at != 0 && (!fault_.shortWrite ||
                                          std::string_view(call) == "write");
  // If a short write is armed for call 5 and that call is a read, nothing happens, unless the
  // fault is persistent: then each write after it is cut.
  const bool fail = applies && (calls_ == fault_.at ||
                                (fault_.persistent && calls_ > fault_.at));
  // Only the first failure is named, even when a persistent fault goes on.
  if (fail && !fired_) {
    fired_ = true;
    firedCall_ = call;
  }
  return fail;
}

HostError FaultHost::currentDirectory(char drive, std::string* dir) {
  if (failing("currentDirectory")) return fault_.error;
  return base_.currentDirectory(drive, dir);
}

// On a fault the base is not asked, so no handle is opened and *handle keeps the caller's value.
HostError FaultHost::openRead(std::string_view name, Handle* handle) {
  if (failing("openRead")) return fault_.error;
  return base_.openRead(name, handle);
}

HostError FaultHost::openWrite(std::string_view name, Handle* handle) {
  if (failing("openWrite")) return fault_.error;
  return base_.openWrite(name, handle);
}

HostError FaultHost::createFile(std::string_view name) {
  if (failing("createFile")) return fault_.error;
  return base_.createFile(name);
}

HostError FaultHost::openDevice(DeviceName device, std::string_view options,
                                bool forOutput, Handle* handle) {
  if (failing("openDevice")) return fault_.error;
  return base_.openDevice(device, options, forOutput, handle);
}

HostError FaultHost::isCharDevice(Handle handle, bool* isDevice) {
  if (failing("isCharDevice", handle)) return fault_.error;
  return base_.isCharDevice(handle, isDevice);
}

HostError FaultHost::setRawMode(Handle handle) {
  if (failing("setRawMode", handle)) return fault_.error;
  return base_.setRawMode(handle);
}

HostError FaultHost::read(Handle handle, std::uint8_t* buffer,
                          std::size_t count, std::size_t* got) {
  if (failing("read", handle)) return fault_.error;
  return base_.read(handle, buffer, count, got);
}

HostError FaultHost::write(Handle handle, const std::uint8_t* bytes,
                           std::size_t count, std::size_t* taken) {
  if (failing("write", handle)) {
    if (!fault_.shortWrite) return fault_.error;
    // Rounds down: 7 bytes become 3, and a single byte becomes none. The base reports the smaller
    // number through taken.
    return base_.write(handle, bytes, count / 2, taken);
  }
  return base_.write(handle, bytes, count, taken);
}

HostError FaultHost::byteWaiting(Handle handle, bool* waiting) {
  if (failing("byteWaiting", handle)) return fault_.error;
  return base_.byteWaiting(handle, waiting);
}

HostError FaultHost::truncateHere(Handle handle) {
  if (failing("truncateHere", handle)) return fault_.error;
  return base_.truncateHere(handle);
}

HostError FaultHost::seekEnd(Handle handle) {
  if (failing("seekEnd", handle)) return fault_.error;
  return base_.seekEnd(handle);
}

HostError FaultHost::close(Handle handle) {
  // The handle is released whatever the outcome, as on POSIX.
  const HostError error = base_.close(handle);
  // An injected fault takes precedence over the error the base returned.
  if (failing("close", handle)) return fault_.error;
  return error;
}

}  // namespace brinmoss
