#include "SampleLog.h"

#include "app/LogDerivation.h"
#include "data/DatabaseError.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <zlib.h>

namespace {

const char* const kSurnames[] = {
    "Иванов",  "Петров",   "Сидоров",   "Кузнецов", "Смирнов",  "Попов",    "Васильев",
    "Соколов", "Михайлов", "Новиков",   "Фёдоров",  "Морозов",  "Волков",   "Алексеев",
    "Лебедев", "Семёнов",  "Егоров",    "Павлов",   "Козлов",   "Степанов", "Николаев",
    "Орлов",   "Андреев",  "Макаров",   "Никитин",  "Захаров",  "Зайцев",   "Соловьёв",
    "Борисов", "Яковлев",  "Григорьев", "Романов",  "Воробьёв", "Сергеев",  "Кириллов",
};
const char* const kMaleNames[] = {"Александр", "Сергей", "Андрей", "Дмитрий", "Алексей",
                                  "Михаил",    "Игорь",  "Олег",   "Николай", "Владимир"};
const char* const kFemaleNames[] = {"Елена", "Ольга",    "Наталья", "Татьяна", "Ирина",
                                    "Анна",  "Светлана", "Мария",   "Юлия",    "Галина"};
const char* const kDepartments[] = {"БУХ", "ОТД", "СНАБ", "ПЛАН", "КАДР", "ЮР", "ТЕХ", "СКЛАД"};
const char* const kHosts[] = {
    "www.yandex.ru",     "mail.ru",          "www.rambler.ru",    "www.google.com",
    "www.consultant.ru", "www.garant.ru",    "www.rbc.ru",        "news.mail.ru",
    "www.lenta.ru",      "www.gazeta.ru",    "www.cbr.ru",        "www.nalog.ru",
    "www.kremlin.ru",    "forum.ixbt.com",   "www.microsoft.com", "www.avp.ru",
    "www.drweb.com",     "www.1c.ru",        "www.banki.ru",      "www.weather.com",
    "www.kommersant.ru", "www.vedomosti.ru", "www.interfax.ru",   "www.ozon.ru",
    "www.aport.ru",
};
const char* const kMappedHosts[] = {"pop.mail.ru:110", "smtp.mail.ru:25", "pop3.yandex.ru:110",
                                    "smtp.yandex.ru:25", "news.demos.su:119"};
const char* const kSocksHosts[] = {"login.icq.com:5190", "irc.rinet.ru:6667", "ftp.chat.ru:21",
                                   "messenger.hotmail.com:1863"};
const char* const kApps[] = {"WWW Proxy", "Mail", "SOCKS", "FTP Proxy"};

// Parts of the made-up host names past the well-known ones.
const char* const kSyllables[] = {
    "ka", "ro",  "mi",  "ta", "len", "zo",  "vi",   "sta", "ne",  "ru",  "bo",   "dar",
    "el", "po",  "ski", "ma", "ko",  "tor", "in",   "fo",  "net", "lab", "so",   "gor",
    "da", "vel", "pri", "me", "ton", "ar",  "ex",   "ni",  "lo",  "sky", "tech", "pro",
    "bi", "ze",  "ul",  "ra", "mir", "sib", "ural", "vol", "gra", "kom", "tel",  "info",
};
const char* const kPrefixes[] = {"www.", "www.",   "www.",  "www.",  "",      "",
                                 "",     "forum.", "news.", "shop.", "mail.", "my."};
// Sections of a site's pages and the kinds of objects a page loads.
const char* const kSections[] = {"news",     "forum", "catalog", "doc",   "article", "search",
                                 "download", "price", "about",   "photo", "board",   "weather"};
const char* const kObjects[] = {".gif", ".jpg", ".png", ".css", ".js"};

// Requests in each local hour, relative to a working day's busiest hours:
// the office works 8:00-19:00 with a lunch break; little runs at night.
const double kWorkdayHours[24] = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.03, 0.15,
                                  0.6,  1.0,  1.0,  1.0,  1.0,  0.6,  1.0,  1.0,
                                  1.0,  1.0,  0.7,  0.25, 0.12, 0.06, 0.04, 0.03};
