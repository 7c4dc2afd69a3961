// Where the code of a library lies, for the files and modules that come with it.
#pragma once
#include <string>

namespace fpbase {

// The file that holds the code at address: a shared library's own file as the loader opened it,
// or the program's (/proc/self/exe) for code linked into the program. Never the name the program was
// started by, which its caller chooses. Empty when unknown.
std::string ModuleFile(const void* address);
// The program's own file as the kernel names it (/proc/self/exe); empty when unknown. Its folder
// is no place to read from: ProgramLibraryFolder is.
std::string ProgramFile();

// The folder, ending in '/', of the files that come with the library whose code is at address:
// a shared library's own folder; for code linked into the program, ProgramLibraryFolder.
std::string ModuleFolder(const void* address);

// The folder, ending in '/', of the files of the libraries linked into the program, as
// ModuleFolder answers for the program's code: the program's module folder when it holds the
// project's shared libraries (an install), else the program's own folder; each only as
// FolderRefusal takes it. A copy of the program in a folder others may write gets the folder the
// install names (PREFIX/lib/formpen), never one another user could fill.
std::string ProgramLibraryFolder();

// The folder, ending in '/', of the modules the program opens at run time (the window side, the
// ink kit): lib/formpen beside the program's folder, in the build tree as installed, by its real
// path. Empty when unknown or when FolderRefusal refuses it; then why in refusal (the folder
// named, the reason in brackets).
std::string ProgramModuleFolder(std::string* refusal = nullptr);

// Why folder may not hold the program's modules and its libraries' files (the folder named, the
// reason in brackets); empty when it may. It may when it and every folder above it, links
// followed, are the user's (the effective uid's) or root's and no one else may write them; one
// above may be open to others when it is sticky, as no one else can then move what it holds of
// the user's or root's.
std::string FolderRefusal(const std::string& folder);

// The folder's real path (every link on the way resolved, no '/' at its end but for the root),
// and in refusal why someone else (root aside) could rename, remove or replace what it holds, so
// that a name below it may come to lead elsewhere (the folder named, the reason in brackets);
// refusal empty when no one can. The rule of FolderRefusal, except that folder itself may be open
// to others when it is sticky (a shared /tmp), as no one else can then move what the user made
// there. The rule holds for the path returned, not for the name given: what is made or reached
// below the folder goes by that path, as a link on the way (the user's own, in a folder others
// may write) may lead elsewhere by then. Empty, with why in refusal, when it cannot be reached.
std::string HolderPath(const std::string& folder, std::string& refusal);

// The file name in folder opened for reading: the folder as FolderRefusal takes it, the file a
// regular one of the user's or root's that no one else may write, its name no link. -1 with why
// in reason (the path named, the reason in brackets).
int OpenTrustedFile(const std::string& folder, const char* name, std::string& reason);

}  // namespace fpbase
