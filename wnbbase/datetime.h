// Calendar dates and times of day in the local time zone (the program calls
// tzset() once at start-up).
#pragma once

#include <time.h>

#include <string>

struct Date {
    int day = 0;
    int month = 0;
    int year = 0;  // with its century

    bool operator==(const Date&) const = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateTime&) const = default;
};

// The local date and time of a moment.
DateTime localDateTime(time_t moment);
Date localDate(time_t moment);

// The current local date and time.
DateTime currentDateTime();
Date currentDate();

// "MM/DD/YY": two digits each, the century dropped.
std::string formatDate(const Date& date);
// "HH:MM:SS".
std::string formatTime(const DateTime& time);

// The moment in local time with the zone's offset from UTC, as ISO 8601
// and RFC 3339 write it: "2026-12-13T02:00:05+01:00".
std::string isoDateTime(time_t moment);
