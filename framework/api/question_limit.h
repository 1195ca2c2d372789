// How the kit's questions share the door's inactivity limit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/core/session_record.h"

namespace tessera::detail {

// A question's own limit (seconds, 0 for none) at least as long as the door's inactivity limit
// holds for that question: the guard waits a second longer, so the answer's time-out comes
// first. The door's limit is put back afterwards.
class QuestionLimit {
 public:
  QuestionLimit(VisitState& record, std::int32_t question_seconds)
      : record_(record), kept_(record.clock.InactivityTimeout), seconds_(std::max<std::int32_t>(question_seconds, 0)) {
    if (seconds_ > 0 && seconds_ >= record.clock.InactivityTimeout)
      record.clock.InactivityTimeout = static_cast<std::int16_t>(std::min<std::int32_t>(seconds_ + 1, INT16_MAX));
  }
  ~QuestionLimit() { record_.clock.InactivityTimeout = kept_; }
  QuestionLimit(const QuestionLimit&) = delete;
  QuestionLimit& operator=(const QuestionLimit&) = delete;
  std::int32_t Seconds() const { return seconds_; }

 private:
  VisitState& record_;
  std::int16_t kept_;
  std::int32_t seconds_;
};

}  // namespace tessera::detail
