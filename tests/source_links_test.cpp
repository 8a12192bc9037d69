// qmpack reads its sources beneath the source folder only: links swapped
// by another process while builds run (a file's link, and the link of the
// folder it is in, each between a place inside and one outside) never
// bring a file from outside into an issue, whether the kernel resolves the
// path (openat2) or qmpack does, a component at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "issue_fixture.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/qmpack.h"
#include "tools/qmpack/source_files.h"

namespace fs = std::filesystem;

namespace {

// Points the link at path to target in one step (a new link renamed over it).
void PointLink(const fs::path& path, const std::string& target) {
  fs::path fresh = path.parent_path() / ".swap";
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) == 0) rename(fresh.c_str(), path.c_str());
}

bool ReadOutside(const qmpack::IssueFiles& issue) {
  for (const auto& [name, bytes] : issue.files) {
    if (name != "quillmar.dt2") continue;
    for (size_t r = 0; r < bytes.size() / 80; r++) {
      qmpack::Bytes record = qmpack::RecordText(bytes, static_cast<long>(r));
      if (std::string(record.begin(), record.end()).find("SECRET") != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

TEST(SourceLinks, LinksSwappedDuringBuildsNeverBringInAFileFromOutside) {
  char pattern[] = "/tmp/qmpack-links-XXXXXX";
  const fs::path root = mkdtemp(pattern), src = root / "src", outside = root / "outside";
  fixture::WriteSmallIssue(src, {"one\n", "two\n", "three\n"}, "title = \"Links\"",
                           "[[menu]]\nlabel = \"All\"\narticles = [1, 2, 3]\n");
  fixture::WriteText(outside / "secret.txt", "SECRET from outside\n");
  for (const char* name : {"01.txt", "02.txt", "03.txt"})
    fixture::WriteText(outside / "articles" / name, "SECRET article from outside\n");
  fixture::WriteText(src / "inside.txt", "two, through a link\n");
  fs::rename(src / "articles", src / "shelf");
  fs::remove(src / "shelf/02.txt");
  fs::create_symlink("../inside.txt", src / "shelf/02.txt");
  fs::create_directory_symlink("shelf", src / "articles");

  for (bool components : {false, true}) {
    SCOPED_TRACE(components ? "a component at a time" : "openat2");
    qmpack::ResolveByComponents(components);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int turn = 0; !stop; turn++) {
        PointLink(src / "shelf/02.txt", turn % 2 ? "../inside.txt" : "../../outside/secret.txt");
        PointLink(src / "articles", turn % 3 ? "shelf" : "../outside/articles");
      }
    });
    int outsideReads = 0, built = 0, refused = 0;
    for (int build = 0; build < 400; build++) {
      try {
        qmpack::IssueFiles issue = qmpack::BuildIssue(src);
        built++;
        if (ReadOutside(issue)) outsideReads++;
      } catch (const qmpack::InputError&) {
        refused++;
      }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outsideReads, 0) << built << " builds made, " << refused << " refused";
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
  }
  qmpack::ResolveByComponents(false);
  fs::remove_all(root);
}