const double kDayOffHours[24] = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02,
                                 0.03, 0.05, 0.06, 0.06, 0.06, 0.06, 0.06, 0.06,
                                 0.06, 0.05, 0.04, 0.03, 0.03, 0.03, 0.02, 0.02};

// Host popularity falls as 1 / rank^kZipfExponent.
const double kZipfExponent = 1.0;

// Pseudo-random values made from the engine's output by plain arithmetic
// (the standard distributions differ between libraries), so that a seed
// gives the same files everywhere.
class Random
{
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}

    // In [0, n).
    uint32_t below(uint32_t n) { return uint32_t((uint64_t(m_engine()) * n) >> 32); }
    // In (0, 1).
    double unit() { return (double(m_engine()) + 0.5) / 4294967296.0; }
    bool chance(double p) { return unit() < p; }
    double normal()
    {
        const double radius = std::sqrt(-2.0 * std::log(unit()));
        return radius * std::cos(6.283185307179586 * unit());
    }
    double logNormal(double mu, double sigma) { return std::exp(mu + sigma * normal()); }
    double exponential(double mean) { return -mean * std::log(unit()); }
    template <size_t N> const char* pick(const char* const (&items)[N])
    {
        return items[below(uint32_t(N))];
    }

private:
    std::mt19937 m_engine;
};

// A choice by weights: the cumulative weights, made once and searched.
class WeightedChoice
{
public:
    explicit WeightedChoice(const std::vector<double>& weights)
    {
        double sum = 0;
        m_cumulative.reserve(weights.size());
        for (double w : weights)
            m_cumulative.push_back(sum += w);
    }
    double total() const { return m_cumulative.empty() ? 0.0 : m_cumulative.back(); }
    // The item whose share of the total holds `position` (in [0, total)).
    size_t at(double position) const
    {
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), position);
        return std::min(size_t(it - m_cumulative.begin()), m_cumulative.size() - 1);
    }
    size_t operator()(Random& random) const { return at(random.unit() * total()); }
    // The sum of the weights before item `i`.
    double before(size_t i) const { return i == 0 ? 0.0 : m_cumulative[i - 1]; }

private:
    std::vector<double> m_cumulative;
};

// `count` distinct host names, most popular first: the well-known hosts,
// then names made of syllables. The same for every seed.
std::vector<QString> hostUniverse(int count)
{
    std::vector<QString> hosts;
    hosts.reserve(size_t(std::max(count, 0)));
    std::unordered_set<std::string> seen;
    for (const char* host : kHosts) {
        if (int(hosts.size()) == count)
            return hosts;
        seen.insert(host);
        hosts.push_back(QString::fromLatin1(host));
    }
    Random random(20261001);
    while (int(hosts.size()) < count) {
        std::string name = random.pick(kPrefixes);
        const int syllables = 2 + int(random.below(2));
        for (int i = 0; i < syllables; ++i)
            name += random.pick(kSyllables);
        if (random.chance(0.08))
            name += std::to_string(random.below(90) + 10);
        const uint32_t zone = random.below(100);
        name += zone < 60   ? ".ru"
                : zone < 80 ? ".com"
                : zone < 90 ? ".net"
                : zone < 96 ? ".org"
                            : ".su";
        if (seen.insert(name).second)
            hosts.push_back(QString::fromLatin1(name.c_str()));
    }
    return hosts;
}

