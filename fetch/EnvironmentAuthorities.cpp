/*
 * Collects the certificate authorities that SSL_CERT_FILE and SSL_CERT_DIR name and reduces them
 * to those the system lacks. Paths that resolve to the system's own places are skipped before
 * anything is read; what remains is compared with the system's list, and the outcome is cached
 * under the two variables' values.
 */
#include "EnvironmentAuthorities.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>

namespace fetch {

namespace {

// The system's own bundle and hashed folder, where OpenSSL and Qt find the system's authorities.
// Many setups name them in the two variables; reading them would cost some 300 certificates,
// a third of a second, and add nothing.
bool systemPlace(const QString& path)
{
    // Resolved once per process. Symbolic links are followed, so differently spelled paths to one
    // place compare equal, and places missing on this machine are left out.
    static const QStringList places = [] {
        QStringList canonical;
        for (const char* place : {"/etc/ssl/certs", "/etc/ssl/certs/ca-certificates.crt", "/usr/lib/ssl/certs",
                                  "/usr/lib/ssl/cert.pem"}) {
            const QString resolved = QFileInfo(QString::fromLatin1(place)).canonicalFilePath();
            if (!resolved.isEmpty())
                canonical.append(resolved);
        }
        return canonical;
    }();
    // A missing path resolves to an empty string and so is not a system place; reading it later
    // simply yields no certificates.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !resolved.isEmpty() && places.contains(resolved);
}

} // namespace

QList<QSslCertificate> environmentAuthorities(const QProcessEnvironment& environment)
{
    QList<QSslCertificate> authorities;
    const QString file = environment.value(QStringLiteral("SSL_CERT_FILE"));
    if (!file.isEmpty() && !systemPlace(file))
        authorities += QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);

    // Matches "0a1b2c3d.0" but not "ca.pem" or "0A1B2C3D.0".
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const QStringList folders = environment.value(QStringLiteral("SSL_CERT_DIR")).split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (systemPlace(folder))
            continue;
        // Names come sorted, so the order of the result is stable. FixedString below keeps
        // characters such as * or [ in a path from being read as a pattern.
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
    // The newline keeps the two values apart, so that moving text from one variable to the other
    // gives a different key.
    const QString key = environment.value(QStringLiteral("SSL_CERT_FILE")) + u'\n' +
                        environment.value(QStringLiteral("SSL_CERT_DIR"));
    static QMutex mutex;
    static QHash<QString, QList<QSslCertificate>> known;
    // Held while the certificates are read too, so a second thread asking at the same time waits
    // for the cached answer instead of reading them again.
    const QMutexLocker lock(&mutex);
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;

    QList<QSslCertificate> beyond;
    const QList<QSslCertificate> named = environmentAuthorities(environment);
    if (!named.isEmpty()) {
        const QList<QSslCertificate> system = systemAuthorities();
        // Starts with the system's certificates and grows with each one accepted, so a certificate
        // found in both the file and a folder is added once.
        QSet<QSslCertificate> seen(system.cbegin(), system.cend());
        for (const QSslCertificate& certificate : named) {
            if (!seen.contains(certificate)) {
                seen.insert(certificate);
                beyond.append(certificate);
            }
        }
    }
    // An empty list is cached as well. Later changes to the files go unnoticed while the variables
    // keep their values.
    known.insert(key, beyond);
    return beyond;
}

} // namespace fetch
