#pragma once

#include <string_view>

// How this build's web pages get three.js. A build made with npm holds it
// in every page (bundled with the viewer), which then opens with no
// network; a build without npm cannot, and its pages load it from its
// pinned public address. The run says so where a user meets it: in
// `vantrel --version` and, for each page written, in a warning.

// Whether every page this build writes holds three.js itself.
bool pageHoldsThree();

// The line `vantrel --version` prints about it (no line break).
std::string_view pageThreeNote();

// The warning of a run that writes a page needing the network.
inline constexpr std::string_view kPageNeedsNetwork =
    "this build's pages load three.js from the network (it was built without npm): "
    "the page does not open offline";
