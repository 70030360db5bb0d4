/*
 * Answers for the build, by one compile-time switch, whether pages hold three.js and how to say
 * so.
 */
#include "page/page_three.h"

#include <string>

#include "page/page_program.h"

#ifdef VANTREL_PAGE_EMBEDS_THREE
bool pageHoldsThree() { return true; }

std::string_view pageThreeNote() {
  // Static, because the returned view points into it after the call.
  static const std::string note = "web pages: three.js " + std::string(kPageThreeVersion) +
                                  " inside each page (they open offline)";
  return note;
}
#else
bool pageHoldsThree() { return false; }

std::string_view pageThreeNote() {
  return "web pages: three.js loaded from its public address (built without npm: pages need the "
         "network)";
}
#endif
