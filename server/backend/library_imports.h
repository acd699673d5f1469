// Whether a shared library file calls a function of another library: an
// undefined name in its dynamic symbol table, as the loader binds it. Read
// from the file without loading it, so that nothing of it runs.
#pragma once

#include <string>

namespace velsrv {

// False too when the file is missing or not a shared library of this
// machine's kind.
bool LibraryImports(const std::string& path, const std::string& symbol);

}  // namespace velsrv
