// qmpack new DIR | build SRC OUT | extract ISSUE OUT | check ISSUE | export ISSUE OUT [--text] | site ISSUE OUT
// | serve SRC | publish SRC OUT | --version
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>

#include "tools/qmpack/editions.h"
#include "tools/qmpack/publish.h"
#include "tools/qmpack/serve.h"
#include "tools/qmpack/qmpack.h"

namespace {

// Where the editor's guide is: beside qmpack.exe in the Windows edition, in
// an install's share/doc/quillmar elsewhere.
#ifdef _WIN32
#define QM_GUIDE "AUTHORING.md, beside qmpack.exe"
#else
// A macro, not a constant, because kUsage joins it to the string literals around it, which the
// compiler does only with literals.
#define QM_GUIDE "docs/AUTHORING.md (installed in share/doc/quillmar)"
#endif

// Printed for --help, for a call with no command and after an unknown one. The list is kept by
// hand: a new command needs its line here, a help text of its own and a branch in main.
const char kUsage[] =
    "usage: qmpack new DIR           write a small issue's sources to start from\n"
    "       qmpack build SRC OUT     make an issue's data files from its sources\n"
    "       qmpack extract ISSUE OUT turn an issue's data files back into sources\n"
    "       qmpack check ISSUE       check an issue's data files, or its sources\n"
    "       qmpack export ISSUE OUT [--text]  write an issue as a static web site (or text files)\n"
    "       qmpack site ISSUE OUT [--web DIR]  write the web edition: the reader in a browser, with the issue\n"
    "       qmpack publish SRC OUT [--only LIST]  every edition of an issue, ready to hand out\n"
    "       qmpack serve SRC [--port N]  serve the sources' web edition and export, built again on every save\n"
    "       qmpack COMMAND --help    more about one command\n"
    "       qmpack --version         print the version\n"
    "An editor's guide: " QM_GUIDE ".\n";

// ServeCommand sets the port only when --port is given, so the 8019 named here has to agree with
// what ServeOptions starts with.
const char kServeHelp[] =
    "usage: qmpack serve SRC [--port N] [--web DIR]\n"
    "Builds the issue in SRC (its sources) into a private folder as its web edition and its static export,\n"
    "and serves them on http://127.0.0.1:N/ (8019 unless said; 0 takes a free port): the reader at /, the\n"
    "export at /html/. Every save of a file the issue is made of builds it again, and the open pages\n"
    "reload by themselves; a build's errors show over the page (and on standard error) until a save\n"
    "mends them. The web build of the reader is DIR, else the one qmpack site finds; without one only the\n"
    "export is served. Ctrl-C (SIGINT or SIGTERM) ends it and removes the private folder.\n";

// The search for a web build described here is not done in main, which hands WriteSite an empty
// string when --web is missing.
const char kSiteHelp[] =
    "usage: qmpack site ISSUE OUT [--web DIR]\n"
    "Writes into OUT the web edition of the issue in ISSUE (its data files): the reader's web build\n"
    "(index.html, quillmar.js and .wasm, the page's script, the sound worker, libopenmpt, the service\n"
    "worker that keeps it offline) with the issue's files packed in quillmar.data.gz, as `make web` does\n"
    "for the sample issue. Any static file host will do (the offline copy wants https or this machine's\n"
    "own address). The web build is DIR, else the one installed beside qmpack (share/quillmar/web),\n"
    "else the build tree's (build-web/site).\n";

// The names for --only are listed here for the reader of the help; main passes on whatever it is
// given without comparing it with them.
const char kPublishHelp[] =
    "usage: qmpack publish SRC OUT [--only LIST] [--name NAME] [--windows DIR] [--linux DIR] [--web DIR]\n"
    "Builds the issue in SRC (its sources, or takes it built) and writes into OUT every edition of it,\n"
    "named after the issue ([issue] name, else its title, then its version or date):\n"
    "  NAME-windows-x64.zip      the Windows reader with the issue: unzip, double-click quillmar.exe\n"
    "  NAME-linux-x86_64.tar.gz  the Linux reader with its libraries and the issue: unpack, ./quillmar\n"
    "  NAME-web/, NAME-web.zip   the web edition, for any static file host\n"
    "  NAME-html/                the static export: plain pages, no script\n"
    "  NAME-text.zip             the plain-text edition\n"
    "  RELEASE.txt, SHA256SUMS   the list of editions with their sizes; every file's SHA-256 sum\n"
    "--only takes a list of windows, linux, web, html, text. The readers come from the folders given,\n"
    "else from beside qmpack (an install's share/quillmar/windows, linux and web), else from the build\n"
    "tree; an edition whose reader is not at hand is left out, with a line saying how to build it (and\n"
    "exit code 1 when --only asked for it). Each file is made in a private folder inside OUT and\n"
    "renamed into place: OUT holds whole files only, and nothing is written outside it.\n";

const char kNewHelp[] =
    "usage: qmpack new DIR\n"
    "Writes into DIR (a new or empty folder) the sources of a small issue that builds and reads at once:\n"
    "manifest.toml, commented key by key (a title, three menu lines, two sections, a closing screen),\n"
    "five short articles in articles/, each with its front matter (one shows every font), picture.png\n"
    "and one song. Then: qmpack build DIR OUT, quillmar OUT, or quillmar --watch DIR (qmpack serve DIR\n"
    "for a browser) to see each change as it is saved.\n";

// Here --strict stands before SRC, while export and site take their options after OUT; main looks
// for each in that one place.
const char kBuildHelp[] =
    "usage: qmpack build [--strict] SRC OUT\n"
    "Reads SRC/manifest.toml and the articles (its [[article]] tables, or else every SRC/articles/*.txt in\n"
    "the order of their names, each beginning with its front matter: title, author between two +++ lines),\n"
    "the picture and the three songs, and writes quillmar.dt0 (index), quillmar.dt1 (picture),\n"
    "quillmar.dt2 (article lines), quillmar.dt3 to dt5 (songs 1 to 3), quillmar.dt6 (the layout: main\n"
    "menu, sections, closing screen; only when the manifest has [[menu]], [closing] or an [issue] title),\n"
    "the six sound driver files and sources.toml into OUT. The same sources give the same bytes. Every\n"
    "error is reported, each with its file:line:column; warnings say what the reader would cut or nobody\n"
    "can reach. Article text is UTF-8 (or, with encoding = \"cp437\", the PC's own bytes); {1} to {7}\n"
    "switch the font, {xHH} is any byte, {{ is a brace. A line is one 80-byte record, its font codes\n"
    "included (they take no cells on screen); with wrap = true the lines of each paragraph are joined and\n"
    "wrapped to it. Curly quotes, dashes and the like are written as code page 437's nearest text, with\n"
    "a warning; --strict makes them errors. Nothing is left in OUT on failure. On success one line sums\n"
    "the issue up: articles, lines, the picture's colours and the lowest contrast of white text over it.\n";

const char kExtractHelp[] =
    "usage: qmpack extract ISSUE OUT\n"
    "Writes OUT/manifest.toml (with the issue's layout, or issue 1's as a comment), the articles,\n"
    "OUT/picture.png (paletted, taken verbatim by build) and OUT/music/songN.*; `qmpack build OUT DIR`\n"
    "then gives byte-identical data files. An issue built from articles/*.txt with front matter comes\n"
    "back so, under its files' names (its lines as built: wrapped where wrap was asked for); any other\n"
    "as [[article]] tables and articles/NN.txt.\n";

// As with build, the option comes before the folder: --style is recognised only as the first
// argument after the command.
const char kCheckHelp[] =
    "usage: qmpack check [--style] ISSUE\n"
    "ISSUE is a built issue, or a source folder (with manifest.toml), which is built in memory first\n"
    "(with the build's errors and warnings). Checks every data file of the issue in ISSUE against its\n"
    "format and prints each problem with its file and entry or offset, then the figures: articles, lines,\n"
    "the longest article, the lowest contrast of white text over the picture, each song's length and\n"
    "channels. Exits 1 on any problem, 0 for sources that qmpack build accepts. --style also holds the\n"
    "articles to the house style (a line repeated in two articles, a line that ends mid-sentence before\n"
    "a blank line, a sentence said before), each finding by its file and line; findings exit 1 too.\n";

const char kExportHelp[] =
    "usage: qmpack export ISSUE OUT [--text]\n"
    "Writes the issue in ISSUE (its data files) as a static site into OUT, for any browser with no\n"
    "program installed: index.html with the main menu's sections and every article's title and author,\n"
    "articles/NN.html for each article (its text in UTF-8, headings, emphasis and bylines by font, box\n"
    "drawing and tables in monospaced blocks, prose in paragraphs, previous and next links), picture.png\n"
    "and style.css. With --text: index.txt and articles/NN.txt, plain UTF-8 text.\n";

// Looks at each argument after the command, wherever it stands, even one meant as an option's
// value: publish SRC OUT --name -h prints the help. A folder really called -h has to be given as
// ./-h.
bool WantsHelp(int argc, char** argv) {
  for (int i = 2; i < argc; i++)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
  return false;
}

// qmpack serve SRC [--port N] [--web DIR]
int ServeCommand(int argc, char** argv) {
  // The comma operator binds looser than <<, so the text is printed first and the value after the
  // comma is returned. main uses the same form: 0 for help that was asked for, 2 for a call that
  // is wrong. Help is tested before the argument count, so that "qmpack serve --help" is not taken
  // for a call with SRC.
  if (WantsHelp(argc, argv)) return std::cout << kServeHelp, 0;
  if (argc < 3) return std::cerr << kServeHelp, 2;
  qmpack::ServeOptions options;
  for (int i = 3; i < argc; i++) {
    std::string option = argv[i];
    // Options come in pairs of name and value. A name at the very end, or an unknown one, ends the
    // command here, so the argv[++i] below stays within the arguments.
    if (i + 1 >= argc || (option != "--port" && option != "--web")) return std::cerr << kServeHelp, 2;
    std::string value = argv[++i];
    if (option == "--web") {
      options.web = value;
    } else if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
               std::stoi(value) > 65535) {
      return std::cerr << "qmpack: --port " << value << ": a port is a number from 0 to 65535\n", 2;
    } else {
      // Just one to five digits get this far, so std::stoi cannot throw: 99999 still fits an int,
      // and it is refused above for being over 65535. The digit test also keeps out signs and
      // spaces, which std::stoi would accept. 0 passes.
      options.port = std::stoi(value);
    }
  }
  // What Serve returns becomes the exit code as it is, unlike publish and check, whose results
  // main turns into 0 or 1.
  return qmpack::Serve(argv[2], options, std::cout, std::cerr);
}

}  // namespace

