/*
 * Turns a time_t into local calendar parts with localtime_r and writes dates and times as
 * fixed-width text, taking a fast path around snprintf when every part has two digits.
 */
#include "wnbbase/datetime.h"

#include <cstdio>
#include <utility>

DateTime localDateTime(time_t moment) {
    struct tm parts {};
    localtime_r(&moment, &parts);
    // tm_mon counts from 0 and tm_year from 1900: tm_mon 11 and tm_year 126 give month 12 of 2026.
    return {{parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900}, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

Date localDate(time_t moment) { return localDateTime(moment).date; }

DateTime currentDateTime() { return localDateTime(time(nullptr)); }

Date currentDate() { return currentDateTime().date; }

namespace {

// "aa/bb/cc" or "aa:bb:cc" from three numbers 0 to 99, without the cost of
// a formatted print (a folder search formats a date and a time per file).
std::string twoDigitTriple(int a, int b, int c, char separator) {
    std::string text(8, separator);
    // The digits go at offsets 0, 3 and 6, so offsets 2 and 5 keep the separator.
    for (auto [at, value] : {std::pair{0, a}, std::pair{3, b}, std::pair{6, c}}) {
        text[static_cast<std::size_t>(at)] = static_cast<char>('0' + value / 10);
        text[static_cast<std::size_t>(at) + 1] = static_cast<char>('0' + value % 10);
    }
    return text;
}

bool isTwoDigits(int value) { return value >= 0 && value <= 99; }

}  // namespace

std::string formatDate(const Date& date) {
    // Adding 100 before the second modulo keeps the year in 0 to 99 (-1 becomes 99); a negative
    // month or day stays negative and goes through snprintf.
    const int month = date.month % 100, day = date.day % 100, year = (date.year % 100 + 100) % 100;
    if (isTwoDigits(month) && isTwoDigits(day)) return twoDigitTriple(month, day, year, '/');
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year);
    return text;
}

std::string formatTime(const DateTime& time) {
    const int hour = time.hour % 100, minute = time.minute % 100, second = time.second % 100;
    if (isTwoDigits(hour) && isTwoDigits(minute) && isTwoDigits(second))
        return twoDigitTriple(hour, minute, second, ':');
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

std::string isoDateTime(time_t moment) {
    struct tm parts {};
    localtime_r(&moment, &parts);
    char text[32];
    // %z gives +hhmm; RFC 3339 wants the colon.
    const std::size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
    std::string result(text, length);
    // The colon goes before the last two characters, so "+0100" becomes "+01:00"; a failed
    // strftime returns 0 and leaves the string empty.
    if (result.size() >= 5) result.insert(result.size() - 2, ":");
    return result;
}
