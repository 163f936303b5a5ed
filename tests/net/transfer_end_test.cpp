// The end of the program stops every transfer where it is and starts none:
// the transfer under both form-post clients and the update's download, each
// without a word to the operator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/program_end.h"
#include "net/curl_transfer.h"
#include "net/net_pack_client.h"
#include "net/transport_text.h"
#include "net/web_post.h"
#include "support/fake_ui.h"
#include "support/loopback_peer.h"
#include "update/http_get.h"

namespace kelvane::test {
namespace {

// Far beyond the test: only the end of the program can stop the wait.
constexpr long kPatientMs = 120'000;

class TransferEndTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetProgramEndingForTest(); }
};

// Marks the program as ending once the peer has the request's header, while
// the transfer waits for an answer that never comes.
std::thread EndOnceAsked(const LoopbackPeer& peer) {
  return std::thread([&peer] {
    // The header comes as soon as the connection stands; the bound only
    // keeps a client that never connects from holding the test.
    for (int i = 0; i < 2000 && peer.Requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MarkProgramEnding();
  });
}

TEST_F(TransferEndTest, APostWaitingForItsAnswerStops) {
  LoopbackPeer peer(LoopbackPeer::Mode::kNeverAnswer);
  TransferRequest request;
  request.url = peer.Url() + "/appdata/kelvane/kelvaneload.asp";
  request.body = "key1=companyload";
  request.connect_timeout_ms = kPatientMs;
  request.stall_timeout_ms = kPatientMs;
  std::thread ender = EndOnceAsked(peer);
  const TransferResult result = RunTransfer(request);
  ender.join();
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled) << result.message;
  EXPECT_EQ(TransferFailureToTell(result), "");
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(TransferEndTest, AnUpdateDownloadWaitingForItsBytesStops) {
  LoopbackPeer peer(LoopbackPeer::Mode::kNeverAnswer);
  GetRequest request;
  request.url = peer.Url() + "/smartupdate/kelvane/kelvane";
  request.timeout_ms = kPatientMs;
  HttpGet get(request);
  std::thread ender = EndOnceAsked(peer);
  while (!get.Step(std::chrono::milliseconds(100))) {
  }
  ender.join();
  EXPECT_FALSE(get.result().ok);
  EXPECT_TRUE(get.result().stopped) << get.result().message;
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(TransferEndTest, NoTransferStartsOnceTheProgramIsEnding) {
  LoopbackPeer peer(LoopbackPeer::Mode::kReply, R"({"results":"1"})");
  MarkProgramEnding();
  FakeUi ui;

  TWebPost post(&ui);
  post.Server = "127.0.0.1";
  post.Port = peer.port();
  post.Action = "/appdata/kelvane/kelvaneload.asp";
  post.TimeOut = 5000;
  post.Items.Add("key1", "companyload");
  EXPECT_FALSE(post.Post());
  EXPECT_TRUE(post.LastCancelled());
  EXPECT_FALSE(post.LastFailureReported());

  NetPackClient client(&ui);
  EXPECT_THROW(client.Post(peer.Url() + "/appdata/kelvane/kelvaneload.asp",
                           {{"key1", "zonemasterlist"}}, 5000),
               TransferStopped);

  GetRequest request;
  request.url = peer.Url() + "/smartupdate/kelvane/kelvane.inf";
  HttpGet get(request);
  EXPECT_TRUE(get.Step(std::chrono::milliseconds(1000)));
  EXPECT_TRUE(get.result().stopped) << get.result().message;

  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace kelvane::test
