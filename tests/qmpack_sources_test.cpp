// qmpack's build in-process, on sources written as freely as a web page:
// articles/*.txt with front matter and menus naming files, paragraphs
// wrapped to the reader's line, the characters editors type, old files in
// code page 437, and TOML's errors in plain words.
#include <gtest/gtest.h>

#include <string>

#include "issue_fixture.h"
#include "test_support.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/layout.h"
#include "tools/qmpack/qmpack.h"
#include "tools/qmpack/text.h"
#include "backends/common/cp437.h"

namespace fs = std::filesystem;

namespace {

// What a build gave: its errors, its warnings, each article's lines.
struct Build {
  // An InputError gives a single entry in errors, while BuildErrors can bring several along with
  // the warnings found before the build gave up. On success notes comes from the issue itself.
  std::vector<std::string> errors, notes;
  std::vector<std::vector<std::string>> articles;  // decoded records, trailing blanks dropped
  qmpack::IssueFiles issue;
  // The prefixes let a test ask for the kind of message as well as its words, as in Says("warning:
  // ..."). Without a prefix a part matches either kind.
  std::string All() const {
    std::string all;
    for (const std::string& e : errors) all += "error: " + e + "\n";
    for (const std::string& n : notes) all += "warning: " + n + "\n";
    return all;
  }
  bool Says(const std::string& part) const { return All().find(part) != std::string::npos; }
};

// An absent name gives an empty static, so the reference returned is valid either way. A found
// file's reference points into issue and lasts only as long as issue does.
const qmpack::Bytes& File(const qmpack::IssueFiles& issue, const std::string& name) {
  static const qmpack::Bytes none;
  for (const auto& file : issue.files)
    if (file.first == name) return file.second;
  return none;
}

// Builds in-process and turns both kinds of exception into text. The articles are decoded only
// when the build succeeds: after an error the function returns early and articles stays empty, so
// a test must look at errors before it indexes them.
Build BuildOf(const fs::path& src, bool strict = false) {
  Build b;
  try {
    b.issue = qmpack::BuildIssue(src, strict);
    b.notes = b.issue.notes;
  } catch (const qmpack::BuildErrors& e) {
    b.errors = e.errors;
    b.notes = e.notes;
    return b;
  } catch (const qmpack::InputError& e) {
    b.errors = {e.what()};
    return b;
  }
  std::vector<std::string> problems;
  const qmpack::Bytes& lines = File(b.issue, "quillmar.dt2");
  for (const qmpack::IndexEntry& e :
       qmpack::ParseIndex(File(b.issue, "quillmar.dt0"), problems, b.issue.articleCount)) {
    std::vector<std::string> text;
    // endLine is the entry's last record, not one past it, hence <=. An entry whose first and end
    // lines are equal has one line.
    for (long r = e.firstLine; r <= e.endLine; r++) {
      qmpack::Bytes record = qmpack::RecordText(lines, r);
      std::string line(record.begin(), record.end());
      // Records are padded, so the trailing blanks go. For a record of blanks alone
      // find_last_not_of gives npos, and npos + 1 wraps to 0: the whole text is erased and an
      // empty line is left.
      text.push_back(line.erase(line.find_last_not_of(' ') + 1));
    }
    b.articles.push_back(text);
  }
  return b;
}

std::string Front(const std::string& keys) { return "+++\n" + keys + "\n+++\n"; }

class QmpackSources : public ::testing::Test {
 protected:
  // An issue of articles/*.txt: the files given (name, text), a menu line
  // that opens the first and a section of the rest unless menus are given.
  void Write(const std::vector<std::pair<std::string, std::string>>& files, const std::string& issueKeys = "",
             const std::string& menus = "") {
    // A test may call Write several times, so what an earlier call left is removed first;
    // otherwise its files in articles/ would be taken for articles of the next issue.
    fs::remove_all(src_);
    fixture::WriteSmallIssue(src_, {}, "title = \"Free\"\n" + issueKeys, menus, false);
    std::string section;
    for (const auto& [name, text] : files) {
      fixture::WriteText(src_ / "articles" / name, text);
      // The address is compared, not the name: name is a reference into files, so only the first
      // element itself is left out. Files a, b and c give the section "b.txt", "c.txt".
      if (&name != &files.front().first) section += (section.empty() ? "\"" : ", \"") + name + "\"";
    }
    // Menus handed in went to the fixture above. Only without them is the manifest read back and
    // the usual menu lines added to its end.
    if (menus.empty()) {
      std::vector<unsigned char> bytes = testing_support::ReadFile((src_ / "manifest.toml").string());
      std::string manifest(bytes.begin(), bytes.end());
      manifest += "[[menu]]\nlabel = \"First\"\narticle = \"" + files.front().first + "\"\n";
      // With a single file the section is empty and this menu line is left out.
      if (!section.empty()) manifest += "[[menu]]\nlabel = \"Rest\"\narticles = [" + section + "]\n";
      fixture::WriteText(src_ / "manifest.toml", manifest);
    }
  }
  testing_support::ScratchDir dir_;
  // Members are initialised in the order they are declared, so current_path() is read after dir_
  // has been constructed. Keep dir_ first.
  fs::path src_ = fs::current_path() / "src";
};

}  // namespace

