// The safety rules of the saves folder: the strict reading of stored checksums, the form of profile
// GUIDs that may name a file, the moving aside of save files when the profile store is damaged, and the
// clearing of whatever blocks the place of a file the game writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game
{

// The text as the store writes a checksum: an optional '-', then only digits, within 32 bits.
bool ParseStoredCrc(const std::string& text, int32_t& value);
// The checksum stored in a file; false when it is missing or holds anything else. failure: as for
// ReadWholeFile.
bool ReadCrcFile(const std::u16string& path, int32_t& value, std::string* failure = nullptr);
// The whole file; false when it is missing, not a regular file or cannot be read. A file that is there but
// cannot be read (no descriptor left, an I/O error, no memory, no access) is no damage of its content:
// failure, when given, then takes the path and the reason, and is left as it was otherwise.
bool ReadWholeFile(const std::u16string& path, std::string& bytes, std::string* failure = nullptr);
// Writes the checksum as signed decimal text with no line end; false when the file was not written.
bool WriteCrcFile(const std::u16string& path, int32_t crc);

// 11 to 32 lower-case hexadecimal digits: the form CreateUniqueId gives.
bool IsProfileGuid(const std::u16string& guid);
// A profile's save file name: 1 to 32 lower-case hexadecimal digits, an optional "_bonus", ".sav", and
// ".bak" after it for the kept copy of the last save the store committed.
bool IsSaveFileName(const std::string& name);
// The GUID a save file name carries; empty when the name is no save file name.
std::string SaveFileGuid(const std::string& name);
// The names of the save files directly inside folder (regular files only, links are not followed), sorted.
std::vector<std::string> ListSaveFiles(const std::u16string& folder);
// The kept copy of a save file: its name with ".bak" after it.
std::u16string KeptCopyOf(const std::u16string& saveFile);

// Moves every save file directly inside folder, and those of the named store files that are there,
// (regular files only, links are not followed) into a new folder "corrupt-<UTC time>" beside them.
// Nothing is deleted. Returns how many save files were moved.
int MoveSaveFilesAside(const std::u16string& folder, const std::vector<std::string>& storeFiles = {});

// True when something other than a regular file or a link stands at path (a folder, say).
bool HoldsNoFile(const std::u16string& path);
// Whatever stands at path that is not a regular file or a link (a folder, say) makes every write of that
// file fail: an empty folder is removed, anything else is moved into a new "corrupt-<UTC time>" folder
// beside it. True when the place is free for a file afterwards. told, when given, takes the Warning that
// says what was done, for the caller to say with its own outcome; errors are logged all the same.
bool ClearFilePlace(const std::u16string& path, std::string* told = nullptr);

} // namespace game
