// Where the code of a library lies, for the files and modules that come with it.
#pragma once
#include <string>

namespace fpbase {

// The file that holds the code at address: a shared library's own file as the loader opened it,
// or the program's (/proc/self/exe) for code linked into the program. Never the name the program was
// started by, which its caller chooses. Empty when unknown.
std::string ModuleFile(const void* address);

// The folder, ending in '/', of the files that come with the library whose code is at address:
// a shared library's own folder; for code linked into the program, the folder the project's
// shared libraries are installed in beside it (../lib/formpen), where the library's files lie,
// else the program's folder. Empty when unknown.
std::string ModuleFolder(const void* address);

// The folder of the files of the libraries linked into the program, as ModuleFolder answers for
// the program's code: ../lib/formpen beside the program when it holds the project's shared
// libraries, else the program's folder.
std::string ProgramLibraryFolder();

// The folder, ending in '/', of the modules the program opens at run time (the window side, the ink
// kit): lib/formpen beside the program's folder, in the build tree as installed. Empty when
// unknown.
std::string ProgramModuleFolder();

}  // namespace fpbase
