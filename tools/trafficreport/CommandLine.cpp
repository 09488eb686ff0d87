#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace {

ParsedCommandLine failure(const QString& message)
{
    ParsedCommandLine out;
    out.action = ParsedCommandLine::Action::Error;
    out.error = message;
    return out;
}

std::optional<QDate> isoDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "month:2026-11" or "decade:2026-11:2".
std::optional<ReportPeriod> periodOf(const QString& text)
{
    static const QRegularExpression month(QStringLiteral("^month:(\\d{4})-(\\d{2})$"));
    static const QRegularExpression decade(QStringLiteral("^decade:(\\d{4})-(\\d{2}):([123])$"));
    QRegularExpressionMatch m = month.match(text);
    const bool isDecade = !m.hasMatch();
    if (isDecade)
        m = decade.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    if (y < 1 || mo < 1 || mo > 12)
        return std::nullopt;
    return isDecade ? decadePeriod(y, mo, m.captured(3).toInt()) : monthPeriod(y, mo);
}

// A threshold: a whole number not below 0, or "off".
bool thresholdOf(const QString& text, bool& on, qint64& value)
{
    if (text == QLatin1String("off")) {
        on = false;
        return true;
    }
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    if (!digits.match(text).hasMatch())
        return false;
    on = true;
    value = text.toLongLong();
    return true;
}

// "BYTESALL desc,NAME" as report column names with their direction; the
// names are checked, as the text goes into the report's SQL.
std::optional<QString> orderOf(const QString& text)
{
    QStringList items;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            return std::nullopt;
        QString item;
        for (const ReportColumn& column : reportColumns())
            if (column.field.compare(words[0], Qt::CaseInsensitive) == 0)
                item = column.field;
        if (item.isEmpty())
            return std::nullopt;
        if (words.size() == 2) {
            const QString direction = words[1].toLower();
            if (direction != QLatin1String("asc") && direction != QLatin1String("desc"))
                return std::nullopt;
            item += QLatin1Char(' ') + direction;
        }
        items << item;
    }
    return items.join(QLatin1Char(','));
}

