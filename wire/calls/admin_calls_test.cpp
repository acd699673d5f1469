/*
 * Checks the admin records against byte strings built with the wire_test helpers. The kill request
 * is checked as one pair list, an empty list and no list. The user reply is sent, decoded, encoded
 * again to the same bytes and freed. Cut or over-counted inputs must be refused by decode.
 */
#include "wire/calls/admin_calls.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/wire/record_wire_check.h"

namespace {

using namespace wire_test;

TEST(AdminCalls, KillConnectionsSendsOneList) {
  // One list (Be32 1) with a 16-bit pair count of 2, then Be32 2 ahead of the four pair words 1,
  // 2, 3, 4.
  ExpectWire(KillConnectionsRequest{std::vector<LnaPair>{{1, 2}, {3, 4}}},
             Cat({Be32(1), Be16(2), Be32(2), Be32(1), Be32(2), Be32(3), Be32(4)}), "two pairs");
  // An empty vector still sends one list: pair count 0 and its pairs as the empty array.
  ExpectWire(KillConnectionsRequest{std::vector<LnaPair>{}}, Cat({Be32(1), Be16(0), Null()}),
             "no pairs");
  // A request without the optional sends only the empty array.
  ExpectWire(KillConnectionsRequest{}, Null(), "no list");
}

// A user record's wire form is five strings, then a 16-bit word and four 32-bit numbers, matching
// the fields the next test fills in.
Bytes UserBytes(const char* name) {
  return Cat({Str(name), Str("sales"), Str("host"), Str("10.0.0.1"), Str("app"), Be16(1), Be32(1),
              Be32(2), Be32(3), Be32(4)});
}

TEST(AdminCalls, TheUserListComesBackAsSent) {
  LnaUserRecord users[2] = {};
  for (LnaUserRecord& u : users) {
    std::strcpy(u.text2, "sales");
    std::strcpy(u.text3, "host");
    std::strcpy(u.text4, "10.0.0.1");
    std::strcpy(u.text5, "app");
    u.word = 1;
    for (int i = 0; i < 4; ++i) u.number[i] = i + 1;
  }
  std::strcpy(users[0].text1, "ann");
  std::strcpy(users[1].text1, "bob");
  LnaUserList list{2, users};
  // One list holding two users: Be32 1, the 16-bit user count 2, Be32 2, then the two records.
  const Bytes wire = Cat({Be32(1), Be16(2), Be32(2), UserBytes("ann"), UserBytes("bob")});
  BufPtr out = NewBuf();
  ASSERT_EQ(Encode(out.get(), EnumUsersReply{&list, 1}), 1);
  EXPECT_EQ(Written(out.get()), wire);

  BufPtr in = BufFrom(wire);
  EnumUsersReply got;
  ASSERT_EQ(Decode(in.get(), &got), 1);
  // The decode must consume every byte of the input.
  EXPECT_EQ(MsgBufAllRead(in.get()), 1);
  ASSERT_EQ(got.count, 1u);
  // The decoded array carries its own length, so it can be handed on without the count.
  EXPECT_EQ(MsgBufArrayCount(got.lists, sizeof(LnaUserList)), 1u);
  ASSERT_EQ(got.lists[0].count, 2);
  EXPECT_STREQ(got.lists[0].users[1].text1, "bob");
  EXPECT_EQ(got.lists[0].users[1].number[3], 4);
  BufPtr again = NewBuf();
  // The decoder's array goes straight back into Encode and must give the identical bytes.
  ASSERT_EQ(Encode(again.get(), got), 1);
  EXPECT_EQ(Written(again.get()), wire);
  FreeUserLists(&got);
  // FreeUserLists also resets the reply, so lists reads null afterwards.
  EXPECT_EQ(got.lists, nullptr);

  BufPtr refused = NewBuf();
  // The empty reply, the server's refusal, encodes to the empty array alone.
  ASSERT_EQ(Encode(refused.get(), EnumUsersReply{}), 1);
  EXPECT_EQ(Written(refused.get()), Null());
}

TEST(AdminCalls, ShortInputsDoNotDecode) {
  auto kill = DecodeFresh<KillConnectionsRequest>;
  // Frees after every decode, successful or not.
  auto users = [](MsgBuf* b) {
    EnumUsersReply r;
    int ok = Decode(b, &r);
    FreeUserLists(&r);
    return ok;
  };
  // The two-list kill case passes the array read and is refused only by the one-list check. The
  // other cases stop short inside an element.
  ExpectRefused({
      {"kill, fewer pairs than counted", Cat({Be32(1), Be16(2), Be32(1), Be32(1), Be32(2)}), kill},
      {"kill, two lists", Cat({Be32(2), Be16(0), Null(), Be16(0), Null()}), kill},
      {"kill, pair cut", Cat({Be32(1), Be16(1), Be32(1), Be32(1), Bytes{0, 0}}), kill},
      {"users, fewer records than counted", Cat({Be32(1), Be16(2), Be32(1), UserBytes("ann")}),
       users},
      {"users, record cut", Cat({Be32(1), Be16(1), Be32(1), Str("ann"), Str("sales")}), users},
  });
}

}  // namespace
