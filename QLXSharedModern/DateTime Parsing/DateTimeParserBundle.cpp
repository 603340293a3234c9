#include "QLXSharedModern/DateTime Parsing/DateTimeParserBundle.h"

#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>

namespace {

// The scripts the library carries.
// The parsing core both scripts share; each script is its head, the core and its tail.
const char kParserCore[] =
    R"PYTHON(WEEKDAYS = ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"]
UNITS = {
    "s": 1, "sec": 1, "secs": 1, "second": 1, "seconds": 1,
    "m": 60, "min": 60, "mins": 60, "minute": 60, "minutes": 60,
    "h": 3600, "hr": 3600, "hrs": 3600, "hour": 3600, "hours": 3600,
    "d": 86400, "day": 86400, "days": 86400,
}
MAX_TEXT = 1000


class ParseError(Exception):
    pass


def zone_for(offset):
    return datetime.timezone(datetime.timedelta(seconds=offset))


def zone_text(offset):
    if offset == 0:
        return "GMT"
    sign = "-" if offset < 0 else "+"
    offset = abs(offset)
    return "GMT%s%02d:%02d" % (sign, offset // 3600, offset % 3600 // 60)


def format_date(moment, offset):
    return moment.strftime("%Y-%m-%d %I:%M:%S ") + ("AM" if moment.hour < 12 else "PM") + " " + zone_text(offset)


def parse_clock(text):
    """(hour, minute, second) of a clock text such as 4pm, 16:05, 4:05:30 p.m., 1605, noon."""
    if text in ("noon", "midday"):
        return 12, 0, 0
    if text == "midnight":
        return 0, 0, 0
    match = re.fullmatch(r"(\d{1,2})(?::(\d{2}))?(?::(\d{2}))?\s*([ap])?\.?m?\.?", text)
    compact = re.fullmatch(r"(\d{2})(\d{2})", text)
    if compact:
        hour, minute, second, half = int(compact.group(1)), int(compact.group(2)), 0, None
    elif match:
        hour = int(match.group(1))
        minute = int(match.group(2) or 0)
        second = int(match.group(3) or 0)
        half = match.group(4)
    else:
        raise ParseError("Cannot read the time '%s'" % text)
    if half:
        if hour < 1 or hour > 12:
            raise ParseError("The hour %d does not fit am/pm" % hour)
        hour = hour % 12 + (12 if half == "p" else 0)
    if hour > 23 or minute > 59 or second > 59:
        raise ParseError("The time '%s' is out of range" % text)
    return hour, minute, second


def parse_relative(text, now):
    match = re.fullmatch(r"(?:in\s+|\+\s*)?(\d+(?:\.\d+)?)\s*([a-z]+)(?:\s+from\s+now)?", text)
    if not match or match.group(2) not in UNITS:
        return None
    return now + datetime.timedelta(seconds=float(match.group(1)) * UNITS[match.group(2)])


def parse_day(words, today):
    """The date named by the leading words and the words left over, or None."""
    if not words:
        return None, words
    first = words[0]
    iso = re.fullmatch(r"(\d{4})-(\d{1,2})-(\d{1,2})", first)
    if iso:
        try:
            return datetime.date(int(iso.group(1)), int(iso.group(2)), int(iso.group(3))), words[1:]
        except ValueError:
            raise ParseError("The date '%s' does not exist" % first)
    if first == "today":
        return today, words[1:]
    if first == "tomorrow":
        return today + datetime.timedelta(days=1), words[1:]
    skip_this_week = first == "next"
    if first in ("next", "this") and len(words) > 1:
        words = words[1:]
        first = words[0]
    if first in WEEKDAYS:
        ahead = (WEEKDAYS.index(first) - today.weekday()) % 7
        if ahead == 0 and skip_this_week:
            ahead = 7
        return today + datetime.timedelta(days=ahead), words[1:]
    return None, words


def parse_time_text(text, offset):
    """The moment a free-form time text names, in the zone of the offset."""
    if len(text) > MAX_TEXT:
        raise ParseError("The time text is too long")
    now = datetime.datetime.now(zone_for(offset)).replace(microsecond=0)
    cleaned = " ".join(text.strip().lower().replace(",", " ").split())
    if not cleaned:
        raise ParseError("No time given")
    if cleaned == "now":
        return now
    relative = parse_relative(cleaned, now)
    if relative is not None:
        return relative
    words = [w for w in cleaned.split(" ") if w not in ("at", "on")]
    day, rest = parse_day(words, now.date())
    clock = " ".join(rest)
    hour, minute, second = parse_clock(clock) if clock else (0, 0, 0)
    moment = datetime.datetime.combine(day or now.date(), datetime.time(hour, minute, second), now.tzinfo)
    if day is None and moment < now:
        moment += datetime.timedelta(days=1)
    return moment


)PYTHON";

