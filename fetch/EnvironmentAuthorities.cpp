#include "EnvironmentAuthorities.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>

namespace fetch {

QList<QSslCertificate> environmentAuthorities(const QProcessEnvironment& environment)
{
    QList<QSslCertificate> authorities;
    const QString file = environment.value(QStringLiteral("SSL_CERT_FILE"));
    if (!file.isEmpty())
        authorities += QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);

    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const QStringList folders = environment.value(QStringLiteral("SSL_CERT_DIR")).split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            if (hashed.match(name).hasMatch())
                authorities += QSslCertificate::fromPath(dir.filePath(name), QSsl::Pem,
                                                         QSslCertificate::PatternSyntax::FixedString);
        }
    }
    return authorities;
}

QList<QSslCertificate> systemAuthorities()
{
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    return system;
}

QList<QSslCertificate> authoritiesBeyondTheSystem(const QProcessEnvironment& environment)
{
    const QString key = environment.value(QStringLiteral("SSL_CERT_FILE")) + u'\n' +
                        environment.value(QStringLiteral("SSL_CERT_DIR"));
    static QMutex mutex;
    static QHash<QString, QList<QSslCertificate>> known;
    const QMutexLocker lock(&mutex);
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;

    QList<QSslCertificate> beyond;
    const QList<QSslCertificate> named = environmentAuthorities(environment);
    if (!named.isEmpty()) {
        const QList<QSslCertificate> system = systemAuthorities();
        QSet<QSslCertificate> seen(system.cbegin(), system.cend());
        for (const QSslCertificate& certificate : named) {
            if (!seen.contains(certificate)) {
                seen.insert(certificate);
                beyond.append(certificate);
            }
        }
    }
    known.insert(key, beyond);
    return beyond;
}

} // namespace fetch