// Each command has a branch that answers --help, checks the number of arguments, does the work and
// returns. Exit codes are 0 for success, 1 for work that failed or found problems, and 2 for a
// wrong call. Failures inside a command arrive as exceptions, and the handlers at the end turn
// them into messages on standard error and exit code 1.
int main(int argc, char** argv) {
  // A file that may grow no further (a limit on file sizes) is a failed
  // write to report, not a signal that ends the process.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // argc is tested first because without a command there is no argv[1] to compare.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::cout << kUsage;
    // A call with no command prints the same text on standard output but counts as wrong, so a
    // script sees 2.
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  if (command == "--version") return std::cout << "qmpack " << qmpack::ProgramVersion() << "\n", 0;
  try {
    if (command == "publish") {
      if (WantsHelp(argc, argv)) return std::cout << kPublishHelp, 0;
      if (argc < 4) return std::cerr << kPublishHelp, 2;
      qmpack::PublishOptions options;
      for (int i = 4; i < argc; i++) {
        std::string option = argv[i];
        // Tested before the option's name is looked at, so an unknown option at the end is
        // reported as lacking a value.
        if (i + 1 >= argc) return std::cerr << "qmpack: " << option << " needs a value\n" << kPublishHelp, 2;
        std::string value = argv[++i];
        if (option == "--only") {
          // Splits the list at its commas and skips empty parts. For "web,,text" start goes 0, 4,
          // 5 and then 10, past the size of 9, and the set gets web and text. An empty value adds
          // nothing, which leaves the set as if --only had not been given.
          for (size_t start = 0; start <= value.size();) {
            // find answers npos when no comma is left; the minimum turns that into the end of the
            // value, so the last name is taken like the others.
            size_t comma = std::min(value.find(',', start), value.size());
            // Names are added to a set, so a second --only extends the first and repeats do no
            // harm. The other options keep the last value given.
            if (comma > start) options.only.insert(value.substr(start, comma - start));
            start = comma + 1;
          }
        } else if (option == "--name") {
          options.name = value;
        } else if (option == "--windows") {
          options.windowsReader = value;
        } else if (option == "--linux") {
          options.linuxReader = value;
        } else if (option == "--web") {
          options.webReader = value;
        } else {
          return std::cerr << "qmpack: unknown option " << option << "\n" << kPublishHelp, 2;
        }
      }
      return qmpack::Publish(argv[2], argv[3], options, std::cout) == 0 ? 0 : 1;
    }
    if (command == "new") {
      if (WantsHelp(argc, argv)) return std::cout << kNewHelp, 0;
      if (argc != 3) return std::cerr << kNewHelp, 2;
      // Failure leaves by an exception, so the line below is printed only once the sources are
      // written.
      qmpack::NewIssue(argv[2]);
      std::cout << "qmpack: wrote a new issue's sources in " << argv[2] << "; build it with: qmpack build " << argv[2]
                << " OUT\n";
      return 0;
    }
    if (command == "serve") return ServeCommand(argc, argv);
    if (command == "site") {
      if (WantsHelp(argc, argv)) return std::cout << kSiteHelp, 0;
      // Recognised only as the fifth and sixth words of the call. With --web but no folder argc is
      // 5, which fails the test below and prints the help.
      bool web = argc == 6 && !std::strcmp(argv[4], "--web");
      if (argc != 4 && !web) return std::cerr << kSiteHelp, 2;
      size_t bytes = qmpack::WriteSite(argv[2], argv[3], web ? argv[5] : "");
      // Adding 512 rounds to the nearest KB: 1535 bytes show as 1, 1536 as 2.
      std::cout << "qmpack: wrote the web edition of " << argv[2] << " in " << argv[3] << " (" << (bytes + 512) / 1024
                << " KB)\n";
      return 0;
    }
    if (command == "build") {
      if (WantsHelp(argc, argv)) return std::cout << kBuildHelp, 0;
      bool strict = argc == 5 && !std::strcmp(argv[2], "--strict");
      if (argc != 4 && !strict) return std::cerr << kBuildHelp, 2;
      // Counted from the end, so SRC and OUT are found with or without --strict before them.
      const char* src = argv[argc - 2];
      const char* out = argv[argc - 1];
      std::error_code error;
      // Compares what the paths lead to, not their spelling, so "issue" and "./issue" count as the
      // same folder. Passing error keeps it from throwing: an OUT that does not exist yet answers
      // false and the build goes on. It has to come before WriteIssue, whose swap would take the
      // sources away.
      if (qmpack::fs::equivalent(src, out, error))
        throw qmpack::InputError(std::string(out) +
                                 ": OUT is the source folder; the issue goes into a folder of its own (qmpack "
                                 "replaces OUT as a whole)");
      // BuildIssue is not told about OUT and returns the issue's files in memory. If it throws,
      // WriteIssue is never reached and OUT stays as it was.
      qmpack::IssueFiles issue = qmpack::BuildIssue(src, strict);
      // Warnings go to standard error, which leaves the one-line summary alone on standard output.
      // They are printed before the writing, so they show even if that fails.
      for (const std::string& note : issue.notes) std::cerr << "qmpack: warning: " << note << "\n";
      qmpack::WriteIssue(issue, out);
      std::cout << "qmpack: built " << out << ": " << qmpack::BuildSummary(issue) << "\n";
      return 0;
    }
    if (command == "extract") {
      if (WantsHelp(argc, argv)) return std::cout << kExtractHelp, 0;
      if (argc != 4) return std::cerr << kExtractHelp, 2;
      qmpack::ExtractIssue(argv[2], argv[3]);
      return 0;
    }
    if (command == "check") {
      if (WantsHelp(argc, argv)) return std::cout << kCheckHelp, 0;
      bool style = argc == 4 && !std::strcmp(argv[2], "--style");
      if (argc != 3 && !style) return std::cerr << kCheckHelp, 2;
      // The folder moves one place along when --style is there. A result other than 0 becomes exit
      // code 1, so a large one cannot wrap round to 0 in the exit status.
      return qmpack::CheckIssue(argv[style ? 3 : 2], std::cout, style) == 0 ? 0 : 1;
    }
    if (command == "export") {
      if (WantsHelp(argc, argv)) return std::cout << kExportHelp, 0;
      // Anything but --text in this place leaves text false, and with five arguments the test
      // below then prints the help.
      bool text = argc == 5 && !std::strcmp(argv[4], "--text");
      if (argc != 4 && !text) return std::cerr << kExportHelp, 2;
      qmpack::ExportIssue(argv[2], argv[3], text);
      return 0;
    }
  } catch (const qmpack::BuildErrors& e) {
    // When a build fails no IssueFiles comes back, so the warnings gathered until then travel in
    // the exception and are printed ahead of the errors.
    for (const std::string& note : e.notes) std::cerr << "qmpack: warning: " << note << "\n";
    for (const std::string& error : e.errors) std::cerr << "qmpack: " << error << "\n";
    // A single error speaks for itself; the count is added from two up.
    if (e.errors.size() > 1) std::cerr << "qmpack: " << e.errors.size() << " errors, nothing built\n";
    return 1;
  } catch (const qmpack::InputError& e) {
    std::cerr << "qmpack: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Catches what the library itself throws, such as a filesystem error from the directory walk
    // in CarryOver, so that it too ends in a message and exit code 1.
    std::cerr << "qmpack: " << e.what() << "\n";
    return 1;
  }
  // Each branch above returns or throws, so this is reached only when no command matched.
  std::cerr << "qmpack: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
