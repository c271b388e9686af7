// The real program in a real terminal (tmux, 80x25): title screen, menu,
// leaving, and the terminal handed back sane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "tmux missing";
    socket_ = "kvsession-" + std::to_string(getpid());
    directory_ = std::filesystem::temp_directory_path() / ("kvsession-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    for (const char* name : {"posdata.cfg", "POSMSG.DAT"})
      std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "demo" / name,
                                 directory_ / name);
  }
  void TearDown() override {
    tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
  int tmux(const std::string& arguments) {
    return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  // The pane's text, one line per row.
  std::string capture() {
    std::string file = (directory_ / "capture.txt").string();
    if (std::system(("tmux -L " + socket_ + " capture-pane -p -t kv > " + file).c_str()) != 0)
      return {};
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits up to twenty seconds for the pane to show a text.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (capture().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string socket_;
  std::filesystem::path directory_;
};

TEST_F(TerminalSession, TitleMenuAndLeaving) {
  std::string script = "cd '" + directory_.string() +
                       "' && " KV_BINARY_DIR
                       "/kassavander; echo EXITED:$?; stty -a | tr ' ' '\\n' | grep -x -e icanon "
                       "-e echo | tr '\\n' ' '; echo; sleep 30";
  ASSERT_EQ(tmux("-f /dev/null new-session -d -s kv -x 80 -y 25 \"sh -c \\\"" + script + "\\\"\""),
            0);
  tmux("set -g escape-time 0");
  ASSERT_TRUE(waitFor("Kassavander v3.1t")) << capture();
  EXPECT_TRUE(waitFor("[ Press Any Key ]"));
  tmux("send-keys -t kv x");
  ASSERT_TRUE(waitFor("[S]ales Register")) << capture();
  EXPECT_NE(capture().find("Kassavander Main System Menu"), std::string::npos);
  EXPECT_NE(capture().find("\u2591"), std::string::npos);  // the light-shade desk
  tmux("send-keys -t kv Escape");
  ASSERT_TRUE(waitFor("EXITED:0")) << capture();
  EXPECT_TRUE(waitFor("icanon echo")) << capture();
}

// The register and the calculator make the keypad numeric; tmux then sends
// the keypad's Enter as a line feed, which must still end the entry.
TEST_F(TerminalSession, KeypadEnterEndsACalculation) {
  std::string script =
      "cd '" + directory_.string() + "' && " KV_BINARY_DIR "/kassavander; sleep 30";
  ASSERT_EQ(tmux("-f /dev/null new-session -d -s kv -x 80 -y 25 \"sh -c \\\"" + script + "\\\"\""),
            0);
  tmux("set -g escape-time 0");
  ASSERT_TRUE(waitFor("[ Press Any Key ]")) << capture();
  tmux("send-keys -t kv x");
  ASSERT_TRUE(waitFor("[S]ales Register")) << capture();
  tmux("send-keys -t kv d");
  ASSERT_TRUE(waitFor("F7 for Printer")) << capture();
  tmux("send-keys -t kv KP1 KP2 KP+ KP5 KPEnter");
  ASSERT_TRUE(waitFor("(A)nother / (Q)uit")) << capture();
  EXPECT_NE(capture().find("17.00"), std::string::npos) << capture();
}

// A sale in the real program with lpt1 a spool script: the invoice goes to one
// run of the script, whole, and the sale is on file.
TEST_F(TerminalSession, AnInvoicePrintsThroughASpoolScript) {
  std::filesystem::create_directories(directory_ / "runs");
  {
    std::ofstream script(directory_ / "lpt1");
    script << "#!/bin/sh\nn=$(ls runs | wc -l); cat > runs/$n; sleep 1\n";
    std::ofstream customers(directory_ / "custfile.dat", std::ios::binary);
    customers << "\"C100\",\"Ann Lee\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\","
                 "\"555-0102\",\"XT\"\r\n";
    std::ofstream(directory_ / "invfile.dat", std::ios::binary) << "1000\r\n";
    std::ofstream(directory_ / "salefile.dat", std::ios::binary);
  }
  std::filesystem::permissions(directory_ / "lpt1", std::filesystem::perms::owner_all);
  std::string script =
      "cd '" + directory_.string() + "' && " KV_BINARY_DIR "/kassavander; echo EXITED:$?; sleep 30";
  ASSERT_EQ(tmux("-f /dev/null new-session -d -s kv -x 80 -y 25 \"sh -c \\\"" + script + "\\\"\""),
            0);
  tmux("set -g escape-time 0");
  ASSERT_TRUE(waitFor("[ Press Any Key ]")) << capture();
  tmux("send-keys -t kv x");
  ASSERT_TRUE(waitFor("[S]ales Register")) << capture();
  tmux("send-keys -t kv s");
  ASSERT_TRUE(waitFor("CODE:")) << capture();
  tmux("send-keys -t kv C100 Enter 1 Enter Ribbon Enter 4.99 Enter Enter Enter Enter");
  ASSERT_TRUE(waitFor("Correct?")) << capture();
  tmux("send-keys -t kv Y N");
  ASSERT_TRUE(waitFor("Amount Recieved")) << capture();
  tmux("send-keys -t kv 5 Enter");
  ASSERT_TRUE(waitFor("[Press Any Key]")) << capture();
  tmux("send-keys -t kv Space");
  ASSERT_TRUE(waitFor("[S]ales Register")) << capture();
  tmux("send-keys -t kv Escape");
  ASSERT_TRUE(waitFor("EXITED:0")) << capture();

  std::ifstream run(directory_ / "runs" / "0", std::ios::binary);
  std::string invoice(std::istreambuf_iterator<char>(run), {});
  EXPECT_NE(invoice.find("INVOICE:  1001 \r\n"), std::string::npos) << invoice;
  EXPECT_TRUE(invoice.ends_with("(tear here)\r\n")) << invoice;
  EXPECT_TRUE(invoice.starts_with(std::string(78, '=') + "\r\n")) << invoice;
  EXPECT_EQ(invoice.find("INVOICE:"), invoice.rfind("INVOICE:"));  // one invoice
  EXPECT_FALSE(std::filesystem::exists(directory_ / "runs" / "1"));
  std::ifstream sales(directory_ / "salefile.dat", std::ios::binary);
  std::string record(std::istreambuf_iterator<char>(sales), {});
  EXPECT_TRUE(record.starts_with("\"C100\",")) << record;
  EXPECT_TRUE(record.ends_with(",4.99,0,4.99\r\n")) << record;
}

}  // namespace