const char kParseTimeHead[] = R"PYTHON(#!/usr/bin/env python3
# Reads a free-form time text ("4pm", "tomorrow at 9:30", "in 20 minutes",
# "next monday 10pm", "2024-05-01 13:00") as a moment in the caller's time zone
# (given as an offset from GMT in seconds) and writes it as
# "yyyy-MM-dd hh:mm:ss a zzz". Python 3 standard library only.
# Command line: --time TEXT --timezone NAME --offset SECONDS; the date on
# standard output and exit status 0, or a reason on standard error and 1.
import sys
import datetime
import re

)PYTHON";

const char kParseTimeTail[] = R"PYTHON(def main(arguments):
    options = {}
    index = 0
    while index + 1 < len(arguments):
        options[arguments[index]] = arguments[index + 1]
        index += 2
    if "--time" not in options:
        sys.stderr.write("usage: ParseTime.py --time TEXT --timezone NAME --offset SECONDS\n")
        return 2
    try:
        offset = int(options.get("--offset", "0"))
        moment = parse_time_text(options["--time"], offset)
    except (ParseError, ValueError, OverflowError) as problem:
        sys.stderr.write("%s\n" % problem)
        return 1
    sys.stdout.write(format_date(moment, offset) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
)PYTHON";

const char kParseTime2Head[] = R"PYTHON(#!/usr/bin/env python3
# Reads a free-form time text ("4pm", "tomorrow at 9:30", "in 20 minutes",
# "next monday 10pm", "2024-05-01 13:00") as a moment in the caller's time zone
# (given as an offset from GMT in seconds) and writes it as
# "yyyy-MM-dd hh:mm:ss a zzz". Python 3 standard library only.
# Line protocol on standard input and output: one JSON request per line
# ({"command": "STAT"} or {"command": "PARSE", "time": ..., "timezone": ...,
# "offset": ..., "id": ...}), one JSON answer per line echoing the "id".
import json
import sys
import datetime
import re

)PYTHON";

const char kParseTime2Tail[] = R"PYTHON(def answer(request):
    command = request.get("command")
    if command == "STAT":
        return {"success": True}
    if command == "PARSE":
        text = request.get("time")
        try:
            if not isinstance(text, str):
                raise ParseError("No time given")
            offset = int(request.get("offset", 0))
            moment = parse_time_text(text, offset)
        except (ParseError, ValueError, OverflowError, TypeError) as problem:
            return {"success": False, "error": str(problem), "original": text}
        return {"success": True, "date": format_date(moment, offset), "original": text}
    return {"success": False, "error": "Unknown command %s" % command}


def main():
    # Every answer echoes the request's "id", so late answers can be told apart.
    while True:
        line = sys.stdin.readline()
        if not line:
            return 0
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
        except ValueError:
            request = None
        if not isinstance(request, dict):
            reply = {"success": False, "error": "Requests are JSON objects"}
        else:
            reply = answer(request)
            if "id" in request:
                reply["id"] = request["id"]
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
)PYTHON";

} // namespace

// The library's bundle: writes the scripts it carries into the private
// temporary folder once per process (again when someone removed them).
class DateTimeParserBundle::LibraryBundle : public DateTimeParserBundle
{
public:
    LibraryBundle()
        : DateTimeParserBundle(QString())
    {}

    QString pathForResource(const QString &name, const QString &type) const override
    {
        const QByteArray text = libraryResourceText(name, type);
        if (text.isEmpty())
            return QString();
        std::lock_guard lock(m_mutex);
        const std::optional<QString> folder = FileManagerNameForTempFile::temporaryDirectory();
        if (!folder)
            return QString();
        const QString path = QDir(*folder).filePath(QStringLiteral("date-parsing/") + name + QLatin1Char('.') + type);
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
            return path;
        return writeScript(path, text) ? path : QString();
    }

private:
    static bool writeScript(const QString &path, const QByteArray &text)
    {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file.commit();
    }

    mutable std::mutex m_mutex;
};

DateTimeParserBundle::DateTimeParserBundle(QString folderPath)
    : m_folderPath(std::move(folderPath))
{}

DateTimeParserBundle::~DateTimeParserBundle() = default;

std::shared_ptr<const DateTimeParserBundle> DateTimeParserBundle::libraryBundle()
{
    static const std::shared_ptr<const DateTimeParserBundle> bundle = std::make_shared<const LibraryBundle>();
    return bundle;
}

std::shared_ptr<const DateTimeParserBundle> DateTimeParserBundle::bundleAtFolder(const QString &folderPath)
{
    return std::shared_ptr<const DateTimeParserBundle>(new DateTimeParserBundle(folderPath));
}

QString DateTimeParserBundle::pathForResource(const QString &name, const QString &type) const
{
    const QString path = QDir(m_folderPath).filePath(name + QLatin1Char('.') + type);
    return QFileInfo(path).isFile() ? path : QString();
}

QByteArray DateTimeParserBundle::libraryResourceText(const QString &name, const QString &type)
{
    if (type != QLatin1String("py"))
        return QByteArray();
    if (name == QLatin1String("ParseTime"))
        return QByteArray(kParseTimeHead) + kParserCore + kParseTimeTail;
    if (name == QLatin1String("ParseTime2"))
        return QByteArray(kParseTime2Head) + kParserCore + kParseTime2Tail;
    return QByteArray();
}
