#include "EnvironmentAuthorities.h"

#include <QDir>
#include <QRegularExpression>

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

} // namespace fetch
