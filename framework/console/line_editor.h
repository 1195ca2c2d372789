// The answer being typed at a prompt: each key the caller or the sysop types edits it on both
// screens (inserting, erasing, moving, wrapping a word at the right edge) until one ends it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/console/prompted_input.h"
#include "framework/core/session_record.h"

namespace tessera::detail {

struct TypedAnswer;

class LineEditor {
 public:
  // Writes the prompt; the answer, in visit.console.InputLine, starts empty after it. prompt must
  // outlive the editor.
  LineEditor(VisitState& visit, const Prompt& prompt);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // One pass's keys, the caller's and the sysop's (either may be ""): the ending when they end
  // the answer.
  std::optional<InputEnding> Take(const std::string& caller_key, const std::string& local_key);
  // Nothing typed yet: the prompt may be drawn again elsewhere (PromptRedrawn), the answer after it.
  bool Untouched() const;
  void PromptRedrawn();

 private:
  void WritePrompt();

  VisitState& visit_;
  const Prompt& prompt_;
  std::unique_ptr<TypedAnswer> answer_;
};

}  // namespace tessera::detail
