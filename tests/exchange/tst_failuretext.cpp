// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "exchange/failuretext.h"
#include "exchange/httpclient.h"

#include <QNetworkReply>
#include <QtTest>

// Lets CertificateFault travel in a QTest data column; addColumn and QFETCH need the type
// registered with the meta-type system.
Q_DECLARE_METATYPE(CertificateFault)

// The explanations of failures that a test on loopback cannot bring about
// (the window's suite meets the others through a real server and proxy).
class TestFailureText : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a QNetworkReply error code with a proxy address, where an empty string means
    // a direct connection, the line FailureText::explain must give, and a certificate fault.
    void explain_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("line");
        QTest::addColumn<CertificateFault>("certificate");
        using Error = QNetworkReply::NetworkError;
        // Default-constructed, so empty: the rows that use it describe a request sent without a
        // proxy.
        const QString direct;
        const QString proxy = QStringLiteral("10.0.0.1:3128");
        QTest::newRow("host not found")
            << int(Error::HostNotFoundError) << direct
            << "Адрес сервера не найден. Проверьте адрес сервера и подключение к сети."
            << CertificateFault::None;
        // Same error code as the row above; only the non-empty proxy turns the blame from the
        // server address to the proxy address.
        QTest::newRow("proxy host not found")
            << int(Error::HostNotFoundError) << proxy
            << "Адрес прокси-сервера не найден. Проверьте адрес и порт прокси-сервера "
               "(страница «Регистрация»)."
            << CertificateFault::None;
        QTest::newRow("proxy asks for a login")
            << int(Error::ProxyAuthenticationRequiredError) << proxy
            << "Прокси-сервер отклонил имя пользователя или пароль (страница «Регистрация»)."
            << CertificateFault::None;
        QTest::newRow("secure connection")
            << int(Error::SslHandshakeFailedError) << direct
            << "Не удалось установить защищенное соединение с сервером example.org:80. "
               "Проверьте адрес сервера, дату и время на компьютере."
            << CertificateFault::None;
        QTest::newRow("no network") << int(Error::TemporaryNetworkFailureError) << direct
                                    << "Нет подключения к сети. Проверьте подключение и повторите "
                                       "запрос."
                                    << CertificateFault::None;
        // An error with no line of its own falls to a general line that names the server, not the
        // proxy, even when a proxy is set.
        QTest::newRow("anything else")
            << int(Error::ProtocolFailure) << proxy
            << "Не удалось получить ответ сервера example.org:80. Проверьте подключение к сети и "
               "повторите запрос."
            << CertificateFault::None;
        // The certificate faults a loopback server cannot show; the others
        // are met through a real HAProxy in the end-to-end suite.
        QTest::newRow("certificate not valid yet")
            << int(Error::SslHandshakeFailedError) << direct
            << "Срок действия сертификата сервера example.org:80 еще не начался. Проверьте дату и "
               "время на компьютере; если они верны, сообщите об этом администратору сервера."
            << CertificateFault::NotYetValid;
        // CertificateFault::Other gives the same line as a handshake failure with no fault at all,
        // whether or not a proxy is set.
        QTest::newRow("certificate fault without a line of its own")
            << int(Error::SslHandshakeFailedError) << proxy
            << "Не удалось установить защищенное соединение с сервером example.org:80. "
               "Проверьте адрес сервера, дату и время на компьютере."
            << CertificateFault::Other;
    }

    void explain()
    {
        QFETCH(int, code);
        QFETCH(QString, proxy);
        QFETCH(QString, line);
        QFETCH(CertificateFault, certificate);
        // Only the error code, the certificate fault and the route are set; the server name and
        // port in the expected lines come from the route's first element.
        HttpOutcome outcome;
        outcome.errorCode = quint16(code);
        outcome.certificate = certificate;
        outcome.route = {QStringLiteral("example.org:80"), proxy, 30};
        QCOMPARE(FailureText::explain(outcome), line);
    }

    // Counts chosen to trace Russian plural forms: 1 and 21 take one form, 3 and 22 another, while
    // 11 and 12 show that the teens take the third form despite their last digit, as 15 and 30 do.
    void seconds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 секунду";
        QTest::newRow("3") << 3 << "3 секунды";
        QTest::newRow("11") << 11 << "11 секунд";
        QTest::newRow("12") << 12 << "12 секунд";
        QTest::newRow("15") << 15 << "15 секунд";
        QTest::newRow("21") << 21 << "21 секунду";
        QTest::newRow("22") << 22 << "22 секунды";
        QTest::newRow("30") << 30 << "30 секунд";
    }

    void seconds()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(FailureText::seconds(count), text);
    }
};

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
