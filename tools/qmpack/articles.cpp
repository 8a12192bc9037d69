// The articles of an issue by number (manifest.h): the manifest's
// [[article]] tables, or the text files of articles/ in the order of their
// names, each beginning with its front matter (TOML between two +++ lines:
// title, author, and number, wrap, encoding where wanted).
#include <algorithm>

#include "program/content/article_index.h"
#include "tools/qmpack/manifest.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

constexpr char kArticlesFolder[] = "articles";

// wrap and encoding of [issue] or of a front matter into article.
void ReadForm(const toml::table& table, const std::string& file, long lineOffset, SourceArticle& article,
              Faults& faults) {
  // lineOffset turns a line of the parsed TOML into a line of its file: 0 for the manifest, 1 for
  // a front matter, whose TOML begins on the line after the opening +++.
  auto place = [&](const toml::node& node) {
    return Place(file, static_cast<long>(node.source().begin.line) + lineOffset,
                 static_cast<long>(node.source().begin.column));
  };
  // A key that is absent or refused leaves article as it came in, so a front matter changes only
  // what it sets and keeps the rest of what [issue] said.
  if (const toml::node* wrap = table.get("wrap")) {
    if (wrap->is_boolean()) {
      article.wrap = wrap->value_or(false);
    } else {
      faults.errors.push_back(place(*wrap) + ": wrap is true or false");
    }
  }
  if (const toml::node* encoding = table.get("encoding")) {
    // A value that is not a text matches neither name and so gets the same error as an unknown
    // encoding.
    std::string name = encoding->value_or(std::string());
    if (name == "cp437" || name == "utf-8") {
      article.cp437 = name == "cp437";
    } else {
      faults.errors.push_back(place(*encoding) + ": encoding is \"utf-8\" (the default) or \"cp437\"");
    }
  }
}

// A text of a table: given, or an error when it is there and not a text.
SourceText TextOf(const toml::table& table, const char* key, const std::string& file, long lineOffset, Faults& faults) {
  SourceText text;
  const toml::node* node = table.get(key);
  if (!node) return text;
  // The text comes back as not given, so BuildArticles will also report the article as lacking it.
  if (!node->is_string()) {
    faults.errors.push_back(Place(file, static_cast<long>(node->source().begin.line) + lineOffset,
                                  static_cast<long>(node->source().begin.column)) +
                            ": " + key + " must be a text in quotes");
    return text;
  }
  return SourceText{true, *node->value<std::string>(), static_cast<long>(node->source().begin.line) + lineOffset,
                    TextColumn(*node)};
}

// Filing a name twice for one number is no clash: a file named without a folder arrives here once
// as its path and once as its bare name, both the same. An entry that has become 0 stays 0, since
// article numbers start at 1.
void FileIt(Sources& sources, int number, const std::string& name) {
  auto [at, fresh] = sources.byFile.emplace(name, number);
  if (!fresh && at->second != number) at->second = 0;  // two articles' files share the name: ambiguous
}

// One [[article]] table, filed by its number.
void TableArticle(Sources& sources, const toml::table& entry, SourceArticle article, std::map<int, long>& lines) {
  const std::string& name = sources.manifestName;
  Faults& faults = sources.faults;
  // An unknown key is put on the list of errors, and the rest of the table is still read, so that
  // one run names its other errors too.
  faults.Try([&] { RefuseUnknownKeys(entry, {"number", "title", "author", "file"}, "[[article]]", name); });
  const toml::node* number = entry.get("number");
  // Without a number in range there is nothing to file the article under, so the table is dropped
  // here. A missing title, author or file does not drop it; BuildArticles reports those.
  if (!number || !number->is_integer()) {
    faults.errors.push_back(At(name, entry) + ": an article needs number = N");
    return;
  }
  int64_t n = number->value<int64_t>().value_or(0);
  long line = static_cast<long>(number->source().begin.line);
  if (n < 1 || n > kMaxArticles) {
    faults.errors.push_back(At(name, *number) + ": article number " + std::to_string(n) + " is outside 1 to " +
                            std::to_string(kMaxArticles));
    return;
  }
  article.place = Place(name, static_cast<long>(entry.source().begin.line));
  article.title = TextOf(entry, "title", name, 0, faults);
  article.author = TextOf(entry, "author", name, 0, faults);
  if (const toml::node* file = entry.get("file"))
    faults.Try([&] { article.file = SourcePath(file->value_or(std::string()), At(name, *file)); });
  // Copied out first, because the emplace below moves article away.
  std::string file = article.file;
  // The first table with a number keeps it; a later one is reported with both lines and dropped,
  // before its file can be filed under that number.
  if (!sources.articles.emplace(static_cast<int>(n), std::move(article)).second) {
    faults.errors.push_back(Place(name, line) + ": article " + std::to_string(n) + " appears twice (lines " +
                            std::to_string(lines[static_cast<int>(n)]) + " and " + std::to_string(line) + ")");
    return;
  }
  lines[static_cast<int>(n)] = line;
  FileIt(sources, static_cast<int>(n), file);
  // The bare name is filed beside the path, so that either finds the article as long as no other
  // article's file shares it.
  FileIt(sources, static_cast<int>(n), fs::path(file).filename().string());
}

