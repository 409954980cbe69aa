// The engine-hours store: the Flydat hours survive from one flight to the next in a five-character
// file, read at the gauge's install and written at its kill.
//
// The record is four characters of tenths of an hour and a space. Positions 2 to 4 are digits;
// position 1 is the character of code 48 + thousands, which runs past '9' into ':', ';' ... up to
// code 127 for counts of 10000 and more. Only the first four characters are read.
//
// The hours box shows the base plus the whole tenths of the engine's elapsed time. The record
// written at a kill holds that time already, so the store counts each flight once only when the
// host's engine clock counts the current flight alone: a host must not kill and install the gauge
// within a flight while its clock runs on (ours keeps a hidden window's gauges installed).
#include "engine.h"
#include "platform.h"

namespace engine {

char HoursDigits[kHoursRecordLength + 1] = "0000 ";

namespace {

bool ValidRecord(const unsigned char* c) {
    if (c[0] < '0' || c[0] > 127) return false;
    for (int i = 1; i < 4; ++i)
        if (c[i] < '0' || c[i] > '9') return false;
    return true;
}

int32_t RecordValue(const char* digits) {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value * 10 + (static_cast<unsigned char>(digits[i]) - 48);
    return value;
}

}  // namespace

void LoadEngineHours() {
    // A line read of at most four characters. Only a regular file is read (a FIFO in its place
    // must not block the install), and only a whole record replaces the digits: a short or damaged
    // file leaves the last good ones, so it never reads as another value.
    char read[4];
    const int count = platform::ReadFileStart(kHoursFolder, kHoursFileName, read, 4);
    int stored = 0;
    while (stored < count)
        if (read[stored++] == '\n') break;
    if (stored == 4 && ValidRecord(reinterpret_cast<const unsigned char*>(read)))
        for (int i = 0; i < 4; ++i) HoursDigits[i] = read[i];
    HoursBase = RecordValue(HoursDigits);
}

void SaveEngineHours() {
    // A temporary file left by a crash in an earlier save goes, whatever this save does.
    platform::RemoveStale(kHoursFolder, kHoursTemporaryName);
    if (HoursValue == 0) return;
    const uint32_t v = static_cast<uint32_t>(HoursValue);
    // Past 79999 the first character would need a code above 127 and read back as another
    // value: such a number is not stored, and the file keeps its last good record.
    if (v > kLargestStorableHours) return;
    HoursDigits[0] = static_cast<char>(48 + v / 1000);
    HoursDigits[1] = static_cast<char>(48 + v % 1000 / 100);
    HoursDigits[2] = static_cast<char>(48 + v % 100 / 10);
    HoursDigits[3] = static_cast<char>(48 + v % 10);
    HoursDigits[4] = ' ';
    // Written first to the temporary file and renamed over the old one, flushed to the disk at each
    // step: a failure anywhere on the way (no folder, full disk, a crash, a power cut) leaves the
    // old file whole. A failed save says nothing; the host finds it by reading the file.
    platform::ReplaceWholeFile(kHoursFolder, kHoursFileName, kHoursTemporaryName, HoursDigits,
                               kHoursRecordLength);
    // The digits serve the next install whether or not the file took them.
}

}  // namespace engine
