// Shared objects loaded at run time (the 3D device libraries).
//
// A library is opened by path, its exports looked up by name and closed
// again. Opening binds every symbol at once (a library with an unresolved
// reference fails to open instead of failing later in the middle of a
// frame) and keeps its symbols private to it.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct DynLib;  // an open library

// Opens the shared object at path; nullptr (and a line on the debugger
// output naming the file and why) when it cannot be loaded. What is loaded
// is a copy in memory of the file as it was at the open: the running
// library never depends on the installed file staying as it was (copied
// over, cut or replaced, it takes effect at the next open). A file that is
// not a regular file (a named pipe is not waited for), or not a whole ELF
// shared object of this machine's word size (one cut short among them), is
// refused before the system loader sees it. The library's own idea of its
// path (dladdr) is its copy's, /proc/self/fd/N, whose link names the
// installed path ("/memfd:<path> (deleted)").
DynLib* DynLibOpen(const std::string& path);
// The address of the export name, or nullptr when the library lacks it.
void* DynLibSymbol(DynLib* lib, const char* name);
// Closes the library; nullptr is ignored.
void DynLibClose(DynLib* lib);

// The system's file extension of a shared object: ".so".
const char* DynLibExtension();
// The plain file names in folder that end in DynLibExtension(), sorted by
// bytes so that every run lists them in the same order; empty when the
// folder is missing.
std::vector<std::string> DynLibListFolder(const std::string& folder);

}  // namespace platform