// a-welcome asks for number 3, so the other two take the free numbers 1 and 2 in the order of
// their names. The hidden file and the .md file count for nothing. The second menu names an
// article in each way allowed: by file name, by path with the folder, and by number.
TEST_F(QmpackSources, ArticlesAreTheTextFilesInTheOrderOfTheirNames) {
  Write({{"a-welcome.txt", Front("title = \"Welcome\"\nauthor = \"Ed\"\nnumber = 3") + "Hello.\n"},
         {"b-harbour.txt", Front("title = \"Harbour\"\nauthor = \"Gull\"") + "Boats.\n"},
         {"c-gulls.txt", Front("title = \"Gulls\"\nauthor = \"Tern\"") + "Wings.\n"},
         {".hidden.txt", "not an article\n"},
         {"notes.md", "not an article either\n"}},
        "",
        "[[menu]]\nlabel = \"One\"\narticle = \"a-welcome.txt\"\n"
        "[[menu]]\nlabel = \"Two\"\narticles = [\"b-harbour.txt\", \"articles/c-gulls.txt\", 3]\n");
  Build b = BuildOf(src_);
  ASSERT_TRUE(b.errors.empty()) << b.All();
  EXPECT_EQ(b.articles, (std::vector<std::vector<std::string>>{{"Boats."}, {"Wings."}, {"Hello."}}));
  qmpack::LayoutText layout;
  std::vector<std::string> problems;
  ASSERT_TRUE(qmpack::ParseLayout(File(b.issue, "quillmar.dt6"), layout, problems));
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].article, 3);
  EXPECT_EQ(layout.lines[1].items, (std::vector<int>{1, 2, 3}));
  const qmpack::Bytes& sources = File(b.issue, "sources.toml");
  EXPECT_NE(std::string(sources.begin(), sources.end())
                .find("articles = [\"b-harbour.txt\", \"c-gulls.txt\", "
                      "\"a-welcome.txt\"]"),
            std::string::npos);
  EXPECT_EQ(b.issue.places[2].file, (src_ / "articles/a-welcome.txt").string());
  EXPECT_EQ(b.issue.places[2].lines, (std::vector<long>{6}));
}

