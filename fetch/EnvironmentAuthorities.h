#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>

namespace fetch {

// Certificate authorities named as OpenSSL's own tools take them from the environment:
// SSL_CERT_FILE, a file of PEM certificates, and SSL_CERT_DIR, folders separated by colons whose
// certificates are found under their subject's hash (HHHHHHHH.N, as `openssl rehash` names them;
// other files there are not read). A file or folder that is missing or holds no certificate adds
// nothing, and the system's own bundle and folder (/etc/ssl/certs and its ca-certificates.crt,
// /usr/lib/ssl/certs and cert.pem) are not read: they are what the system trusts already. These
// come on top of the system's authorities, never in their place.
[[nodiscard]] QList<QSslCertificate>
environmentAuthorities(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Of those, the ones the system doesn't hold already; none where the variables name the
// system's own files, as many setups do. Read once per process for each value of the two
// variables: a bundle and its hashed folder are a few hundred certificates, a tenth of a second.
[[nodiscard]] QList<QSslCertificate>
authoritiesBeyondTheSystem(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The system's authorities, read once per process.
[[nodiscard]] QList<QSslCertificate> systemAuthorities();

} // namespace fetch
