// The JSON text builder of the output stage: numbers in their shortest
// round-trip form (a float as a float32, not as the double it widens to),
// and members separated by commas from the second on.

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "output/json_text.h"

namespace {

TEST(JsonText, NumbersInTheirShortestForm) {
  // Each text is built by a lambda called on the spot, so every append starts from an empty string
  // and the row compares its whole output.
  const struct {
    std::string text, expected;
  } cases[] = {
      {[] {
         std::string t;
         appendNumber(t, 0.1f);
         return t;
       }(),
       "0.1"},
      {[] {
         std::string t;
         // Widening keeps the float's exact value, which is not the double nearest 0.1, so the
         // double form needs 17 digits to round-trip.
         appendNumber(t, double{0.1f});
         return t;
       }(),
       "0.10000000149011612"},
      {[] {
         std::string t;
         appendNumber(t, 0.785398);
         return t;
       }(),
       "0.785398"},
      {[] {
         std::string t;
         appendNumber(t, 20.0);
         return t;
       }(),
       "20"},
      {[] {
         std::string t;
         // The lowest value has no positive counterpart in 64 bits, so it cannot be written by
         // negating it first.
         appendInteger(t, INT64_MIN);
         return t;
       }(),
       "-9223372036854775808"},
      {[] {
         std::string t;
         const float v[3] = {1, -0.5f, 3e-7f};
         appendArray(t, v, 3);
         return t;
       }(),
       "[1,-0.5,3e-07]"},
      {[] {
         std::string t;
         // The cast gives the null pointer an element type; with a count of 0 there is no element
         // to read.
         appendArray(t, static_cast<const double*>(nullptr), 0);
         return t;
       }(),
       "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(JsonText, MembersAreSeparatedFromTheSecondOn) {
  std::string text = "{";
  appendValue(text, "a", 1.5);
  const double pair[2] = {2, 3};
  appendNumbers(text, "b", pair, 2);
  // Writes the comma, the key and the colon only; the caller must append the value next.
  appendField(text, "c");
  text += "true}";
  EXPECT_EQ(text, "{\"a\":1.5,\"b\":[2,3],\"c\":true}");

  std::string chained;
  JsonText j{chained};
  const float floats[2] = {4, 0.3f};
  // The operators group from the left, so 1 << 40 is no shift here: 1 and then 40 are written,
  // giving 140.
  j << "{\"n\":" << int32_t{-7} << ",\"m\":" << int64_t{1} << 40 << ",\"f\":" << 0.25f << ",\"d\":" << 1e300
    << ",\"v\":";
  j.floats(floats, 2) << "}";
  EXPECT_EQ(chained, "{\"n\":-7,\"m\":140,\"f\":0.25,\"d\":1e+300,\"v\":[4,0.3]}");
}

TEST(JsonText, StringsAreEscapedForJsonAndForAScriptElement) {
  const struct {
    std::string value, expected;
  } cases[] = {
      {"build/three.module.js", "\"build/three.module.js\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003c/script>\""},
      {std::string("tab\tline\n\x01\0", 11), "\"tab\\u0009line\\u000a\\u0001\\u0000\""},
      {"Éponine", "\"Éponine\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    std::string text;
    appendString(text, c.value);
    EXPECT_EQ(text, c.expected) << c.value;
    // The same text between the quotes, its length known first, and the
    // same when the value is escaped in two pieces cut anywhere.
    EXPECT_EQ(escapedLength(c.value), c.expected.size() - 2) << c.value;
    // The cut runs from 0 to the full size, so either piece may be empty, and one cut falls
    // between the two bytes of É.
    for (size_t cut = 0; cut <= c.value.size(); ++cut) {
      std::string pieces(6 * c.value.size(), '\0');
      char* end = putEscaped(pieces.data(), std::string_view(c.value).substr(0, cut));
      // The second piece starts where the first call's returned end pointer stands.
      end = putEscaped(end, std::string_view(c.value).substr(cut));
      pieces.resize(static_cast<size_t>(end - pieces.data()));
      EXPECT_EQ("\"" + pieces + "\"", c.expected) << c.value << " cut at " << cut;
    }
  }
  std::string object = "{";
  appendText(object, "release", "0.187.0");
  appendBoolean(object, "embedded", true);
  appendBoolean(object, "labels", false);
  object += '}';
  EXPECT_EQ(object, "{\"release\":\"0.187.0\",\"embedded\":true,\"labels\":false}");
}

}  // namespace