// Each faulty text is written as b.txt beside a sound a.txt, so the issue has 2 articles and
// number = 4 is past the count. Columns count from 1: in title = T the bare T is at column 9.
TEST_F(QmpackSources, FrontMatterFaultsAreNamedWithTheirPlaces) {
  const std::string ok = Front("title = \"T\"\nauthor = \"A\"") + "Text.\n";
  struct Case {
    const char* what;
    std::string text;  // of articles/b.txt
    std::string message;
  } cases[] = {
      {"no front matter", "Just text.\n", "b.txt:1: an article of articles/ begins with its front matter"},
      {"not closed", "+++\ntitle = \"T\"\nauthor = \"A\"\nText.\n",
       "b.txt:1: the front matter begun here has no "
       "closing +++ line"},
      {"a misspelt key", Front("titel = \"T\"\nauthor = \"A\""),
       "b.txt:2: unknown key \"titel\" in the front matter (it may hold title, author, number, wrap, encoding)"},
      {"no author", Front("title = \"T\""), "b.txt:1: the front matter needs title and author"},
      {"a text without quotes", Front("title = T\nauthor = \"A\""),
       "b.txt:2:9: a text must be in quotes (key = \"text\") (the TOML parser: "},
      {"a number past the count", Front("title = \"T\"\nauthor = \"A\"\nnumber = 4"),
       "b.txt: number = 4, but the issue has 2 articles"},
      {"wrap not true or false", Front("title = \"T\"\nauthor = \"A\"\nnumber = 1\nwrap = \"yes\""),
       "wrap is true or false"},
      {"an unknown encoding", Front("title = \"T\"\nauthor = \"A\"\nencoding = \"latin1\""),
       "b.txt:4:12: encoding is \"utf-8\" (the default) or \"cp437\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write({{"a.txt", ok}, {"b.txt", c.text}});
    Build b = BuildOf(src_);
    EXPECT_TRUE(b.Says(c.message)) << b.All();
  }
  // Two files asking for one number; a menu naming a file that is not there.
  Write({{"a.txt", Front("title = \"T\"\nauthor = \"A\"\nnumber = 2") + "x\n"},
         {"b.txt", Front("title = \"T\"\nauthor = \"A\"\nnumber = 2") + "y\n"}},
        "", "[[menu]]\nlabel = \"One\"\narticle = \"c.txt\"\n");
  Build b = BuildOf(src_);
  EXPECT_TRUE(b.Says("b.txt: number = 2 is a.txt's too")) << b.All();
  EXPECT_TRUE(b.Says("manifest.toml:8:11: no article's file is named \"c.txt\"")) << b.All();
}

// One text holds what wrapping must join and what it must leave alone: headings, empty and
// indented lines, box characters and a fenced block, whose ``` lines are dropped from the result.
TEST_F(QmpackSources, WrapJoinsParagraphsToTheReadersLineAndKeepsTheRest) {
  const std::string paragraph =
      "The harbour lights came on one by one as the boats came in,\n"
      "and the keeper wrote {1}each{7} of them down in the log, with the hour and the wind and the\n"
      "name of the boat if it had one, which most of them did.\n";
  const std::string text =
      "{5}HARBOUR{7}\n"
      "{3}by The Keeper{7}\n"
      "\n" +
      paragraph +
      "\n"
      "    an indented line, kept\n"
      "\u2554\u2550\u2550\u2557 a box, kept as it is with its words\n"
      "```\n"
      "a block of lines\n"
      "kept as written\n"
      "```\n"
      "Last words.\n";
  Write({{"a.txt", Front("title = \"T\"\nauthor = \"A\"\nwrap = true") + text}});
  Build b = BuildOf(src_);
  ASSERT_TRUE(b.errors.empty()) << b.All();
  ASSERT_EQ(b.articles.size(), 1u);
  const std::vector<std::string>& lines = b.articles[0];
  // The first wrapped line is exactly 80 bytes. The second is 78 with its two font codes, and "
  // boat" would make it 83. Some literals are split because a hex escape takes in every hex digit
  // after it: \x03 directly followed by "by" would swallow the b.
  std::vector<std::string> expected = {
      "\x05HARBOUR\x07",
      "\x03"
      "by The Keeper\x07",
      "",
      "The harbour lights came on one by one as the boats came in, and the keeper wrote",
      "\x01"
      "each\x07 of them down in the log, with the hour and the wind and the name of the",
      "boat if it had one, which most of them did.",
      "",
      "    an indented line, kept",
      "\xC9\xCD\xCD\xBB a box, kept as it is with its words",
      "a block of lines",
      "kept as written",
      "Last words.",
  };
  EXPECT_EQ(lines, expected);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  // The wrapped lines start where their first words stood in the file.
  EXPECT_EQ(b.issue.places[0].lines, (std::vector<long>{6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19}));

  // The same text without wrap: as written, and the long line refused with
  // a word on wrap.
  Write({{"a.txt", Front("title = \"T\"\nauthor = \"A\"") + text}});
  b = BuildOf(src_);
  EXPECT_TRUE(b.Says("a.txt:9: the line holds 87 bytes with its 2 font codes, a record holds 80")) << b.All();
  EXPECT_TRUE(b.Says("wrap = true joins and wraps the lines of each paragraph")) << b.All();
  // wrap in [issue] is every article's.
  Write({{"a.txt", Front("title = \"T\"\nauthor = \"A\"") + paragraph}}, "wrap = true");
  b = BuildOf(src_);
  ASSERT_TRUE(b.errors.empty()) << b.All();
  // Elements 3 to 5 of expected are the paragraph alone, wrapped now by the issue's key and not by
  // the article's.
  EXPECT_EQ(b.articles[0], (std::vector<std::string>(expected.begin() + 3, expected.begin() + 6)));
}

// The ten replaced characters are two in the title, seven on the first line and one on the second.
// The accented e, the half and the no-break space are in code page 437, so they are written as
// their own bytes and not counted. The first place, 2:10, is in the title.
TEST_F(QmpackSources, TheCharactersEditorsTypeAreWrittenAsTheirNearestText) {
  Write({{"a.txt", Front("title = \"\u201cQuoted\u201d\"\nauthor = \"A\"") +
                       "\u201cWell\u201d \u2013 it\u2019s done\u2026 \u00a9 \u2122 caf\u00e9 \u00bd\u00a0x\n"
                       "and again \u2019\n"}});
  Build b = BuildOf(src_);
  ASSERT_TRUE(b.errors.empty()) << b.All();
  EXPECT_EQ(b.articles[0][0], "\"Well\" - it's done... (c) TM caf\x82 \xAB\xFFx");
  const std::string file = (src_ / "articles/a.txt").string();
  EXPECT_TRUE(b.Says("warning: " + file + ":2:10: 10 characters written as code page 437's nearest text (")) << b.All();
  EXPECT_EQ(b.notes.size(), 1u) << b.All();
  // --strict: an error for each character, with its count and first place.
  b = BuildOf(src_, true);
  EXPECT_TRUE(b.Says("error: " + file +
                     ":5:12: \u2019 (U+2019) is not in code page 437 (without --strict it is "
                     "written as ') (2 times in this file, first here)"))
      << b.All();
  // Ten characters, but seven different ones: the two double quotes occur twice each, and so does
  // the apostrophe.
  EXPECT_EQ(b.errors.size(), 7u) << b.All();
}

// In such a file the bytes from 128 up pass unchanged, and a raw control byte such as 5 stands as
// a font code, while {1} and {7} are still read as markup. Both places where the encoding can be
// given must lead to the same line.
TEST_F(QmpackSources, AnOldFileIsReadAsThePcsOwnBytes) {
  const std::string pc =
      "caf\x82 \xCD\xCD {1}bold{7} \x05"
      "five\n";
  for (bool inIssue : {true, false}) {
    SCOPED_TRACE(inIssue ? "[issue] encoding" : "front matter encoding");
    Write({{"a.txt",
            Front(std::string("title = \"T\"\nauthor = \"A\"") + (inIssue ? "" : "\nencoding = \"cp437\"")) + pc}},
          inIssue ? "encoding = \"cp437\"" : "");
    Build b = BuildOf(src_);
    ASSERT_TRUE(b.errors.empty()) << b.All();
    EXPECT_EQ(b.articles[0], (std::vector<std::string>{"caf\x82 \xCD\xCD \x01"
                                                       "bold\x07 \x05"
                                                       "five"}));
  }
}

TEST_F(QmpackSources, ManifestErrorsAreSaidInPlainWords) {
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {"[issue]\ntitle = Free\n", "manifest.toml:2:9: a text must be in quotes"},
      {"[issue]\ntitle = \"Free\n", "manifest.toml:2:14: a text in quotes is not closed on its line"},
      {"[issue]\ntitle = \u201cFree\u201d\n", "manifest.toml:2:9: curly quotes do not make a text"},
      {"[issue\n", "manifest.toml:1:7: a table's name is closed by ] ([issue]) or ]] ([[menu]])"},
      {"[[menu]]\nlabel = \"a\"\n[menu]\n", "manifest.toml:3:1: a table given with one pair of brackets after"},
      {"caf\xE9 = 1\n", "manifest.toml:1:4: not UTF-8: save it as UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    Write({{"a.txt", Front("title = \"T\"\nauthor = \"A\"") + "x\n"}});
    // The sound manifest from Write is replaced whole, so the places in the messages depend on the
    // case's text alone.
    fixture::WriteText(src_ / "manifest.toml", c.manifest);
    Build b = BuildOf(src_);
    EXPECT_TRUE(b.Says(c.message)) << b.All();
    // The plain words come in addition to the parser's own message. The UTF-8 case is exempt from
    // this second check.
    EXPECT_TRUE(c.message.find("UTF-8") != std::string::npos || b.Says("(the TOML parser: Error while parsing"))
        << b.All();
  }
}

// Goes through every value below 0x10000. A near text for a character the code page has would
// offer a replacement where the exact byte exists.
TEST(QmpackNearText, NoCharacterCodePage437HasIsGivenANearText) {
  for (char32_t c = 0; c < 0x10000; c++) {
    if (cp437::FromUnicode(c) < 0) continue;
    EXPECT_EQ(qmpack::NearText(c), nullptr) << static_cast<unsigned>(c);
  }
}
