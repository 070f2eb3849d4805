// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// HTTPS as a deployment serves it: the real selvane-server behind a real
// HAProxy that terminates TLS with certificates this test makes with openssl
// under an authority of its own. Trusted, the exchange runs through it as it
// does over plain HTTP, directly and through a real tinyproxy; a certificate
// for another name, an expired one and a self-signed one are refused, each
// with its own line for the user, and nothing reaches the server.
#include "base/daytext.h"
#include "exchange/exchangesession.h"
#include "haproxy.h"
#include "serverprocess.h"
#include "skiporfail.h"
#include "testdb.h"
#include "tinyproxy.h"
#include "truecycle.h"

#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QDateTime kBirth(QDate(1990, 5, 10), QTime(13, 45));
const QString kProxyUser = QStringLiteral("selvane");
const QString kProxyPassword = QStringLiteral("Luck-28-days");

// The names a certificate for this machine carries.
const QString kLocalNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost\n");

// What a session reported for its one request: the outcome or the failure
// as a line, once the request has ended.
class Outcome
{
public:
    explicit Outcome(ExchangeSession& session)
    {
        QObject::connect(&session, &ExchangeSession::accountCreated, &session,
                         [this](const AccountOutcome&) { done(QStringLiteral("account")); });
        QObject::connect(&session, &ExchangeSession::accountDeleted, &session,
                         [this] { done(QStringLiteral("deleted")); });
        QObject::connect(&session, &ExchangeSession::checkAnswered, &session,
                         [this](int percent) { done("check " + QString::number(percent)); });
        QObject::connect(&session, &ExchangeSession::forecastAnswered, &session,
                         [this](const ForecastOutcome& o) {
                             forecast = o;
                             done(o.hasResult && o.faults.isEmpty()
                                      ? QStringLiteral("forecast")
                                      : QStringLiteral("bad forecast"));
                         });
        QObject::connect(&session, &ExchangeSession::productPageRead, &session,
                         [this](const std::optional<QString>& version) {
                             done("product page " + version.value_or(QStringLiteral("-")));
                         });
        QObject::connect(
            &session, &ExchangeSession::failed, &session,
            [this](RequestKind, ExchangeFailure, const QString& text) { done("failed: " + text); });
    }

    // The line of the request sent last, waited for.
    QString take()
    {
        if (!QTest::qWaitFor([this] { return !m_line.isEmpty(); }, 35000))
            return QStringLiteral("no report came");
        return std::exchange(m_line, QString());
    }

    ForecastOutcome forecast;

private:
    void done(const QString& line) { m_line = line; }
    QString m_line;
};

} // namespace

class TestEndToEndTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void exchangeOverHttps_data();
    void exchangeOverHttps();
    void refusedCertificate_data();
    void refusedCertificate();

private:
    // Runs openssl in the certificates' folder; empty when it succeeded.
    QString openssl(const QStringList& arguments);
    // A key and a certificate for the names, signed by the test's authority
    // and valid over the days given, counted from today; the PEM file
    // HAProxy loads, or empty when openssl failed.
    QString signedCertificate(const QString& name, const QString& names, int firstDay = -1,
                              int lastDay = 2);
    // The same signed by itself.
    QString selfSignedCertificate(const QString& name, const QString& names);
    QString writePem(const QString& name, const QString& certificate, const QString& key);
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString serverRows(const QString& sql) const
    {
        return TestDb(m_server->databasePath()).rows(sql).join(u'\n');
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HaProxy> m_balancer;
    std::unique_ptr<TinyProxy> m_proxy;
    std::unique_ptr<ExchangeSession> m_session;
    QString m_trustedPem;
};

QString TestEndToEndTls::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return "openssl " + arguments.join(u' ') +
               " failed: " + QString::fromLocal8Bit(process.readAll());
    return {};
}

QString TestEndToEndTls::writePem(const QString& name, const QString& certificate,
                                  const QString& key)
{
    QFile out(file(name + QStringLiteral(".pem")));
    QFile cert(file(certificate));
    QFile secret(file(key));
    if (!out.open(QIODevice::WriteOnly) || !cert.open(QIODevice::ReadOnly) ||
        !secret.open(QIODevice::ReadOnly))
        return {};
    out.write(cert.readAll() + secret.readAll());
    return out.fileName();
}