// The path of page `page` of the host of popularity rank `rank`: the front
// page first, the others made of a section and a number.
QString pagePath(size_t rank, uint32_t page)
{
    if (page == 0)
        return QStringLiteral("/");
    // A mix of the two numbers, so that the same page has the same path.
    uint64_t h = (uint64_t(rank) << 32 | page) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    const QString section = QString::fromLatin1(kSections[h % std::size(kSections)]);
    const QString number = QString::number((h >> 8) % 100000);
    switch ((h >> 40) % 4) {
    case 0:
        return QLatin1Char('/') + section + QLatin1Char('/') + number + QStringLiteral(".html");
    case 1:
        return QLatin1Char('/') + section + QStringLiteral("/index.php?id=") + number;
    case 2:
        return QLatin1Char('/') + section + QLatin1Char('/') + number + QLatin1Char('/');
    default:
        return QLatin1Char('/') + section + QStringLiteral("/show.asp?n=") + number;
    }
}

// The number of pages seen on the host of popularity rank `rank`: many on
// the popular sites, a few on the others.
uint32_t pagesOf(size_t rank)
{
    return 2 + uint32_t(300.0 / std::sqrt(double(rank) + 1.0));
}

// Whether the office works on `day`: weekdays except the public holidays
// that fall on a fixed date.
bool isWorkingDay(const QDate& day)
{
    static const int kHolidays[][2] = {{1, 1}, {1, 2},  {1, 3}, {1, 4}, {1, 5}, {1, 6},  {1, 7},
                                       {1, 8}, {2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}};
    if (day.dayOfWeek() > 5)
        return false;
    for (const auto& holiday : kHolidays) {
        if (day.month() == holiday[0] && day.day() == holiday[1])
            return false;
    }
    return true;
}

QString latinLogin(int i)
{
    return QStringLiteral("user%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// A Squid log folder written a day at a time: the last day is access.log,
// the day before access.log.1, the older days access.log.N.gz.
class SquidSampleWriter
{
public:
    SquidSampleWriter(const QString& dir, int days) : m_dir(dir), m_days(days) {}

    void add(int day, const QByteArray& line)
    {
        if (day != m_day)
            flush();
        m_day = day;
        m_text += line;
    }

    void flush()
    {
        if (m_day < 0 || m_text.isEmpty())
            return;
        const int age = m_days - 1 - m_day; // 0 for the last day
        const QString name = age == 0   ? QStringLiteral("access.log")
                             : age == 1 ? QStringLiteral("access.log.1")
                                        : QStringLiteral("access.log.%1.gz").arg(age);
        const QString path = QDir(m_dir).filePath(name);
        if (age < 2) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                out.write(m_text) != m_text.size())
                throw EDatabaseError(formatMessage("%s: не записан", path));
        } else {
            gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb");
            if (!gz || gzwrite(gz, m_text.constData(), unsigned(m_text.size())) != m_text.size() ||
                gzclose(gz) != Z_OK)
                throw EDatabaseError(formatMessage("%s: не записан", path));
        }
        m_text.clear();
    }

private:
    QString m_dir;
    int m_days;
    int m_day = -1;
    QByteArray m_text;
};

// A native Squid line: "end.ms elapsed client result/status bytes method url login hier/peer mime".
QByteArray squidLine(qint64 startSeconds, qint64 elapsedMs, const QString& client,
                     const char* result, int status, qint64 bytes, const char* method,
                     const QString& url, const QString& login, const char* mime)
{
    // Put together piece by piece: the URL and login may hold '%'.
    const qint64 endMs = startSeconds * 1000 + elapsedMs;
    const QByteArray escapedLogin =
        login.isEmpty() ? QByteArray("-") : QUrl::toPercentEncoding(login);
    return QByteArray::number(endMs / 1000) + '.' +
           QByteArray::number(endMs % 1000).rightJustified(3, '0') + ' ' +
           QByteArray::number(elapsedMs).rightJustified(6, ' ') + ' ' + client.toLatin1() + ' ' +
           result + '/' + QByteArray::number(status).rightJustified(3, '0') + ' ' +
           QByteArray::number(bytes) + ' ' + method + ' ' + url.toUtf8() + ' ' + escapedLogin +
           ' ' + (status == 200 ? "HIER_DIRECT/203.0.113.7" : "HIER_NONE/-") + ' ' + mime + '\n';
}

} // namespace

