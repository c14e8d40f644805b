#include "wnbbase/datetime.h"

#include <cstdio>

DateTime localDateTime(time_t moment) {
    struct tm parts {};
    localtime_r(&moment, &parts);
    return {{parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900}, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

Date localDate(time_t moment) { return localDateTime(moment).date; }

DateTime currentDateTime() { return localDateTime(time(nullptr)); }

Date currentDate() { return currentDateTime().date; }

std::string formatDate(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                  (date.year % 100 + 100) % 100);
    return text;
}

std::string formatTime(const DateTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100, time.second % 100);
    return text;
}
