// File and folder helpers shared by the engine: path joining, C stream wrappers, folder creation,
// directory listing and the atomic write used for every saved file.
// Paths use '/'; a '\' coming from data is read as '/'. Wide paths are UTF-16, converted to UTF-8 for the OS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ko
{
namespace core
{

// Path text as the OS wants it: UTF-8, every '\' turned into '/'.
std::string ToNativePath(const std::u16string& path);
std::string ToNativePath(const std::string& path);

// True when a name taken from data may be used as a path relative to the game folder:
// not empty, not absolute (no leading '/', no drive letter), no ".." component, no control characters.
bool IsSafeRelativePath(const std::string& name);
// True when a name may become exactly one path component (company, product, profile ids).
bool IsSafePathComponent(const std::u16string& name);

// folder + part with one '/' between them; a part that starts with a separator does not make the result
// absolute.
std::u16string AppendPath(const std::u16string& folder, const std::u16string& part);
void PathAppend(std::u16string& path, const std::u16string& part);
// file when it is absolute, else folder joined with file.
std::u16string PathCombine(const std::u16string& folder, const std::u16string& file);
bool IsPathRelative(const std::u16string& path);
bool PathExists(const std::u16string& path);
bool CheckExistPath(const std::u16string& path);

bool GetCurrentDir(std::u16string& out);
bool SetCurrentDir(const std::u16string& path);

// Creates the folder and every missing parent with mode 0700; true when the folder exists afterwards.
bool CreateDirectoryTree(const std::u16string& path);
// Access to our folders is never widened: this only logs (once per path and flag) and reports success.
bool SetNamedFullAccess(const std::u16string& path, bool inherit);

// C streams; files created through them get mode 0600. Modes are the fopen modes ("rb", "wt", "a+" ...).
std::FILE* OpenFileW(const std::u16string& name, const std::u16string& mode);
std::FILE* OpenFileA(const std::string& name, const std::string& mode);
// 0 when accessible; mode 0 existence, 2 write, 4 read, 6 read and write. -1 otherwise.
int FileAccessW(const std::u16string& name, int mode);
int FileAccessA(const std::string& name, int mode);
bool DeleteFileByName(const std::u16string& name);

// Items matching the pattern's last component ("clips/*.xml"), files and folders, not recursive,
// each as folder + '/' + item name, sorted byte-wise.
void FindFiles(std::vector<std::u16string>& list, const std::u16string& pattern);

using EnumFilesCallback = void (*)(void* user, const char* name);
// Every regular file directly inside the folder, sorted byte-wise, as folder + '/' + name.
void EnumLooseFiles(const std::string& folder, EnumFilesCallback callback, void* user);

// Writes a file so that readers see either the old or the new contents: the bytes go to a temporary
// file in the same folder (mode 0600), which is flushed to disk and renamed over the target.
// On any failure the temporary file is removed, the old file is left whole and false is returned.
bool WriteFileAtomic(const std::u16string& path, const void* data, size_t size);
// The same with a writer that streams into the temporary file and returns false on its own failure.
bool WriteFileAtomic(const std::u16string& path, const std::function<bool(std::FILE*)>& write);

// A stream for writing on the descriptor (fdopen), through the tests' write hook when one is set; closing
// the stream closes the descriptor.
std::FILE* OpenWriteStream(int fd, const char* mode);
// Tests only: the streams OpenWriteStream makes while a hook is set (the log's, the files written whole)
// hand their bytes to it instead of write(2); it answers as write(2) does (a full disk: -1 and errno
// ENOSPC). Such streams write straight to their descriptor again once the hook is gone.
using WriteHookForTests = std::function<long(int fd, const char* data, size_t size)>;
void SetWriteHookForTests(WriteHookForTests hook);

} // namespace core
} // namespace ko