std::vector<TableFieldSpec> historyLayout()
{
    return {
        {QStringLiteral("ID"), 'B', 8, 0},         {QStringLiteral("COMPNAME"), 'C', 20, 0},
        {QStringLiteral("USERNAME"), 'C', 20, 0},  {QStringLiteral("WGUSERNAME"), 'C', 20, 0},
        {QStringLiteral("IP_NUMBER"), 'C', 15, 0}, {QStringLiteral("APPNAME"), 'C', 15, 0},
        {QStringLiteral("TYPE"), 'N', 4, 0},       {QStringLiteral("DESC"), 'C', 100, 0},
        {QStringLiteral("STARTTIME"), 'B', 8, 0},  {QStringLiteral("DURATION"), 'B', 8, 0},
        {QStringLiteral("BYTESIN"), 'B', 8, 0},    {QStringLiteral("BYTESOUT"), 'B', 8, 0},
        {QStringLiteral("DATE"), 'D', 8, 0},       {QStringLiteral("TIME"), 'C', 8, 0},
        {QStringLiteral("SITE"), 'C', 40, 0},
    };
}

QDate sampleFirstDay()
{
    return QDate(2026, 10, 1);
}

QDate sampleLastDay()
{
    return QDate(2026, 11, 30);
}

bool writeSampleSettings(const QString& dir, const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A Squid sample's dates are those of the dBase sample's local time.
    const QString text = QStringLiteral("[TForm1]\nLogDirectory=%1/\nDateTimePicker1_Date=%2\n"
                                        "DateTimePicker2_Date=%3\nSquidTimeZone=UTC+04:00\n")
                             .arg(QDir(dir).absoluteFilePath(QStringLiteral("log")))
                             .arg(qint64(DateTimeValue::fromDate(sampleFirstDay())))
                             .arg(qint64(DateTimeValue::fromDate(sampleLastDay())));
    return out.write(text.toUtf8()) > 0 && out.flush();
}

