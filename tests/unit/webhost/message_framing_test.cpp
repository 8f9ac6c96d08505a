// The pipe's framing: NUL-ended messages however the reads cut them, and the limit on a message
// that does not end.
#include "webhost/engine/message_framing.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace framewell_desktop::webhost::engine {
namespace {

using namespace std::string_literals;

struct Result {
  std::vector<std::string> messages;
  bool broken = false;
  bool inside_message = false;
};

// Hands the reads over one by one, as the engine does, and collects what comes out.
Result frame(const std::vector<std::string>& reads, std::size_t limit = 1 << 20) {
  MessageFramer framer(limit);
  std::deque<std::string> out;
  Result r;
  for (const auto& read : reads) {
    framer.input() += read;
    if (!framer.take_messages(out)) {
      r.broken = true;
      break;
    }
  }
  r.messages.assign(out.begin(), out.end());
  r.inside_message = framer.inside_message();
  return r;
}

TEST(MessageFraming, MessagesComeOutWholeAndInOrderHoweverTheReadsCutThem) {
  const std::vector<std::string> expected = {R"({"id":1,"result":{}})", "", R"({"method":"A.b","params":{"t":"\u00e9"}})",
                                             "x"};
  std::string stream;
  for (const auto& m : expected) stream += m + '\0';

  const Result whole = frame({stream});
  EXPECT_EQ(whole.messages, expected);
  EXPECT_FALSE(whole.inside_message);

  for (std::size_t at = 0; at <= stream.size(); ++at) {
    const Result two = frame({stream.substr(0, at), stream.substr(at)});
    EXPECT_EQ(two.messages, expected) << "cut after byte " << at;
    EXPECT_FALSE(two.broken);
  }
  for (std::size_t a = 1; a < stream.size(); ++a)
    for (std::size_t b = a; b < stream.size(); ++b)
      ASSERT_EQ(frame({stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)}).messages, expected)
          << "cut after bytes " << a << " and " << b;

  std::vector<std::string> bytes;
  for (const char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(frame(bytes).messages, expected);
}

TEST(MessageFraming, AnUnfinishedMessageWaitsForItsEnd) {
  const Result r = frame({"{\"id\":1}\0{\"id\""s, ":2"});
  EXPECT_EQ(r.messages, std::vector<std::string>{"{\"id\":1}"});
  EXPECT_TRUE(r.inside_message);
  EXPECT_FALSE(r.broken);
  EXPECT_FALSE(frame({}).inside_message);
}

TEST(MessageFraming, AnUnfinishedMessageLongerThanTheLimitBreaksTheStream) {
  const struct {
    std::vector<std::string> reads;
    bool broken;
    std::size_t messages;
    const char* what;
  } cases[] = {
      {{"12345678"}, false, 0, "as long as the limit"},
      {{"123456789"}, true, 0, "one byte over"},
      {{"12345", "6789"}, true, 0, "over the limit in its second read"},
      {{"1234", "5678", "\0"s}, false, 1, "ended at the limit"},
      // Only the unfinished message counts, not the ones that came before it in its reads.
      {{"abcdef\0"s + "12345678"}, false, 1, "a whole message then one at the limit"},
      {{"abcdef\0"s + "1234", "56789"}, true, 1, "a whole message then one over the limit"},
      // A message that ends is taken whatever its length.
      {{"123456789012\0"s}, false, 1, "a long message that ends in its read"},
  };
  for (const auto& c : cases) {
    const Result r = frame(c.reads, 8);
    EXPECT_EQ(r.broken, c.broken) << c.what;
    EXPECT_EQ(r.messages.size(), c.messages) << c.what;
  }
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
