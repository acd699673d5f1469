/*
 * Checks ParseKeyValueList against a table of texts, comparing both the returned code and the
 * pairs left in the array after each parse, including pairs kept from before an error. A second
 * test covers the arrays it cannot fill: one of another element size, a null one, and one whose
 * growth fails partway. Every test runs between PoolTableInit and PoolTableTerm, and every array
 * is created and destroyed inside that span.
 */
#include "common/settings/key_value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/memory/memory.h"
#include "common/memory/pool.h"
#include "common/memory/rec_array.h"
#include "testing/base/test_env.h"

namespace {

// Copies each record's key and value into strings so the table can compare them as pairs. It also
// checks that no record points below the start of the parsed text.
std::vector<std::pair<std::string, std::string>> Pairs(const RecArray* array, const char* text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (uint32_t i = 0; i < ArrCount(array); ++i) {
    const auto* r = static_cast<const KeyValueRecord*>(ArrAt(array, i));
    // The records point into the parsed text itself.
    EXPECT_TRUE(r->key >= text && r->value >= text);
    pairs.emplace_back(std::string(r->key, r->key_length), std::string(r->value, r->value_length));
  }
  return pairs;
}

class KeyValueList : public ::testing::Test {
 protected:
  void SetUp() override { PoolTableInit(); }
  void TearDown() override { PoolTableTerm(); }
};

TEST_F(KeyValueList, ParsesAndStopsAtTheFirstError) {
  using P = std::vector<std::pair<std::string, std::string>>;
  // The pairs are what must remain after the call, so an error case still lists the good pairs
  // parsed before it. For example, "X=1;A 1" keeps {X, 1}.
  struct Case {
    const char* text;
    int32_t result;
    P pairs;  // what stays in the array
  } cases[] = {
      {"A=1; B = two ;C=", kKeyValueOk, {{"A", "1"}, {"B", "two "}, {"C", ""}}},
      {"", kKeyValueOk, {}},
      {"DSN=x;", kKeyValueOk, {{"DSN", "x"}}},
      {"  UID = me ;; PWD=a b", kKeyValueMissingEquals, {{"UID", "me "}}},  // ";" begins a key
      {"A", kKeyValueBadKey, {}},
      {"=1", kKeyValueBadKey, {}},
      {"   ", kKeyValueBadKey, {}},
      {"A 1", kKeyValueMissingEquals, {}},
      {"X=1;A 1", kKeyValueMissingEquals, {{"X", "1"}}},
      {"PWD==x", kKeyValueOk, {{"PWD", "=x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh array per case keeps pairs from one case out of the next case's comparison.
    RecArray* array = ArrCreate(4, sizeof(KeyValueRecord), 0, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ParseKeyValueList(array, c.text), c.result);
    EXPECT_EQ(Pairs(array, c.text), c.pairs);
    ArrDestroy(array);
  }
}

TEST_F(KeyValueList, RefusesArraysItCannotFill) {
  RecArray* wrong = ArrCreate(4, 16, 0, 0);  // not the record's size on this machine
  ASSERT_NE(wrong, nullptr);
  EXPECT_EQ(ParseKeyValueList(wrong, "A=1"), kKeyValueNoMemory);
  EXPECT_EQ(ArrCount(wrong), 0u);
  ArrDestroy(wrong);
  // A null array is reported with the same code as a failed allocation, as the header states.
  EXPECT_EQ(ParseKeyValueList(nullptr, "A=1"), kKeyValueNoMemory);

  RecArray* array = ArrCreate(1, sizeof(KeyValueRecord), 0, 0);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(ParseKeyValueList(array, "A=1"), kKeyValueOk);
  MemFailAfter(1);  // the array must grow for the second pair
  // Appending B needs the array to grow and that allocation fails, so B is not kept, C is never
  // reached, and only A remains, as the count below checks.
  EXPECT_EQ(ParseKeyValueList(array, "B=2;C=3"), kKeyValueNoMemory);
  // Zero turns the injected failure off again before the array is destroyed.
  MemFailAfter(0);
  EXPECT_EQ(ArrCount(array), 1u);
  ArrDestroy(array);
}

}  // namespace
