/*
 * Builds and reads the failure record behind a HostStatus: both detailed constructors go through
 * keep(), and the accessors fall back to empty values when a status has no record, as after
 * success or a bare HostError.
 */
#include "host/host.h"

#include "host/diagnostics.h"

namespace brinmoss {

Diagnostics& Host::diagnostics() {
  // One instance, made on the first call, is shared by all hosts that don't override this.
  static Diagnostics none;
  return none;
}

bool isDeviceFailure(HostError error) {
  // Rests on the enumerators' order: IoFailed gives false, TimedOut true, and one added at the end
  // would count as a device failure.
  return error >= HostError::DeviceSharingViolation;
}

std::string_view actionText(HostAction action) {
  switch (action) {
    case HostAction::None:
      return "";
    case HostAction::Open:
      return "open";
    case HostAction::Create:
      return "create";
    case HostAction::Read:
      return "read";
    case HostAction::Write:
      return "write";
    case HostAction::Seek:
      return "seek";
    case HostAction::Cut:
      return "cut";
    case HostAction::Lock:
      return "lock";
    case HostAction::Facts:
      return "facts";
    case HostAction::Replace:
      return "replace";
    case HostAction::Remove:
      return "remove";
    case HostAction::Close:
      return "close";
    case HostAction::Switch:
      return "switch";
    case HostAction::Wait:
      return "wait";
  }
  return "";
}

HostStatus::HostStatus(HostError error, HostAction action,
                       std::string_view path, long code, WordsOf wordsOf)
    : error_(error) {
  keep(action, path, code, wordsOf, {});
}

HostStatus::HostStatus(HostError error, HostAction action,
                       std::string_view path, std::string_view words)
    : error_(error) {
  keep(action, path, 0, nullptr, words);
}

void HostStatus::keep(HostAction action, std::string_view path, long code,
                      WordsOf wordsOf, std::string_view words) {
  // Filled while still mutable, then shared as const; path and words are copied, so the caller's
  // views may end.
  auto record = std::make_shared<Record>();
  record->action = action;
  record->code = code;
  record->wordsOf = wordsOf;
  record->path = path;
  record->words = words;
  record_ = std::move(record);
}

HostAction HostStatus::action() const {
  return record_ ? record_->action : HostAction::None;
}

std::string_view HostStatus::path() const {
  // The view points into the record, so it must not outlive the last status sharing it.
  return record_ ? std::string_view(record_->path) : std::string_view();
}

std::string HostStatus::words() const {
  if (!record_) return {};
  // Code 0 skips the lookup and gives the stored words, empty if the status was made with a code.
  if (record_->wordsOf != nullptr && record_->code != 0)
    return record_->wordsOf(record_->code);
  return record_->words;
}

}  // namespace brinmoss
