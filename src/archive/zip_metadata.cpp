// Attribute mapping and the conversions between MS-DOS, Unix and 1601-based times.
#include "archive/zip_metadata.h"

#include "archive/zip_format.h"

namespace tessaly::zip {
namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;  // 1970-01-01 in 1601-based ticks
constexpr int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts the year from March, so January and February belong to the year before and the leap
    // day falls last in the counted year.
    year -= month <= 2 ? 1 : 0;
    // Floors the division for negative years as well, so each era covers exactly 400 years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked example: 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Under the Gregorian rule, 2000 is a leap year and 1900 is not; month must already be 1 to 12
    // for the table index.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

uint32_t AttributesFromExternal(uint32_t external) {
    uint32_t attributes = kAttrNormal;
    // An entry is a directory when the MS-DOS bit is set or when the Unix mode in the high half
    // has the directory file type.
    if (external & 0x10 || external & 0x40000000) attributes |= kAttrDirectory;
    if (external & 0x20) attributes |= kAttrArchive;
    if (external & 0x02) attributes |= kAttrHidden;
    // An entry is read-only when the MS-DOS bit is set or when the owner-write bit of the Unix
    // mode (0x0080 of the high half) is clear, and a zero high half always leaves it clear.
    if (external & 0x01 || !(external & 0x00800000)) attributes |= kAttrReadOnly;
    if (external & 0x04) attributes |= kAttrSystem;
    return attributes;
}

uint64_t TicksFromDosDateTime(uint32_t dosDateTime) {
    const uint32_t time = dosDateTime & 0xFFFF;
    const uint32_t date = dosDateTime >> 16;
    // Seven year bits cover 1980 to 2107; seconds are stored halved, so the time field resolves
    // only two seconds.
    const int year = 1980 + static_cast<int>(date >> 9);
    const int month = static_cast<int>((date >> 5) & 0x0F);
    const int day = static_cast<int>(date & 0x1F);
    const int hour = static_cast<int>(time >> 11);
    const int minute = static_cast<int>((time >> 5) & 0x3F);
    const int second = static_cast<int>(time & 0x1F) * 2;
    // The fields are checked before conversion, so month 0, or day 31 in April, gives 0 rather
    // than a shifted date; a dosDateTime of 0 has month 0 and so gives 0.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return 0;
    }
    const int64_t seconds = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 +
                            minute * 60 + second;
    return static_cast<uint64_t>(kUnixEpochTicks + seconds * static_cast<int64_t>(kTicksPerSecond));
}

uint64_t TicksFromUnixTime(uint32_t seconds) {
    // kTicksPerSecond widens the product to 64 bits, so even the largest seconds value adds only
    // about 4.3e16 ticks and cannot overflow.
    return static_cast<uint64_t>(kUnixEpochTicks) + seconds * kTicksPerSecond;
}

EntryTimes TimesFromHeaders(uint32_t dosDateTime, const uint8_t* extra, uint32_t extraLength) {
    const uint64_t dos = TicksFromDosDateTime(dosDateTime);
    EntryTimes times{dos, dos, dos};
    uint32_t pos = 0;
    // A block needs its four header bytes and at least one data byte inside the field; dataSize is
    // at most 65535, so pos cannot wrap.
    while (pos + 4 < extraLength) {
        const uint16_t id = GetLe16(extra + pos);
        const uint32_t dataSize = GetLe16(extra + pos + 2);
        if (id != kExtendedTimestampId) {
            pos += 4 + dataSize;
            continue;
        }
        const uint32_t dataStart = pos + 4;
        // The block's end is cut to the field's end, so a block that claims more bytes than remain
        // is read only as far as the field goes.
        const uint32_t end = dataStart + dataSize < extraLength ? dataStart + dataSize : extraLength;
        if (dataStart >= end) break;
        const uint8_t flags = extra[dataStart];
        uint32_t at = dataStart + 1;
        uint64_t* const slots[3] = {&times.lastWrite, &times.lastAccess, &times.creation};
        // Bits 0, 1 and 2 select last write, last access and creation, and each time present takes
        // the next four bytes; for example, flags 0x05 reads last write at dataStart + 1 and
        // creation at dataStart + 5.
        for (int bit = 0; bit < 3; ++bit) {
            if (!(flags & (1u << bit))) continue;
            // A time that would run past the end stops the scan, so that time and any later ones
            // keep the MS-DOS value.
            if (at + 4 > end) break;
            *slots[bit] = TicksFromUnixTime(GetLe32(extra + at));
            at += 4;
        }
        // Only the first extended timestamp block is used; any later one is ignored.
        break;
    }
    return times;
}

}  // namespace tessaly::zip
