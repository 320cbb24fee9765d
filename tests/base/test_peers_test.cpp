// What a test does when a peer it runs against is missing: skipped on a
// developer's machine, failed where the run asks for every peer, so a CI
// machine without exiftool or exiv2 is never green.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/kovra_test_peers.h"

namespace kovra::test {
namespace {

constexpr const char* kVariable = "KOVRA_REQUIRE_PEERS";
constexpr const char* kNoSuchPeer = "kovra-no-such-peer";

// Sets the variable (nothing: unset) for the life of the object.
class TRequirePeers {
 public:
  explicit TRequirePeers(const char* value) {
    if (const char* before = std::getenv(kVariable))
      before_ = before;
    if (value != nullptr)
      ::setenv(kVariable, value, 1);
    else
      ::unsetenv(kVariable);
  }
  ~TRequirePeers() {
    if (before_)
      ::setenv(kVariable, before_->c_str(), 1);
    else
      ::unsetenv(kVariable);
  }
  TRequirePeers(const TRequirePeers&) = delete;
  TRequirePeers& operator=(const TRequirePeers&) = delete;

 private:
  std::optional<std::string> before_;
};

void NeedsAMissingPeer() {
  KOVRA_NEED_PEER(kNoSuchPeer);
}

TEST(TestPeers, MissingPeerSkipsOnlyWhenPeersAreNotRequired) {
  struct TCase {
    const char* value;  // of KOVRA_REQUIRE_PEERS; nullptr: unset
    bool required;
  };
  const TCase cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    const TRequirePeers require(c.value);
    EXPECT_EQ(PeersRequired(), c.required);
    std::string message;
    EXPECT_EQ(PeerVerdict(kNoSuchPeer, message),
              c.required ? TPeerVerdict::Fail : TPeerVerdict::Skip);
    EXPECT_EQ(message, std::string(kNoSuchPeer) + " is not installed (a test peer)");
    // The shell every test run has is always ready.
    EXPECT_EQ(PeerVerdict("sh", message), TPeerVerdict::Ready);
    EXPECT_EQ(message, "");
  }
}

TEST(TestPeers, RequiredPeerMissingFailsTheTest) {
  const TRequirePeers require("1");
  EXPECT_FATAL_FAILURE(NeedsAMissingPeer(), "kovra-no-such-peer is not installed");
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(UsePeer(kNoSuchPeer)), "KOVRA_REQUIRE_PEERS is set");
}

TEST(TestPeers, PartOfATestLeftOutOnADevelopersMachine) {
  const TRequirePeers require(nullptr);
  EXPECT_FALSE(UsePeer(kNoSuchPeer));
  EXPECT_TRUE(UsePeer("sh"));
}

}  // namespace
}  // namespace kovra::test