void NumberTables(Sources& sources, const toml::array& tables, const SourceArticle& form) {
  std::map<int, long> lines;  // each number's line
  for (const toml::node& node : tables)
    if (const toml::table* entry = node.as_table()) TableArticle(sources, *entry, form, lines);
  // The count is the highest number, not how many tables there are: the numbers 1, 2 and 5 make it
  // 5, and the loop below then finds 3 and 4 missing.
  sources.count = sources.articles.empty() ? 0 : sources.articles.rbegin()->first;
  std::string missing;
  int missingCount = 0;
  // Each gap is counted, but only the first ten are named; the message then ends in dots.
  for (int n = 1; n <= sources.count; n++)
    if (!sources.articles.count(n) && ++missingCount <= 10)
      missing += (missing.empty() ? "" : ", ") + std::to_string(n);
  if (missingCount)
    sources.faults.errors.push_back(sources.manifestName + ": the articles are numbered 1 to " +
                                    std::to_string(sources.count) + " with none left out; missing: " + missing +
                                    (missingCount > 10 ? ", ..." : ""));
}

// A line of the file from at on is "+++" (blanks after it allowed); next is
// where the line after it starts.
bool IsFence(const Bytes& bytes, size_t at, size_t& next) {
  size_t end = at;
  while (end < bytes.size() && bytes[end] != '\n') end++;
  // Set whatever the answer is, as ReadFrontMatter steps from line to line by it. At the end of
  // the file it is the file's size, which ends that loop.
  next = end < bytes.size() ? end + 1 : end;
  size_t last = end;
  while (last > at && (bytes[last - 1] == ' ' || bytes[last - 1] == '\r' || bytes[last - 1] == '\t')) last--;
  // For "+++ \r\n" at 0, end is 5, next is 6 and last goes back to 3, so the line counts; "++++"
  // leaves four characters and does not.
  return last - at == 3 && bytes[at] == '+' && bytes[at + 1] == '+' && bytes[at + 2] == '+';
}

// The front matter of an article file into article (its title, author and
// form) and the number it asks for (0: none).
int ReadFrontMatter(Sources& sources, SourceArticle& article, const std::string& fileName) {
  Faults& faults = sources.faults;
  size_t start = 0, next = 0;
  if (article.bytes.size() >= 3 && article.bytes[0] == 0xEF && article.bytes[1] == 0xBB && article.bytes[2] == 0xBF)
    start = 3;
  if (!IsFence(article.bytes, start, next)) {
    faults.errors.push_back(Place(fileName, 1) +
                            ": an article of articles/ begins with its front matter: a line +++, title = \"...\", "
                            "author = \"...\", and a line +++");
    return 0;
  }
  size_t front = next;
  long line = 2;
  // Walks the lines after the opening fence up to the first one that is a fence again; line is the
  // number in the file of the line at at.
  for (size_t at = front; at < article.bytes.size(); at = next, line++) {
    if (!IsFence(article.bytes, at, next)) continue;
    article.body = next;
    article.bodyLine = line + 1;
    std::string text(article.bytes.begin() + static_cast<long>(front), article.bytes.begin() + static_cast<long>(at));
    toml::table table;
    try {
      table = toml::parse(text, fileName);
    } catch (const toml::parse_error& e) {
      faults.errors.push_back(TomlMessage(e, text, fileName, 1));
      return 0;
    }
    faults.Try([&] {
      RefuseUnknownKeys(table, {"title", "author", "number", "wrap", "encoding"}, "the front matter", fileName, 1);
    });
    article.title = TextOf(table, "title", fileName, 1, faults);
    article.author = TextOf(table, "author", fileName, 1, faults);
    ReadForm(table, fileName, 1, article, faults);
    const toml::node* number = table.get("number");
    if (!number) return 0;
    if (!number->is_integer() || number->value_or(0) < 1) {
      faults.errors.push_back(Place(fileName, static_cast<long>(number->source().begin.line) + 1) +
                              ": number is a whole number from 1");
      return 0;
    }
    // The cap lets the number fit an int and still leaves it above any count of files that
    // NumberFiles lets through, so AskedNumbers refuses it.
    return static_cast<int>(std::min<int64_t>(number->value_or(0), 100000));
  }
  faults.errors.push_back(Place(fileName, 1) + ": the front matter begun here has no closing +++ line");
  return 0;
}

