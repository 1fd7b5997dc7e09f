// Whole-file gzip compression through zlib's gzip streams (level 6).
#pragma once

#include <string>

namespace ko
{
namespace core
{

// Both return true only when every byte was read and written and the output was closed without error;
// a full disk or a failed write is a failure.
bool Compress(const std::u16string& source, const std::u16string& destination);
bool Uncompress(const std::u16string& source, const std::u16string& destination);

} // namespace core
} // namespace ko
