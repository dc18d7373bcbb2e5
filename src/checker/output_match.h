// Output matching: whether a program printed what its case expects, under
// the case's OutputComparison (see spec/output_comparison.h). Each side is
// brought to the form the comparison sees (comparable_output); the outputs
// match when the two forms are equal. The program diff of feedback pages
// compares lines the same way (comparable_line), so that a line shown as
// different really counts. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "spec/output_comparison.h"

namespace tf {

/// `text` as `comparison` sees it. Letter case is folded to lower case for
/// ASCII, Latin-1 (À to Þ), Greek and basic Cyrillic letters. Trailing
/// white space: each line loses its trailing white space (a carriage return
/// included) and the empty lines at the end go; the lines are joined by
/// line feeds. All white space: the words (runs of characters that are not
/// white space) joined by single spaces. White space is Unicode's
/// White_Space. Invalid UTF-8 is replaced first.
std::string comparable_output(std::string_view text, OutputComparison comparison);

/// Whether `actual` is `expected` under `comparison`.
bool outputs_match(std::string_view expected, std::string_view actual, OutputComparison comparison);

/// One line, with its line end if it has one, as `comparison` sees it:
/// case folded and, by the white-space rule, without trailing white space
/// (its line end included) or as its words joined by single spaces.
std::string comparable_line(std::string_view line, OutputComparison comparison);

}  // namespace tf