using FoundFiles = std::vector<std::pair<std::string, SourceArticle>>;

// Reads each file of found and its front matter; answers the number each
// asks for (0: none, or one refused), the numbers given in taken.
std::vector<int> AskedNumbers(Sources& sources, FoundFiles& found, std::map<int, std::string>& taken) {
  // A file that cannot be read still counts, so its failure does not make another file's number
  // look too high.
  const int count = static_cast<int>(found.size());
  std::vector<int> asked(found.size(), 0);
  for (size_t i = 0; i < found.size(); i++) {
    const std::string& name = found[i].first;
    SourceArticle& article = found[i].second;
    article.file = std::string(kArticlesFolder) + "/" + name;
    article.frontMatter = true;
    std::string fileName = (sources.folder / article.file).string();
    article.place = fileName;
    auto read = [&] { article.bytes = sources.files->Read(article.file, kArticleLimit, fileName, "the article"); };
    // The article stays in found with read false and no number asked for. It still gets a free
    // number, and BuildArticles sees from read that its error has been named already.
    if (!sources.faults.Try(read)) continue;
    article.read = true;
    int n = ReadFrontMatter(sources, article, fileName);
    if (n > count) {
      sources.faults.errors.push_back(fileName + ": number = " + std::to_string(n) + ", but the issue has " +
                                      std::to_string(count) + " articles (the .txt files in articles/)");
    } else if (n && !taken.emplace(n, name).second) {
      sources.faults.errors.push_back(fileName + ": number = " + std::to_string(n) + " is " + taken[n] + "'s too");
    } else {
      // Reached with n = 0 as well, which leaves it 0. A number that was refused above is never
      // stored here, so its file is numbered like one that asked for none.
      asked[i] = n;
    }
  }
  return asked;
}

// The files of articles/ as articles: those that ask for a number get it,
// the others the numbers left, in the order of their names.
void NumberFiles(Sources& sources, const SourceArticle& form) {
  bool exists = false;
  std::vector<std::string> names;
  // If the listing fails, names stays empty and the message about finding no .txt file follows
  // that error.
  sources.faults.Try([&] { names = sources.files->List(kArticlesFolder, exists, sources.manifestName); });
  FoundFiles found;
  // The ending is compared as written, so NEWS.TXT is passed over, as are names that start with a
  // dot. Each file starts from form, a copy of what [issue] set.
  for (const std::string& name : names)
    if (name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".txt") == 0)
      found.push_back({name, form});
  const std::string folder = (sources.folder / kArticlesFolder).string();
  if (found.empty() || found.size() > static_cast<size_t>(kMaxArticles)) {
    sources.faults.errors.push_back(found.empty()
                                        ? sources.manifestName + ": no [[article]] tables, and no .txt file in " +
                                              folder + (exists ? "" : " (no such folder)")
                                        : folder + ": " + std::to_string(found.size()) +
                                              " .txt files, an issue has 255 articles at the most");
    return;
  }
  std::map<int, std::string> taken;
  std::vector<int> asked = AskedNumbers(sources, found, taken);
  // With the files a, b and c where b asks for 1, a gets 2 and c gets 3. The numbers asked for are
  // distinct and no higher than the number of files, so the free ones fill 1 to that number
  // without a gap.
  int next = 1;
  for (size_t i = 0; i < found.size(); i++) {
    int n = asked[i];
    if (!n) {
      while (taken.count(next)) next++;
      n = next++;
    }
    FileIt(sources, n, found[i].first);
    FileIt(sources, n, found[i].second.file);
    sources.articles.emplace(n, std::move(found[i].second));
  }
  sources.count = static_cast<int>(found.size());
}

}  // namespace

void NumberArticles(Sources& sources) {
  // What [issue] says of wrap and encoding, copied into each article as its starting point.
  SourceArticle form;
  if (sources.issue) ReadForm(*sources.issue, sources.manifestName, 0, form, sources.faults);
  const toml::node* tables = sources.manifest.get("article");
  // Only a manifest with no article key at all turns to articles/; an empty or wrong one does not.
  // SourcesFile reads this flag again.
  sources.frontMatter = tables == nullptr;
  if (!tables) return NumberFiles(sources, form);
  if (const toml::array* list = tables->as_array()) return NumberTables(sources, *list, form);
  sources.faults.errors.push_back(At(sources.manifestName, *tables) + ": article is given as [[article]] tables");
}

}  // namespace qmpack
