#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>

namespace fetch {

// Certificate authorities named as OpenSSL's own tools take them from the environment:
// SSL_CERT_FILE, a file of PEM certificates, and SSL_CERT_DIR, folders separated by colons whose
// certificates are found under their subject's hash (HHHHHHHH.N, as `openssl rehash` names them;
// other files there are not read). A file or folder that is missing or holds no certificate adds
// nothing. These come on top of the system's authorities, never in their place.
[[nodiscard]] QList<QSslCertificate>
environmentAuthorities(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace fetch
