// qmpack serve's server (serve.h): cpp-httplib on 127.0.0.1, the reader's
// web edition at / and the static export at /html/, each HTML page with the
// script that reloads it; a thread that builds again on every save, and one
// that takes SIGINT and SIGTERM (blocked in every other thread) and stops
// the server, after which the private folder is removed.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "tools/qmpack/serve.h"

namespace qmpack {

namespace {

// A service worker that takes the place of the site's: a served edition
// changes with every save, so nothing is kept for reading offline, and a
// worker kept from an earlier visit goes away.
const char kRetiringWorker[] =
    "self.addEventListener('install', () => self.skipWaiting());\n"
    "self.addEventListener('activate', (event) => event.waitUntil(self.registration.unregister()));\n";

const char* ContentType(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".gz", "application/gzip"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
  };
  std::string extension = file.extension().string();
  for (const auto& [ending, type] : kTypes)
    if (extension == ending) return type;
  return "application/octet-stream";
}

// The page for an address the private folder has no file for.
void Missing(const Edition& edition, const std::string& rest, bool html, httplib::Response& response) {
  Edition::State state = edition.Now();
  if (rest != "/index.html") {
    response.status = 404;
    response.set_content(MessagePage("Not found", rest), "text/html; charset=utf-8");
  } else if (state.good == 0) {
    response.set_content(MessagePage("The issue does not build yet", state.error), "text/html; charset=utf-8");
  } else if (!html && !state.web) {
    response.set_content(MessagePage("No web build of the reader",
                                     "make web builds one (or: qmpack serve SRC --web DIR).\n"
                                     "The static export is at /html/."),
                         "text/html; charset=utf-8");
  } else {
    response.status = 404;
    response.set_content(MessagePage("Not found", rest), "text/html; charset=utf-8");
  }
}

// A file of the private folder by its address: /html/... the export's,
// anything else the web edition's; a folder's index.html.
void ServeFile(const Edition& edition, const httplib::Request& request, httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  const std::string& path = request.path;
  if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos ||
      path.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
    response.status = 400;
    return;
  }
  if (path == "/html") return response.set_redirect("/html/");
  bool html = path.rfind("/html/", 0) == 0;
  std::string rest = html ? path.substr(5) : path;
  if (rest.back() == '/') rest += "index.html";
  fs::path file = edition.Folder() / (html ? "html" : "web") / rest.substr(1);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return Missing(edition, rest, html, response);
  Bytes bytes;
  try {
    bytes = ReadLimited(file, Limit{64 * 1024 * 1024, 0, "a served file"});
  } catch (const InputError& e) {
    response.status = 500;
    return response.set_content(MessagePage("Cannot read the file", e.what()), "text/html; charset=utf-8");
  }
  std::string body(bytes.begin(), bytes.end());
  if (file.extension() == ".html") body = WithLiveScript(body);
  response.set_content(body, ContentType(file));
}

void Routes(httplib::Server& server, const Edition& edition) {
  auto unkept = [](httplib::Response& response) { response.set_header("Cache-Control", "no-store"); };
  server.Get("/__qmpack/status", [&edition, unkept](const httplib::Request&, httplib::Response& response) {
    unkept(response);
    response.set_content(StatusJson(edition.Now()), "application/json");
  });
  server.Get("/__qmpack/live.js", [unkept](const httplib::Request&, httplib::Response& response) {
    unkept(response);
    response.set_content(kLiveScript, "text/javascript");
  });
  server.Get("/quillmar-sw.js", [unkept](const httplib::Request&, httplib::Response& response) {
    unkept(response);
    response.set_content(kRetiringWorker, "text/javascript");
  });
  server.Get(".*", [&edition](const httplib::Request& request, httplib::Response& response) {
    ServeFile(edition, request, response);
  });
}

// The signals that end the server, blocked in this thread (and so in every
// thread it starts) while it lives: one thread takes them by sigwait. A
// signal that came after the one taken is taken at the end too, not left
// to end the process.
struct BlockedSignals {
  sigset_t set, before;
  BlockedSignals() {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &before);
  }
  ~BlockedSignals() {
    timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) > 0) {}
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
};

// The port the server listens on (options.port, or any free one when 0).
int Bind(httplib::Server& server, int port) {
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound < 0) throw InputError("127.0.0.1:" + std::to_string(port) + ": cannot serve there (is the port in use?)");
  return bound;
}

// Serves until SIGINT or SIGTERM, building again on every save; answers
// whether the server ended as asked.
bool RunUntilSignal(httplib::Server& server, Edition& edition, const BlockedSignals& signals, std::ostream& errors) {
  std::atomic<bool> stop{false}, listenEnded{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::thread builder([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop.load(); })) {
      lock.unlock();
      edition.BuildIfChanged(errors);
      lock.lock();
    }
  });
  std::thread taker([&] {
    int signal = 0;
    sigwait(&signals.set, &signal);
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    // The server may not be listening yet: it is stopped once it is.
    while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop();
  });
  bool listened = server.listen_after_bind();
  listenEnded = true;
  // Stopped by a signal, or the server failed: then the taker is sent one.
  if (!stop) pthread_kill(taker.native_handle(), SIGTERM);
  taker.join();
  builder.join();
  return listened || stop;
}

}  // namespace

int Serve(const fs::path& src, const ServeOptions& options, std::ostream& out, std::ostream& errors) {
  std::error_code error;
  if (!fs::is_regular_file(src / "manifest.toml", error))
    throw InputError(src.string() + ": not a folder of an issue's sources (it has no manifest.toml)");
  BlockedSignals signals;
  Edition edition(src, options.web);
  edition.BuildIfChanged(errors);
  httplib::Server server;
  Routes(server, edition);
  int port = Bind(server, options.port);
  out << "qmpack: serving " << src.string() << " on http://127.0.0.1:" << port << "/ (the export at /html/), built in "
      << edition.Folder().string() << "; Ctrl-C ends" << std::endl;
  bool ended = RunUntilSignal(server, edition, signals, errors);
  out << "qmpack: stopped serving " << src.string() << std::endl;
  return ended ? 0 : 1;
}

}  // namespace qmpack
