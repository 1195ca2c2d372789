// The kit's text styles and questions as the framework's routines take them.
#pragma once

#include <cstdint>

#include "framework/console/prompted_input.h"
#include "framework/output/colour_write.h"
#include "tessera/colours.h"
#include "tessera/input.h"
#include "tessera/output.h"

namespace tessera::detail {

// A colour as the framework numbers it: the PC's attribute colours 0-15.
constexpr std::int16_t ColourNumber(Colour colour) { return static_cast<std::int16_t>(colour); }

// The fields are copied one by one, so a new TextStyle field has no effect until it is listed
// here. The letter case crosses over as a bare number, so the kit's enum values must agree with
// the numbers WriteStyle takes.
inline WriteStyle StyleOf(const TextStyle& style) {
  return {.foreground = ColourNumber(style.foreground),
          .background = ColourNumber(style.background),
          .blink = style.blink,
          .beep = style.beep,
          .row = style.row,
          .column = style.column,
          .new_line = style.new_line,
          .centre = style.centre,
          .letter_case = static_cast<std::int16_t>(style.letter_case),
          .markers = style.markers};
}

// The question's own time limit is copied as it is; Ask and HotKey then replace it with what
// QuestionLimit gives. HotKey also overrides the length, the echo and the return on a full answer,
// whatever the question says.
inline Prompt PromptOf(const Question& question) {
  return {.text = question.prompt,
          .foreground = ColourNumber(question.prompt_colour),
          .background = ColourNumber(question.prompt_background),
          .row = question.row,
          .column = question.column,
          .max_length = question.max_length,
          .return_when_full = question.return_when_full,
          .timeout_seconds = question.timeout_seconds,
          .echo = question.echo,
          .echo_foreground = ColourNumber(question.echo_colour),
          .echo_background = ColourNumber(question.echo_background),
          .letters = question.ascii_only ? Letters::Ascii : Letters::Any};
}

}  // namespace tessera::detail
