/*
 * Lists, extracts and builds two kinds of archive, zip and pack, from one command line.
 * ArchiveToolRun checks the arguments, makes the paths absolute and settles the kind from the
 * archive's path, and that one flag then steers the chosen command. Listing and extracting open
 * the archive and walk its entries; extraction puts each name through SafeEntryName before it
 * touches the host's folders. Building runs the other way, from a sorted walk of a folder into a
 * writer that writes the archive as its last step. The result is 0 on success, 1 when the work
 * fails and 2 for a wrong command line.
 */
#include "tools/archive_tool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fs/archive.h"
#include "fs/pack_archive.h"
#include "fs/zip_archive.h"
#include "tools/pack_writer.h"
#include "tools/zip_writer.h"

namespace tools {
namespace {

namespace fsys = std::filesystem;

int Usage(FILE* err) {
  std::fputs(
      "usage: tyrovast-archive list ARCHIVE\n"
      "       tyrovast-archive extract ARCHIVE FOLDER\n"
      "       tyrovast-archive build ARCHIVE FOLDER [--store]\n"
      "ARCHIVE ending in zip or qzz is a zip archive, any other a pack archive.\n",
      err);
  return 2;
}

// Binary mode keeps the bytes unchanged. An empty file counts as read and leaves bytes empty.
bool ReadHostFile(const fsys::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads a whole entry through its stream, checks included.
bool ReadEntry(Stream& stream, std::string& bytes) {
  long size = stream.Size();
  bytes.assign(static_cast<size_t>(size), '\0');
  // The entry is requested as one item of its full size, so any result but 1 is a failure. An
  // empty entry succeeds without a read.
  return size == 0 || stream.Read(bytes.data(), static_cast<size_t>(size), 1) == 1;
}

bool WriteBelow(const fsys::path& folder, std::string name, const std::string& bytes, FILE* err) {
  // Names may use either separator; on a host that only knows '/', a name left with '\' would
  // become one odd file name instead of a path.
  std::replace(name.begin(), name.end(), '\\', '/');
  // The name must have passed SafeEntryName: joining an absolute path would drop the folder
  // altogether.
  fsys::path target = folder / name;
  std::error_code ec;
  // The error code keeps this from throwing; success is judged by the write that follows.
  fsys::create_directories(target.parent_path(), ec);
  if (!WriteHostFile(target.string(), bytes)) {
    std::fprintf(err, "cannot write %s\n", target.string().c_str());
    return false;
  }
  return true;
}

int List(const std::string& path, bool zip, FILE* out, FILE* err) {
  if (zip) {
    ZipArchive archive;
    if (!archive.Open(path.c_str(), ""))
      return std::fprintf(err, "cannot read %s\n", path.c_str()), 1;
    const ZipDirectory& directory = archive.reader()->directory();
    for (const ZipCentralEntry& entry : directory.files)
      std::fprintf(out, "%10u %10u %-8s %s\n", entry.uncompressedSize, entry.compressedSize,
                   entry.method == kZipStored     ? "stored"
                   : entry.method == kZipDeflated ? "deflated"
                                                  : "other",
                   entry.name.c_str());
    for (const ZipCentralEntry& entry : directory.folders)
      std::fprintf(out, "%10u %10u %-8s %s\n", 0u, 0u, "folder", entry.name.c_str());
    return 0;
  }
  PackArchive archive;
  if (!archive.Open(path.c_str(), ""))
    return std::fprintf(err, "cannot read %s\n", path.c_str()), 1;
  // A pack has no magic: any file ending in eight zero bytes reads as one
  // without entries. Only the bare 8-byte trailer is an empty pack.
  std::error_code error;
  // A size that cannot be read comes back as the largest value, not 8, so that case is refused
  // here too.
  if (archive.entries().empty() && fsys::file_size(path, error) != 8)
    return std::fprintf(err, "%s is not a pack archive: no entry describes its bytes\n",
                        path.c_str()),
           1;
  if (archive.entries().empty()) std::fprintf(out, "%s: an empty archive\n", path.c_str());
  for (const PackEntry& entry : archive.entries())
    std::fprintf(out, "%10u %10s %-8s %s\n", entry.size, "-",
                 entry.flags & kPackEntryLz ? "lz" : "stored", entry.name.c_str());
  return 0;
}

// Extracts every entry of an opened archive below the folder.
template <typename StreamT, typename ArchiveT, typename Entries>
int ExtractEntries(const ArchiveT& archive, const Entries& entries, const fsys::path& folder,
                   FILE* err) {
  // One bad entry marks the whole run as failed, but the loop goes on, so the other entries are
  // still extracted.
  int result = 0;
  for (const auto& entry : entries) {
    if (!SafeEntryName(entry.name)) {
      std::fprintf(err, "not extracted (unsafe name): %s\n", entry.name.c_str());
      result = 1;
      continue;
    }
    StreamT stream;
    std::string bytes;
    if (!stream.OpenEntry(archive, entry) || !ReadEntry(stream, bytes)) {
      std::fprintf(err, "cannot read entry %s\n", entry.name.c_str());
      result = 1;
    } else if (!WriteBelow(folder, entry.name, bytes, err)) {
      result = 1;
    }
  }
  return result;
}

int Extract(const std::string& path, bool zip, const fsys::path& folder, FILE* err) {
  if (zip) {
    ZipArchive archive;
    if (!archive.Open(path.c_str(), ""))
      return std::fprintf(err, "cannot read %s\n", path.c_str()), 1;
    const ZipDirectory& directory = archive.reader()->directory();
    int result = 0;
    // File entries create their own parent folders; this loop is what brings out folders that hold
    // no file.
    for (const ZipCentralEntry& entry : directory.folders) {
      std::error_code ec;
      if (SafeEntryName(entry.name))
        fsys::create_directories(folder / entry.name, ec);
      else
        result = 1;
    }
    // The single | always runs the extraction and merges both outcomes: a refused folder name (1)
    // with clean files (0) still gives 1.
    return ExtractEntries<ZipEntryStream>(archive, directory.files, folder, err) | result;
  }
  PackArchive archive;
  if (!archive.Open(path.c_str(), ""))
    return std::fprintf(err, "cannot read %s\n", path.c_str()), 1;
  return ExtractEntries<PackEntryStream>(archive, archive.entries(), folder, err);
}

int Build(const std::string& path, bool zip, const fsys::path& folder, bool store, FILE* err) {
  std::error_code ec;
  if (!fsys::is_directory(folder, ec))
    return std::fprintf(err, "no folder %s\n", folder.c_str()), 1;
  std::vector<fsys::path> found;
  // The error-code forms report trouble through ec instead of throwing; an error ends the loop and
  // is told apart from a normal end just below.
  for (auto it = fsys::recursive_directory_iterator(folder, ec);
       !ec && it != fsys::recursive_directory_iterator(); it.increment(ec))
    found.push_back(it->path());
  if (ec) return std::fprintf(err, "cannot list %s\n", folder.c_str()), 1;
  // Directory iteration has no defined order. Sorting gives entries the same order for the same
  // tree, with a folder ahead of its contents.
  std::sort(found.begin(), found.end());
  ZipWriter zipWriter;
  PackWriter packWriter;
  for (const fsys::path& item : found) {
    std::string name = fsys::relative(item, folder).generic_string();
    if (fsys::is_directory(item)) {
      // The contents of a folder are items of their own in found, so skipping it here loses
      // nothing but the folder entry; an empty folder leaves no trace in a pack.
      if (zip) zipWriter.AddFolder(name);
      continue;
    }
    std::string bytes;
    if (!ReadHostFile(item, bytes)) return std::fprintf(err, "cannot read %s\n", item.c_str()), 1;
    if (zip) {
      zipWriter.AddFile(name, bytes, !store);
    } else {
      std::replace(name.begin(), name.end(), '/', '\\');
      packWriter.Add(name, bytes, !store);
    }
  }
  // Only the writer of the chosen kind was filled. Every earlier failure returns before this call.
  bool ok = zip ? zipWriter.WriteFile(path) : packWriter.WriteFile(path);
  if (!ok) return std::fprintf(err, "cannot write %s\n", path.c_str()), 1;
  return 0;
}

}  // namespace

bool SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  // Catches names such as "c:x", which start with no separator and so pass the test above.
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  // Runs one step past the last character, so that the final part is tested like those before a
  // separator. "a/../b" is refused at index 4, where part holds "..", and "a//b" at index 2, where
  // part is empty.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      bool lastOfFolder = i + 1 == name.size();  // "textures/" is a folder name
      if (part == "." || part == ".." || (part.empty() && i != name.size() && !lastOfFolder))
        return false;
      part.clear();
    } else {
      part += name[i];
    }
  }
  return true;
}

int ArchiveToolRun(const std::vector<std::string>& args, FILE* out, FILE* err) {
  // Guards the reads of args[0] and args[1] below.
  if (args.size() < 2) return Usage(err);
  const std::string& command = args[0];
  std::string path = fsys::absolute(args[1]).string();
  bool zip = ArchivePathIsZip(path.c_str());
  if (command == "list" && args.size() == 2) return List(path, zip, out, err);
  if (command == "extract" && args.size() == 3)
    return Extract(path, zip, fsys::absolute(args[2]), err);
  // A fourth argument gets through only as "--store", so the count alone can serve as the store
  // flag in the call.
  if (command == "build" && (args.size() == 3 || (args.size() == 4 && args[3] == "--store")))
    return Build(path, zip, fsys::absolute(args[2]), args.size() == 4, err);
  return Usage(err);
}

}  // namespace tools