QStringList columnNames()
{
    QStringList names;
    for (const ReportColumn& column : reportColumns())
        names << column.field;
    return names;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
               "Использование: trafficreport --from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД [параметры]\n"
               "               trafficreport --period month:ГГГГ-ММ|decade:ГГГГ-ММ:N [параметры]\n"
               "\n"
               "Строит отчёт по трафику, как кнопка \"Сформировать\", без окна.\n"
               "\n"
               "  --log-dir ПАПКА       папка журнала: history.dbf или access.log Squid с его\n"
               "                        ротациями (по умолчанию из настроек окна)\n"
               "  --log ФАЙЛ            один файл журнала Squid (или history.dbf) вместо папки\n"
               "  --work-dir ПАПКА      папка users.db, ip.db и login.db (по умолчанию текущая)\n"
               "  --from ДАТА           первый день периода (ISO: 2026-11-01)\n"
               "  --to ДАТА             последний день периода (ISO: 2026-11-30)\n"
               "  --period ПЕРИОД       month:2026-11 - месяц; decade:2026-11:2 - декада (1..3)\n"
               "  --min-kbytes N|off    скрыть строки с трафиком не более N Кбайт\n"
               "  --min-seconds N|off   скрыть строки со временем не более N сек.\n"
               "                        (пороги по умолчанию из настроек окна)\n"
               "  --sort СТОЛБЕЦ[,...]  порядок строк: ") +
           columnNames().join(QStringLiteral(", ")) +
           QStringLiteral(
               ",\n"
               "                        с \" desc\" - по убыванию (по умолчанию TimeAll)\n"
               "  --format csv|html|xlsx|tsv  формат (по умолчанию по расширению --output,\n"
               "                        иначе tsv)\n"
               "  --unit bytes|kbytes|mbytes  единица трафика на странице HTML\n"
               "  --output ФАЙЛ         записать в файл (по умолчанию стандартный вывод)\n"
               "  --process             сначала обработать необработанные записи журнала\n"
               "  --settings ФАЙЛ       файл настроек окна (по умолчанию trafficacct.ini)\n"
               "  --help                эта справка\n"
               "  --version             версия\n"
               "\n"
               "Коды выхода: 0 - отчёт построен, 1 - отчёт не построен (причина в сообщении),\n"
               "2 - ошибка в командной строке.\n");
}

ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::function<WindowSettings(const QString&)>& defaults)
{
    // Options that take a value, and the values given.
    const QStringList valued = {"log-dir", "log",        "work-dir",    "from", "to",
                                "period",  "min-kbytes", "min-seconds", "sort", "format",
                                "unit",    "output",     "settings"};
    QMap<QString, QString> values;
    bool process = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            ParsedCommandLine out;
            out.action = ParsedCommandLine::Action::Help;
            return out;
        }
        if (argument == QLatin1String("--version")) {
            ParsedCommandLine out;
            out.action = ParsedCommandLine::Action::Version;
            return out;
        }
        if (argument == QLatin1String("--process")) {
            process = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")))
            return failure(QStringLiteral("лишний аргумент \"%1\"").arg(argument));
        QString name = argument.mid(2);
        QString value;
        bool hasValue = false;
        if (const int eq = int(name.indexOf(QLatin1Char('='))); eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        if (!valued.contains(name))
            return failure(QStringLiteral("неизвестный параметр \"%1\"").arg(argument));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("у параметра --%1 нет значения").arg(name));
            value = arguments[++i];
        }
        if (values.contains(name))
            return failure(QStringLiteral("параметр --%1 задан дважды").arg(name));
        values.insert(name, value);
    }

    ParsedCommandLine out;
    out.action = ParsedCommandLine::Action::Run;
    ReportCommand& command = out.command;
    command.process = process;

    // The period: both ends, or a preset.
    if (values.contains(QStringLiteral("period"))) {
        if (values.contains(QStringLiteral("from")) || values.contains(QStringLiteral("to")))
            return failure(QStringLiteral("--period задаётся вместо --from и --to"));
        const std::optional<ReportPeriod> period = periodOf(values.value(QStringLiteral("period")));
        if (!period)
            return failure(QStringLiteral("неверный период \"%1\": нужен month:ГГГГ-ММ или "
                                          "decade:ГГГГ-ММ:N (N от 1 до 3)")
                               .arg(values.value(QStringLiteral("period"))));
        command.request.period = *period;
    } else {
        if (!values.contains(QStringLiteral("from")) || !values.contains(QStringLiteral("to")))
            return failure(QStringLiteral("не задан период: нужны --from и --to или --period"));
        for (const char* end : {"from", "to"}) {
            const QString text = values.value(QLatin1String(end));
            const std::optional<QDate> date = isoDate(text);
            if (!date)
                return failure(
                    QStringLiteral("неверная дата --%1 \"%2\": нужна ГГГГ-ММ-ДД").arg(end, text));
            (QLatin1String(end) == QLatin1String("from") ? command.request.period.from
                                                         : command.request.period.to) = *date;
        }
        if (command.request.period.to < command.request.period.from)
            return failure(QStringLiteral("дата --to раньше даты --from"));
    }

    if (values.contains(QStringLiteral("sort"))) {
        const std::optional<QString> order = orderOf(values.value(QStringLiteral("sort")));
        if (!order)
            return failure(QStringLiteral("неверный порядок \"%1\": столбцы отчёта: %2")
                               .arg(values.value(QStringLiteral("sort")),
                                    columnNames().join(QStringLiteral(", "))));
        command.request.orderBy = *order;
    }

    command.output = values.value(QStringLiteral("output"));
    if (values.contains(QStringLiteral("format"))) {
        const QString format = values.value(QStringLiteral("format")).toLower();
        if (format == QLatin1String("csv"))
            command.format = OutputFormat::Csv;
        else if (format == QLatin1String("html"))
            command.format = OutputFormat::Html;
        else if (format == QLatin1String("xlsx"))
            command.format = OutputFormat::Xlsx;
        else if (format == QLatin1String("tsv"))
            command.format = OutputFormat::Tsv;
        else
            return failure(QStringLiteral("неверный формат \"%1\": csv, html, xlsx или tsv")
                               .arg(values.value(QStringLiteral("format"))));
    } else {
        const QString suffix = command.output.section(QLatin1Char('.'), -1).toLower();
        if (command.output.contains(QLatin1Char('.')) && suffix == QLatin1String("csv"))
            command.format = OutputFormat::Csv;
        else if (command.output.contains(QLatin1Char('.')) &&
                 (suffix == QLatin1String("html") || suffix == QLatin1String("htm")))
            command.format = OutputFormat::Html;
        else if (command.output.contains(QLatin1Char('.')) && suffix == QLatin1String("xlsx"))
            command.format = OutputFormat::Xlsx;
    }
    if (values.contains(QStringLiteral("unit"))) {
        const QString unit = values.value(QStringLiteral("unit")).toLower();
        if (unit == QLatin1String("bytes"))
            command.unit = SizeUnit::Bytes;
        else if (unit == QLatin1String("kbytes"))
            command.unit = SizeUnit::Kbytes;
        else if (unit == QLatin1String("mbytes"))
            command.unit = SizeUnit::Mbytes;
        else
            return failure(QStringLiteral("неверная единица \"%1\": bytes, kbytes или mbytes")
                               .arg(values.value(QStringLiteral("unit"))));
    }

    if (values.contains(QStringLiteral("log-dir")) && values.contains(QStringLiteral("log")))
        return failure(QStringLiteral("--log задаётся вместо --log-dir"));
    const bool logGiven =
        values.contains(QStringLiteral("log-dir")) || values.contains(QStringLiteral("log"));
    ReportThresholds& thresholds = command.request.thresholds;
    const bool needDefaults = !logGiven || !values.contains(QStringLiteral("min-kbytes")) ||
                              !values.contains(QStringLiteral("min-seconds"));
    for (const char* name : {"min-kbytes", "min-seconds"}) {
        if (!values.contains(QLatin1String(name)))
            continue;
        const bool traffic = QLatin1String(name) == QLatin1String("min-kbytes");
        bool on = false;
        qint64 value = 0;
        if (!thresholdOf(values.value(QLatin1String(name)), on, value))
            return failure(QStringLiteral("неверный порог --%1 \"%2\": целое число не меньше 0 "
                                          "или off")
                               .arg(QLatin1String(name), values.value(QLatin1String(name))));
        (traffic ? thresholds.trafficOn : thresholds.timeOn) = on;
        if (on)
            (traffic ? thresholds.kilobytes : thresholds.seconds) = value;
    }

    out.settingsPath = values.value(QStringLiteral("settings"), windowSettingsPath());
    // How the log is read (its format, a Squid log's logformat line and
    // time zone) is always the window's, whatever the options give.
    const WindowSettings window = defaults(out.settingsPath);
    command.logSettings = window;
    if (needDefaults) {
        if (!logGiven)
            command.request.logDirectory = window.logDirectory;
        if (!values.contains(QStringLiteral("min-kbytes"))) {
            thresholds.trafficOn = window.thresholds.trafficOn;
            thresholds.kilobytes = window.thresholds.kilobytes;
        }
        if (!values.contains(QStringLiteral("min-seconds"))) {
            thresholds.timeOn = window.thresholds.timeOn;
            thresholds.seconds = window.thresholds.seconds;
        }
    }
    // Folders given on the command line are relative to the current folder;
    // a stored log folder is the window's, relative to the work folder.
    if (values.contains(QStringLiteral("log-dir")))
        command.request.logDirectory =
            QDir::current().absoluteFilePath(values.value(QStringLiteral("log-dir")));
    if (values.contains(QStringLiteral("log"))) {
        const QString file = QDir::current().absoluteFilePath(values.value(QStringLiteral("log")));
        if (!QFileInfo(file).isFile())
            return failure(QStringLiteral("файл журнала \"%1\" не найден")
                               .arg(values.value(QStringLiteral("log"))));
        command.request.logDirectory = file;
    }
    if (values.contains(QStringLiteral("work-dir")))
        command.request.workDirectory =
            QDir::current().absoluteFilePath(values.value(QStringLiteral("work-dir")));
    return out;
}
