// An article's text file as the records of its lines (manifest.h): read as
// UTF-8 (or as code page 437's bytes), each line encoded with its markup,
// and with wrap its paragraphs joined and wrapped to the reader's line: 80
// bytes a record, font codes taking a byte but no column. A line that starts
// with a blank, one of box drawing, one wholly in a font of its own (a
// heading, a byline) and a block between two lines of ``` stay as written.
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/manifest.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

struct SourceLine {
  Bytes bytes;
  long line = 0;
  bool keep = false;  // stays as written
};

bool IsBlank(const Bytes& bytes) {
  for (uint8_t b : bytes)
    if (b != ' ') return false;
  return true;
}

// Box drawing, shades and blocks: a table or a picture.
bool HasBoxes(const Bytes& bytes) {
  for (uint8_t b : bytes)
    if (b >= 0xB0 && b <= 0xDF) return true;
  return false;
}

// A line set in a font of its own: it starts with a font code other than
// 7 and sets font 7 again at its end.
bool IsStyled(const Bytes& bytes) {
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') end--;
  return end >= 2 && bytes[0] >= 1 && bytes[0] <= 6 && bytes[end - 1] == 7;
}

bool IsCodeFence(std::string_view line) { return line.substr(0, 3) == "```"; }

// The words of a paragraph's lines, each with the line it came from.
struct Word {
  Bytes bytes;
  long line;
};

void AddWords(const SourceLine& source, std::vector<Word>& words) {
  Bytes word;
  for (uint8_t b : source.bytes) {
    if (b != ' ') {
      word.push_back(b);
    } else if (!word.empty()) {
      words.push_back({word, source.line});
      word.clear();
    }
  }
  if (!word.empty()) words.push_back({word, source.line});
}

// A paragraph's words filled into lines of at most a record's bytes; a
// word longer than that is a line of its own (which the build then refuses).
void Fill(const std::vector<Word>& words, ArticleRecords& out) {
  Bytes line;
  long from = 0;
  for (const Word& word : words) {
    if (!line.empty() && line.size() + 1 + word.bytes.size() > kRecord) {
      out.records.push_back(line);
      out.lines.push_back(from);
      line.clear();
    }
    if (line.empty()) {
      from = word.line;
    } else {
      line.push_back(' ');
    }
    line.insert(line.end(), word.bytes.begin(), word.bytes.end());
  }
  if (!line.empty()) out.records.push_back(line), out.lines.push_back(from);
}

ArticleRecords Reflow(const std::vector<SourceLine>& lines) {
  ArticleRecords out;
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].keep || IsBlank(lines[i].bytes)) {
      out.records.push_back(lines[i].bytes);
      out.lines.push_back(lines[i].line);
      i++;
      continue;
    }
    std::vector<Word> words;
    for (; i < lines.size() && !lines[i].keep && !IsBlank(lines[i].bytes); i++) AddWords(lines[i], words);
    Fill(words, out);
  }
  return out;
}

// The lines of text from start on, each with its number.
std::vector<std::pair<std::string_view, long>> SplitLines(const Bytes& bytes, size_t start, long firstLine) {
  std::vector<std::pair<std::string_view, long>> lines;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
  long number = firstLine;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Where the text starts: after a UTF-8 byte-order mark (with a note) and
// the front matter; a table's file that begins as front matter does is
// told that it is text there.
size_t TextStart(Sources& sources, const SourceArticle& article, const std::string& fileName) {
  const Bytes& b = article.bytes;
  bool mark = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
  if (mark) sources.faults.notes.push_back(fileName + ": a UTF-8 byte-order mark at the start is skipped");
  if (article.frontMatter) return article.body;
  size_t start = mark ? 3 : 0;
  if (b.size() >= start + 3 && b[start] == '+' && b[start + 1] == '+' && b[start + 2] == '+')
    sources.faults.notes.push_back(Place(fileName, 1) +
                                   ": front matter (+++) is read only when the manifest has no [[article]] "
                                   "tables; here it is the article's text");
  return start;
}

}  // namespace

ArticleRecords ReadArticleText(Sources& sources, SourceArticle& article) {
  const std::string fileName = (sources.folder / article.file).string();
  if (!article.read) {
    if (article.frontMatter) return ArticleRecords{{}, {}, true};
    article.bytes = sources.files->Read(article.file, kArticleLimit, article.place, "the article");
    article.read = true;
  }
  size_t start = TextStart(sources, article, fileName);
  long line = 0, column = 0;
  if (!article.cp437 &&
      FindNotUtf8(Bytes(article.bytes.begin() + static_cast<long>(start), article.bytes.end()), line, column)) {
    sources.faults.errors.push_back(Place(fileName, line + article.bodyLine - 1, column) +
                                    ": not UTF-8: save it as UTF-8, or say encoding = \"cp437\"");
    return ArticleRecords{{}, {}, true};
  }
  TextFaults& faults = sources.TextsOf(fileName);
  const TextForm form{true, article.cp437, true};
  std::vector<SourceLine> lines;
  bool inBlock = false;
  for (const auto& [text, number] : SplitLines(article.bytes, start, article.bodyLine)) {
    if (article.wrap && IsCodeFence(text)) {
      inBlock = !inBlock;  // the fence itself is not shown
      continue;
    }
    SourceLine source{EncodeText(text, number, 1, form, faults), number, inBlock};
    source.keep = source.keep || text.substr(0, 1) == " " || text.substr(0, 1) == "\t" || HasBoxes(source.bytes) ||
                  IsStyled(source.bytes);
    lines.push_back(std::move(source));
  }
  if (!article.wrap) {
    ArticleRecords out;
    for (SourceLine& l : lines) out.records.push_back(std::move(l.bytes)), out.lines.push_back(l.line);
    return out;
  }
  return Reflow(lines);
}

}  // namespace qmpack
