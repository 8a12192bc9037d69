// qmpack serve as an editor runs it: the export (and the reader, where a
// web build is at hand) served on 127.0.0.1, a save served within 2 s, a
// build error shown in the page while the last good issue stays, nothing
// served from outside the private folder, and SIGINT or SIGTERM ending it
// with its private folder removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <thread>

#include "sim_run.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A running `qmpack serve`, its output in a file; ended (SIGKILL) if the
// test leaves it running.
struct Server {
  pid_t pid = -1;
  int port = 0;
  fs::path folder;  // the private folder it builds in
  fs::path log;
  Server(const fs::path& src, const fs::path& logFile) : log(logFile) {
    std::string qmpack = std::string(QM_BINARY_DIR) + "/qmpack";
    const char* argv[] = {qmpack.c_str(), "serve", src.c_str(), "--port", "0", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn(&pid, qmpack.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    static const std::regex kServing(
        "on http://127\\.0\\.0\\.1:([0-9]+)/ \\(the export at /html/\\), built in (\\S+);");
    for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(30) && port == 0;) {
      std::smatch found;
      std::string output = simrun::Slurp(log);
      if (std::regex_search(output, found, kServing)) port = std::stoi(found[1]), folder = found[2].str();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Server() {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  }
  // Sends signal and answers the exit code (-1: not ended within 5 s).
  int End(int signal) {
    kill(pid, signal);
    for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(5);) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Get(const std::string& path, int* status = nullptr) const {
    httplib::Client client("127.0.0.1", port);
    auto result = client.Get(path.c_str());
    if (status) *status = result ? result->status : 0;
    return result ? result->body : "";
  }
  // How long until what path serves holds text (a minute at most).
  double SecondsUntil(const std::string& path, const std::string& text) const {
    auto start = Clock::now();
    while (Get(path).find(text) == std::string::npos && Clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = simrun::Slurp(file);
  text.replace(text.find(from), from.size(), to);
  fixture::WriteText(file, text);
}

}  // namespace

TEST(Serve, ASaveIsServedWithinTwoSecondsAndABuildErrorShowsInThePage) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  fs::copy(fs::path(QM_SOURCE_DIR) / "tests/issue3", src, fs::copy_options::recursive);
  Server server(src, dir.path / "serve.log");
  ASSERT_NE(server.port, 0) << simrun::Slurp(server.log);
  EXPECT_TRUE(fs::is_directory(server.folder / "html")) << server.folder;

  std::string page = server.Get("/html/articles/01.html");
  EXPECT_NE(page.find("It is the first we wrote"), std::string::npos) << page;
  EXPECT_NE(page.find("<script src=\"/__qmpack/live.js\"></script>\n</body>"), std::string::npos) << page;
  std::string reader = server.Get("/");
  EXPECT_TRUE(reader.find("<title>The Estuary Post #3, version 3</title>") != std::string::npos ||
              reader.find("<h1>No web build of the reader</h1>") != std::string::npos)
      << reader;

  Replace(src / "articles/01-editorial.txt", "It is the first we wrote", "It is the first we typed");
  EXPECT_LT(server.SecondsUntil("/html/articles/01.html", "It is the first we typed"), 2.0);

  // A save that breaks the build: the error is told, the last good issue
  // stays, the page shows the error over it; the next good save mends it.
  Replace(src / "manifest.toml", "version = \"3\"", "version = 3");
  EXPECT_LT(server.SecondsUntil("/__qmpack/status", "manifest.toml:11:11: [issue] version is a text in quotes"), 2.0)
      << server.Get("/__qmpack/status");
  EXPECT_NE(server.Get("/html/articles/01.html").find("It is the first we typed"), std::string::npos);
  if (std::system("command -v chromium >/dev/null 2>&1") == 0) {
    int code = 0;
    std::string dom = testing_support::CommandOutput(
        "timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir='" +
            (dir.path / "profile").string() + "' --virtual-time-budget=5000 --dump-dom http://127.0.0.1:" +
            std::to_string(server.port) + "/html/articles/01.html 2>/dev/null",
        code);
    EXPECT_NE(dom.find("id=\"qmpack-build-error\""), std::string::npos) << dom;
    EXPECT_NE(dom.find("[issue] version is a text in quotes"), std::string::npos) << dom;
  }
  Replace(src / "manifest.toml", "version = 3", "version = \"3\"");
  EXPECT_LT(server.SecondsUntil("/__qmpack/status", "\"error\": \"\""), 2.0) << server.Get("/__qmpack/status");

  // Nothing outside the private folder's editions is served.
  for (const char* path : {"/html/../issue/quillmar.dt0", "/html/%2e%2e/issue/quillmar.dt0", "/../../etc/passwd"}) {
    int status = 0;
    std::string body = server.Get(path, &status);
    EXPECT_TRUE(status == 400 || status == 404) << path << ": " << status;
  }

  EXPECT_EQ(server.End(SIGINT), 0) << simrun::Slurp(server.log);
  EXPECT_FALSE(fs::exists(server.folder)) << server.folder;
  EXPECT_NE(simrun::Slurp(server.log).find("qmpack: stopped serving"), std::string::npos);
}

TEST(Serve, SigtermEndsItCleanlyToo) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  fs::copy(fs::path(QM_SOURCE_DIR) / "tests/issue3", src, fs::copy_options::recursive);
  Server server(src, dir.path / "serve.log");
  ASSERT_NE(server.port, 0) << simrun::Slurp(server.log);
  EXPECT_EQ(server.End(SIGTERM), 0) << simrun::Slurp(server.log);
  EXPECT_FALSE(fs::exists(server.folder)) << server.folder;
}
