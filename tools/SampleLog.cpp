#include "SampleLog.h"

#include "app/LogDerivation.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <random>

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

template <size_t N> QString pick(const char* const (&items)[N], std::mt19937& rng)
{
    return QString::fromUtf8(items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)]);
}

QString latinLogin(int i)
{
    return QStringLiteral("user%1").arg(i + 1, 2, 10, QLatin1Char('0'));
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
    const QString text = QStringLiteral("[TForm1]\nLogDirectory=%1/\nDateTimePicker1_Date=%2\n"
                                        "DateTimePicker2_Date=%3\n")
                             .arg(QDir(dir).absoluteFilePath(QStringLiteral("log")))
                             .arg(qint64(DateTimeValue::fromDate(sampleFirstDay())))
                             .arg(qint64(DateTimeValue::fromDate(sampleLastDay())));
    return out.write(text.toUtf8()) > 0 && out.flush();
}

void writeSampleLog(const QString& logDir, const QString& workDir, const SampleLogOptions& options)
{
    std::mt19937 rng(options.seed);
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
                         .arg(pick(kDepartments, rng))
                         .arg(i + 1, 2, 10, QLatin1Char('0'));
        const bool female = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        QString surname = pick(kSurnames, rng);
        if (female)
            surname += QStringLiteral("а");
        const QString name =
            surname + QLatin1Char(' ') + (female ? pick(kFemaleNames, rng) : pick(kMaleNames, rng));
        s.user = (i % 3 == 0) ? surname : latinLogin(i);
        if (i % 12 != 11) { // every twelfth workstation is nobody's
            const int row = users->appendRecord({QVariant(), name});
            s.staffCode = users->value(row, 0).toInt();
            ipMap->appendRecord({QVariant(), s.ip, s.staffCode});
        }
        stations.push_back(s);
    }

    auto history =
        DbfFile::create(QDir(logDir).filePath(QStringLiteral("history.dbf")), historyLayout());
    // Records go to the file in batches: one write and one header update each.
    std::vector<std::vector<QVariant>> batch;
    const size_t kBatch = 10000;
    // Two months of traffic, in the order the proxy logs it.
    const qint64 start = QDateTime(sampleFirstDay(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 span = (sampleFirstDay().daysTo(sampleLastDay()) + 1) * 86400;
    const int processed = int(options.records * options.processedShare);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> station(0, int(stations.size()) - 1);
    std::lognormal_distribution<double> bytesIn(8.5, 1.6);
    std::lognormal_distribution<double> bytesOut(6.5, 1.0);
    std::exponential_distribution<double> duration(1.0 / 40.0);

    for (int r = 0; r < options.records; ++r) {
        const Station& st = stations[size_t(station(rng))];
        const int k = kind(rng);
        int type = 5;
        QString desc;
        if (k < 70) {
            desc = QStringLiteral("http://%1/%2/%3.html")
                       .arg(pick(kHosts, rng))
                       .arg(std::uniform_int_distribution<int>(1, 40)(rng))
                       .arg(std::uniform_int_distribution<int>(1, 9999)(rng));
        } else if (k < 85) {
            type = 4;
            desc = QStringLiteral("Mapped link to %1 from %2").arg(pick(kMappedHosts, rng), st.ip);
        } else if (k < 95) {
            type = 14;
            desc = QStringLiteral("SOCKS connect %1 for %2").arg(pick(kSocksHosts, rng), st.user);
        } else {
            type = std::uniform_int_distribution<int>(1, 3)(rng);
            desc = QStringLiteral("Service event %1").arg(type);
        }
        const qint64 t = start + span * r / std::max(1, options.records);
        const double in = std::floor(std::min(bytesIn(rng), 5.0e7));
        const double out = std::floor(std::min(bytesOut(rng), 1.0e6));
        std::vector<QVariant> values{double(r + 1),
                                     st.computer,
                                     st.user,
                                     st.user.toUpper(),
                                     st.ip,
                                     pick(kApps, rng),
                                     type,
                                     desc,
                                     double(t),
                                     std::floor(duration(rng)),
                                     in,
                                     out,
                                     QVariant(),
                                     QVariant(),
                                     QVariant()};
        if (r < processed && (type == 4 || type == 5 || type == 14)) {
            const LogDerivation::LocalTime local = LogDerivation::localTime(double(t));
            values[12] = local.date;
            values[13] = formatSettings().formatTime(local.time).left(8);
            values[14] = LogDerivation::serverAddress(type, desc);
        }
        batch.push_back(std::move(values));
        if (batch.size() == kBatch) {
            history->appendRecords(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        history->appendRecords(batch);
}