QString TestEndToEndTls::signedCertificate(const QString& name, const QString& names, int firstDay,
                                           int lastDay)
{
    QFile extensions(file(name + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return {};
    extensions.write(names.toUtf8());
    extensions.close();
    const auto day = [](int offset) {
        return QDateTime::currentDateTimeUtc().addDays(offset).toString(
            QStringLiteral("yyyyMMddHHmmss'Z'"));
    };
    const QString key = name + QStringLiteral(".key");
    const QString request = name + QStringLiteral(".csr");
    const QString certificate = name + QStringLiteral(".crt");
    QString failed = openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                              "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + name});
    // openssl ca, unlike x509 -req, takes any dates, past and future alike.
    if (failed.isEmpty())
        failed = openssl({"ca", "-batch", "-config", "ca.cnf", "-in", request, "-out", certificate,
                          "-notext", "-startdate", day(firstDay), "-enddate", day(lastDay),
                          "-extfile", extensions.fileName()});
    if (!failed.isEmpty()) {
        qWarning("%s", qPrintable(failed));
        return {};
    }
    return writePem(name, certificate, key);
}

QString TestEndToEndTls::selfSignedCertificate(const QString& name, const QString& names)
{
    const QString failed =
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", name + ".key", "-out", name + ".crt", "-days", "2", "-subj",
                 "/CN=" + name, "-addext", names.trimmed()});
    if (!failed.isEmpty()) {
        qWarning("%s", qPrintable(failed));
        return {};
    }
    return writePem(name, name + ".crt", name + ".key");
}

void TestEndToEndTls::initTestCase()
{
    // Qt's TLS comes from a plugin (the OpenSSL backend on Linux); without
    // it no https address could work at all, so this is no part to skip.
    QVERIFY2(QSslSocket::supportsSsl(),
             qPrintable("Qt has no working TLS backend (the tls plugin, libqopensslbackend on "
                        "Linux, with OpenSSL 3): " +
                        QSslSocket::availableBackends().join(u' ')));
    if (ServerProcess::program().isEmpty())
        SKIP_OR_FAIL("selvane-server is not built in this tree");
    if (HaProxy::program().isEmpty())
        SKIP_OR_FAIL(
            "haproxy is not installed (Debian package haproxy; tools/bootstrap installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        SKIP_OR_FAIL(
            "openssl is not installed (Debian package openssl; tools/bootstrap installs it)");
    QVERIFY(m_dir.isValid());

    const QString authority =
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                 "/CN=Selvane test authority"});
    QVERIFY2(authority.isEmpty(), qPrintable(authority));
    QFile config(file(QStringLiteral("ca.cnf")));
    QFile serial(file(QStringLiteral("serial")));
    QVERIFY(config.open(QIODevice::WriteOnly) && serial.open(QIODevice::WriteOnly) &&
            QFile(file(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly));
    config.write("[ca]\ndefault_ca = test\n"
                 "[test]\ncertificate = ca.crt\nprivate_key = ca.key\ndatabase = index.txt\n"
                 "serial = serial\nnew_certs_dir = .\ndefault_md = sha256\n"
                 "unique_subject = no\npolicy = any\n"
                 "[any]\ncommonName = supplied\n");
    serial.write("01\n");
    config.close();
    serial.close();
    m_trustedPem = signedCertificate(QStringLiteral("127.0.0.1"), kLocalNames);
    QVERIFY(!m_trustedPem.isEmpty());

    // Trusted by this process alone, as the system's store trusts a public
    // authority: the program has no switch of its own for that.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(file(QStringLiteral("ca.crt")));
    QSslConfiguration::setDefaultConfiguration(tls);

    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start({QStringLiteral("--published-version"), QStringLiteral("9.8.7.6"),
                              QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")}),
             qPrintable(m_server->errorText()));
}

void TestEndToEndTls::cleanup()
{
    m_session.reset();
    m_proxy.reset();
    m_balancer.reset();
}

void TestEndToEndTls::exchangeOverHttps_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("direct") << false;
    QTest::newRow("through a proxy") << true;
}

