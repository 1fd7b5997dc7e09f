/*
 * Converts events to and from the replay file's 16-byte little-endian records, writing an 8-byte
 * header of record size and count before them.
 */
#include "core/replay/ReplayEvent.h"

#include "core/text/String.h"

namespace ko::replay
{

namespace
{
void Put32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
} // namespace

void EncodeRecord(const EventRecord& event, uint8_t* out)
{
    Put32(out, static_cast<uint32_t>(event.time));
    // Byte 4 holds the kind in its low nibble and the modifiers in its high one, so kind 5 with
    // modifiers 3 gives 0x35.
    out[4] = static_cast<uint8_t>((event.kind & 0x0F) | (event.modifiers & 0x0F) << 4);
    // Byte 5 and bytes 12 to 15 are written as zero, and DecodeRecord ignores them.
    out[5] = 0;
    out[6] = static_cast<uint8_t>(event.value);
    out[7] = static_cast<uint8_t>(event.value >> 8);
    Put32(out + 8, event.extra);
    Put32(out + 12, 0);
}

EventRecord DecodeRecord(const uint8_t* in)
{
    EventRecord event;
    // Reinterpreting the unsigned word restores a negative time.
    event.time = static_cast<int32_t>(Get32(in));
    event.kind = in[4] & 0x0F;
    event.modifiers = in[4] >> 4;
    event.value = static_cast<uint16_t>(in[6] | in[7] << 8);
    event.extra = Get32(in + 8);
    return event;
}

std::vector<uint8_t> EncodeReplay(const std::vector<EventRecord>& events)
{
    // Three events give 8 + 3 × 16 = 56 bytes.
    std::vector<uint8_t> bytes(kReplayHeaderSize + kEventRecordSize * events.size());
    Put32(bytes.data(), kEventRecordSize);
    Put32(bytes.data() + 4, static_cast<uint32_t>(events.size()));
    uint8_t* out = bytes.data() + kReplayHeaderSize;
    for (const EventRecord& event : events)
    {
        EncodeRecord(event, out);
        out += kEventRecordSize;
    }
    return bytes;
}

std::string ReplayFilePath(const std::u16string& name)
{
    std::string path = ko::WideToUtf8(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace ko::replay
