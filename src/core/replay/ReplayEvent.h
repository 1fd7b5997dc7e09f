// One timed input event of a replay and its 16-byte little-endian form in a replay file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ko::replay
{

enum EventKind : uint8_t
{
    EventMouseDown = 0,
    EventMouseUp = 1,
    EventMouseMove = 2,
    EventDoubleClick = 3,
    EventMouseWheel = 4,
    EventKeyDown = 5,
    EventKeyUp = 6,
    EventChar = 7
};

constexpr uint32_t kEventRecordSize = 16;
constexpr uint32_t kReplayHeaderSize = 8;

struct EventRecord
{
    int32_t time = 0; // ms since the recorder's start
    uint8_t kind = 0;
    uint8_t modifiers = 0;
    uint16_t value = 0;
    uint32_t extra = 0; // mouse kinds: x in the low half, y in the high half; key kinds: lParam

    int16_t X() const { return static_cast<int16_t>(extra & 0xFFFFu); }
    int16_t Y() const { return static_cast<int16_t>(extra >> 16); }
    // The wheel's steps travel as a 16-bit two's complement value so a wheel turned towards the user
    // plays back negative.
    int16_t SignedValue() const { return static_cast<int16_t>(value); }
};

inline bool IsMouseKind(uint8_t kind)
{
    return kind <= EventMouseWheel;
}

// Header (record size, count) and every record in order.
std::vector<uint8_t> EncodeReplay(const std::vector<EventRecord>& events);

void EncodeRecord(const EventRecord& event, uint8_t* out16);
EventRecord DecodeRecord(const uint8_t* in16);

// The file-system path of a replay file name as scripts and the command line give it.
std::string ReplayFilePath(const std::u16string& name);

} // namespace ko::replay