// The address as an operator gives it, https and the host only; the product
// page comes the same way.
void TestEndToEndTls::exchangeOverHttps()
{
    QFETCH(bool, viaProxy);
    m_balancer = std::make_unique<HaProxy>();
    QVERIFY2(m_balancer->start({m_server->port()}, m_trustedPem), qPrintable(m_balancer->error()));
    const QString address = QStringLiteral("https://127.0.0.1:%1").arg(m_balancer->tlsPort());
    m_session = std::make_unique<ExchangeSession>(address, address);
    if (viaProxy) {
        if (TinyProxy::program().isEmpty())
            SKIP_OR_FAIL("tinyproxy is not installed (Debian package tinyproxy-bin)");
        m_proxy = std::make_unique<TinyProxy>();
        QVERIFY2(m_proxy->start(kProxyUser, kProxyPassword), qPrintable(m_proxy->error()));
        const quint16 port = m_proxy->port();
        m_session->setProxySource([port] {
            return ProxySettings{true, QStringLiteral("127.0.0.1"), QString::number(port),
                                 kProxyUser, kProxyPassword};
        });
    }
    Outcome outcome(*m_session);

    QVERIFY(m_session->readProductPage());
    QCOMPARE(outcome.take(), QStringLiteral("product page 9.8.7.6"));

    QVERIFY(m_session->createAccount(kBirth));
    QCOMPARE(outcome.take(), QStringLiteral("account"));
    QVERIFY2(!serverRows(QStringLiteral("SELECT uid FROM account;")).isEmpty(),
             qPrintable(m_server->log()));

    QList<Wire::JournalEntry> journal;
    for (const TrueCycle::Day& d :
         TrueCycle::journal(kBirth.date(), QDate::currentDate().addDays(-2), 25))
        journal.append({DayText::format(d.day), QString::number(d.level)});
    QVERIFY(m_session->checkJournal(journal));
    const QString checked = outcome.take();
    QVERIFY2(checked.startsWith(QLatin1String("check ")) && checked.mid(6).toInt() >= 90,
             qPrintable(checked));

    QVERIFY(m_session->requestForecast(QDate::currentDate()));
    QCOMPARE(outcome.take(), QStringLiteral("forecast"));
    QVERIFY(!outcome.forecast.days.isEmpty());
    for (const Wire::DayLevel& d : outcome.forecast.days)
        QCOMPARE(d.level >= 85, TrueCycle::luck(kBirth.date(), d.day) > 0);

    // The requests went to the server through the balancer, and through the
    // proxy's tunnel when there was one: the proxy saw the host, never the paths.
    const QString log = m_server->log();
    QVERIFY2(log.contains(QLatin1String("/scripts/forecast.php")), qPrintable(log));
    if (viaProxy) {
        const QByteArray proxyLog = m_proxy->log();
        QVERIFY2(proxyLog.contains("CONNECT") && !proxyLog.contains("/scripts/"),
                 proxyLog.constData());
    }
    QVERIFY(m_session->deleteAccount());
    QCOMPARE(outcome.take(), QStringLiteral("deleted"));
}

void TestEndToEndTls::refusedCertificate_data()
{
    QTest::addColumn<QString>("pem");
    QTest::addColumn<QString>("line");
    const QString elsewhere = QStringLiteral("subjectAltName=DNS:selvane.example.org\n");
    const QString other = signedCertificate(QStringLiteral("selvane.example.org"), elsewhere);
    const QString expired = signedCertificate(QStringLiteral("expired"), kLocalNames, -30, -29);
    const QString future = signedCertificate(QStringLiteral("future"), kLocalNames, 365, 366);
    const QString selfSigned = selfSignedCertificate(QStringLiteral("127.0.0.1-self"), kLocalNames);
    const QString selfElsewhere =
        selfSignedCertificate(QStringLiteral("elsewhere-self"), elsewhere);
    const QString untrusted =
        "Сертификат сервера {server} не заверен доверенным центром сертификации "
        "(самоподписанный или выдан неизвестным центром), соединение не установлено. Если "
        "сервер ваш, установите сертификат его центра в хранилище сертификатов системы; "
        "иначе сообщите об этом администратору сервера.";

    QTest::newRow("for another name")
        << other
        << "Сертификат сервера {server} выдан на другое имя. Проверьте адрес сервера: в нем "
           "должно стоять имя, на которое выдан сертификат; если адрес верен, сообщите об этом "
           "администратору сервера.";
    QTest::newRow("expired") << expired
                             << "Срок действия сертификата сервера {server} истек. Проверьте "
                                "дату и время на компьютере; если они верны, сообщите об этом "
                                "администратору сервера.";
    QTest::newRow("not valid yet") << future
                                   << "Срок действия сертификата сервера {server} еще не "
                                      "начался. Проверьте дату и время на компьютере; если они "
                                      "верны, сообщите об этом администратору сервера.";
    QTest::newRow("self-signed") << selfSigned << untrusted;
    // Whose name a certificate nobody vouches for carries is beside the point.
    QTest::newRow("self-signed for another name") << selfElsewhere << untrusted;
}

void TestEndToEndTls::refusedCertificate()
{
    QFETCH(QString, pem);
    QFETCH(QString, line);
    QVERIFY2(!pem.isEmpty(), "the certificate could not be made");
    m_balancer = std::make_unique<HaProxy>();
    QVERIFY2(m_balancer->start({m_server->port()}, pem), qPrintable(m_balancer->error()));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(m_balancer->tlsPort());
    m_session = std::make_unique<ExchangeSession>("https://" + server, "https://" + server);
    Outcome outcome(*m_session);
    const QString accounts = serverRows(QStringLiteral("SELECT uid FROM account;"));

    const QString failure = QStringLiteral("failed: Post failed with error #%1\n")
                                .arg(int(QNetworkReply::SslHandshakeFailedError)) +
                            QString(line).replace(QLatin1String("{server}"), server);

    QVERIFY(m_session->createAccount(kBirth));
    QCOMPARE(outcome.take(), failure);
    QCOMPARE(serverRows(QStringLiteral("SELECT uid FROM account;")), accounts);
    // The product page is refused the same way: an update notice is no
    // reason to trust a server either.
    QVERIFY(m_session->readProductPage());
    QCOMPARE(outcome.take(), failure);
}

QTEST_GUILESS_MAIN(TestEndToEndTls)
#include "tst_endtoend_tls.moc"
