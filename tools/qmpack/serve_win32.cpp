// qmpack serve on Windows (serve.h): the Windows edition has no HTTP
// library of its own; the Linux edition serves.
#include "tools/qmpack/serve.h"

namespace qmpack {

int Serve(const fs::path&, const ServeOptions&, std::ostream&, std::ostream&) {
  throw InputError(
      "qmpack serve is the Linux edition's; here, quillmar reads the built issue, or qmpack site "
      "writes the web edition for any web server");
}

}  // namespace qmpack
