/*
 * Checks the JSON message format in both directions: which client texts decode to a message, and
 * what a reply built from a decoded message looks like once encoded. Replies are parsed again
 * before checking, so key order and spacing do not matter.
 */
#include "realtime/phoenix_message.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::realtime;

namespace {

TEST(PhoenixMessage, DecodesClientMessagesAndRefusesMalformedOnes) {
  struct Case {
    std::string text;
    bool ok;
  };
  // A ref may be a string, a number, null or absent, but not an object. The payload may be absent
  // or null, but not an array. The last case is one byte over the frame limit.
  const Case cases[] = {
      {R"({"topic":"realtime:tours_changes","event":"phx_join","payload":{"config":{}},"ref":"1","join_ref":"1"})",
       true},
      {R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2"})", true},
      {R"({"topic":"phoenix","event":"heartbeat","payload":null,"ref":null})", true},
      {R"({"topic":"t","event":"e","ref":7})", true},
      {R"({"event":"heartbeat","payload":{}})", false},
      {R"({"topic":"t","payload":{}})", false},
      {R"({"topic":1,"event":"e"})", false},
      {R"({"topic":"t","event":"e","payload":[1]})", false},
      {R"({"topic":"t","event":"e","ref":{"x":1}})", false},
      {R"(["t","e"])", false},
      {"not json", false},
      {std::string(kMaxClientFrameBytes + 1, ' '), false},
  };
  for (const auto &c : cases) {
    // The text is cut to 80 characters because the oversized case would flood the output.
    EXPECT_EQ(std::holds_alternative<PhoenixMessage>(decode_message(c.text)), c.ok)
        << c.text.substr(0, 80);
  }
}

TEST(PhoenixMessage, ReplyEchoesReferencesAsTheClientMatchesThem) {
  const auto join = std::get<PhoenixMessage>(decode_message(
      R"({"topic":"realtime:x","event":"phx_join","payload":{},"ref":"3","join_ref":"3"})"));
  const auto reply = make_reply(join, "ok", {{"postgres_changes", nlohmann::json::array()}});
  const auto round = nlohmann::json::parse(encode_message(reply));
  EXPECT_EQ(round["topic"], "realtime:x");
  EXPECT_EQ(round["event"], "phx_reply");
  EXPECT_EQ(round["ref"], "3");
  EXPECT_EQ(round["join_ref"], "3");
  EXPECT_EQ(round["payload"]["status"], "ok");
  EXPECT_TRUE(round["payload"]["response"]["postgres_changes"].is_array());

  const auto beat = std::get<PhoenixMessage>(
      decode_message(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"9"})"));
  // The heartbeat had no join_ref, and the reply must still carry the key, with null as its value.
  const auto pong = nlohmann::json::parse(encode_message(make_reply(beat, "ok", {})));
  EXPECT_EQ(pong["ref"], "9");
  EXPECT_TRUE(pong["join_ref"].is_null());
}

} // namespace