void writeSampleLog(const QString& logDir, const QString& workDir, const SampleLogOptions& options)
{
    Random random(options.seed);
    QDir().mkpath(logDir);
    QDir().mkpath(workDir);

    // Staff members, each at one workstation; a few workstations are not mapped.
    struct Station
    {
        QString ip, computer, user;
        int staffCode = 0;
    };
    std::vector<Station> stations;
    auto users = createTableFile(
        QDir(workDir).filePath(QStringLiteral("users.db")),
        {{QStringLiteral("Code"), '+', 4, 0}, {QStringLiteral("Name"), 'A', 50, 0}});
    auto ipMap = createTableFile(QDir(workDir).filePath(QStringLiteral("ip.db")),
                                 {{QStringLiteral("Code"), '+', 4, 0},
                                  {QStringLiteral("IP"), 'A', 15, 0},
                                  {QStringLiteral("UserCode"), 'I', 4, 0}});
    for (int i = 0; i < options.workstations; ++i) {
        Station s;
        s.ip = QStringLiteral("192.168.1.%1").arg(10 + i);
        s.computer = QStringLiteral("%1-%2")
                         .arg(QString::fromUtf8(random.pick(kDepartments)))
                         .arg(i + 1, 2, 10, QLatin1Char('0'));
        const bool female = random.chance(0.5);
        QString surname = QString::fromUtf8(random.pick(kSurnames));
        if (female)
            surname += QStringLiteral("а");
        const QString name =
            surname + QLatin1Char(' ') +
            QString::fromUtf8(female ? random.pick(kFemaleNames) : random.pick(kMaleNames));
        s.user = (i % 3 == 0) ? surname : latinLogin(i);
        if (i % 12 != 11) { // every twelfth workstation is nobody's
            const int row = users->appendRecord({QVariant(), name});
            s.staffCode = users->value(row, 0).toInt();
            ipMap->appendRecord({QVariant(), s.ip, s.staffCode});
        }
        stations.push_back(s);
    }
    if (stations.empty() || options.records <= 0) {
        if (options.squid)
            QFile(QDir(logDir).filePath(QStringLiteral("access.log"))).open(QIODevice::WriteOnly);
        else
            DbfFile::create(QDir(logDir).filePath(QStringLiteral("history.dbf")), historyLayout());
        return;
    }

    // Some people use the Internet far more than others.
    std::vector<double> activity;
    for (size_t i = 0; i < stations.size(); ++i)
        activity.push_back(random.logNormal(0.0, 0.7));
    const WeightedChoice stationChoice(activity);

    // Hosts by popularity rank; a few take most requests, most are seen rarely.
    const std::vector<QString> hosts = hostUniverse(std::max(1, options.hosts));
    std::vector<double> popularity;
    popularity.reserve(hosts.size());
    for (size_t rank = 0; rank < hosts.size(); ++rank)
        popularity.push_back(1.0 / std::pow(double(rank + 1), kZipfExponent));
    const WeightedChoice hostChoice(popularity);

    // The sample's local hours, each weighted by the office's rhythm.
    const QDate firstDay = sampleFirstDay();
    const int days = int(firstDay.daysTo(sampleLastDay())) + 1;
    std::vector<double> hourWeights;
    hourWeights.reserve(size_t(days) * 24);
    for (int d = 0; d < days; ++d) {
        const double* profile = isWorkingDay(firstDay.addDays(d)) ? kWorkdayHours : kDayOffHours;
        hourWeights.insert(hourWeights.end(), profile, profile + 24);
    }
    const WeightedChoice hourOf(hourWeights);
    const qint64 localStart = QDateTime(firstDay, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();

    std::unique_ptr<DbfFile> history;
    std::unique_ptr<SquidSampleWriter> squid;
    if (options.squid)
        squid = std::make_unique<SquidSampleWriter>(logDir, days);
    else
        history =
            DbfFile::create(QDir(logDir).filePath(QStringLiteral("history.dbf")), historyLayout());
    // Records go to the file in batches: one write and one header update each.
    std::vector<std::vector<QVariant>> batch;
    const size_t kBatch = 10000;
    const int processed = int(options.records * options.processedShare);
    const QString http = QStringLiteral("http://");
    // The last HTTP request, whose page the next one may load objects of.
    size_t lastStation = 0, lastHost = 0;
    bool lastWasHttp = false;

    for (int r = 0; r < options.records; ++r) {
        const uint32_t kind = random.below(100);
        size_t station = 0;
        int type = 5;
        QString desc;
        double meanDuration = 40.0;
        if (kind < 70) {
            size_t host = 0;
            QString path;
            if (lastWasHttp && random.chance(0.35)) {
                // An image, style sheet or script of the page just loaded.
                station = lastStation;
                host = lastHost;
                path = QStringLiteral("/img/") + QString::number(random.below(100000)) +
                       QLatin1String(random.pick(kObjects));
                meanDuration = 4.0;
            } else {
                station = stationChoice(random);
                host = hostChoice(random);
                const double u = random.unit();
                path = pagePath(host, uint32_t(pagesOf(host) * u * u));
            }
            desc = http + hosts[host] + path;
            lastStation = station;
            lastHost = host;
        } else if (kind < 85) {
            type = 4;
            station = stationChoice(random);
            desc = QStringLiteral("Mapped link to ") + QLatin1String(random.pick(kMappedHosts)) +
                   QStringLiteral(" from ") + stations[station].ip;
        } else if (kind < 95) {
            type = 14;
            station = stationChoice(random);
            // Messengers and chats, or a secure site through the SOCKS port.
            const QString target = random.chance(0.6)
                                       ? QString::fromLatin1(random.pick(kSocksHosts))
                                       : hosts[hostChoice(random)] + QStringLiteral(":443");
            desc = QStringLiteral("SOCKS connect ") + target + QStringLiteral(" for ") +
                   stations[station].user;
        } else {
            station = stationChoice(random);
            type = 1 + int(random.below(3));
            desc = QStringLiteral("Service event %1").arg(type);
        }
        lastWasHttp = type == 5;
        const Station& st = stations[station];
        const QString app = QString::fromLatin1(type == 5    ? kApps[0]
                                                : type == 4  ? kApps[1]
                                                : type == 14 ? kApps[2]
                                                             : random.pick(kApps));

        // Record r takes its own slice of the period's weighted hours, so
        // the times rise in the order the proxy logs them.
        const double position = (r + random.unit()) / options.records * hourOf.total();
        const size_t hour = hourOf.at(position);
        const double into = (position - hourOf.before(hour)) / hourWeights[hour];
        const qint64 local = localStart + qint64(hour) * 3600 +
                             std::min<qint64>(3599, qint64(std::floor(into * 3600.0)));
        const qint64 t = local - LogDerivation::kLocalOffsetSeconds;

        const double in = std::floor(std::min(random.logNormal(8.5, 1.6), 5.0e7));
        const double out = std::floor(std::min(random.logNormal(6.5, 1.0), 1.0e6));
        const double duration = std::floor(random.exponential(meanDuration));
        if (squid) {
            // The same request as Squid logs it: web pages as GET, mapped
            // links and sockets as CONNECT, service events as requests the
            // proxy refused or could not read; every station but one in ten
            // logs in (Cyrillic logins %-escaped, as Squid writes them).
            const int day = int((local - localStart) / 86400);
            const QString login = st.ip.endsWith(QLatin1Char('0')) ? QString() : st.user;
            const qint64 elapsed = qint64(duration) * 1000 + random.below(1000);
            QByteArray text;
            if (type == 5) {
                text = squidLine(t, elapsed, st.ip, random.chance(0.2) ? "TCP_HIT" : "TCP_MISS",
                                 200, qint64(in), "GET", desc, login, "text/html");
            } else if (type == 4 || type == 14) {
                // The mapped host and the socket's target both carry their port.
                const QString target = LogDerivation::word(desc, type == 4 ? 4 : 3);
                text = squidLine(t, elapsed, st.ip, "TCP_TUNNEL", 200, qint64(in), "CONNECT",
                                 target, login, "-");
            } else if (type == 1) {
                text = squidLine(t, 0, st.ip, "TCP_DENIED", 403, 3950, "GET",
                                 QStringLiteral("http://blocked.example.com/ads/") +
                                     QString::number(r),
                                 login, "text/html");
            } else if (type == 2) {
                text = squidLine(t, 1, st.ip, "TCP_DENIED", 407, 4100, "GET",
                                 QStringLiteral("http://") + hosts[hostChoice(random)] +
                                     QStringLiteral("/"),
                                 QString(), "text/html");
            } else {
                text = squidLine(t, 1, st.ip, "NONE", 400, 3800, "NONE",
                                 QStringLiteral("error:invalid-request"), QString(), "text/html");
            }
            // A few lines that cannot be read: cut short, or bytes of nothing.
            if (random.below(4000) == 0)
                text = text.left(text.size() / 2) + "\n";
            else if (random.below(8000) == 0)
                text = QByteArray("\x01\x02\xff\xfe\x7f garbage\n");
            squid->add(std::clamp(day, 0, days - 1), text);
            continue;
        }
        std::vector<QVariant> values{double(r + 1), st.computer, st.user,   st.user.toUpper(),
                                     st.ip,         app,         type,      desc,
                                     double(t),     duration,    in,        out,
                                     QVariant(),    QVariant(),  QVariant()};
        if (r < processed && (type == 4 || type == 5 || type == 14)) {
            const LogDerivation::LocalTime localTime = LogDerivation::localTime(double(t));
            values[12] = localTime.date;
            values[13] = formatSettings().formatTime(localTime.time).left(8);
            values[14] = LogDerivation::serverAddress(type, desc);
        }
        batch.push_back(std::move(values));
        if (batch.size() == kBatch) {
            history->appendRecords(batch);
            batch.clear();
        }
    }
    if (squid)
        squid->flush();
    if (!batch.empty())
        history->appendRecords(batch);
}
